// Strands (object kind 51): a rope, cable or beam of ten points between two end points, drawn as a ribbon that
// faces the viewer.

#include "game/Effects/Strand/strand.h"

#include <cmath>
#include <cstring>

#include "game/Effects/RenderPresets/render_presets.h"
#include "game/characters/character.h"
#include "game/characters/character_tint.h"
#include "game/characters/character_head.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/math_trig.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/effect_objects.h"
#include "game/objects/frame_blocks.h"
#include "game/player/player_setup.h"
#include "gfx/gfx_geometry.h"
#include "port_diag.h"

// Keeps a line of ten points between two ends and draws it as a textured strip turned towards each
// viewer. Every update first lets the end hooks place endA and endB, then lets the shape hook turn
// them into points; strand_draw only reads the result. The flags tie these steps together: a
// strand starts with its reset and lost flags set, the end hooks clear the lost ones, a shape
// clears the reset one, and nothing is drawn until all three are clear. The hooks are picked by
// row numbers in the template, so the order of the tables is part of the data format.
enum : u32 {
    STRAND_OTHER_MODE_HIGH = 0x82C00,
    STRAND_VTX_FOUR = dl_word(DL_OP_VTX, 4 << 12 | 4 * 2),
    // Vertex numbers are stored doubled. This triangle takes vertices 0, 1, 2 and the next one 1,
    // 3, 2, which together fill the quad between two neighbouring points.
    STRAND_TRI_A = dl_word(DL_OP_TRI1, 0 << 16 | 1 * 2 << 8 | 2 * 2),
    STRAND_TRI_B = dl_word(DL_OP_TRI1, 1 * 2 << 16 | 3 * 2 << 8 | 2 * 2),
};

static const float STRAND_PI_SQUARED = 9.869605f;
static const float STRAND_STEP = MATH_PI / 9.0f;  // 20 degrees

// The identity matrix fits because strand_draw writes its vertices in the same coordinates as the
// end points.
const DisplayListCommand strand_leadList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix},
    {dl_word(DL_OP_TEXTURE, 0x000002), 0x80008000},  // texture on, both scales 0x8000
    {dl_word(DL_OP_ENDDL), 0},
};

const DisplayListCommand strand_trailList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_TEXTURE), 0},  // texture off
    {dl_word(DL_OP_ENDDL), 0},
};

// Row 1 (the rope module's joint end point) stays empty until that module exists.
const StrandEndHook strand_endHooks[STRAND_END_HOOKS] = {strand_endAtCharacter, nullptr};
// Indexed by the template's shapeHook: 0 is straight, 3 is swinging. Moving a row changes the
// shape of existing templates.
const StrandShapeHook strand_shapeHooks[STRAND_SHAPES] = {strand_shapeStraight, strand_shapeArc,
                                                          strand_shapeHanging,  strand_shapeSwinging,
                                                          strand_shapeAlongX,   strand_shapeTestLine};
const StrandRenderHook strand_renderHooks[STRAND_RENDERS] = {strand_renderPlain, strand_renderTinted};

// Copies the template, so the caller's may go away. extraSize must cover what the chosen hooks
// read from extra, 8 bytes for StrandCharacterEnd, and the caller has to fill that in before the
// first update, as nothing is written to it here.
Strand* fx_createKind51(const StrandTemplate* t, s32 extraSize, s32 ownerTag, s32 list, float scale) {
    Strand* s = (Strand*)object_create(STRAND_KIND, list, STRAND_FIXED_SIZE + (u32)extraSize, 1, ownerTag, 1);
    if (s == nullptr) return nullptr;
    s->t = *t;
    // Keeps the strand undrawn until its ends and points have been worked out, whatever flags the
    // template brings.
    s->t.flags |= STRAND_HIDDEN;
    memset(s->points, 0, sizeof s->points);
    // Texture distance per point with 12 fraction bits: length 1000 and scale 0.5 give 2048000,
    // which strand_draw shifts back to 500 per point.
    s->textureStep = (s32)(t->length * scale * 4096.0f);
    // Half the perimeter of an ellipse with half-axes a and b is about pi * sqrt((a^2 + b^2) / 2).
    // Setting that equal to length gives a^2 + b^2 = 2 * length^2 / pi^2, the value kept here,
    // from which strand_hangingTargets finds b.
    s->sag = 2.0f * t->length * t->length / STRAND_PI_SQUARED;
    memset(s->frameBlocks, 0, sizeof s->frameBlocks);
    return s;
}

// A hook byte's row: null for -1, a row past the table or an empty row.
template <typename Fn, size_t N>
static Fn strand_row(const Fn (&table)[N], s32 row, const char* what) {
    if (row < 0) return nullptr;
    // The render hook is an unsigned byte, so a 255 stored there arrives as row 255 and is
    // reported, unlike the -1 of the signed hook bytes.
    if ((size_t)row >= N || table[row] == nullptr) {
        port_suspicious(what, row);
        return nullptr;
    }
    return table[row];
}

// The ends must be placed before the shape runs, since the shapes read endA and endB. A hook that
// returns 0 ends the strand, but the kill waits until the other steps of this update are through.
void strand_update(ObjectHeader* inst, ObjectHeader*) {
    Strand* s = (Strand*)inst;
    if (s->t.flags & STRAND_TIMED) {
        s->t.timer = (s16)(s->t.timer - (s32)game_frameTicks);
        if (s->t.timer < 0) {
            object_kill(inst);
            return;
        }
    }
    bool failed = false;
    StrandEndHook a = strand_row(strand_endHooks, s->t.endAHook, "strand end hook without a row");
    if (a != nullptr && a(s, &s->t.endA, 1) == 0) failed = true;
    // Runs even when end A has failed, so a failure at A can't be read from the B flag alone: this
    // hook may clear it again.
    StrandEndHook b = strand_row(strand_endHooks, s->t.endBHook, "strand end hook without a row");
    if (b != nullptr && b(s, &s->t.endB, 0) == 0) failed = true;
    if (s->t.flags & (STRAND_LOST_A | STRAND_LOST_B)) {
        // While an end is lost the points aren't updated; the reset flag makes a swinging strand
        // snap to its new place afterwards instead of swinging over from the old one.
        s->t.flags |= STRAND_RESET;
        if (failed) object_kill(inst);
        return;
    }
    StrandShapeHook shape = strand_row(strand_shapeHooks, s->t.shapeHook, "strand shape without a row");
    if (shape == nullptr) {
        if (failed) object_kill(inst);
        return;
    }
    if (shape(s) == 0 || failed) object_kill(inst);
}

// End A follows the Character; end B is a fixed point that doesn't depend on it.
s32 strand_endAtCharacter(Strand* s, Vec3f* point, s32 isEndA) {
    if (!isEndA) {
        *point = {0.0f, 3000.0f, 0.0f};
        s->t.flags &= (u8)~STRAND_LOST_B;
        return 1;
    }
    const StrandCharacterEnd* d = (const StrandCharacterEnd*)s->extra;
    Character* ch = d->character;
    // The id is compared as well as the pointer, so a record that now carries another id no longer
    // holds the strand.
    if (ch == nullptr || ch->classId == 0 || ch->id != d->id) {
        s->t.flags |= STRAND_LOST_A | STRAND_LOST_B;
        return 0;
    }
    *point = {ch->posX, ch->posY, ch->posZ};
    s->t.flags &= (u8)~STRAND_LOST_A;
    return 1;
}

// ---- Shapes ----

static void strand_setPoint(StrandPoint* p, float x, float y, float z) {
    p->position = {x, y, z};
    p->velocity = {0.0f, 0.0f, 0.0f};
}

static void strand_layStraight(Strand* s, Vec3f* out) {
    const Vec3f &a = s->t.endA, &b = s->t.endB;
    for (s32 i = 0; i < STRAND_POINTS; i++) {
        // Ten points make nine gaps, so i = 9 gives exactly 1 and the last point lies on end B.
        float f = (float)i / 9.0f;
        out[i] = {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
    }
}

s32 strand_shapeStraight(Strand* s) {
    Vec3f p[STRAND_POINTS];
    strand_layStraight(s, p);
    for (s32 i = 0; i < STRAND_POINTS; i++) strand_setPoint(&s->points[i], p[i].x, p[i].y, p[i].z);
    s->t.flags &= (u8)~STRAND_RESET;
    return 1;
}

// The chord's half, its unit vector and the unit vector across it in the
// upright plane through it (pointing up); false when the chord has no
// length or stands upright.
static bool strand_chordFrame(const Strand* s, Vec3f* mid, Vec3f* along, Vec3f* up, float* half) {
    const Vec3f &a = s->t.endA, &b = s->t.endB;
    Vec3f d = {b.x - a.x, b.y - a.y, b.z - a.z};
    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len == 0.0f) return false;
    *mid = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    *along = {d.x / len, d.y / len, d.z / len};
    *half = len * 0.5f;
    // The upward axis (0, 1, 0) less its part along the chord. For along = (0.6, 0.8, 0) this
    // gives (-0.48, 0.36, 0), which scales to (-0.8, 0.6, 0).
    Vec3f w = {-along->y * along->x, 1.0f - along->y * along->y, -along->y * along->z};
    float wl = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
    // An upright chord leaves nothing over here, so there is no single direction across it.
    // Callers must not use the outputs after a false return.
    if (wl == 0.0f) return false;
    *up = {w.x / wl, w.y / wl, w.z / wl};
    return true;
}

// Point i at parameter angle i x 20 degrees on the half-ellipse with the
// chord as one axis: above the chord (across > 0) or below it.
static void strand_layEllipse(const Vec3f& mid, const Vec3f& along, const Vec3f& up, float a, float across,
                              Vec3f* out) {
    for (s32 i = 0; i < STRAND_POINTS; i++) {
        float angle = (float)i * STRAND_STEP;
        // At i = 3 the angle is 60 degrees, which puts the point half of a before the middle and
        // 0.866 of across away from the chord.
        float c = -a * std::cos(angle), k = across * std::sin(angle);
        out[i] = {mid.x + along.x * c + up.x * k, mid.y + along.y * c + up.y * k, mid.z + along.z * c + up.z * k};
    }
    // The ends are written again without sine and cosine, because the rounded sine of pi isn't
    // quite 0 and the last point would miss its end.
    out[0] = {mid.x - along.x * a, mid.y - along.y * a, mid.z - along.z * a};
    out[STRAND_POINTS - 1] = {mid.x + along.x * a, mid.y + along.y * a, mid.z + along.z * a};
}

s32 strand_shapeArc(Strand* s) {
    const Vec3f &a = s->t.endA, &b = s->t.endB;
    // For a nearly upright chord the points and the reset flag are left alone: a strand already
    // laid keeps its last arc, and one waiting for a reset stays undrawn until the chord leans.
    if (std::fabs(b.x - a.x) < 0.0001f && std::fabs(b.z - a.z) < 0.0001f) return 1;
    Vec3f mid, along, up, p[STRAND_POINTS];
    float half;
    if (!strand_chordFrame(s, &mid, &along, &up, &half)) return 1;
    strand_layEllipse(mid, along, up, half, half, p);
    for (s32 i = 0; i < STRAND_POINTS; i++) strand_setPoint(&s->points[i], p[i].x, p[i].y, p[i].z);
    s->t.flags &= (u8)~STRAND_RESET;
    return 1;
}

// The resting points of a hanging strand: straight when it is too short to
// sag, else on the lower half-ellipse whose half-perimeter is the length.
static void strand_hangingTargets(const Strand* s, Vec3f* out) {
    Vec3f mid, along, up;
    float half;
    // With length 314.16, sag is about 20000: a half chord of 100 hangs 100 deep, while one of 150
    // needs 22500 and is laid straight. The perimeter formula is approximate, so the strand
    // becomes straight once the chord passes about 0.9 of its length.
    if (!strand_chordFrame(s, &mid, &along, &up, &half) || s->sag < half * half) {
        strand_layStraight((Strand*)s, out);
        return;
    }
    float b = std::sqrt(s->sag - half * half);
    strand_layEllipse(mid, along, up, half, -b, out);
}

s32 strand_shapeHanging(Strand* s) {
    Vec3f p[STRAND_POINTS];
    strand_hangingTargets(s, p);
    for (s32 i = 0; i < STRAND_POINTS; i++) strand_setPoint(&s->points[i], p[i].x, p[i].y, p[i].z);
    s->t.flags &= (u8)~STRAND_RESET;
    return 1;
}

static bool strand_anyHold() {
    for (s32 i = 0; i < PLAYER_MAX; i++)
        if (holdCounters[i] != 0) return true;
    return false;
}

// Each point is pulled towards its place on the hanging curve, and keeps part of its offset and
// all of its velocity from frame to frame. The pull leads back to the curve only when spring is
// negative.
s32 strand_shapeSwinging(Strand* s) {
    Vec3f target[STRAND_POINTS];
    strand_hangingTargets(s, target);
    // While any player's hold counter runs, the strand sits at rest on its curve, so it builds up
    // no swing in that time.
    if ((s->t.flags & STRAND_RESET) || strand_anyHold()) {
        for (s32 i = 0; i < STRAND_POINTS; i++) strand_setPoint(&s->points[i], target[i].x, target[i].y, target[i].z);
        s->t.flags &= (u8)~STRAND_RESET;
        return 1;
    }
    const float fs = game_frameTime, k = s->t.spring;
    for (s32 i = 0; i < STRAND_POINTS; i++) {
        StrandPoint& p = s->points[i];
        // Scales the offset kept this frame, most in the middle and less towards the ends. At i =
        // 3 with keep 0.9 the factor is 0.78, so an offset of 10 becomes 7.79; with spring -0.1
        // and a frame time of 1 the point ends 6.62 from its target.
        float w = std::sin((float)i * STRAND_STEP) * s->t.keep;
        if (i == 0 || i == STRAND_POINTS - 1) w = 0.0f;  // the ends stay on their targets
        Vec3f o = {(p.position.x - target[i].x) * w, (p.position.y - target[i].y) * w,
                   (p.position.z - target[i].z) * w};
        p.velocity.x += k * o.x * fs;
        p.velocity.y += k * o.y * fs;
        p.velocity.z += k * o.z * fs;
        p.position.x = target[i].x + o.x + p.velocity.x * fs + 0.5f * k * o.x * fs * fs;
        p.position.y = target[i].y + o.y + p.velocity.y * fs + 0.5f * k * o.y * fs * fs;
        p.position.z = target[i].z + o.z + p.velocity.z * fs + 0.5f * k * o.z * fs * fs;
    }
    s->t.flags &= (u8)~STRAND_RESET;
    return 1;
}

s32 strand_shapeAlongX(Strand* s) {
    float step = (s->t.endB.x - s->t.endA.x) / 10.0f;
    for (s32 i = 0; i < STRAND_POINTS; i++) strand_setPoint(&s->points[i], s->t.endA.x + step * (float)i, 0, 0);
    s->t.flags &= (u8)~STRAND_RESET;
    return 1;
}

// Runs from -1000 to 1000 on the x axis and ignores the ends, though strand_update still calls it
// only when neither end is lost.
s32 strand_shapeTestLine(Strand* s) {
    for (s32 i = 0; i < STRAND_POINTS; i++) strand_setPoint(&s->points[i], -1000.0f + 222.22223f * (float)i, 0, 0);
    s->t.flags &= (u8)~STRAND_RESET;
    return 1;
}

// ---- Drawing ----

s32 strand_renderPlain(Strand*, StrandRender* out) {
    out->geometryClear = 0x220205;
    out->geometrySet = 0x40600;
    memset(out->env, 255, 4);
    memset(out->prim, 255, 4);
    out->renderWord = 0;
    out->renderRow = 5;
    out->combinePreset = 43;
    return 1;
}

// Reads extra as StrandCharacterEnd, so it suits only strands created with that data.
s32 strand_renderTinted(Strand* s, StrandRender* out) {
    Character* ch = ((const StrandCharacterEnd*)s->extra)->character;
    if (ch == nullptr || character_getTintColours(ch, out->env, out->prim) == 0) return strand_renderPlain(s, out);
    out->geometryClear = 0x200005;
    out->geometrySet = 0x60600;
    out->renderWord = 0x100000;
    out->renderRow = 5;
    out->combinePreset = 47;
    return 1;
}

// Everything that can fail is tested before the first command is written, so a skipped strand
// leaves the display list unchanged. Each view has its own vertices, because the strip is turned
// towards that view's eye.
DisplayListCommand* strand_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    Strand* s = (Strand*)inst;
    if (s->t.flags & STRAND_HIDDEN) return gfx;
    GfxInputVertex* v = (GfxInputVertex*)fxutil_getFrameBlock(s->frameBlocks, view, STRAND_FRAME_BLOCK, nullptr);
    if (v == nullptr) return gfx;
    StrandRender r;
    StrandRenderHook render = strand_row(strand_renderHooks, s->t.renderHook, "strand render hook without a row");
    if (render == nullptr || render(s, &r) == 0) return gfx;
    Vec3f eye;
    if (!dbobj_eye(view, &eye)) return gfx;
    u8 sync = 1;
    gfx = dl_setGeometryMode(gfx, r.geometrySet, r.geometryClear);
    gfx = dl_setEnvColour(gfx, r.env[0], r.env[1], r.env[2], r.env[3], &sync);
    gfx = dl_setPrimColour(gfx, 0, 0, r.prim[0], r.prim[1], r.prim[2], r.prim[3], &sync);
    gfx = dl_setCombinePreset(gfx, r.combinePreset, &sync);
    gfx = dbobj_setEffectImage(gfx, STRAND_IMAGE, &sync);
    gfx = dl_setOtherMode(gfx, STRAND_OTHER_MODE_HIGH | r.renderWord, renderPreset_mode(r.renderRow), &sync);
    for (s32 i = 0; i < STRAND_POINTS; i++) {
        const Vec3f& p = s->points[i].position;
        // The last point has no successor, so it takes the direction of the segment before it.
        const Vec3f& q = s->points[i < STRAND_POINTS - 1 ? i + 1 : i].position;
        const Vec3f& o = s->points[i < STRAND_POINTS - 1 ? i : i - 1].position;
        Vec3f dir = {q.x - o.x, q.y - o.y, q.z - o.z};
        Vec3f toEye = {p.x - eye.x, p.y - eye.y, p.z - eye.z};
        // The cross product of the segment and the line of sight is at right angles to both, which
        // turns the strip's flat side to the viewer.
        Vec3f side = {dir.y * toEye.z - dir.z * toEye.y, dir.z * toEye.x - dir.x * toEye.z,
                      dir.x * toEye.y - dir.y * toEye.x};
        float len = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
        // The length is 0 when two points coincide or the segment points straight at the eye; both
        // edges then fall on the point itself. Otherwise a side of length 4 with halfWidth 8 is
        // doubled, for a strip 16 wide.
        float k = len != 0.0f ? s->t.halfWidth / len : 0.0f;
        side = {side.x * k, side.y * k, side.z * k};
        // Multiplied in 64 bits so that a large step can't overflow before the shift.
        s16 tex = (s16)(((s64)s->textureStep * i) >> 12);
        for (s32 j = 0; j < 2; j++) {
            float sign = j == 0 ? 1.0f : -1.0f;
            GfxInputVertex& out = v[2 * i + j];
            out.x = (s16)(s32)(p.x + sign * side.x);
            out.y = (s16)(s32)(p.y + sign * side.y);
            out.z = (s16)(s32)(p.z + sign * side.z);
            out.flag = 0;
            out.s = tex;
            out.t = (s16)(j == 0 ? 0 : 960);
            out.c[0] = 255, out.c[1] = 100, out.c[2] = 100, out.c[3] = 255;
        }
    }
    for (s32 i = 0; i < STRAND_POINTS - 1; i++) {
        // Neighbouring quads share a pair of vertices: quad 0 loads vertices 0 to 3 and quad 1
        // loads 2 to 5, so the nine quads join without gaps.
        gfx = dl_emit(gfx, STRAND_VTX_FOUR, (u32)(uintptr_t)&v[2 * i]);
        gfx = dl_emit(gfx, STRAND_TRI_A, 0);
        gfx = dl_emit(gfx, STRAND_TRI_B, 0);
    }
    return gfx;
}

// The message and release handlers by class belong to the rope module
// (class 2); the classes here have none.
void strand_onMessage(ObjectHeader*, void*, s32) {}

void strand_kill(ObjectHeader* inst) {
    Strand* s = (Strand*)inst;
    // Must come before object_free, because the block pointers are stored in the object itself.
    fxutil_releaseFrameBlocks(s->frameBlocks);
    object_free(inst);
}

void strand_delete(ObjectHeader* inst) { strand_kill(inst); }
