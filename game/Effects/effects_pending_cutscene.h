// The effect services the cutscene player calls.
#pragma once

#include "game/Effects/FlatEffect/flatfx.h"
#include "game/Effects/ScreenFx/screenfx.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/SegmentTexture/segtex.h"
#include "game/Effects/Swoosh/swoosh.h"
#include "game/Effects/Splat/splat.h"
#include "game/Effects/TextBox/textbox.h"
#include "game/particles/charfx.h"
#include "port.h"

// Gathers the effect calls of the cutscene player, partly by including the headers of finished
// effects and partly by declaring the rest here. Character and Prop appear only behind pointers,
// so forward declarations are enough for these prototypes. The functions declared here return
// nothing, so a caller gets no handle to the effect through the result.
struct Character;
struct TimedTask;
struct Player;
struct Prop;

// modelfx_spawnOnGround is in game/Effects/Pickup/pickup.h.
#include "game/Effects/Pickup/pickup.h"
#include "game/Effects/OwnerCamera/owner_camera.h"
void psys_presetTurned(const float* position, s32 angle, s32 style, s32 owner);

// The trailing underscore is needed because template is a C++ keyword. The state pointer is not
// const, unlike the position pointers, so the signature lets the callee write through it.
void partmodel_linkToState(s32 template_, float* state, s32 owner);
void fxsprite_linkToState(s32 template_, float* state, s32 owner);
#include "game/Effects/CharBurst/charburst.h"
#include "game/Effects/Strafe/strafe.h"
void burst_modelParticles(const float* position, s32 count, float first, float second, s32 withFurther, s32 owner);
void propfx_startByModel(Prop* prop, s32 owner, s32 flag);
void propfx_stopByType(Prop* prop, s32 owner, s32 flag);
// Bleeding of a character (hit by source, or none) for duration ticks; the task or null.
void scatter_groundBurst(Character* ch, float ground, s32 owner);
// A null ch is accepted and treated as a kind without an effect.
void charfx_cutsceneKindEffect(Character* ch, s32 owner);
void charfx_cutsceneEffectA(Character* ch, s32 owner);
void charfx_cutsceneEffectB(Character* ch, s32 owner);
void modelfx_cutsceneEffect(const float* position, s32 owner);
void fx_cutsceneEffectAt(const float* position, s32 owner);
void light_createAtState(float* state, s32 owner);
void jointfx_createAtAttachment(Character* ch, s32 attachment, s32 owner);
