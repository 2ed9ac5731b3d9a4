// The needle burst.
#include "game/Effects/Needle/needle.h"

#include <cstring>

#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "port_calltrace.h"

// Creates, moves and draws a burst of needles that share one small mesh. fx_createKind6 allocates
// the burst and a separate heap array of needles and gives each its angles, speed and life.
// needle_update advances them and later frees the array, and needle_draw turns each needle's
// angles and offset into a matrix for the display list. The burst's age links the three: once
// negative, drawing stops and the next update frees the memory.
enum : u32 {
    NEEDLE_HEAP_TAG = 1,
    NEEDLE_ALIGN_16 = 2,
    NEEDLE_MTX_MUL = dl_word(DL_OP_MTX, 0x380001),
    NEEDLE_PRIM_COLOUR = dl_word(DL_OP_PRIM_COLOUR, 0x000100),
    // Vertex numbers are doubled inside these commands, so the end index 4 is written as 8 and
    // vertex 3 as 6.
    NEEDLE_VTX_FOUR = dl_word(DL_OP_VTX, 4 << 12 | 4 * 2),
    // The three triangles all share vertex 0, the tip; the base is left open.
    NEEDLE_TRI_A = dl_word(DL_OP_TRI1, 0 << 16 | 1 * 2 << 8 | 2 * 2),
    NEEDLE_TRI_B = dl_word(DL_OP_TRI1, 0 << 16 | 1 * 2 << 8 | 3 * 2),
    NEEDLE_TRI_C = dl_word(DL_OP_TRI1, 0 << 16 | 2 * 2 << 8 | 3 * 2),
};

// The tip fades to nearly nothing; the base triangle is white.
struct NeedleVertex {
    s16 x, y, z;
    u16 flag;
    s16 s, t;
    u8 r, g, b, a;
};
static_assert(sizeof(NeedleVertex) == 16);
// The faint tip lies at negative x while a positive speed moves the needle towards positive x, so
// the tip trails behind.
static const NeedleVertex needle_shape[4] = {
    {-625, 0, 0, 0, 0, 0, 255, 255, 255, 16},
    {625, 31, 0, 0, 0, 0, 255, 255, 255, 255},
    {625, -31, 31, 0, 0, 0, 255, 255, 255, 255},
    {625, -31, -31, 0, 0, 0, 255, 255, 255, 255},
};

const DisplayListCommand needle_leadList[] = {
    {dl_word(DL_OP_TEXTURE), 0},  // texture off
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_COMBINE, 0x323864), 0x8873FFFF},  // primitive colour x shade, both cycles
    {dl_word(DL_OP_GEOMETRY_MODE, 0xFFF9FF), 0},           // geometry mode: no culling
    {dl_word(DL_OP_OTHER_MODE_L, 0x00001C), 0x005049D8},  // translucent surface
    {dl_word(DL_OP_ENDDL), 0},
};

// needle_draw leaves the last needle's matrix as the modelview, so the identity is put back here.
const DisplayListCommand needle_trailList[] = {
    {DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix},
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_ENDDL), 0},
};

void fx_createKind6(s32 speedBase, s32 life, s32 lifeJitterMask, float x, float y, float z, float crossScale,
                    float lengthScale) {
    NeedleBurst* b = (NeedleBurst*)object_create(NEEDLE_KIND, 0, sizeof(NeedleBurst), 1, 255, 1);
    if (b == nullptr) return;
    b->needles = (Needle*)heap_alloc(sizeof(Needle) * NEEDLE_COUNT, NEEDLE_HEAP_TAG, NEEDLE_ALIGN_16, 1,
                                     HEAP_MODE_NULL);
    if (b->needles == nullptr) {
        object_kill(&b->head);
        return;
    }
    b->position[0] = x, b->position[1] = y, b->position[2] = z;
    b->crossScale = crossScale;
    b->lengthScale = lengthScale;
    b->age = 0;
    b->life = (s16)life;
    for (s32 n = 0; n < NEEDLE_COUNT; n++) {
        Needle* e = &b->needles[n];
        memset(e->angle, 0, sizeof e->angle);
        if (n < 4) {
            // The first ring turns about z in quarter steps with -30 to +33 degrees of jitter, so
            // needle 1 gets 60 to 123; the tilt about x is -8 to 7.
            e->angle[0] = (float)(7 - (s32)(port_traced_random_next() & 15));
            e->angle[2] = (float)(n * 90 - 30 + (s32)(port_traced_random_next() & 63));
            e->order = 0;
        } else if (n < 8) {
            e->angle[1] = (float)(n * 90 - 570 + (s32)(port_traced_random_next() & 63));
            e->angle[2] = (float)(7 - (s32)(port_traced_random_next() & 15));
            e->order = 0;
        } else {
            // The third ring needs y near 90 degrees (82 to 97) to stand the needle off the x axis
            // before x spreads the ring.
            e->angle[0] = (float)(n * 90 - 30 + (s32)(port_traced_random_next() & 63));
            e->angle[1] = (float)(97 - (s32)(port_traced_random_next() & 15));
            e->order = 1;
        }
        // Up to 3 the quarter would be 0 and leave no range to draw from, so the speed is used as
        // it is. A base of 20 adds a draw below 5.
        e->speed = (float)(speedBase <= 3 ? speedBase : speedBase + (s32)math_randomBelow((u32)(speedBase / 4)));
        e->offset = (float)(port_traced_random_next() & 15);
        e->age = 0;
        // The mask should be a power of two less one, and no larger than life, or the unsigned
        // result wraps.
        e->life = (u16)(life - (s32)(port_traced_random_next() & (u32)lifeJitterMask));
    }
}

void needle_update(ObjectHeader* inst, ObjectHeader*) {
    NeedleBurst* b = (NeedleBurst*)inst;
    // Freed one update after the burst ran out, because display lists refer by address to matrices
    // inside this array.
    if (b->age < 0) {
        heap_free(b->needles);
        b->needles = nullptr;
        object_kill(inst);
        return;
    }
    b->age = (s16)(b->age + (s32)game_frameTicks);
    if (b->age > b->life) {
        b->age = NEEDLE_REMOVED;
        return;
    }
    for (s32 n = 0; n < NEEDLE_COUNT; n++) {
        Needle* e = &b->needles[n];
        // Also keeps a needle with life 0 away from the division below.
        if (e->age >= e->life) continue;
        s32 age = e->age + (s32)game_frameTicks;
        // Stopping exactly at life lets the alpha in needle_draw end at 0.
        if (age > e->life) age = e->life;
        e->age = (u16)age;
        // The needle slows to two thirds of its speed over its life.
        e->offset += e->speed - e->speed / 3.0f * (float)e->age / (float)e->life;
    }
}

void needle_rotationAlt(FloatMatrix* m, float x, float y, float z) {
    const float sa = math_sine(x * MATH_DEG_TO_RAD), ca = math_cosine(x * MATH_DEG_TO_RAD);
    const float sb = math_sine(y * MATH_DEG_TO_RAD), cb = math_cosine(y * MATH_DEG_TO_RAD);
    const float sc = math_sine(z * MATH_DEG_TO_RAD), cc = math_cosine(z * MATH_DEG_TO_RAD);
    mtx_setIdentity(m);
    // With row vectors this turns about y, then x, then z. For y = 90 and z = 0 the needle's axis,
    // row 0, becomes (0, sin x, -cos x), so changing x sweeps it round the x axis.
    m->m[0][0] = cb * cc - sc * sa * sb;
    m->m[0][1] = cc * sa * sb + cb * sc;
    m->m[0][2] = -(sb * ca);
    m->m[1][0] = -(ca * sc);
    m->m[1][1] = ca * cc;
    m->m[1][2] = sa;
    m->m[2][0] = sc * sa * cb + sb * cc;
    m->m[2][1] = sb * sc - cc * sa * cb;
    m->m[2][2] = ca * cb;
}

DisplayListCommand* needle_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32) {
    NeedleBurst* b = (NeedleBurst*)inst;
    if (b->age < 0 || b->needles == nullptr) return gfx;
    // Only this frame's matrices are written; the previous frame's list points to the other set.
    const s32 parity = game_frameParity & 1;
    FixedMatrix* burst = &b->matrices[parity];
    mtx_translationFixed(burst, b->position[0], b->position[1], b->position[2]);
    for (s32 n = 0; n < NEEDLE_COUNT; n++) {
        Needle* e = &b->needles[n];
        // Reloaded for every needle, since the next matrix command multiplies and the turns would
        // otherwise pile up. Each needle emits seven commands, which NEEDLE_DRAW_COMMANDS must
        // match.
        gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)burst);
        FloatMatrix place, turn, whole;
        mtx_scale(&place, b->lengthScale, b->crossScale, b->crossScale);
        // Set after the scaling, so lengthScale does not stretch the offset.
        place.m[3][0] = e->offset;
        if (e->order == 0)
            mtx_rotationDegrees(&turn, e->angle[0], e->angle[1], e->angle[2]);
        else
            needle_rotationAlt(&turn, e->angle[0], e->angle[1], e->angle[2]);
        // Placing comes before turning, which carries the offset along the needle's own axis and
        // makes it fly outward.
        mtx_multiply(&place, &turn, &whole);
        mtx_toFixed(&whole, &e->matrices[parity]);
        gfx = dl_emit(gfx, NEEDLE_MTX_MUL, (u32)(uintptr_t)&e->matrices[parity]);
        // Life 20 at age 5 gives 15 * 255 / 20 = 191.
        const u32 alpha = e->life != 0 ? (u32)((e->life - e->age) * 255 / e->life) : 0;
        gfx = dl_emit(gfx, NEEDLE_PRIM_COLOUR, 0xFFFFFF00u | (alpha & 0xFF));
        // Vertices are transformed as they are loaded, so the shared shape is loaded again after
        // each needle's matrix.
        gfx = dl_emit(gfx, NEEDLE_VTX_FOUR, (u32)(uintptr_t)needle_shape);
        gfx = dl_emit(gfx, NEEDLE_TRI_A, 0);
        gfx = dl_emit(gfx, NEEDLE_TRI_B, 0);
        gfx = dl_emit(gfx, NEEDLE_TRI_C, 0);
    }
    return gfx;
}
