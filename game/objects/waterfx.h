// The player's water effects and the screen rain. Every frame the player
// controller tells this module whether a player's view is under the water
// line: while it stays under, surface ripples start now and then near the
// player (task update 12); going under clears the water drops of that
// player's screen; coming out runs drops down it. A timed task (update 75)
// lays rain on the screen: swaying streaks and short drops. Drops and streaks
// are screen splats (handlers 2 and 6, message type 1).
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

struct Splat;
struct TimedTask;

enum : s32 {
    WATER_MSG_CLEAR = 11,         // data: the player index (s16)
    WATER_DROP_HANDLER = 2,       // splat per-frame handlers
    SCREENRAIN_SWAY_HANDLER = 6,
    WATER_DROP_TYPE = 1,          // the drops' splat type (message handler row)
    WATER_SPLASH_DROPS = 10,
    RIPPLE_TASK_UPDATE = 12,
    RIPPLE_TASK_KIND = 7,
    SCREENRAIN_TASK_UPDATE = 75,
};

// The ripple task's 24 bytes.
struct RippleTaskData {
    float point[3];       // 0: where the ripples start
    float rate;           // 12: ripples per unit of frame time
    float accumulator;    // 16
    float surfaceHeight;  // 20
};
static_assert(offsetof(RippleTaskData, surfaceHeight) == 20);
static_assert(sizeof(RippleTaskData) == 24);

// A water drop's 24 extra bytes.
struct WaterDrop {
    s16 player;            // 0
    u8 pad2[2];
    float acceleration;    // 4
    float speed;           // 8
    float baseHalfHeight;  // 12
    float stretch;         // 16
    u8 unused20[4];
};
static_assert(offsetof(WaterDrop, acceleration) == 4);
static_assert(offsetof(WaterDrop, stretch) == 16);
static_assert(sizeof(WaterDrop) == 24);

// A rain streak's 16 extra bytes.
struct RainStreak {
    float baseX;      // 0
    float amplitude;  // 4
    float phase;      // 8: radians
    float rate;       // 12: radians per unit of frame time
};
static_assert(sizeof(RainStreak) == 16);

// The rain task's data.
struct ScreenRainData {
    s16 streakCountdown;  // 0: frame ticks to the next streak
    s16 dropCountdown;    // 2
};
static_assert(sizeof(ScreenRainData) == 4);

// The player controller's water hooks (the player index).
void water_stillAbove(s32 player);
void water_stillUnder(s32 player);
void water_stayQuiet(s32 player);
void water_leave(s32 player);
void water_enter(s32 player);

void water_clearScreen(s32 player);
void water_splashScreen(s32 player);
void water_maybeRipple(s32 player);
void water_dropOnMessage(Splat* s, void* data, s32 message);
s32 water_dropSlide(Splat* s);

// Task update 12 (the ground slam's ring has a ripple_update of its own kind).
void ripple_update(TimedTask* task);
void ripple_spawn(TimedTask* task, const float* point);

void screenrain_update(TimedTask* task);
s32 screenrain_sway(Splat* s);
