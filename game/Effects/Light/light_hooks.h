// Small light hooks of the shared tables: the track hook that keeps a light
// while its character lives, and the lamp level's flickering lamps.
#pragma once

#include <cstddef>

#include "game/Effects/Light/light.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    LAMP_LEVEL_LAMPS = 5,
    LAMP_LEVEL_FIRST_GROUP = 9,
};

// The lamp level's state: one byte per lamp (0 dark, 1 lit) and the
// animation counter of its water textures.
extern u8 fx_lampLit[LAMP_LEVEL_LAMPS];
extern u8 fx_lampCounter;

s32 fx_lightTrackCharacter(LightEffect* effect);

// The block of a light running along the ground (light behaviour 19).
struct LightGroundRunBlock {
    Light* light;
    float x, z;
    float velocityX, velocityZ;  // per unit of frame time
    float fallbackHeight;        // where there is no ground
    float probeHeight;           // the ground is searched down from here
    float timer;                 // frame time left
};
static_assert(sizeof(void*) == 4);
static_assert(sizeof(LightGroundRunBlock) == 32);

// Light behaviour 19: the light moves on and keeps to the ground under it;
// 0 (the effect ends) once its time has run out.
s32 fx_lightGroundRunner(LightEffect* effect);
void fx_levelFlickerLamps(s32 first);

// The data of the light-runners task (timed-task update 44), as the sheet
// placement writes it: one ground box turned by the placement's yaw (a
// corner and its two edges), the fallback and probe heights handed to each
// light, the rate and its random part, the speed and its random part, the
// placement's value A (its third byte in the game's byte order is the light
// class), then the accumulator.
struct LightRunnersData {
    float cornerX, cornerZ;    // 0
    float edgeAX, edgeAZ;      // 8
    float edgeBX, edgeBZ;      // 16
    float fallbackHeight;      // 24
    float probeHeight;         // 28
    float rate, rateRange;     // 32
    float speed, speedRange;   // 40
    u32 valueA;                // 48
    float accumulator;         // 52
    u8 spare[8];               // 56
};
static_assert(offsetof(LightRunnersData, fallbackHeight) == 24);
static_assert(offsetof(LightRunnersData, valueA) == 48);
static_assert(sizeof(LightRunnersData) == 64);
struct TimedTask;
// Each whole unit of the accumulator: a ground light (behaviour 19) from one
// random point of the box running to another.
void fx_taskLightRunners(TimedTask* task);
// Level effect hook 15: counts the four per-view timers down.
void fx_levelTickViewTimers(s32 arg);
// The lamp level's view set-up: segment 2 to the water texture's frame
// (counter / 4 of three), 3 to the next, 4 to 8 to lamps 0 to 4 dark or lit.
DisplayListCommand* segtex_bindWaterSegments(DisplayListCommand* gfx);
