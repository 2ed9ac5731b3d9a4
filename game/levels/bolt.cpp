// Lightning bolts (object kind 45): a jagged ribbon of n points between a start and an end, given a new random
// zigzag every short while by midpoint displacement.

#include "game/levels/bolt.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/collision/collision_ray.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/geometry.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/frame_blocks.h"
#include "game/frontend/sprite.h"
#include "gfx/gfx_geometry.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/effect_objects.h"
#include "game/levels/joint_beam.h"
#include "game/objects/laserfx.h"
#include "game/objects/occlusion.h"
#include "game/objects/blobshadow.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "port_calltrace.h"
#include "port_fpu.h"

// Update hooks by index.
static const BoltHookFn bolt_hooksA[] = {dbobj_updateBeamBolt, dbobj_updateJointBolt};
// The type hooks. Type 1 belongs to the joint beam: its kill and delete
// clear the beam's slot of the bolt; types 1 and 2 answer the record messages.
static void bolt_referenceMessage(Bolt* b, void* data, s32 message);
typedef void (*BoltMessageFn)(Bolt* b, void* data, s32 message);
// Indexed by the bolt's type. A null entry means bolts of that type ignore messages.
static const BoltMessageFn bolt_messageHooks[BOLT_TYPES] = {nullptr, bolt_referenceMessage, bolt_referenceMessage};
typedef void (*BoltEndFn)(Bolt* b);
// Run by both kill and delete, so a type's cleanup happens whichever way the bolt ends.
static const BoltEndFn bolt_endHooks[BOLT_TYPES] = {nullptr, dbobj_releaseBeamBolt, nullptr};

// One allocation holds the fixed part, then the n points, then the creator's extra bytes. With 8
// points and 24 extra bytes that is 128 + 192 + 24 = 344 bytes, and data points at offset 320. The
// creator fills the extra bytes after this returns.
Bolt* dbobj_createBolt(const BoltParams* params, s32 extraBytes, s32 ownerTag, s32 list) {
    s32 n = params->count;
    u32 size = (u32)(n * BOLT_POINT_SIZE + extraBytes + BOLT_FIXED_SIZE);
    Bolt* b = (Bolt*)object_create(BOLT_KIND, list, size, 1, ownerTag, 1);
    if (b == nullptr) return nullptr;
    b->p = *params;
    b->points = (BoltPoint*)(b + 1);
    b->data = b->points + n;
    // The two end points get their local coordinates here and keep them: jittering writes only the
    // points between, and reads the ends as its starting values.
    memset(&b->points[0], 0, sizeof(BoltPoint));
    if (n > 0) {
        BoltPoint* last = &b->points[n - 1];
        last->a = 0.0f, last->b = 0.0f, last->c = 1.0f;
    }
    // With the timer at zero, the first update that has frame time to subtract builds a zigzag,
    // which sets the inner points before their world positions are worked out.
    b->regenTimer = 0.0f;
    memset(b->frameBlocks, 0, sizeof b->frameBlocks);
    b->vertexBlockSize = (n + 5) * 64;
    return b;
}

// Places the midpoint of i and j, recurses into the left half and loops on for the right half.
// Both ends must already be set. For 0 to 7 the order is 3, 1, 2, 5, 4, 6. The displacement x is
// not reduced with depth, so short spans are as jagged as long ones.
void dbobj_jitterBolt(Bolt* b, s32 i, s32 j, s32 depth, float x) {
    BoltPoint* pt = b->points;
    // Stops when no point lies between the two. Halving any s16 count takes about 15 levels, so
    // the starting depth of 100 is never what ends it.
    while (j - i >= 2 && depth > 0) {
        s32 m = i + (j - i) / 2;
        float r1 = port_traced_random_float(), r2 = port_traced_random_float();
        pt[m].a = (pt[i].a + pt[j].a) * 0.5f + (2.0f * r1 - 1.0f) * x;
        pt[m].b = (pt[i].b + pt[j].b) * 0.5f + (2.0f * r2 - 1.0f) * x;
        // No random part here, so points stay in order along the bolt. They need not be evenly
        // spaced: with 8 points, point 3 gets 0.5 and point 1 gets 0.25.
        pt[m].c = (pt[i].c + pt[j].c) * 0.5f;
        dbobj_jitterBolt(b, i, m, depth - 1, x);
        i = m;
        depth--;
    }
}

void dbobj_updateBolt(ObjectHeader* inst, ObjectHeader*) {
    Bolt* b = (Bolt*)inst;
    if (b->p.flags & BOLT_LIFE_COUNTS) {
        b->p.life = (s16)(b->p.life - (s32)game_frameTicks);
        // A life of exactly 0 survives. With life 3 and 2 ticks a frame, the first update leaves 1
        // and the second gives -1 and kills.
        if (b->p.life < 0) {
            object_kill(inst);
            return;
        }
    }
    // The hook runs before the visibility test and the world positions below, because it may move
    // the ends and change the flag. Returning 0 kills the bolt; an index outside the table runs no
    // hook.
    if (b->p.hookA >= 0 && (u32)b->p.hookA < sizeof bolt_hooksA / sizeof bolt_hooksA[0] &&
        bolt_hooksA[b->p.hookA](b) == 0) {
        object_kill(inst);
        return;
    }
    // The second table has no entries: a bolt that names one has nothing to
    // call and is left alone.
    b->regenTimer -= game_frameTime;
    if (b->regenTimer < 0.0f) {
        dbobj_jitterBolt(b, 0, b->p.count - 1, BOLT_JITTER_DEPTH, b->p.amplitude);
        b->regenTimer = b->p.regenBase + port_traced_random_float() * b->p.regenRandom;
    }
    // A hidden bolt still ages, runs its hook and renews its zigzag; only its world positions go
    // stale.
    if (!(b->p.flags & BOLT_VISIBLE)) return;
    const Vec3f& s = b->p.start;
    Vec3f u = {b->p.end.x - s.x, b->p.end.y - s.y, b->p.end.z - s.z};
    const Vec3f& v = b->p.reference;
    Vec3f uv = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    // The cross product carries the bolt's length, and this factor removes it, so a and b are in
    // world units when the reference is a perpendicular unit vector, while c stays a fraction of
    // u. With u (0, 0, 10), v (0, 1, 0) and k 0.1, w is (-1, 0, 0), and a point (2, 1, 0.5) lands
    // at start + (-2, 1, 5).
    float k = b->p.inverseLength;
    Vec3f w = {uv.x * k, uv.y * k, uv.z * k};
    for (s32 i = 0; i < b->p.count; i++) {
        BoltPoint* pt = &b->points[i];
        pt->world.x = s.x + pt->a * w.x + pt->b * v.x + pt->c * u.x;
        pt->world.y = s.y + pt->a * w.y + pt->b * v.y + pt->c * u.y;
        pt->world.z = s.z + pt->a * w.z + pt->b * v.z + pt->c * u.z;
    }
}

s32 dbobj_updateJointBolt(Bolt* b) {
    JointBoltData* d = (JointBoltData*)b->data;
    Character* ch = d->character;
    // Returning 0 makes the update kill the bolt. The id is compared as well as the pointer, so
    // another character in the same place does not inherit it.
    if (ch == nullptr || ch->classId == 0 || ch->id != d->id || ch->kind == 255) return 0;
    // Without joints the start cannot be placed, so the bolt is hidden but kept, and can show
    // again on a later update.
    if (ch->joints == nullptr) {
        b->p.flags &= (u8)~BOLT_VISIBLE;
        return 1;
    }
    mtx_localToWorld(&d->offset, &b->p.start, (const u8*)ch->joints + (u32)d->joint * sizeof(FloatMatrix));
    Vec3f u = {b->p.end.x - b->p.start.x, b->p.end.y - b->p.start.y, b->p.end.z - b->p.start.z};
    float len = port_sqrtf(u.x * u.x + u.y * u.y + u.z * u.z);
    // Once bit 0 is set no more rays are cast. The length test also guards the division below.
    if (!(d->flags & 1) && len != 0.0f) {
        const Vec3f& s = b->p.start;
        s32 prop = -1;
        float k = 1.0f / len;
        if (port_traced_cast_ray(s.x, s.y, s.z, u.x * k, u.y * k, u.z * k, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, &prop, nullptr, len) &&
            prop >= 0 && prop_hitFlag(prop) != 0)
            d->flags |= 1;
    }
    b->p.length = len;
    Vec3f other;
    // Refreshed every update since the start moves with the joint. A zero length or a failed basis
    // hides the bolt for this update only.
    if (len != 0.0f && vec_perpendicularBasis(&u, &b->p.reference, &other)) {
        b->p.inverseLength = 1.0f / len;
        b->p.flags |= BOLT_VISIBLE;
    } else {
        b->p.flags &= (u8)~BOLT_VISIBLE;
    }
    return 1;
}

// The creator data begins with the held character: 0 kills the bolt when
// it goes, 45 follows it; stop requests are not for bolts.
static void bolt_referenceMessage(Bolt* b, void* data, s32 message) {
    if (message == DBOBJ_MSG_STOP) return;
    if (dbobj_refMessage((CharacterRef*)b->data, data, message, DBOBJ_NO_SIDE)) object_kill(&b->head);
}

void dbobj_onBoltMessage(ObjectHeader* inst, void* data, s32 message) {
    Bolt* b = (Bolt*)inst;
    if (b->p.type < BOLT_TYPES && bolt_messageHooks[b->p.type] != nullptr)
        bolt_messageHooks[b->p.type](b, data, message);
}

// Releases the per-frame vertex blocks, when the bolt ever had any.
static void bolt_releaseBlocks(Bolt* b) {
    for (void* block : b->frameBlocks)
        if (block != nullptr) {
            // The call takes the whole array, so one used block is enough reason to make it, and
            // it is made once.
            fxutil_releaseFrameBlocks(b->frameBlocks);
            return;
        }
}

static void bolt_endHook(Bolt* b) {
    if (b->p.type < BOLT_TYPES && bolt_endHooks[b->p.type] != nullptr) bolt_endHooks[b->p.type](b);
}

void dbobj_killBolt(ObjectHeader* inst) {
    // The type's hook goes first, while the bolt and its data are still intact, and the object
    // itself goes last.
    bolt_endHook((Bolt*)inst);
    bolt_releaseBlocks((Bolt*)inst);
    object_killDefault(inst);
}

void dbobj_deleteBolt(ObjectHeader* inst) {
    bolt_endHook((Bolt*)inst);
    bolt_releaseBlocks((Bolt*)inst);
    object_free(inst);
}

// ---- Drawing ----

enum : u32 {
    BOLT_IMAGE = 44,
    BOLT_COMBINE_PRESET = 25,
    BOLT_GEOMETRY_SET = 0x200005,
    BOLT_GEOMETRY_CLEAR = 0x1F0600,
    BOLT_OTHER_HIGH = 0x82CA0,
    BOLT_OTHER_LOW = 0x00504350,
    BOLT_VTX = dl_word(DL_OP_VTX, 0x004008),  // four vertices
    // Indices are stored doubled: this is vertices 0, 1, 2 and the next is 0, 2, 3, sharing the
    // diagonal of the quad.
    BOLT_TRI_A = dl_word(DL_OP_TRI1, 0x000204),
    BOLT_TRI_B = dl_word(DL_OP_TRI1, 0x000406),
    BOLT_TEX_FAR = 0x3C0,
};

Vec3f dbobj_boltSide(const Bolt* b, const Vec3f* eye) {
    s32 n = b->p.count;
    Vec3f zero = {0.0f, 0.0f, 0.0f};
    if (n < 2) return zero;
    const Vec3f& first = b->points[0].world;
    const Vec3f& last = b->points[n - 1].world;
    Vec3f seg = {first.x - last.x, first.y - last.y, first.z - last.z};
    Vec3f closest;
    float t = 0.0f;
    math_closestPointOnSegment(&last, &seg, eye, &closest, &t);
    Vec3f toEye = {eye->x - closest.x, eye->y - closest.y, eye->z - closest.z};
    Vec3f side;
    vec_cross(&seg, &toEye, &side);
    float len = port_sqrtf(side.x * side.x + side.y * side.y + side.z * side.z);
    // Happens when the ends coincide or the eye lies on the ribbon's line.
    if (len == 0.0f) return zero;
    // Scales the cross product to the half width. For a ribbon from (0, 0, 0) to (0, 0, 10) and an
    // eye at (5, 0, 5) its length is 50, so a half width of 2 gives k 0.04 and a side of length 2
    // along y.
    float k = b->p.halfWidth / len;
    return {side.x * k, side.y * k, side.z * k};
}

static void bolt_vertex(GfxInputVertex* v, const Vec3f& p, float sign, const Vec3f& side, s16 s, s16 t) {
    // Positions are cut to whole units toward zero and must fit in 16 bits.
    v->x = (s16)(p.x + sign * side.x);
    v->y = (s16)(p.y + sign * side.y);
    v->z = (s16)(p.z + sign * side.z);
    v->flag = 0;
    v->s = s;
    v->t = t;
    v->c[0] = v->c[1] = v->c[2] = v->c[3] = 255;
}

DisplayListCommand* dbobj_drawBolt(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    Bolt* b = (Bolt*)inst;
    DisplayListCommand* start = gfx;
    if (!(b->p.flags & BOLT_VISIBLE) || b->p.count < 2) return gfx;
    Vec3f eye;
    if (!dbobj_eye(view, &eye)) return gfx;
    s32 created = 0;
    // Each view has its own block, because the side vector and so the vertices depend on that
    // view's eye.
    GfxInputVertex* v = (GfxInputVertex*)fxutil_getFrameBlock(b->frameBlocks, view, b->vertexBlockSize, &created);
    if (v == nullptr) return gfx;
    u8 sync = 1;
    gfx = dbobj_setEffectImage(gfx, BOLT_IMAGE, &sync);
    gfx = dl_setGeometryMode(gfx, BOLT_GEOMETRY_SET, BOLT_GEOMETRY_CLEAR);
    gfx = dl_setEnvColour(gfx, b->p.colour[0], b->p.colour[1], b->p.colour[2], b->p.colour[3], &sync);
    gfx = dl_setCombinePreset(gfx, BOLT_COMBINE_PRESET, &sync);
    gfx = dl_setOtherMode(gfx, sprite_paletteMode | BOLT_OTHER_HIGH, BOLT_OTHER_LOW, &sync);
    // One side vector serves all segments, so neighbouring quads meet edge to edge at their shared
    // point.
    Vec3f side = dbobj_boltSide(b, &eye);
    for (s32 k = 1; k < b->p.count; k++) {
        GfxInputVertex* q = &v[(k - 1) * 4];
        const Vec3f& p0 = b->points[k - 1].world;
        const Vec3f& p1 = b->points[k].world;
        bolt_vertex(&q[0], p0, 1.0f, side, 0, 0);
        bolt_vertex(&q[1], p0, -1.0f, side, BOLT_TEX_FAR, 0);
        bolt_vertex(&q[2], p1, -1.0f, side, BOLT_TEX_FAR, BOLT_TEX_FAR);
        bolt_vertex(&q[3], p1, 1.0f, side, 0, BOLT_TEX_FAR);
        gfx = dl_emit(gfx, BOLT_VTX, (u32)(uintptr_t)q);
        gfx = dl_emit(gfx, BOLT_TRI_A, 0);
        gfx = dl_emit(gfx, BOLT_TRI_B, 0);
        // Returning the starting position drops everything written for this bolt, mode settings
        // included, so it is drawn whole or not at all.
        if (dbobj_overBudget(gfx)) return start;
    }
    return gfx;
}
