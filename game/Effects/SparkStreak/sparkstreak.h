// The spark set of a moving character: a glowing textured ribbon through
// the points the character passed in its last few frames (a particle
// system of class 12 with handler set 10), a sparkle emitter that tracks
// the character, and a white light riding on it. The ribbon writes points
// in proportion to the distance covered, so a character that stands still
// writes none and its ribbon shrinks away; it ends once the character has
// gone and at most one point is left.
//
// Its names carry "sparkstreak": the speed streak of a running character
// (SpeedStreak/) already holds the plain streak_ names and StreakPoint.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/core/math_vec.h"
#include "port.h"

struct Character;

enum : s32 {
    SPARKSTREAK_CLASS = 12,
    SPARKSTREAK_HANDLERS = 10,
    SPARKSTREAK_CAPACITY = 40,
    SPARKSTREAK_POINT_LIFE = 12,     // frame ticks
    SPARKSTREAK_POINT_ALPHA = 100,
    SPARKSTREAK_FADE_TICKS = 9,      // a point fades over its last ticks
};

enum : u16 {
    SPARKSTREAK_HEAD_AT_ORIGIN = 0x0002,  // the ribbon starts at the system's position
    SPARKSTREAK_STOPPED = 0x0008,         // the followed character is gone
};

// One point of the ring.
struct SparkStreakPoint {
    Vec3f position;  // 0: where the character was
    s16 life;        // 12: frame ticks left
    u8 alpha;        // 14
    u8 pad15;
    float s;         // 16: texture coordinate along the ribbon, in (-16384, 16384]
};
static_assert(offsetof(SparkStreakPoint, life) == 12);
static_assert(offsetof(SparkStreakPoint, s) == 16);
static_assert(sizeof(SparkStreakPoint) == 20);

// The system's extra data.
struct SparkStreakParams {
    Character* character;  // 0
    u8 tag;                // 4: the character's id byte at the start
    u8 pad5[3];
    Vec3f lastSample;      // 8: where the previous point was written
    float accumulator;     // 20: points owed
    float timeResidual;    // 24: carried, not drawn
    float textureTarget;   // 28: the texture coordinate the character has reached
    float lastS;           // 32: that of the newest point
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(SparkStreakParams, lastSample) == 8);
static_assert(offsetof(SparkStreakParams, textureTarget) == 28);
static_assert(sizeof(SparkStreakParams) == 36);

// Starts the emitter (one or two views and at most four players only), the
// ribbon and the light on the character.
void fx_spawnCharacterSparkSet(Character* ch, s32 ownerTag, s32 list);
// The ribbon alone, as the spark set makes it; null when refused.
ParticleSystem* sparkstreak_create(Character* ch, s32 ownerTag, s32 list);

// Motion, behaviour and draw rows 10; message row of class 12.
s32 sparkstreak_move(ParticleSystem* s, s32 arg);
s32 sparkstreak_emit(ParticleSystem* s, s32 arg);
DisplayListCommand* sparkstreak_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
void sparkstreak_onMessage(ParticleSystem* s, void* data, s32 code);

static inline SparkStreakParams* sparkstreak_params(ParticleSystem* s) { return (SparkStreakParams*)s->extra; }
static inline SparkStreakPoint* sparkstreak_point(ParticleSystem* s, s32 slot) {
    return (SparkStreakPoint*)psys_element(s, slot, sizeof(SparkStreakPoint));
}
