// The effects that the cutscene events start by key whose look (templates,
// presets, counts) the game's data holds: each is owned by the cutscene
// number, so the end of the cutscene removes what they make.
#pragma once

#include "port.h"

struct Character;

// A particle system at a point, turned by a heading byte, in one of 16 styles.
void psys_presetTurned(const float* position, s32 angle, s32 style, s32 owner);
// A model particle or an effect sprite from a template, linked to a cutscene
// column's state, whose position and sizes it follows.
void partmodel_linkToState(s32 template_, float* state, s32 owner);
void fxsprite_linkToState(s32 template_, float* state, s32 owner);
// A burst of model particles at a point: count, two values, and the further
// values of the first form.
void burst_modelParticles(const float* position, s32 count, float first, float second, s32 withFurther, s32 owner);
// Scatter pieces on the ground found below a character.
void scatter_groundBurst(Character* ch, float ground, s32 owner);
// The character actions of the cutscene events: an effect chosen by the
// character's kind, two character effects, a model effect and an effect at a
// point, a light at a column's state and the joint sprites at attachment 70.
void charfx_cutsceneKindEffect(Character* ch, s32 owner);
void charfx_cutsceneEffectA(Character* ch, s32 owner);
void charfx_cutsceneEffectB(Character* ch, s32 owner);
void modelfx_cutsceneEffect(const float* position, s32 owner);
void fx_cutsceneEffectAt(const float* position, s32 owner);
void light_createAtState(float* state, s32 owner);
void jointfx_createAtAttachment(Character* ch, s32 attachment, s32 owner);
