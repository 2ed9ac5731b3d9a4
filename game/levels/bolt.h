// Lightning bolts (object kind 45): a jagged ribbon of n points between a
// start and an end, given a new random zigzag every short while by midpoint
// displacement. What depends on the bolt's user is reached through small
// tables: update hooks by index and kill, delete and message hooks by type.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;

enum : s32 {
    BOLT_KIND = 45,
    BOLT_FIXED_SIZE = 128,
    BOLT_POINT_SIZE = 24,
    BOLT_JITTER_DEPTH = 100,
    BOLT_HOOK_BEAM = 0,
    BOLT_HOOK_JOINT = 1,
    BOLT_TYPES = 3,
};

enum : u8 {
    BOLT_LIFE_COUNTS = 0x01,
    BOLT_VISIBLE = 0x02,
};

// The creation parameters, copied unchanged into the bolt.
struct BoltParams {
    s16 life;            // 0: ticks, counted while BOLT_LIFE_COUNTS is set
    s16 count;           // 2: points of the ribbon
    float regenBase;     // 4: frame-time units until the next zigzag
    float regenRandom;   // 8: added times a random number in [0, 1)
    u8 flags;            // 12
    u8 pad13[3];
    float amplitude;     // 16: largest sideways displacement of a midpoint
    u8 colour[4];        // 20: r, g, b, a
    float halfWidth;     // 24
    s8 hookA;            // 28: update hook, -1 none
    s8 hookB;            // 29: second hook, -1 none
    u8 pad30[2];
    Vec3f start;         // 32
    Vec3f end;           // 44
    Vec3f reference;     // 56: spans the zigzag's second local axis
    float length;        // 68
    float inverseLength; // 72
    u8 type;             // 76: kill, delete and message hooks
    u8 pad77[3];
};
static_assert(offsetof(BoltParams, amplitude) == 16);
static_assert(offsetof(BoltParams, start) == 32);
static_assert(offsetof(BoltParams, type) == 76);
static_assert(sizeof(BoltParams) == 80);

// A point: local coordinates (a along the side axis, b along the reference
// axis, c from 0 at the start to 1 at the end) and the world position.
struct BoltPoint {
    float a, b, c;
    Vec3f world;
};
static_assert(sizeof(BoltPoint) == BOLT_POINT_SIZE);

struct Bolt {
    ObjectHeader head;
    BoltParams p;           // 16
    void* data;             // 96: the creator's data, after the points
    BoltPoint* points;      // 100
    float regenTimer;       // 104
    void* frameBlocks[4];   // 108
    s32 vertexBlockSize;    // 124: (n + 5) x 64
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(Bolt, p) == 16);
static_assert(offsetof(Bolt, data) == 96);
static_assert(offsetof(Bolt, regenTimer) == 104);
static_assert(sizeof(Bolt) == BOLT_FIXED_SIZE);

// The creator data of a bolt that follows a character joint (type 2).
struct JointBoltData {
    Character* character;  // held as a CharacterRef
    u8 id;
    u8 pad[3];
    Vec3f offset;   // in the joint's space
    u8 joint;
    u8 flags;       // bit 0: a flagged prop was found on the way
    u8 pad2[2];
};
static_assert(offsetof(JointBoltData, offset) == 8);

typedef s32 (*BoltHookFn)(Bolt* bolt);

Bolt* dbobj_createBolt(const BoltParams* params, s32 extraBytes, s32 ownerTag, s32 list);
void dbobj_updateBolt(ObjectHeader* inst, ObjectHeader* next);
void dbobj_jitterBolt(Bolt* bolt, s32 first, s32 last, s32 depth, float amplitude);
s32 dbobj_updateJointBolt(Bolt* bolt);
void dbobj_onBoltMessage(ObjectHeader* inst, void* data, s32 message);
void dbobj_killBolt(ObjectHeader* inst);
void dbobj_deleteBolt(ObjectHeader* inst);
// The joint beam's bolt hook: keeps the bolt's ends on the beam.
s32 dbobj_updateBeamBolt(Bolt* bolt);
// One camera-facing quad per segment, into the bolt's frame block of the view.
DisplayListCommand* dbobj_drawBolt(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
// The bolt's side vector for an eye: across the whole ribbon (last point to
// first) and the eye's nearest point on it, at the half width; zero when
// degenerate.
Vec3f dbobj_boltSide(const Bolt* bolt, const Vec3f* eye);
