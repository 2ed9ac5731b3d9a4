// Arc chains: a timed task that lays a zigzag of points between two places
// and lights it one segment after another, each segment an electric arc of
// its own; and the joint arc, shot from a point of a character's joint
// toward whatever a ray meets.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "game/levels/arc.h"
#include "port.h"

struct Character;

enum : s32 {
    ARC_CHAIN_TASK_KIND = 48,
    ARC_CHAIN_UPDATE = 62,
    ARC_CHAIN_TYPE_EFFECT = 1,   // messages go to the effects module's hook
    ARC_CHAIN_TYPE_OWNED = 2,    // ended by message 75
    ARC_CHAIN_MSG_END = 75,
    ARC_TYPE_CHAIN = 1,          // an arc of a chain segment: data {chain task}
    ARC_JOINT_UNTIMED = -1,      // life of an arc that lasts until its character goes
};

// The creation bytes of a chain: how each segment's arc is drawn.
struct ArcChainParams {
    float widthBase;      // 0: the arc's width = base + random x range
    float widthRange;     // 4
    float jitter;         // 8: passed to each arc
    float bendBase;       // 12: distance of the inner control points from the segment ends
    float bendRange;      // 16
    s16 pitchRange;       // 20: control points' pitch window, below -64
    s16 regenMin;         // 22
    s16 regenRange;       // 24
    s16 lifeMin;          // 26: each arc's life = min + random mod (range + 1)
    s16 lifeRange;        // 28
    u8 pad30[2];
    s32 countMin;         // 32: each arc's curve point count
    s32 countRange;       // 36
    u8 colour[3];         // 40
    u8 alphaBase;         // 43
    u8 alphaRange;        // 44
    u8 pad45[3];
};
static_assert(offsetof(ArcChainParams, pitchRange) == 20);
static_assert(offsetof(ArcChainParams, countMin) == 32);
static_assert(offsetof(ArcChainParams, colour) == 40);
static_assert(sizeof(ArcChainParams) == 48);

struct ArcChain {
    s32 count;           // 0: 2^k + 1 points
    s32 segment;         // 4: next segment to light
    Arc* live;           // 8: the arc of the current segment, null when none
    Vec3f* points;       // 12
    ArcChainParams p;    // 16
    u8 type;             // 64: ARC_CHAIN_TYPE_*
    u8 pad65[7];
    // Then the points, the first the start and the last the end.
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(ArcChain, p) == 16);
static_assert(offsetof(ArcChain, type) == 64);
static_assert(sizeof(ArcChain) == 72);

static inline ArcChain* arcChain_of(TimedTask* t) { return (ArcChain*)t->data; }

TimedTask* dbobj_createArcChain(const Vec3f* start, const Vec3f* end, s32 k, const ArcChainParams* params, s32 type,
                                s32 ownerTag, s32 list, float spread);
void dbobj_arcChainJitter(Vec3f* points, s32 first, s32 last, float spread);
void dbobj_updateArcChain(TimedTask* task);
void dbobj_killArcChain(TimedTask* task);
void dbobj_deleteArcChain(TimedTask* task);
void dbobj_onArcChainMessage(TimedTask* task, void* data, s32 message);

// An arc from a joint-space point of a character along the byte angles to
// what a ray meets there (or 300 units on); its start stays on the joint.
// The template gives the point count, jitter, regeneration, colour and width.
Arc* dbobj_arcFromJoint(Character* ch, const Vec3f* local, s32 joint, s32 yaw, s32 pitch, s32 life,
                        const ArcParams* look, s32 ownerTag, s32 list);
