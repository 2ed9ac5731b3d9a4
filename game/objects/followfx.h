// The follow effect (object kind 37): a fixed pool of particle slots that
// walks with a character (or a point). While the character moves it drops
// sprite particles around its feet; every frame it carries its living
// particles to the character's ground position. Each particle it spawns
// keeps the effect's address and gives its slot back when it dies (particle
// death hook 0). Slots sit on two singly linked lists, used and free, by
// index; -1 ends a list.
#pragma once

#include <cstddef>

#include "game/core/object.h"
#include "game/particles/particle.h"
#include "port.h"

struct Character;

enum : s32 {
    FOLLOWFX_KIND = 37,
    FOLLOWFX_NONE = -1,        // the end of a slot list
    FOLLOWFX_DEATH_HOOK = 0,   // the particles' death hook
};

enum : u8 {
    FOLLOWFX_TIMED = 0x1,
    FOLLOWFX_FOLLOW_POINT = 0x2,
    FOLLOWFX_WHILE_WALKING = 0x4,  // spawn only while the character plays animation 29 or 30
};

struct FollowFxParams {
    const float* point;        // 0: followed with FOLLOWFX_FOLLOW_POINT
    u8 pad4[4];
    Character* character;      // 8
    u8 characterId;            // 12
    u8 pad13[3];
    float rate;                // 16: particles per unit of frame time
    s16 slotCount;             // 20
    s16 timer;                 // 22: ticks, with FOLLOWFX_TIMED
    u8 flags;                  // 24: FOLLOWFX_*
    u8 pad25[3];
};
static_assert(offsetof(FollowFxParams, character) == 8);
static_assert(offsetof(FollowFxParams, rate) == 16);
static_assert(offsetof(FollowFxParams, slotCount) == 20);
static_assert(offsetof(FollowFxParams, flags) == 24);
static_assert(sizeof(FollowFxParams) == 28);

struct FollowFxSlot {
    Particle* particle;
    s16 next;
    u8 pad[2];
};
static_assert(sizeof(FollowFxSlot) == 8);

struct FollowFx {
    ObjectHeader head;         // 0
    s32 state;                 // 16: 1 from creation
    u32 cleared;               // 20
    FollowFxParams p;          // 24
    float prevX, prevZ;        // 52: the followed position last frame
    float accumulator;         // 60
    FollowFxSlot* slots;       // 64: the array that follows the record
    s16 usedHead;              // 68
    s16 freeHead;              // 70
    FollowFxSlot slotArray[0]; // 72
};
static_assert(offsetof(FollowFx, p) == 24);
static_assert(offsetof(FollowFx, prevX) == 52);
static_assert(offsetof(FollowFx, slots) == 64);
static_assert(offsetof(FollowFx, usedHead) == 68);
static_assert(sizeof(FollowFx) == 72);

// Null when following a character that is missing or has class 0, or when
// the heap refuses.
FollowFx* followfx_create(const FollowFxParams* params, s32 ownerTag, s32 list);

// The kind row's slots.
void followfx_update(ObjectHeader* inst, ObjectHeader* next);
void followfx_onMessage(ObjectHeader* inst, void* data, s32 message);
void followfx_kill(ObjectHeader* inst);
void followfx_delete(ObjectHeader* inst);

// Particle death hook 0.
s32 followfx_particleDied(Particle* p, const Vec3f* oldPosition, s32 view);
