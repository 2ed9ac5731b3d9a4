// Arc chains: a timed task that lays a zigzag of points between two places and lights it one segment after another,
// each segment an electric arc of its own; and the joint arc, shot from a point of a character's joint toward
// whatever a ray meets.

#include "game/core/math_random.h"
#include "game/levels/arc_chain.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_raycast.h"
#include "game/core/math_trig.h"
#include "port_calltrace.h"

namespace {

// Splits the line between two places into 2^k segments and shows them as short-lived arcs, one at
// a time. Creation allocates a task whose data holds the chain state followed by its points. The
// update does nothing while live names an arc; once that arc's type hook has cleared live, it
// lights the next segment, and after the last one it lets the task run out. Each arc carries a
// pointer back to its task, so the task must outlive its arc. The joint arc uses no task: it is a
// single arc that stores what it needs to follow its character.
constexpr float JOINT_ARC_REACH = 300.0f;
constexpr s16 JOINT_ARC_UNTIMED_LIFE = 300;

// random mod (range + 1); a range below 0 counts as 0.
s32 randomUpTo(s32 range) {
    return math_randomRange(0, range < 0 ? 0 : range);
}

void registerChain() {
    task_updateHandlers[ARC_CHAIN_UPDATE] = dbobj_updateArcChain;
    task_killHandlers[ARC_CHAIN_TASK_KIND] = dbobj_killArcChain;
    task_deleteHandlers[ARC_CHAIN_TASK_KIND] = dbobj_deleteArcChain;
    task_messageHandlers[ARC_CHAIN_TASK_KIND] = dbobj_onArcChainMessage;
}

// A control point near a segment end: a random yaw, a pitch in the window
// below -64, at the bend distance.
Vec3f bendPoint(const Vec3f& from, const ArcChainParams& p) {
    s32 yaw = (s32)(port_traced_random_next() & 0xFF);
    s32 window = p.pitchRange > 0 ? p.pitchRange : 0;
    // The window is centred on -64: a range of 100 gives 0 to 100, minus 64, minus 50, so -114 to
    // -14.
    s32 pitch = randomUpTo(window) - 64 - window / 2;
    float length = p.bendBase + port_traced_random_float() * p.bendRange;
    Vec3f d;
    math_directionFromByteAngles(yaw & 0xFF, pitch & 0xFF, &d, length);
    return {from.x + d.x, from.y + d.y, from.z + d.z};
}

}  // namespace

TimedTask* dbobj_createArcChain(const Vec3f* start, const Vec3f* end, s32 k, const ArcChainParams* params, s32 type,
                                s32 ownerTag, s32 list, float spread) {
    if (k < 0 || k > 10) k = k < 0 ? 0 : 10;  // at most 1025 points
    registerChain();
    s32 count = (1 << k) + 1;
    // For k = 3 this asks for the 72-byte header plus 9 points of 12 bytes, 180 bytes in all.
    TimedTask* t = task_create(0, -1, ARC_CHAIN_UPDATE, -1, 0, ARC_CHAIN_TASK_KIND,
                               (u32)(count * (s32)sizeof(Vec3f) + (s32)sizeof(ArcChain)), ownerTag, list);
    if (t == nullptr) return nullptr;
    ArcChain* c = arcChain_of(t);
    // Clears the header only. The points need no clearing, as the two ends are set below and the
    // jitter fills every index between them.
    memset(c, 0, sizeof *c);
    c->count = count;
    c->points = (Vec3f*)(c + 1);
    c->p = *params;
    c->type = (u8)type;
    c->points[0] = *start;
    c->points[count - 1] = *end;
    dbobj_arcChainJitter(c->points, 0, count - 1, spread);
    return t;
}

// Recurses into the left half and loops on for the right half, so the depth stays near k. Indices
// 0 to 8 are filled in the order 4, 2, 1, 3, 6, 5, 7. Both ends must be set beforehand. The points
// stay on the straight line from start to end; only their spacing is random.
void dbobj_arcChainJitter(Vec3f* points, s32 first, s32 last, float spread) {
    while (last - first >= 2) {
        s32 m = first + (last - first) / 2;
        float f = (0.5f - spread) + 2.0f * spread * port_traced_random_float();
        const Vec3f& a = points[first];
        const Vec3f& b = points[last];
        points[m] = {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
        dbobj_arcChainJitter(points, first, m, spread);
        first = m;
    }
}

void dbobj_updateArcChain(TimedTask* task) {
    ArcChain* c = arcChain_of(task);
    if (c->live != nullptr) return;
    if (c->segment >= c->count - 1) {
        // The last arc has gone by now, as live was null above. A timer below zero with the
        // countdown on ends the task.
        task->timer = -1;
        task->flags |= TASK_FLAG_COUNTDOWN;
        return;
    }
    const ArcChainParams& q = c->p;
    ArcParams a;
    memset(&a, 0, sizeof a);
    a.life = (s16)(q.lifeMin + randomUpTo(q.lifeRange));
    a.flags = ARC_TIMED;
    a.hook = ARC_HOOK_NONE;
    a.count = q.countMin + randomUpTo(q.countRange);
    a.colour[0] = q.colour[0];
    a.colour[1] = q.colour[1];
    a.colour[2] = q.colour[2];
    a.colour[3] = (u8)(q.alphaBase + randomUpTo(q.alphaRange));
    a.width = q.widthBase + port_traced_random_float() * q.widthRange;
    a.jitter = q.jitter;
    a.regenMin = q.regenMin;
    a.regenRange = q.regenRange;
    a.type = ARC_TYPE_CHAIN;
    a.control[0] = c->points[c->segment];
    a.control[3] = c->points[c->segment + 1];
    a.control[1] = bendPoint(a.control[0], q);
    a.control[2] = bendPoint(a.control[3], q);
    Arc* arc = dbobj_createArc(&a, (s32)sizeof(TimedTask*), task->ownerTag, task->list);
    // The arc's type hook finds the chain through this pointer, so it is written before anything
    // else can happen to the arc.
    if (arc != nullptr) *(TimedTask**)arc->data = task;
    c->live = arc;
    // Advances even when no arc was created, so such a segment is passed over and the next update
    // tries the following one.
    c->segment++;
}

void dbobj_killArcChain(TimedTask* task) {
    ArcChain* c = arcChain_of(task);
    // The arc goes before the task because its type hook still writes to the chain's live field.
    if (c->live != nullptr) object_kill(&c->live->head);
    task_kill(task);
}

void dbobj_deleteArcChain(TimedTask* task) {
    ArcChain* c = arcChain_of(task);
    if (c->live != nullptr) object_delete(&c->live->head);
    task_free(task);
}

// Chains owned by a discharge end on its message 75; the effects module's
// chains have no hook here.
void dbobj_onArcChainMessage(TimedTask* task, void*, s32 message) {
    if (arcChain_of(task)->type == ARC_CHAIN_TYPE_OWNED && message == ARC_CHAIN_MSG_END)
        object_kill((ObjectHeader*)task);
}

Arc* dbobj_arcFromJoint(Character* ch, const Vec3f* local, s32 joint, s32 yaw, s32 pitch, s32 life,
                        const ArcParams* look, s32 ownerTag, s32 list) {
    if (ch == nullptr || ch->joints == nullptr) return nullptr;
    // Works on a copy, so the caller's template is unchanged. Life, the timed flag, the four
    // control points, hook and type are replaced; the other fields are kept.
    ArcParams a = *look;
    if (life == ARC_JOINT_UNTIMED) {
        a.life = JOINT_ARC_UNTIMED_LIFE;
        a.flags &= (u8)~ARC_TIMED;
    } else {
        a.life = (s16)life;
        a.flags |= ARC_TIMED;
    }
    Vec3f& start = a.control[0];
    mtx_localToWorld(local, &start, (const u8*)ch->joints + (u32)joint * sizeof(FloatMatrix));
    Vec3f d;
    // Length 1 lets the miss case below scale the direction straight to 300 units.
    math_directionFromByteAngles(yaw & 0xFF, pitch & 0xFF, &d, 1.0f);
    RayHit hit;
    memset(&hit, 0, sizeof hit);
    s32 kind = character_raycast(ch, &hit, 0, 0, start.x, start.y, start.z, d.x, d.y, d.z, 0.0f, 0,
                                 RAY_NO_FILTER, 0, 1u << character_slotOf(ch));
    if (kind != RAYHIT_NONE)
        a.control[3] = hit.point;
    else
        a.control[3] = {start.x + JOINT_ARC_REACH * d.x, start.y + JOINT_ARC_REACH * d.y,
                        start.z + JOINT_ARC_REACH * d.z};
    // Needs both ends, so it can only run once the ray has settled the end point.
    dbobj_thirdPoints(&a.control[0], &a.control[3], &a.control[1], &a.control[2]);
    a.hook = ARC_HOOK_JOINT;
    a.type = ARC_TYPE_FOLLOW;
    Arc* arc = dbobj_createArc(&a, (s32)sizeof(ArcFollowData), ownerTag, list);
    if (arc == nullptr) return nullptr;
    ArcFollowData* f = (ArcFollowData*)arc->data;
    memset(f, 0, sizeof *f);
    dbobj_bind(&f->ref, ch);
    f->yaw = (u8)yaw;
    f->pitch = (u8)pitch;
    f->joint = (u8)joint;
    // The joint-space point is kept, not the world-space start, so the start can be worked out
    // again as the joint moves.
    f->offset = *local;
    return arc;
}
