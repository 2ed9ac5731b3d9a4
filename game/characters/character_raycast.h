// Ray casts against the world and the characters, and what a shot does where
// its ray ends.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct Prop;

enum : u8 {
    RAYHIT_NONE = 0,
    RAYHIT_WORLD = 1,
    RAYHIT_BODY = 2,
    RAYHIT_SPHERE = 3,
};

// The answer of a ray cast (100 bytes; the shot code copies it whole).
struct RayHit {
    Character* character;  // 0: null for none or the world
    float distance;        // 4: from the origin; -1 none
    Vec3f point;           // 8: the hit point (entry point on a character)
    Vec3f sphereCentre;    // 20: centre of the sphere hit
    Vec3f second;          // 32: exit point of a body hit, normal of a sphere hit, the point of a world hit
    Vec3f origin;          // 44
    Vec3f direction;       // 56
    s16 triangle[9];       // 68: the vertices of the world triangle hit
    s16 joint;             // 86: joint of the sphere hit
    u8 priority;           // 88: priority of the sphere hit (10: a head sphere)
    u8 kind;               // 89: RAYHIT_*
    u8 sphere;             // 90: index of the sphere hit
    u8 pad91;              // 91
    Prop* prop;            // 92: the prop hit (null for the map or a character)
    u32 surface;           // 96: surface word of the world triangle hit
};
static_assert(sizeof(RayHit) == 100);
static_assert(offsetof(RayHit, distance) == 4);
static_assert(offsetof(RayHit, sphereCentre) == 20);
static_assert(offsetof(RayHit, second) == 32);
static_assert(offsetof(RayHit, origin) == 44);
static_assert(offsetof(RayHit, direction) == 56);
static_assert(offsetof(RayHit, triangle) == 68);
static_assert(offsetof(RayHit, joint) == 86);
static_assert(offsetof(RayHit, priority) == 88);
static_assert(offsetof(RayHit, kind) == 89);
static_assert(offsetof(RayHit, sphere) == 90);
static_assert(offsetof(RayHit, prop) == 92);
static_assert(offsetof(RayHit, surface) == 96);

enum : s32 {
    RAY_FILTERS = 5,
    RAY_NO_FILTER = -1,
};

// A ray filter: non-zero keeps the candidate.
typedef s32 (*RayFilter)(Character* candidate, Character* caster, s32 argument);
extern RayFilter character_rayFilters[RAY_FILTERS];

// The first thing the ray meets, the world or a hittable character; fills
// hit and answers its kind. maxDistance 0: unlimited. skipMask: a bit per
// slot never hit. filter: an index of character_rayFilters or RAY_NO_FILTER.
s32 character_raycast(Character* caster, RayHit* hit, s32 skipWorld, s32 worldOnly, float ox, float oy, float oz,
                      float dx, float dy, float dz, float maxDistance, s32 bodyOnly, s32 filter, s32 filterArg,
                      u32 skipMask);
// The ray against the character's body ellipsoid: 1 on a hit with the entry
// and exit points and their distances from the origin.
s32 character_rayHitsBody(const Vec3f* origin, const Vec3f* direction, const Character* ch, Vec3f* entry,
                          Vec3f* exit, float* entryDistance, float* exitDistance);

enum : s32 {
    SHOT_KINDS = 19,
};

// What a shot does where its ray ended: effects on the world, or effects and
// a hit on the character. 0 no hit, 1 the world, 2 a character.
s32 character_applyShot(Character* shooter, RayHit* hit, s32 shotKind);
// A shot effect's hit on one of the character's joint spheres.
void character_onJointShot(Character* ch, s32 priority, s32 flag);
