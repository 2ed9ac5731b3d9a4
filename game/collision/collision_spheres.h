// Close combat and shots against characters: the hit spheres that some kinds
// carry on their joints, the reach test of a swing, the ray test against the
// spheres, and the line attack that strikes the nearest character inside a
// thin box between two points.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

struct Character;

enum : s32 {
    HIT_SPHERE_SETS = 12,
    HIT_SPHERE_KIND_ENTRIES = 23,
    HIT_SPHERE_HEAD_PRIORITY = 10,  // the priority of a head sphere
};

// One hit sphere (10 bytes): a joint, a priority, a radius and the offset of
// its centre in the joint's frame.
struct HitSphere {
    u8 joint;
    u8 priority;
    u16 radius;
    s16 offset[3];
};
static_assert(sizeof(HitSphere) == 10);
static_assert(offsetof(HitSphere, offset) == 4);

// One entry of the kind table (4 bytes), searched in order.
struct HitSphereKind {
    u16 kind;
    u8 set;
    u8 spare;
};
static_assert(sizeof(HitSphereKind) == 4);

extern const HitSphereKind collision_hitSphereKinds[HIT_SPHERE_KIND_ENTRIES];
// The sphere sets: a fixed count of records each. The records are game data
// that the game installs; a set whose records are not installed counts as
// no set.
extern const u8 collision_hitSphereCounts[HIT_SPHERE_SETS];
extern const HitSphere* collision_hitSphereSets[HIT_SPHERE_SETS];

// The table position of the character's kind, or -1.
s32 collision_sphereSetIndex(const Character* ch);
// The sphere set of a kind with its records installed, or -1.
s32 collision_sphereSetOfKind(s32 kind);
// 0 when the attacker's reach point misses the target, otherwise the joint
// hit + 1; an unguarded target receives the attack.
s32 collision_reachHitsSpheres(Character* attacker, Character* target, s32 set, s32 attack, float reach, float radius);
// The first character of the kind (slots 0 to 24, the attacker included) hit
// by the attacker's reach: stored in targetOut (null for none); joint + 1 or 0.
s32 collision_reachHitsKind(Character* attacker, Character** targetOut, s32 attack, s32 kind, float reach,
                            float radius);
// -1 when the target has no joint matrices or no sphere set, 0 when the
// segment misses, 1 with the chosen sphere's data. Every output may be null.
s32 collision_rayHitsActorSpheres(Character* target, const Vec3f* start, const Vec3f* end, Vec3f* hitOut,
                                  Vec3f* normalOut, Vec3f* centreOut, float* distanceOut, s32* sphereOut,
                                  s32* jointOut, s32* priorityOut, Vec3f* offsetOut);
// The nearest character inside the line's view box gets the attack; the
// attack's result, or 0 when nobody is there.
s32 collision_findCharacterOnLine(Character* attacker, s32 skipSlot, s32 attack, float fromX, float fromY,
                                  float fromZ, float toX, float toY, float toZ);
