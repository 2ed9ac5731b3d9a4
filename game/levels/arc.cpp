// The electric arc (object kind 64): a discharge along a cubic Bezier curve from a start to an end point, its inner
// points pushed sideways at random and re-drawn at random intervals; a hook keeps its start on a character.

#include "game/core/math_random.h"
#include "game/levels/arc.h"

#include <cstring>

#include "game/Effects/RenderPresets/render_presets.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/Effects/Fountain/fountain.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/objects/rope.h"
#include "game/objects/viewfx.h"
#include "game/objects/tremor.h"
#include "game/objects/trackers.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/frame_blocks.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/frontend/sprite.h"
#include "game/levels/arc_chain.h"
#include "game/particles/particle.h"
#include "game/objects/laserfx.h"
#include "game/objects/occlusion.h"
#include "game/objects/blobshadow.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "port_fpu.h"
#include "game/characters/character.h"
#include "game/characters/character_raycast.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "port_calltrace.h"

// Builds, updates and draws an arc kept in one allocated block: the Arc itself, its curve points,
// the jittered points and then the type's extra data. dbobj_arcBuildBasis works out the smooth
// curve with two side vectors per point, dbobj_arcJitter pushes those points sideways into a
// second list, and dbobj_drawArc turns that list into a strip. dbobj_updateArc runs the hook
// first, rebuilds the curve if the start moved and jitters again when the timer falls below 0. The
// arrays are found through p.count, so it must not change after creation. Kill and delete both let
// go of the chain link, the glows and the frame blocks.
ArcCurvePoint* dbobj_arcCurve(Arc* arc) { return (ArcCurvePoint*)(arc + 1); }
// With a count of 4 the list has 6 entries: 0 is the start, 1 to 4 the inner points and 5 the end.
Vec3f* dbobj_arcPoints(Arc* arc) { return (Vec3f*)(dbobj_arcCurve(arc) + arc->p.count); }

constexpr s16 ARC_UNTIMED_LIFE = 300;

// ---- End glows ----

// A still sprite particle at each end, in the arc's colour: the laser spot's
// glow image and presets, four times the arc's half width across. It does
// not age; the arc moves it and kills it. It draws no random number, so the
// arcs' own draws stay as they were.
enum : s32 {
    ARC_GLOW_TYPE = 1,
    ARC_GLOW_SPRITE = 21,
    ARC_GLOW_PRESETS = 0x3203,    // combiner preset << 8 | render preset
    ARC_GLOW_GEOMETRY = 0x200005,
    ARC_GLOW_COLOUR_MODE = 6,     // the colours from the environment pair
};
constexpr float ARC_GLOW_SIZE_PER_WIDTH = 4.0f;

static void* arc_createGlow(const Arc* a, const Vec3f* at) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = ARC_GLOW_GEOMETRY;
    t.renderPreset = ARC_GLOW_PRESETS;
    t.life = ARC_UNTIMED_LIFE;
    t.colour1[0] = t.colour1[1] = t.colour1[2] = t.colour1[3] = 255;
    t.colour2[0] = a->p.colour[0], t.colour2[1] = a->p.colour[1], t.colour2[2] = a->p.colour[2];
    t.alpha = a->p.colour[3];
    t.brightness = 255;
    t.sprite = ARC_GLOW_SPRITE;
    t.growFactor = 1.0f;
    t.sizeX = t.sizeY = a->p.width * ARC_GLOW_SIZE_PER_WIDTH;
    t.position = *at;
    t.primMode = t.envMode = ARC_GLOW_COLOUR_MODE;
    t.behaviourHook = t.deathHook = t.preDrawHook = -1;
    t.viewMask = 255;
    return particle_spawn(&t, ARC_GLOW_TYPE, 0, a->head.ownerTag, a->head.list);
}

static void arc_moveGlow(void* glow, const Vec3f* to) {
    if (glow != nullptr) ((Particle*)glow)->t.position = *to;
}

// A glow already ended with the arc's owner (the same tag) is left alone.
static void arc_killGlows(Arc* a) {
    // The pointers are cleared so that a delete after a kill finds nothing left to kill.
    for (void*& glow : a->glows) {
        if (glow != nullptr) object_kill((ObjectHeader*)glow);
        glow = nullptr;
    }
}

// A range below 0 counts as 0 (no division by zero or a negative count).
static s16 arc_nextDelay(const Arc* arc) {
    s32 range = arc->p.regenRange > 0 ? arc->p.regenRange : 0;
    return (s16)math_randomRange(arc->p.regenMin, range);
}

// Puts the inner points on the straight line between the ends, so a curve made from them is
// straight: from x 0 to 30 they get 9.99 and 20.001. out1 must not be a, which is read again for
// out2.
void dbobj_thirdPoints(const Vec3f* a, const Vec3f* b, Vec3f* out1, Vec3f* out2) {
    Vec3f d = {b->x - a->x, b->y - a->y, b->z - a->z};
    *out1 = {a->x + d.x * 0.333f, a->y + d.y * 0.333f, a->z + d.z * 0.333f};
    *out2 = {a->x + d.x * 0.6667f, a->y + d.y * 0.6667f, a->z + d.z * 0.6667f};
}

Arc* dbobj_createArc(const ArcParams* params, s32 extraBytes, s32 ownerTag, s32 list) {
    s32 n = params->count > 0 ? params->count : 0;
    u32 size = (u32)(ARC_FIXED_SIZE + n * ARC_CURVE_SIZE + (n + 2) * (s32)sizeof(Vec3f) +
                     (extraBytes > 0 ? extraBytes : 0));
    Arc* a = (Arc*)object_create(ARC_KIND, list, size, 1, ownerTag, 1);
    if (a == nullptr) return nullptr;
    a->p = *params;
    a->p.count = n;
    a->data = dbobj_arcPoints(a) + n + 2;
    // Inner points are evenly spaced in t without the ends: a count of 3 gives 0.25, 0.5 and 0.75.
    a->step = 1.0f / (float)(n + 1);
    // The delay is drawn before the jitter; swapping them would change the shapes that a given
    // random sequence yields.
    a->regenTimer = arc_nextDelay(a);
    dbobj_arcBuildBasis(a);
    dbobj_arcJitter(a);
    a->glows[0] = arc_createGlow(a, &a->p.control[0]);
    a->glows[1] = arc_createGlow(a, &a->p.control[3]);
    memset(a->frameBlocks, 0, sizeof a->frameBlocks);
    // 48 bytes for each of the n + 2 cross-sections of three vertices: a count of 4 gives 288.
    a->vertexBlockSize = n * 48 + 96;
    return a;
}

void dbobj_arcBuildBasis(Arc* arc) {
    const Vec3f* P = arc->p.control;
    ArcCurvePoint* c = dbobj_arcCurve(arc);
    for (s32 k = 1; k <= arc->p.count; k++) {
        float t = (float)k * arc->step, s = 1.0f - t;
        float b0 = s * s * s, b1 = 3.0f * t * s * s, b2 = 3.0f * t * t * s, b3 = t * t * t;
        // The slopes of b0 to b3: at t 0.5 the weights are 0.125, 0.375, 0.375, 0.125 and the
        // slopes -0.75, -0.75, 0.75, 0.75. The slopes add up to 0, so where the arc stands does
        // not affect the tangent.
        float d0 = -3.0f * s * s, d1 = 9.0f * t * t - 12.0f * t + 3.0f, d2 = 6.0f * t - 9.0f * t * t,
              d3 = 3.0f * t * t;
        ArcCurvePoint* q = &c[k - 1];
        q->t = t;
        q->point = {b0 * P[0].x + b1 * P[1].x + b2 * P[2].x + b3 * P[3].x,
                    b0 * P[0].y + b1 * P[1].y + b2 * P[2].y + b3 * P[3].y,
                    b0 * P[0].z + b1 * P[1].z + b2 * P[2].z + b3 * P[3].z};
        q->tangent = {d0 * P[0].x + d1 * P[1].x + d2 * P[2].x + d3 * P[3].x,
                      d0 * P[0].y + d1 * P[1].y + d2 * P[2].y + d3 * P[3].y,
                      d0 * P[0].z + d1 * P[1].z + d2 * P[2].z + d3 * P[3].z};
        if (!vec_perpendicularBasis(&q->tangent, &q->side1, &q->side2)) {
            // Zero sides keep the point on the curve when no basis can be found, whatever the
            // jitter.
            q->side1 = {0.0f, 0.0f, 0.0f};
            q->side2 = {0.0f, 0.0f, 0.0f};
        }
    }
}

void dbobj_arcJitter(Arc* arc) {
    s32 n = arc->p.count;
    const ArcCurvePoint* c = dbobj_arcCurve(arc);
    Vec3f* out = dbobj_arcPoints(arc);
    out[0] = arc->p.control[0];
    out[n + 1] = arc->p.control[3];
    for (s32 k = 1; k <= n; k++) {
        s32 angle = (s32)(port_traced_random_next() & 0xFF);
        float x, z;
        math_polarXZByte(angle, &x, &z, port_traced_random_float() * arc->p.jitter);
        const ArcCurvePoint* q = &c[k - 1];
        // Offset from the smooth curve and not from the last jittered point, so repeated jitter
        // does not drift.
        out[k] = {q->point.x + x * q->side1.x + z * q->side2.x, q->point.y + x * q->side1.y + z * q->side2.y,
                  q->point.z + x * q->side1.z + z * q->side2.z};
    }
}

void dbobj_characterEffectPoint(Character* ch, s32 yaw, s32 pitch, Vec3f* point, Vec3f* direction) {
    float length = 0.0f, ratio = 0.0f;
    fxutil_characterFxBoxB(ch, point, &length, &ratio);
    math_directionFromByteAngles(yaw, pitch, direction, length);
    direction->y *= ratio;
    // The direction scaled for the box carries the point outward and is handed back as it is, not
    // brought to length 1.
    point->x += direction->x;
    point->y += direction->y;
    point->z += direction->z;
}

Arc* dbobj_spawnFromCharacter(Character* ch, s32 yaw, s32 pitch, s32 life, float jitter, float width, s32 count,
                              s32 regenMin, s32 regenRange, const DbSparkColour* colour, s32 ownerTag, s32 list) {
    if (ch == nullptr || ch->joints == nullptr || colour == nullptr) return nullptr;
    ArcParams a;
    memset(&a, 0, sizeof a);
    if (life == -1) {
        a.life = ARC_UNTIMED_LIFE;
    } else {
        a.life = (s16)life;
        a.flags = ARC_TIMED;
    }
    Vec3f direction;
    dbobj_characterEffectPoint(ch, yaw & 0xFF, pitch & 0xFF, &a.control[0], &direction);
    const Vec3f& start = a.control[0];
    RayHit hit;
    memset(&hit, 0, sizeof hit);
    // Cast before anything is created, so a miss returns with nothing to undo. The hit fixes P3,
    // which stays where it is while the follow hook moves P0.
    if (character_raycast(ch, &hit, 0, 0, start.x, start.y, start.z, direction.x, direction.y, direction.z, 0.0f, 0,
                          RAY_NO_FILTER, 0, 1u << character_slotOf(ch)) == RAYHIT_NONE)
        return nullptr;
    a.control[3] = hit.point;
    dbobj_thirdPoints(&a.control[0], &a.control[3], &a.control[1], &a.control[2]);
    a.hook = ARC_HOOK_CHARACTER;
    a.count = count;
    a.jitter = jitter;
    a.regenMin = (s16)regenMin;
    a.regenRange = (s16)regenRange;
    a.colour[0] = (u8)(colour->colour >> 8);
    a.colour[1] = (u8)colour->colour;
    a.colour[2] = colour->level;
    a.colour[3] = colour->alpha;
    a.type = ARC_TYPE_FOLLOW;
    a.width = width;
    Arc* arc = dbobj_createArc(&a, (s32)sizeof(ArcFollowData), ownerTag, list);
    if (arc == nullptr) return nullptr;
    ArcFollowData* f = (ArcFollowData*)arc->data;
    memset(f, 0, sizeof *f);
    dbobj_bind(&f->ref, ch);
    // Stored as bytes, which wraps like the mask used for the first point: 300 becomes 44, so the
    // hook works from the same angles.
    f->yaw = (u8)yaw;
    f->pitch = (u8)pitch;
    return arc;
}

// P0 moved: the inner control points follow and the curve is worked out again.
static void arc_startMoved(Arc* arc, const Vec3f* start, s32* rebuild) {
    Vec3f* P = arc->p.control;
    if (start->x == P[0].x && start->y == P[0].y && start->z == P[0].z) return;
    P[0] = *start;
    dbobj_thirdPoints(&P[0], &P[3], &P[1], &P[2]);
    *rebuild = 1;
}

s32 dbobj_arcFollowCharacter(Arc* arc, s32* rebuild) {
    ArcFollowData* d = (ArcFollowData*)arc->data;
    Character* ch = d->ref.ch;
    // A character slot can be filled again, so the id is checked besides the pointer; returning 0
    // makes dbobj_updateArc kill the arc.
    if (ch == nullptr || ch->classId == 0 || ch->id != d->ref.id) return 0;
    Vec3f start, direction;
    dbobj_characterEffectPoint(ch, d->yaw, d->pitch, &start, &direction);
    arc_startMoved(arc, &start, rebuild);
    return 1;
}

s32 dbobj_arcFollowJoint(Arc* arc, s32* rebuild) {
    ArcFollowData* d = (ArcFollowData*)arc->data;
    if (!dbobj_refValid(&d->ref) || d->ref.ch->joints == nullptr) return 0;
    Vec3f start;
    mtx_localToWorld(&d->offset, &start, (const u8*)d->ref.ch->joints + (u32)d->joint * sizeof(FloatMatrix));
    arc_startMoved(arc, &start, rebuild);
    return 1;
}

// An arc that follows a character (type 2) answers the record messages
// about it; the other types have no message hook.
void dbobj_onArcMessage(ObjectHeader* inst, void* data, s32 message) {
    Arc* a = (Arc*)inst;
    if (a->p.type != ARC_TYPE_FOLLOW || message == DBOBJ_MSG_STOP) return;
    // data is read as a CharacterRef, so ref has to stay the first member of ArcFollowData.
    if (dbobj_refMessage((CharacterRef*)a->data, data, message, DBOBJ_NO_SIDE)) object_kill(inst);
}

typedef s32 (*ArcHookFn)(Arc* arc, s32* rebuild);
static const ArcHookFn arc_hooks[] = {dbobj_arcFollowCharacter, dbobj_arcFollowJoint};

void dbobj_updateArc(ObjectHeader* inst, ObjectHeader*) {
    Arc* a = (Arc*)inst;
    s32 rebuild = 0;
    s32 hook = a->p.hook;
    // A hook number outside the table means no hook; the start is then not moved here.
    if (hook >= 0 && (u32)hook < sizeof arc_hooks / sizeof arc_hooks[0] && arc_hooks[hook](a, &rebuild) == 0) {
        object_kill(inst);
        return;
    }
    if (a->p.flags & ARC_TIMED) {
        a->p.life = (s16)(a->p.life - (s32)game_frameTicks);
        // Ends below 0, not at 0: a life of 5 at 2 ticks a frame goes 3, 1, -1 and dies on the
        // third update.
        if (a->p.life < 0) {
            object_kill(inst);
            return;
        }
    }
    // Comes before the jitter, which reads the curve points; a rebuild alone leaves the drawn
    // points as they are until the timer runs out.
    if (rebuild) dbobj_arcBuildBasis(a);
    a->regenTimer = (s16)(a->regenTimer - (s32)game_frameTicks);
    if (a->regenTimer < 0) {
        dbobj_arcJitter(a);
        a->regenTimer = arc_nextDelay(a);
    }
    arc_moveGlow(a->glows[0], &a->p.control[0]);
    arc_moveGlow(a->glows[1], &a->p.control[3]);
}

// ---- Kill, delete and drawing ----

// The type's kill and delete hook: an arc of a chain segment clears the
// chain's live arc, so that the chain lights its next segment.
static void arc_typeHook(Arc* a) {
    if (a->p.type != ARC_TYPE_CHAIN) return;
    TimedTask* chain = *(TimedTask**)a->data;
    // An older arc must not clear the link when the chain has already lit another, hence the
    // comparison.
    if (chain != nullptr && arcChain_of(chain)->live == a) arcChain_of(chain)->live = nullptr;
}

static void arc_releaseBlocks(Arc* a) {
    for (void* block : a->frameBlocks)
        if (block != nullptr) {
            fxutil_releaseFrameBlocks(a->frameBlocks);
            return;
        }
}

void dbobj_killArc(ObjectHeader* inst) {
    Arc* a = (Arc*)inst;
    arc_typeHook(a);
    arc_killGlows(a);
    arc_releaseBlocks(a);
    object_killDefault(inst);
}

void dbobj_deleteArc(ObjectHeader* inst) {
    Arc* a = (Arc*)inst;
    arc_typeHook(a);
    arc_killGlows(a);  // killed, not freed: a glow ended by its owner's tag is parked, not gone
    arc_releaseBlocks(a);
    // Last, because the steps above still read the arc's memory.
    object_free(inst);
}

enum : u32 {
    ARC_IMAGE = 44,
    ARC_COMBINE_PRESET = 68,
    ARC_GEOMETRY_SET = 0x200005,
    ARC_GEOMETRY_CLEAR = 0x1F0600,
    ARC_OTHER_HIGH = 0x82CA0,
    ARC_OTHER_LOW = 0x005049D8,
    ARC_VTX = dl_word(DL_OP_VTX, 0x00600C),  // six vertices: two cross-sections
    ARC_S_CENTRE = 0x200,
    ARC_S_EDGE = 0x400,
};
// A byte is a vertex number times 2: 0x000206 is 0, 1, 3 and 0x020806 is 1, 4, 3, together one
// half of the strip between two cross-sections; the other two fill the half along vertices 2 and
// 5.
static const u32 arc_triangles[4] = {dl_word(DL_OP_TRI1, 0x000206), dl_word(DL_OP_TRI1, 0x020806), dl_word(DL_OP_TRI1, 0x02040A), dl_word(DL_OP_TRI1, 0x020A08)};

void dbobj_arcCrossSection(const Vec3f* point, const Vec3f* dir, const Vec3f* eye, float width, GfxInputVertex* out) {
    Vec3f toEye = {eye->x - point->x, eye->y - point->y, eye->z - point->z};
    Vec3f side;
    // At right angles to both the arc and the line to the eye, which turns the flat strip to face
    // the viewer.
    vec_cross(dir, &toEye, &side);
    float sq = side.x * side.x + side.y * side.y + side.z * side.z;
    // Looking along the arc, or with two equal points, the product is near 0 and the division
    // would blow up; the three vertices then fall together.
    if (sq <= 0.0001f) {
        side = {0.0f, 0.0f, 0.0f};
    } else {
        float k = width / port_sqrtf(sq);
        side = {side.x * k, side.y * k, side.z * k};
    }
    for (s32 i = 0; i < 3; i++) {
        // f is -1, 0, 1, so a width of 10 gives a strip 20 across, with s running 0, 0x200, 0x400.
        float f = (float)(i - 1);
        out[i].x = (s16)(point->x + f * side.x);
        out[i].y = (s16)(point->y + f * side.y);
        out[i].z = (s16)(point->z + f * side.z);
        out[i].flag = 0;
        out[i].s = (s16)(i * ARC_S_CENTRE);
        out[i].t = 0;
        out[i].c[0] = out[i].c[1] = out[i].c[2] = out[i].c[3] = 255;
    }
}

DisplayListCommand* dbobj_drawArc(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    Arc* a = (Arc*)inst;
    DisplayListCommand* start = gfx;
    Vec3f eye;
    if (!dbobj_eye(view, &eye)) return gfx;
    s32 created = 0;
    GfxInputVertex* v = (GfxInputVertex*)fxutil_getFrameBlock(a->frameBlocks, view, a->vertexBlockSize, &created);
    if (v == nullptr) return gfx;
    u8 sync = 1;
    gfx = dbobj_setEffectImage(gfx, ARC_IMAGE, &sync);
    gfx = dl_setEnvColour(gfx, a->p.colour[0], a->p.colour[1], a->p.colour[2], a->p.colour[3], &sync);
    gfx = dl_setGeometryMode(gfx, ARC_GEOMETRY_SET, ARC_GEOMETRY_CLEAR);
    gfx = dl_setCombinePreset(gfx, ARC_COMBINE_PRESET, &sync);
    gfx = dl_setOtherMode(gfx, sprite_paletteMode | ARC_OTHER_HIGH, ARC_OTHER_LOW, &sync);
    s32 last = a->p.count + 1;
    const Vec3f* pts = dbobj_arcPoints(a);
    for (s32 k = 0; k <= last; k++) {
        // The last point has no successor and takes the direction of the segment before it: with a
        // count of 4, point 5 uses 4 to 5.
        const Vec3f& from = pts[k < last ? k : k - 1];
        const Vec3f& to = pts[k < last ? k + 1 : k];
        Vec3f dir = {to.x - from.x, to.y - from.y, to.z - from.z};
        dbobj_arcCrossSection(&pts[k], &dir, &eye, a->p.width, &v[k * 3]);
    }
    for (s32 k = 0; k < last; k++) {
        // Loads cross-sections k and k + 1, so neighbouring segments share one and leave no gap.
        gfx = dl_emit(gfx, ARC_VTX, (u32)(uintptr_t)&v[k * 3]);
        for (u32 tri : arc_triangles) gfx = dl_emit(gfx, tri, 0);
        // Returning start drops the whole arc, commands already written included, instead of
        // leaving half of it.
        if (dbobj_overBudget(gfx)) return start;
    }
    return gfx;
}
