// Controller, rumble, glow and light services that the level lifecycle calls.
#pragma once

#include "port.h"
#include "game/particles/pad.h"
#include "game/particles/particles_pending_draw.h"

extern u32 pad_rumbleRequest;  // the rumble request word
extern u32 glow_list;  // head of the glow list
extern s32 particle_settingWord;  // the particle setting, by the level mode

void glow_testVisibility();
void glow_frameHook();
void lighting_frameEndHook();
void fxcache_reset();
