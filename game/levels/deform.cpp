// Soft-body props: the spring chain of a chain bridge (a deformation curve of 40 points that sags and swings under
// the players on it) and the sine waves that ripple water- and flag-like props.

#include "game/levels/deform.h"

#include <cmath>
#include <cstring>

#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/core/wave.h"
#include "game/flow/frame_state.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_find.h"
#include "game/levels/prop_passes.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Moves prop vertices by two separate simulations and writes the results to the draw buffer of the
// current frame parity. A curve is created from a row of the kind table and stepped by
// deformCurve_updateAll under the characters' weight; it reaches the vertices only through
// deformCurve_applyToProp, which uses the offsets of the latest update. A wave works out its
// per-vertex phases, amplitudes and directions once, when attached. deformWave_updateAll then runs
// the waves in model space and places the props in the world as a last step. The resets zero the
// counts and leave the heap blocks alone.
GAME_DATA2 DeformCurveKind DeformCurveKinds[DEFORM_CURVE_KINDS] = {
    {-5.0f, 0.92f, -0.0014881f, -672, 209, 29, 0, 3136, -50, 0},
    {-5.0f, 0.92f, -0.0014881f, -672, 209, 118, 1, 3136, -50, 0},
    {-23.7f, 0.97f, -0.000422297f, -2368, 375, 270, 0, 0, -64, 0},
    {-23.7f, 0.97f, -0.000422297f, -2368, 375, 270, 1, 0, -64, 0},
};
// The same index in deformCurve_list and deformCurve_kinds means the same curve; only entries
// below deformCurve_count are valid.
GAME_BSS2 DeformCurve* deformCurve_list[DEFORM_CURVE_MAX];
GAME_BSS2 u8 deformCurve_count;
GAME_BSS2 u8 deformCurve_kinds[DEFORM_CURVE_MAX];
GAME_BSS2 DeformWave* deformWave_list[DEFORM_WAVE_MAX];
GAME_BSS2 u8 deformWave_count;

enum : s32 {
    // Damping applies in each of the three steps, so 0.92 leaves about 0.78 of a velocity after
    // one update, forces aside.
    CURVE_SUBSTEPS = 3,
    CURVE_REACH = 300,            // height band round a point in which a character weighs on it
    CURVE_HEAVY_ANIM = 75,        // a landing: the weight counts twice
    CURVE_LOAD_SLOTS = 4,
    CURVE_SOUND = 15,
    CURVE_SOUND_HEAVY = 1287,     // kinds 2 and 3
    CURVE_SOUND_VOLUME = 24000,
    CURVE_SOUND_NEAR = 500,
    CURVE_SOUND_FAR = 3000,
};
static const float CURVE_STANDING_HEIGHT = 3.0f;
static const float CURVE_HARD_SWING = -30.0f;

// ---- Chain curves ----

void deformCurve_resetAll() { deformCurve_count = 0; }

void deformCurve_create(s32 kind) {
    if ((u32)kind >= DEFORM_CURVE_KINDS) return;
    if (deformCurve_count >= DEFORM_CURVE_MAX) port_fatal("deformCurve_create: more than %d curves", DEFORM_CURVE_MAX);
    DeformCurve* c = (DeformCurve*)heap_alloc(sizeof(DeformCurve), HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_STOP);
    memset(c, 0, sizeof *c);
    // The first point stays at 0 and the last at farEnd, because curve_step moves only points 1 to
    // 38. For kind 0 the far end lies 3136 / 16 = 196 units above the near one.
    c->points[DEFORM_CURVE_POINTS - 1].offset = DeformCurveKinds[kind].farEnd;
    DeformCurveKinds[kind].cooldown = 0;
    deformCurve_kinds[deformCurve_count] = (u8)kind;
    deformCurve_list[deformCurve_count++] = c;
}

// Looks the prop up by index, not by id as the waves do. The row is written only for a valid
// curve, so callers test the prop before they use it.
static Prop* curve_prop(s32 curve, const DeformCurveKind** rowOut) {
    if ((u32)curve >= deformCurve_count) return nullptr;
    const DeformCurveKind* row = &DeformCurveKinds[deformCurve_kinds[curve]];
    *rowOut = row;
    return prop_atIndex(row->prop);
}

// Turns the character's position into the prop's local frame, finds the point under it and returns
// the force on point k: full weight there, 4/7 on the next point, 0 elsewhere.
s32 deformCurve_characterWeight(Character* ch, s32 k, s32 curve) {
    const DeformCurveKind* row = nullptr;
    Prop* p = curve_prop(curve, &row);
    if (p == nullptr || ch == nullptr || (u32)k >= DEFORM_CURVE_POINTS) return 0;
    // The height band is centred on point k's current height, so it follows the sag.
    float h = (float)p->position[1] + deformCurve_list[curve]->points[k].offset / 16.0f;
    if (ch->posY < h - (float)CURVE_REACH || ch->posY > h + (float)CURVE_REACH) return 0;
    FloatMatrix m;
    mtx_rotationDegrees(&m, 0.0f, (float)row->yaw, 0.0f);
    float lx, ly, lz;
    mtx_transformPoint(&m, &lx, &ly, &lz, ch->posX - (float)p->position[0], 0.0f, ch->posZ - (float)p->position[2]);
    if (lz < (float)row->depthLimit || lz > 0.0f || lx < 0.0f || lx >= (float)row->width) return 0;
    // Depth and scale are both negative, so f rises from 0. On kind 0, lz = -336 gives about 20.0,
    // which puts -50 on point 20 and -50 * 4 / 7 = -28 on point 21.
    float f = (float)(s32)lz * 40.0f * row->scale;
    if (f < 0.0f) f = 0.0f;
    if (f > 39.0f) return 0;
    s32 i = (s32)f;
    if (k == i) return row->weight;
    if (k == i + 1) return row->weight * 4 / 7;
    return 0;
}

static void curve_playSound(s32 kind, const Character* walker) {
    u32 r = port_traced_random_next();
    // At most 180 + 63 = 243, which fits the byte.
    DeformCurveKinds[kind].cooldown = (u8)(180 + (r & 63));
    // The mask keeps one bit, so kinds 2 and 3 play either 1287 or 1295.
    s32 sound = kind >= 2 ? CURVE_SOUND_HEAVY + (s32)(port_traced_random_next() & 8) : CURVE_SOUND;
    s32 x = 0, y = 0, z = 0;
    if (walker != nullptr) {
        x = math_truncToInt(walker->posX);
        y = math_truncToInt(walker->posY);
        z = math_truncToInt(walker->posZ);
    }
    sound_playAt(sound, CURVE_SOUND_VOLUME, 0, 0, 0, x, y, z, CURVE_SOUND_NEAR, CURVE_SOUND_FAR);
}

static void curve_step(s32 curve) {
    DeformCurve* c = deformCurve_list[curve];
    s32 kind = deformCurve_kinds[curve];
    DeformCurveKind* row = &DeformCurveKinds[kind];
    float load[DEFORM_CURVE_POINTS] = {};
    Character* walker = nullptr;
    for (s32 k = 1; k < DEFORM_CURVE_POINTS - 1; k++) {
        for (s32 s = 0; s < CURVE_LOAD_SLOTS; s++) {
            Character* ch = &characters[s];
            // A character more than 3 units off the ground adds no load, so a jump relieves the
            // chain until the landing.
            if (ch->classId == 0 || ch->heightAboveGround > CURVE_STANDING_HEIGHT) continue;
            s32 w = deformCurve_characterWeight(ch, k, curve);
            if (ch->animId == CURVE_HEAVY_ANIM) w *= 2;
            if (w != 0) walker = ch;
            load[k] += (float)w;
        }
    }
    for (s32 sub = 0; sub < CURVE_SUBSTEPS; sub++) {
        DeformCurvePoint* pt = c->points;
        for (s32 k = 1; k < DEFORM_CURVE_POINTS - 1; k++) {
            // Neighbours pull by their difference in offset, cut to whole units. Offsets change
            // only in the next loop, so each point sees its neighbours as they were when the step
            // began.
            float force = (float)(s32)(pt[k + 1].offset - pt[k].offset) + (float)(s32)(pt[k - 1].offset - pt[k].offset) +
                          row->pull + load[k];
            pt[k].force = force;
            pt[k].velocity = (pt[k].velocity + force) * row->damping;
            // Dropping speeds below 1 lets a nearly balanced point stand still instead of
            // creeping.
            if (fabsf(pt[k].velocity) < 1.0f) pt[k].velocity = 0.0f;
        }
        bool hard = false;
        for (s32 k = 1; k < DEFORM_CURVE_POINTS - 1; k++) {
            pt[k].offset += pt[k].velocity;
            if (walker != nullptr && pt[k].velocity < CURVE_HARD_SWING) hard = true;
        }
        if (walker == nullptr) {
            // An empty chain clears the cooldown, so the next hard swing sounds at once.
            row->cooldown = 0;
            if (hard) curve_playSound(kind, walker);
        } else if (hard) {
            if (row->cooldown == 0) curve_playSound(kind, walker);
        } else {
            // Runs in each step without a hard swing, so one update can take the frame's ticks off
            // up to three times. The signed difference stops at 0 instead of wrapping the byte.
            s32 left = row->cooldown - (s32)game_frameTicks;
            row->cooldown = (u8)(left < 0 ? 0 : left);
        }
    }
}

void deformCurve_updateAll() {
    for (s32 i = 0; i < deformCurve_count; i++) curve_step(i);
}

// Starts from the model vertices each time, so the sag does not add up over frames. The first
// curve on the prop is used; a prop without one is left alone.
void deformCurve_applyToProp(Prop* prop) {
    for (s32 i = 0; i < deformCurve_count; i++) {
        const DeformCurveKind* row = nullptr;
        if (curve_prop(i, &row) != prop) continue;
        const DeformCurvePoint* pt = deformCurve_list[i]->points;
        const u8* source = prop->modelVertices;
        u8* out = prop->drawVertices[game_frameParity & 1];
        if (source == nullptr || out == nullptr) return;
        FloatMatrix m;
        // The opposite turn to deformCurve_characterWeight: here local positions go out to the
        // world.
        mtx_rotationDegrees(&m, 0.0f, -(float)row->yaw, 0.0f);
        for (s32 v = 0; v < prop->vertexCount; v++) {
            s16 c[3];
            memcpy(c, source + PROP_VERTEX_SIZE * v, sizeof c);
            float f = (float)c[2] * row->scale;
            float d;
            if (f < 0.0f) {
                d = pt[0].offset;
            } else if (f > 39.0f) {
                d = pt[DEFORM_CURVE_POINTS - 1].offset;
            } else {
                s32 lo = (s32)f;
                s32 hi = lo + 1 < DEFORM_CURVE_POINTS ? lo + 1 : DEFORM_CURVE_POINTS - 1;
                float t = f - (float)lo;
                // Linear between two points: f = 12.25 takes 0.75 of point 12 and 0.25 of point
                // 13.
                d = (1.0f - t) * pt[lo].offset + t * pt[hi].offset;
            }
            float x, y, z;
            mtx_transformPoint(&m, &x, &y, &z, (float)c[0], (float)(c[1] + (math_truncToInt(d) >> 4)), (float)c[2]);
            s16 o[3] = {(s16)(math_truncToInt(x) + prop->position[0]), (s16)(math_truncToInt(y) + prop->position[1]),
                        (s16)(math_truncToInt(z) + prop->position[2])};
            // Only the position is replaced; the other bytes of the vertex stay as they are in the
            // draw buffer.
            memcpy(out + PROP_VERTEX_SIZE * v, o, sizeof o);
        }
        return;
    }
}

// ---- Waves ----

void deformWave_reset() { deformWave_count = 0; }

// Does nothing when the prop, its model vertices or the memory is missing. The arrays are sized by
// the vertex count at this moment, so it must not grow while the wave is attached.
void deformWave_attach(s32 flags, s32 propId, s32 cx, s32 cy, float angle, float amplitude, s32 cz, s32 range,
                       s32 speed, s32 step, s32 a0, s32 a1, s32 a2, s32 a3, s32 a4, s32 a5) {
    Prop* p = prop_findById(propId);
    if (p == nullptr || p->modelVertices == nullptr) return;
    if (deformWave_count >= DEFORM_WAVE_MAX) port_fatal("deformWave_attach: more than %d waves", DEFORM_WAVE_MAX);
    s32 n = p->vertexCount;
    // One block holds the record, the floats and two byte arrays, rounded up to 4: five vertices
    // need 44 + 20 + 10 = 74, so 76. The floats come first to stay aligned.
    u32 bytes = (sizeof(DeformWave) + 4 * (u32)n + 2 * (u32)n + 3) & ~3u;
    DeformWave* w = (DeformWave*)heap_alloc(bytes, HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
    if (w == nullptr) return;
    memset(w, 0, bytes);
    w->amplitudes = (float*)(w + 1);
    w->phases = (u8*)(w->amplitudes + n);
    w->directions = w->phases + n;
    w->prop = (u8)propId;
    w->flags = (u8)flags;
    // Runs before this record joins the list, so the first wave on a prop stays unstacked and
    // later ones build on its output.
    for (s32 i = 0; i < deformWave_count; i++)
        if (deformWave_list[i]->prop == w->prop) w->stacked = 1;
    w->range = (u16)range;
    float r = 0.01f * (float)range;
    w->falloff = range == 0 ? 0.0f : 1.0f / (r * r);
    w->amplitude = amplitude;
    w->centre[0] = (s16)cx;
    w->centre[1] = (s16)cy;
    w->centre[2] = (s16)cz;
    // Read back as signed, so 255 is a phase step of -1.
    w->speed = (u8)speed;
    w->step = (u8)step;
    const s32 axes[6] = {a0, a1, a2, a3, a4, a5};
    for (s32 k = 0; k < 6; k++) w->axes[k] = (u8)axes[k];
    // 0.0174533, not MATH_DEG_TO_RAD: the warp turns by this shorter factor.
    float a = angle * 0.0174533f;
    for (s32 v = 0; v < n; v++) {
        s16 c[3];
        memcpy(c, p->modelVertices + PROP_VERTEX_SIZE * v, sizeof c);
        float dx = (float)(c[0] - cx), dy = (float)(c[1] - cy), dz = (float)(c[2] - cz);
        // D counts whole hundreds of units, either from a line through the centre in the xz plane
        // or straight from the centre.
        s32 D = (flags & DEFORM_WAVE_PLANAR) ? abs(math_truncToInt(0.01f * (cosf(a) * dz - sinf(a) * dx)))
                                              : math_truncToInt(0.01f * sqrtf(dx * dx + dy * dy + dz * dz));
        // Wraps at 256: D = 14 with step 20 is 280, stored as 24.
        w->phases[v] = (u8)(D * step);
        if (flags & DEFORM_WAVE_FALLOFF) {
            // Fades with the square of the distance left to the range. Range 500 gives r = 5 and
            // falloff 0.04, so D = 2 gives e = -3 and 0.36 of the amplitude.
            s32 e = math_truncToInt((float)D - r);
            w->amplitudes[v] = e < 0 ? amplitude * w->falloff * (float)(e * e) : 0.0f;
        }
        if ((flags & DEFORM_WAVE_MODE_MASK) == DEFORM_WAVE_DIRECTIONAL) {
            // Both factors give 256ths of a turn, from degrees or from radians. Negative values
            // wrap, so -64 becomes 192.
            w->directions[v] = (flags & DEFORM_WAVE_PLANAR) ? (u8)math_truncToInt(angle * 0.7111111f)
                                                           : (u8)math_truncToInt(math_atan2(dx, dz) * 40.743664f);
        }
    }
    deformWave_list[deformWave_count++] = w;
}

void deformWave_updateAll() {
    u32 parity = game_frameParity & 1;
    for (s32 i = 0; i < deformWave_count; i++) {
        DeformWave* w = deformWave_list[i];
        Prop* p = prop_findById(w->prop);
        if (p == nullptr || (p->flags & PROP_FLAG_KIND_BITS) == 0) continue;
        u8* out = p->drawVertices[parity];
        if (out == nullptr || p->modelVertices == nullptr) continue;
        const u8* source = w->stacked ? out : p->modelVertices;
        // The running phase lives in the record's spare field, the speed
        // byte is the phase step of a frame.
        WaveState params = {(u16)(w->spare & 0xFFF), (s8)w->speed, 0, w->amplitude};
        WaveState* wave = &params;
        bool scaled = (w->flags & DEFORM_WAVE_FALLOFF) != 0;
        switch (w->flags & DEFORM_WAVE_MODE_MASK) {
        case DEFORM_WAVE_RADIAL:
            if (scaled) vtxWave_radialScaled(out, p->vertexCount, wave, w->phases, w->amplitudes, source);
            else vtxWave_radial(out, p->vertexCount, wave, w->phases, source);
            break;
        case DEFORM_WAVE_AXES:
            if (scaled) vtxWave_axesScaled(out, p->vertexCount, wave, w->axes, w->phases, w->amplitudes, source);
            else vtxWave_axes(out, p->vertexCount, wave, w->axes, w->phases, source);
            break;
        case DEFORM_WAVE_DIRECTIONAL:
            if (scaled) vtxWave_directional(out, p->vertexCount, wave, w->directions, w->phases, w->amplitudes, source);
            break;
        default:
            break;
        }
        // Carries the phase into the next update; the mask on reading wraps it at 4096.
        w->spare = (s16)params.phase;
    }
    // Placing waits for all waves, because stacked ones read the draw buffer as model-space input.
    // Skipping stacked records places a prop once, not once per wave.
    for (s32 i = 0; i < deformWave_count; i++) {
        DeformWave* w = deformWave_list[i];
        if (w->stacked) continue;
        Prop* p = prop_findById(w->prop);
        // Must match the skips of the first loop: a buffer passed over there can still hold world
        // positions, which would be transformed a second time.
        if (p == nullptr || (p->flags & PROP_FLAG_KIND_BITS) == 0) continue;
        u8* out = p->drawVertices[parity];
        if (out == nullptr || p->modelVertices == nullptr) continue;
        bool matrix = prop_matrices[parity] != nullptr;
        FloatMatrix m;
        if (matrix) prop_buildMatrix(&m, p);
        for (s32 v = 0; v < p->vertexCount; v++) {
            s16 model[3], deformed[3];
            memcpy(model, p->modelVertices + PROP_VERTEX_SIZE * v, sizeof model);
            memcpy(deformed, out + PROP_VERTEX_SIZE * v, sizeof deformed);
            s16 o[3];
            if (matrix) {
                float x, y, z;
                // Height comes from the waves, x and z from the model; the branch without a matrix
                // does the same and only adds the prop's position.
                mtx_transformPoint(&m, &x, &y, &z, model[0], deformed[1], model[2]);
                o[0] = (s16)math_truncToInt(x);
                o[1] = (s16)math_truncToInt(y);
                o[2] = (s16)math_truncToInt(z);
            } else {
                for (s32 k = 0; k < 3; k++) o[k] = (s16)((k == 1 ? deformed[1] : model[k]) + p->position[k]);
            }
            memcpy(out + PROP_VERTEX_SIZE * v, o, sizeof o);
        }
    }
}
