// Effect-kind services that the message handlers call: homing effects,
// explosions, view flashes, level effect switches and effect sprites.
#pragma once

#include "game/Effects/fxsprite.h"
#include "port.h"

struct Character;

// Homing effects (object kind 58) by effect slot.
s32 homingfx_create(const s32* extras, s32 count);
s32 homingfx_remove(s32 id);
void homingfx_move(s32 id, s32 a, s32 b, s32 c);
void homingfx_bind(s32 id, Character* ch, s32 value);
s32 homingfx_distanceTo(s32 id, Character* ch);
void fx_characterEffect46(Character* ch);
void impact_characterHit(Character* ch);
void explosion_onGround(float x, float y, float z);
void explosion_atGroundPoint(float x, float y, float z);
void fxpreset_start(s32 preset);
void fxtask_tremorStep();
void viewflash_create(s32 value);
void viewflash_endForView(s32 value);
void levelfx_lightsOffOnce();
void levelfx_effect44();
void levelfx_taskOnce(s32 a, s32 b);
void levelfx_lightsEvent();
