// Homing swarms: a leader (object kind 58) that travels 16 units a frame
// toward a target (a fixed point or a point it follows through a pointer)
// with a looping positional sound, and a group of flapping sprites (object
// kind 59, extended sprites) that circle around it. Scripts and cutscenes
// start, steer and stop swarms by a one-byte id.
#pragma once

#include <cstddef>

#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;

enum : s32 {
    HOMING_LEADER_KIND = 58,
    HOMING_MEMBER_KIND = 59,
    HOMING_LEADER_SIZE = 56,
    HOMING_STEP = 16,
    HOMING_STEER_HOOK = 6,         // per-update callback of the extended sprites
    HOMING_MEMBER_SPEED_MIN = 800,
    HOMING_MEMBER_SPEED_MAX = 1600,
    HOMING_SOUND = 1186,
    HOMING_POINTER_TARGET = (s32)0x80000000,
};

struct HomingLeader {
    ObjectHeader head;
    u32 target;          // 16: a pointer to three floats, or x << 16 | y
    u32 targetZ;         // 20: 0x80000000 for a pointer, else z << 16
    s32 x, y, z;         // 24
    s16 previousX, previousY, previousZ;  // 36
    s16 sound;           // 42: 0 none
    s16 yOffset;         // 44: added to the target's y in the nearness test
    s16 memberSpeed;     // 46: 800..1600
    u8 id;               // 48
    u8 memberCount;      // 49
    u8 viewMask;         // 50: bit v while the leader is in view v
    u8 withSound;        // 51
    u8 pad52[4];
};
static_assert(offsetof(HomingLeader, target) == 16);
static_assert(offsetof(HomingLeader, x) == 24);
static_assert(offsetof(HomingLeader, sound) == 42);
static_assert(offsetof(HomingLeader, memberSpeed) == 46);
static_assert(offsetof(HomingLeader, withSound) == 51);
static_assert(sizeof(HomingLeader) == HOMING_LEADER_SIZE);

// The extra bytes of a member behind its extended-sprite record.
struct HomingMember {
    HomingLeader* leader;  // the parent
    u8 heading;            // byte angle
    u8 wanted;
    u8 countdown;          // frames until a new wanted heading
    u8 turnRate;
};
static_assert(sizeof(HomingMember) == 8);

void homingfx_create(s32 count, const float* targetPointer, s32 id, s32 x, s32 y, s32 z, s32 spare, s32 memberRange,
                     s32 ownerTag, s32 withSound, s32 small);
HomingLeader* homingfx_findById(s32 id);
void homingfx_retargetPointer(s32 id, const float* pointer, s32 yOffset);
void homingfx_retargetPoint(s32 id, s32 x, s32 y, s32 z, s32 yOffset);
s32 homingfx_distanceToCharacter(s32 id, s32 slot);
void homingfx_stopById(s32 id);

// Kind rows 58 and 59.
void homingfx_update(ObjectHeader* inst, ObjectHeader* next);
void homingfx_kill(ObjectHeader* inst);
DisplayListCommand* homingfx_drawSprite(DisplayListCommand* gfx, ObjectHeader* sprite, s32 view);
// Per-update callback 6 of the extended sprites: the member steering.
void homingfx_steerMember(ObjectHeader* sprite);
// The leader's target point.
void homingfx_targetOf(const HomingLeader* leader, s32* x, s32* y, s32* z);
