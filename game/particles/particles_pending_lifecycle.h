// Controller, rumble, glow and light services that the level lifecycle calls.
#pragma once

#include "port.h"
#include "game/particles/pad.h"
#include "game/particles/particles_pending_draw.h"
#include "game/particles/charkind.h"
#include "game/particles/glow.h"

extern u32 pad_rumbleRequest;  // the rumble request word
extern s32 particle_settingWord;  // the particle setting, by the level mode

