// The speed streak behind a running character (particle-system class 13,
// handler set 11): while the character runs at a forward speed of 15 or
// more, points are laid along its path at a rate that follows the distance
// covered; each point lives 13 units of frame time and the band through
// them fades in over its tail. A dust puff marks where a run starts.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/core/math_vec.h"
#include "port.h"

struct Character;

enum : s32 {
    STREAK_CLASS = 13,
    STREAK_HANDLERS = 11,
    STREAK_CAPACITY = 10,
};

enum : u16 {
    STREAK_LAYING = 0x0002,
    STREAK_FADING = 0x0008,
};

struct StreakPoint {
    Vec3f position;      // 0
    float timeLeft;      // 12
    u8 alpha;            // 16
    u8 pad17[3];
    float s;             // 20: texture coordinate along the band
    float pathDistance;  // 24: distance along the path when laid
};
static_assert(sizeof(StreakPoint) == 28);

struct StreakData {
    Character* character;  // 0
    u8 characterId;        // 4
    u8 pad5[3];
    Vec3f lastPoint;       // 8
    float accumulator;     // 20
    float ageCarry;        // 24
    float phase;           // 28
    float lastS;           // 32
    float pathDistance;    // 36
    u8 unused40[8];
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(StreakData, lastPoint) == 8);
static_assert(offsetof(StreakData, pathDistance) == 36);
static_assert(sizeof(StreakData) == 48);

ParticleSystem* streak_start(Character* ch, s32 ownerTag, s32 list);
void streak_dustPuff(Character* ch, s32 ownerTag, s32 list);

s32 streak_lay(ParticleSystem* s, s32 arg);
s32 streak_move(ParticleSystem* s, s32 arg);
DisplayListCommand* streak_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
void streak_onMessage(ParticleSystem* s, void* data, s32 code);

static inline StreakData* streak_data(ParticleSystem* s) { return (StreakData*)s->extra; }
static inline StreakPoint* streak_point(ParticleSystem* s, s32 slot) {
    return (StreakPoint*)psys_element(s, slot, sizeof(StreakPoint));
}
