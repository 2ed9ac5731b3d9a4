// Ground and ceiling probes: the triangles whose ground-plane projection holds
// a point are gathered (through a set's tree), each one's height at the point
// is found in fixed point with 8 fraction bits, and the best within a height
// window is reported in a caller-owned GroundHit, which also caches the
// triangle for the next probe.
#pragma once

#include <cstddef>

#include "game/collision/collision_world.h"
#include "port.h"

struct Character;
struct Vec3f;

enum : u32 {
    GROUND_FLAG_LEVEL = 1,   // a map triangle, or a prop that counts as level geometry
    GROUND_FLAG_VALID = 2,   // found within the window
    GROUND_FLAG_CACHED = 4,  // `tri` holds a triangle
    GROUND_SOURCE_NONE = 0,
    GROUND_SOURCE_MAP = 1,
    GROUND_SOURCE_PROPS_A = 2,
    GROUND_SOURCE_PROPS_B = 3,
    GROUND_SOURCE_ACTORS = 4,
    COLLISION_CANDIDATES = 40,
    COLLISION_CANDIDATES_COUNTED = 39,  // further hits overwrite the last entry, uncounted
};

constexpr float GROUND_NONE = -10000.0f;
constexpr float CEILING_NONE = 99999.9f;

struct GroundHit {
    float height;   // 0
    s16 tri[9];     // 4: the triangle found (x, y, z of each vertex)
    u16 pad22;      // 22
    u32 surface;    // 24
    u8 flags;       // 28: GROUND_FLAG_*
    u8 source;      // 29: GROUND_SOURCE_*
    u8 pad30[2];    // 30
    void* owner;    // 32: the prop found, null otherwise
};
static_assert(sizeof(GroundHit) == 36);
static_assert(offsetof(GroundHit, surface) == 24);
static_assert(offsetof(GroundHit, flags) == 28);
static_assert(offsetof(GroundHit, owner) == 32);

struct TriCandidate {
    s32 height;         // 0: at the point, 8 fraction bits
    CollisionTri* tri;  // 4
    u32 base;           // 8: added to each vertex reference
    s32 owner;          // 12: prop index or character slot
};
static_assert(sizeof(TriCandidate) == 16);

extern TriCandidate collision_candidates[COLLISION_CANDIDATES];

// One gather: the point, where the next candidate goes, and the arrays,
// vertex base and owner of the triangles being tested.
struct GroundGather {
    s32 x, z;
    TriCandidate* write;
    s32 count;
    CollisionTri* tris;
    CollisionBounds* bounds;
    u32 base;
    s32 owner;
    s32 last;  // the last index tested
};

// An empty gather at the point over the current set's arrays.
void collision_initGather(GroundGather* c, s32 x, s32 z);
// Tests triangle n of the gather's arrays and adds it when the point lies over it.
void collision_testGroundTri(GroundGather* c, s32 n);

// Fixed point: division truncating toward 0; by 0 gives -1 for a dividend at
// or above 0 and 1 below it.
s32 collision_fixedDiv(s32 a, s32 b);
// Whether (px, pz) lies over the triangle; its height there in heightOut.
s32 collision_pointInTri(s32 px, s32 pz, const s32* v0, const s32* v1, const s32* v2, s32* heightOut);
// The current set's triangles under (x, z), through its tree (every triangle
// before the trees are built); the candidate count.
s32 collision_gatherGroundTris(s32 x, s32 z);
s32 collision_gatherAllGroundTris(s32 x, s32 z);
// The height of a point on one triangle (a reference triple, or else nine
// coordinates); heightOut, or null when the point is not over it.
float* collision_heightOnTri(const CollisionTri* triangle, const s16* coordinates, float* heightOut, float x, float z);

// The probes: 1 for a find within the window, else 0.
s32 collision_findGround(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit);
s32 collision_findGroundNoCache(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit);
s32 collision_findMapGroundNoCache(const Vec3f* point, GroundHit* hit, float limit);
s32 collision_findGroundAll(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit);
s32 collision_findGroundAllNoCache(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit);
s32 collision_findActorGroundNoCache(const Vec3f* point, GroundHit* hit, float limit);
s32 collision_findPropGround(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit);
s32 collision_findPropGroundNoCache(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit);
s32 collision_propGround(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit);
s32 collision_findActorCeilingNoCache(const Vec3f* point, GroundHit* hit, float limit);
s32 collision_findPropCeilingNoCache(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit);
s32 collision_findCeiling(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit);
s32 collision_findCeilingNoCache(const Vec3f* point, s32 skipProp, GroundHit* hit, float limit);
s32 collision_findMapCeiling(const Vec3f* point, GroundHit* hit, float limit);
s32 collision_findMapCeilingNoCache(const Vec3f* point, GroundHit* hit, float limit);
s32 collision_recheckGround(const Vec3f* point, GroundHit* hit, float limit);
s32 collision_recheckCeiling(const Vec3f* point, GroundHit* hit, float limit);
// The cores.
s32 collision_mapGround(const Vec3f* point, GroundHit* hit, float limit);
s32 collision_mapCeiling(const Vec3f* point, GroundHit* hit, float limit);
s32 collision_actorGround(const Vec3f* point, GroundHit* hit, float limit);
// The props of list A or B (filled by the last prop search) at the point.
s32 collision_propGroundA(const Vec3f* point, GroundHit* hit, float limit);
s32 collision_propGroundB(const Vec3f* point, GroundHit* hit, float limit);
s32 collision_propCeilingA(const Vec3f* point, GroundHit* hit, float limit);
s32 collision_propCeilingB(const Vec3f* point, GroundHit* hit, float limit);

void collision_loadCharacterGround(GroundHit* hit, const Character* character);

// A ground that another module kept in its own record.
struct StoredGround {
    float height;  // 0
    s16 tri[9];    // 4
    u16 pad22;     // 22
    u32 surface;   // 24
    u8 isMap;      // 28: 1 map ground
    u8 pad29[3];   // 29
    void* owner;   // 32
};
static_assert(sizeof(StoredGround) == 36);
void collision_loadStoredGround(GroundHit* hit, const StoredGround* record);

struct Particle;
// Particle behaviour hook 18 and the shared death hook 3 / pre-draw hook 2
// of world collision: what they do is not known (left-outs: each logs once;
// the particle is kept and drawn as its record says).
s32 collision_particleHook(Particle* p, const Vec3f* oldPosition, s32 view);
s32 collision_particleEndHook(Particle* p, const Vec3f* oldPosition, s32 view);
