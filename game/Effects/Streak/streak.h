// Streaks (object kinds 44 and 83): a thin camera-facing triangle between a
// wide end and a tip that fly along one direction with their own speeds,
// so the streak stretches as it flies (sparks, splinters, light rays).
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "game/objects/quad.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    STREAK_KIND = 44,
    STREAK_KIND_TYPE1 = 83,
    STREAK_SIZE = 152,
};

enum : u8 {
    STREAK_TIMED = 0x1,
    STREAK_CULL_FRONT = 0x2,
    STREAK_CULL_BACK = 0x4,
    STREAK_FADES = 0x8,
};

struct StreakParams {
    Vec3f start;          // 0
    Vec3f direction;      // 12: unit length by convention
    float wideSpeed;      // 24
    float tipSpeed;       // 28
    u8 wideColour[4];     // 32
    u8 tipColour[4];      // 36
    u8 flags;             // 40
    u8 pad41;
    s16 life;             // 42
    u16 presets;          // 44: combiner preset << 8 | render-mode preset
    u16 pad46;
    float halfWidth;      // 48
    u8 alpha;             // 52: environment alpha
    u8 pad53;
    s16 fadeStart;        // 54
    s16 fadeRate;         // 56
    u16 pad58;
};
static_assert(offsetof(StreakParams, wideColour) == 32);
static_assert(offsetof(StreakParams, life) == 42);
static_assert(offsetof(StreakParams, halfWidth) == 48);
static_assert(offsetof(StreakParams, fadeRate) == 56);
static_assert(sizeof(StreakParams) == 60);

struct Streak {
    ObjectHeader head;
    Vec3f wide;           // 16
    Vec3f wideVelocity;   // 28
    Vec3f tip;            // 40
    Vec3f tipVelocity;    // 52
    u8 flags;             // 64
    u8 pad65;
    s16 life;             // 66
    u16 presets;          // 68
    u16 pad70;
    float halfWidth;      // 72
    u8 alpha;             // 76
    u8 pad77;
    s16 fadeStart;        // 78
    s16 fadeRate;         // 80
    u16 pad82;
    EffectVertex vertices[3];  // 84: tip, then the two wide-end vertices
    void* frameBlocks[4];      // 132: one per view
    u32 pad148;
};
static_assert(offsetof(Streak, wide) == 16);
static_assert(offsetof(Streak, flags) == 64);
static_assert(offsetof(Streak, halfWidth) == 72);
static_assert(offsetof(Streak, vertices) == 84);
static_assert(offsetof(Streak, frameBlocks) == 132);
static_assert(sizeof(Streak) == STREAK_SIZE);

extern const DisplayListCommand streak_leadList[];

Streak* fxk44_create(const StreakParams* params, s32 type, s32 extraBytes, s32 ownerTag, s32 list);
Streak* fxk44_createSimple(const StreakParams* params, s32 type, s32 extraBytes);
void fxk44_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* fxk44_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
void fxk44_kill(ObjectHeader* inst);
void fxk44_delete(ObjectHeader* inst);
