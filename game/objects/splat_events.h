// One-shot effect routines of the impact effects: things hitting the
// player's screen (splats) with their sound, shake and rumble, the death
// splat sweep across the screen, flat textured bursts, ground particle-system
// bursts and the flickering sprite presets.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "port.h"

struct FlickerSpriteParams;

struct GroundHit;
struct Splat;
struct Quad;

enum : s32 {
    DEATH_SPLATS_UPDATE = 16,
    DEATH_SPLATS_TASK_KIND = 12,
    SPLAT_SOUND = 864,
};

// The death splat task's data; count screen points follow.
struct DeathSplatsData {
    float rate;          // 0
    float accumulator;   // 4
    s16 count;           // 8
    s16 next;            // 10
    u8 unread[4];        // 12
    float points[1][2];  // 16: x, y of each point
};
static_assert(offsetof(DeathSplatsData, points) == 16);

// Called every frame by a level object: now and then a splat hits the view.
void fxutil_screenSplatEvent(s32 view, s32 ownerTag, s32 list);
Splat* fxutil_splat(const float* offset, s32 timer, s32 flags, s32 alpha, float size, s32 intensity, s32 fadeStart,
                    s32 fadeRate, const u8* types, s32 typeCount, s32 ownerTag, s32 list);
Splat* fxutil_edgeSplat(s32 timer, s32 flags, s32 alpha, s32 intensity, float size, s32 fadeStart, s32 fadeRate,
                        const u8* types, s32 typeCount, s32 ownerTag, s32 list);
// A sweep of count splats across the screen; null (and nothing shown) for a
// count below 2.
TimedTask* fxutil_deathSplats(s32 count, s32 ownerTag, s32 list, float rate);
void fxutil_deathSplatsUpdate(TimedTask* task);
// A flat quad on the triangle; timer -1: it lives 300 ticks, untimed.
Quad* quad_spawnFlatBurst(s32 alpha, const s16* triangle, const Vec3f* position, s32 timer, float size, s32 lit,
                          s32 preset2, s32 red, s32 green, s32 blue, s32 ownerTag, s32 list);
// For n in 4..7: a flash, a ring burst and a rumble at fixed point n.
void fxutil_presetPointBurst(s32 n, s32 ownerTag, s32 list);
void burst_groundParticleSystems(const float* point, GroundHit* ground, s32 ownerTag, s32 list);
// Flickering sprite presets: the fields they share, and the five sizes from
// the width factor sA and the height factor sB.
void fxutil_flickerCommon(FlickerSpriteParams* p);
void fxutil_flickerSizes(FlickerSpriteParams* p, float sA, float sB);
void fxutil_spriteRing(s32 count, s32 lifeBase, s32 lifeRange, s32 expiryHandler, float x, float y, float z,
                       float radius, float sizeABase, float sizeARange, float sizeBBase, float sizeBRange);
void fxutil_spriteBurst(const Vec3f* position, s32 ownerTag, s32 list);
void fxutil_groundSprites(const Vec3f* point, s32 ownerTag, s32 list);
