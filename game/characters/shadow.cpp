// Projected character shadows.
#include "game/characters/shadow.h"

#include <math.h>
#include <string.h>

#include "game/characters/character_draw.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_prepare.h"
#include "gfx/gfx_dl.h"
#include "game/characters/animation.h"
#include "game/characters/character_face.h"
#include "game/characters/character_death.h"
#include "game/characters/character_chain.h"
#include "game/characters/character_head.h"
#include "game/characters/character_status.h"
#include "game/characters/character_extras.h"
#include "game/characters/character_reflections.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_props.h"
#include "game/collision/lookat.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/core/prop.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/player/player_record.h"
#include "game/player/player_setup.h"
#include "gfx/gfx_task.h"
#include "port_fpu.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// Settings of the current map, replaced as a whole by shadow_reset and read by the light
// placement, the gathers and the budget control.
GAME_BSS2 ShadowSettings shadowSettings;
// Volume of the one shadow being built. shadow_project fills the depths and the light transform,
// the gathers add the ground square, and the clipping reads the depth limits, so a shadow must be
// completely emitted before the next shadow_project call.
GAME_BSS2 ShadowVolume shadowVolume;
// Alpha a ground vertex gets at nearDepth, at most 185. shadow_project sets it per shadow and
// shadowClip_emit fades it towards farDepth.
GAME_BSS2 float shadowDarkness;
// Entry 0 holds one suppress bit per slot for slots 0 to 7; a nonzero entry 1 shortens the
// shadows. shadow_drawAll clears both when it finishes view 0, so a setter has to write them again
// for each frame.
GAME_BSS2 u8 shadow_zoneMasks[2];

// ---- Settings per map ----

struct ShadowMapSettings {
    s32 map;
    ShadowSettings settings;
};
static const ShadowSettings shadowDefaultSettings = {600, 180, 90, 1016, 0, 1, 1, 1, 1.0f};
// A matching row replaces the defaults entirely, nothing is merged, so a new row has to spell out
// the fields that keep their default value too.
static const ShadowMapSettings shadowMapSettings[] = {
    {20, {600, 180, 90, 1016, 0, 1, 1, 0, 1.0f}},
    {33, {4800, 4799, 4798, 1010, 1, 4, 0, 1, 1.0f}},
    {34, {2400, 2399, 2398, 1016, 0, 4, 0, 1, 1.0f}},
    {41, {1200, 600, 300, 1016, 0, 1, 1, 1, 1.0f}},
};

// Copies the defaults first so that a map without a row does not keep the previous map's settings.
// The adaptive shadowBudget and shadowDistance are left alone; shadow_adjustBudget brings them
// into the new limits.
void shadow_reset(s32 map) {
    shadowSettings = shadowDefaultSettings;
    for (const ShadowMapSettings& row : shadowMapSettings)
        if (row.map == map) shadowSettings = row.settings;
}

// ---- Clipping ----

// The signed quantity of each plane: inside where it is negative (planes 6
// and 9, whose inside includes the plane itself, test <= 0).
static float shadowClip_quantity(const ShadowClipVertex* p, s32 plane) {
    // Depth is negative ahead of the light, so planes 0 to 3 together demand |u| and |v| below
    // -depth. With depth -500, u = 300 gives -200 on plane 1 (inside) and u = 600 gives 100
    // (outside). Planes 4 and 5 keep depth between farDepth, the more negative limit, and
    // nearDepth. Planes 6 to 9 are the halves u <= 0, u > 0, v > 0 and v <= 0.
    switch (plane) {
        case 0: return p->depth - p->v;
        case 1: return p->u + p->depth;
        case 2: return p->v + p->depth;
        case 3: return p->depth - p->u;
        case 4: return shadowVolume.farDepth - p->depth;
        case 5: return p->depth - shadowVolume.nearDepth;
        case 6: return p->u;
        case 7: return -p->u;
        case 8: return -p->v;
        default: return p->v;
    }
}

static bool shadowClip_inside(const ShadowClipVertex* p, s32 plane) {
    float q = shadowClip_quantity(p, plane);
    // Planes 6 and 7, and likewise 9 and 8, split the picture down the middle. Giving the zero
    // line to just one side of each pair puts a vertex with u = 0 in one half instead of both or
    // neither.
    return plane == 6 || plane == 9 ? q <= 0.0f : q < 0.0f;
}

// The point of edge a -> b where the plane's quantity is zero, with the
// plane's coordinate set exactly onto it.
static ShadowClipVertex shadowClip_intersect(const ShadowClipVertex* a, const ShadowClipVertex* b, s32 plane) {
    float qa = shadowClip_quantity(a, plane), qb = shadowClip_quantity(b, plane);
    // Callers pass an edge with exactly one end inside, so qa and qb differ and the division is
    // defined. With qa = -200 and qb = 100, t is -200 / -300 = 0.67, two thirds of the way from a
    // to b.
    float t = qa / (qa - qb);
    ShadowClipVertex r;
    r.u = a->u + (b->u - a->u) * t;
    r.v = a->v + (b->v - a->v) * t;
    r.depth = a->depth + (b->depth - a->depth) * t;
    // The model coordinates are interpolated in float and cut to whole units. As t stays within 0
    // to 1 the result lies between the two ends and fits 16 bits again.
    r.x = (s16)(s32)((float)a->x + (float)(b->x - a->x) * t);
    r.y = (s16)(s32)((float)a->y + (float)(b->y - a->y) * t);
    r.z = (s16)(s32)((float)a->z + (float)(b->z - a->z) * t);
    r.pad = 0;
    // Interpolation can miss the plane by a rounding error. Setting the coordinate exactly keeps
    // neighbouring pieces meeting on the same line and keeps the picture coordinates within their
    // range.
    switch (plane) {
        case 0: r.v = r.depth; break;
        case 1: r.u = -r.depth; break;
        case 2: r.v = -r.depth; break;
        case 3: r.u = r.depth; break;
        case 4: r.depth = shadowVolume.farDepth; break;
        case 5: r.depth = shadowVolume.nearDepth; break;
        case 6:
        case 7: r.u = 0.0f; break;
        default: r.v = 0.0f; break;
    }
    return r;
}

// Clips a convex polygon, given as a ring of vertices, against one plane and returns the new
// vertex count, 0 when nothing is left. The output must be a different array from the input and
// have room for SHADOW_CLIP_MAX vertices; vertices beyond that are dropped.
s32 shadow_clipAgainstPlane(const ShadowClipVertex* in, s32 count, s32 plane, ShadowClipVertex* out) {
    s32 n = 0;
    if (count <= 0) return 0;
    // Starting with the last vertex as the predecessor makes the closing edge, last to first, the
    // first one tested.
    const ShadowClipVertex* prev = &in[count - 1];
    bool prevIn = shadowClip_inside(prev, plane);
    for (s32 i = 0; i < count; i++) {
        const ShadowClipVertex* cur = &in[i];
        bool curIn = shadowClip_inside(cur, plane);
        if (curIn) {
            // An edge that enters yields its crossing point before the vertex itself, and an edge
            // that leaves yields just the crossing. That order keeps the ring intact for the next
            // plane and for the fans built later.
            if (!prevIn && n < SHADOW_CLIP_MAX) out[n++] = shadowClip_intersect(prev, cur, plane);
            if (n < SHADOW_CLIP_MAX) out[n++] = *cur;
        } else if (prevIn && n < SHADOW_CLIP_MAX) {
            out[n++] = shadowClip_intersect(prev, cur, plane);
        }
        prev = cur;
        prevIn = curIn;
    }
    return n;
}

static void shadowClip_emit(const ShadowClipVertex* p, ShadowDisplayVertex* d) {
    // Needs a nonzero depth, which clipping to the negative near and far limits provides. At depth
    // -500, k is -2.04, so u = -500 gives s = 4 and u = 500 gives s = 2044; t runs the opposite
    // way in v.
    float k = 1020.0f / p->depth;
    d->x = p->x;
    d->y = p->y;
    d->z = p->z;
    d->flag = 0;
    d->s = (s16)(s32)(1024.0f - p->u * k);
    d->t = (s16)(s32)(1024.0f + p->v * k);
    d->r = d->g = d->b = 0;
    float range = shadowVolume.farDepth - shadowVolume.nearDepth;
    // Linear fade between the limits, where both differences are negative and their signs cancel.
    // With near -420, far -1000 and darkness 185, a vertex at depth -710 is halfway and gets alpha
    // 92. Equal limits would divide by zero, so nothing may be emitted after shadow_zeroLimits.
    float a = shadowDarkness - shadowDarkness * (p->depth - shadowVolume.nearDepth) / range;
    d->a = (u8)(s32)a;
}

// Turns one ground triangle into up to four polygons written one after another in out. The ends
// are running totals, not sizes: pieces of 3, 0, 4 and 3 vertices give 3, 3, 7 and 10. Without
// split the four entries all hold the one polygon's size. Records past the third are ignored.
void shadow_clipPolygon(const ShadowVertex* records, s32 count, ShadowDisplayVertex* out, s32 ends[SHADOW_PIECES],
                        s32 split) {
    ShadowClipVertex a[SHADOW_CLIP_MAX], b[SHADOW_CLIP_MAX];
    s32 n = count < 3 ? count : 3;
    for (s32 i = 0; i < n; i++) {
        // The record carries the address of the map or prop vertex, whose first three 16-bit
        // values are x, y and z; u, v and depth are already in the light's terms.
        const s16* w = (const s16*)port_ram_ptr(records[i].vertex);
        a[i] = {records[i].u, records[i].v, records[i].depth, w[0], w[1], w[2], 0};
    }
    // Planes are taken in pairs so the polygon goes from a to b and back, and the result is in a
    // after each round.
    for (s32 plane = 0; plane <= 5; plane += 2) {
        n = shadow_clipAgainstPlane(a, n, plane, b);
        n = shadow_clipAgainstPlane(b, n, plane + 1, a);
    }
    s32 written = 0;
    if (!split) {
        for (s32 i = 0; i < n; i++) shadowClip_emit(&a[i], &out[written++]);
        for (s32 i = 0; i < SHADOW_PIECES; i++) ends[i] = written;
        return;
    }
    static const u8 quadrants[SHADOW_PIECES][2] = {{6, 8}, {7, 8}, {6, 9}, {7, 9}};
    // Each quarter is cut afresh from a, which stays unchanged; b is scratch and c takes the
    // result. Corners on the dividing lines are written once for each piece that touches them.
    for (s32 q = 0; q < SHADOW_PIECES; q++) {
        ShadowClipVertex c[SHADOW_CLIP_MAX];
        s32 m = shadow_clipAgainstPlane(a, n, quadrants[q][0], b);
        m = shadow_clipAgainstPlane(b, m, quadrants[q][1], c);
        for (s32 i = 0; i < m; i++) shadowClip_emit(&c[i], &out[written++]);
        ends[q] = written;
    }
}

// ---- The frame's shadows ----
//
// Per shadow: the silhouette is drawn from the light into the 64 x 64
// picture, then the ground triangles under the character that fall inside
// the light's volume are drawn textured with it. All shadows of a frame
// reuse the one picture; each shadow's commands come in that order.

enum : s32 {
    SHADOW_CHARACTER_SLOTS = 25,
    SHADOW_SUPPRESS_SLOTS = 8,
    SHADOW_GATHER_HALF = 230,      // half size of the ground square searched under a character
    SHADOW_PROP_LIST = 40,         // props one gather takes at most (the rest are left out)
    SHADOW_MAX_DISTANCE = 2000,    // from player 0, beyond which no shadow is cast
    SHADOW_LIGHT_RANGE = 5000,
    SHADOW_LIGHT_MIN = 200,        // a closer light is pushed out to this distance
    // The budget is tested before a triangle, not after. Six planes can turn 3 corners into 9, the
    // first halving adds up to 4 and halving both halves up to 8 more, 21 in total. Starting at
    // budget - 1 that ends at budget + 20, inside the slack.
    SHADOW_VERTEX_SLACK = 28,      // display vertices past the budget one triangle may need
    SHADOW_BUDGET_GROWTH = 48,
    SHADOW_LEVEL_DISTANCE = 400,   // the level's shadow distance
    SHADOW_VERTEX_LOAD = 16,       // vertices one load holds
    SHADOW_NODES = 128,            // leaves a gather looks at
    SHADOW_TRI_BITS = 5984,
    // 5984 bits fill 187 words exactly; the + 1 makes the array one word longer, and bitsEnd
    // points past that last word.
    SHADOW_TRI_WORDS = SHADOW_TRI_BITS / 32 + 1,  // 187
    SHADOW_ANIM_NO_SHADOW = 728,
    SHADOW_KIND_CARRIED = 98,      // a kind that casts its shadow while owned
    SHADOW_KIND_RIDER = 83,
    SHADOW_DRAW_FLAG = 16,
    SHADOW_PROJECTION_TRIES = 32,  // halvings of the projection scale at most
    // Commands of one shadow besides its model and its triangles, and the
    // model's bound (as the character drawing counts it).
    SHADOW_FIXED_COMMANDS = 80,
    SHADOW_MODEL_COMMANDS = 48,
    SHADOW_PART_COMMANDS = 6,
    SHADOW_TRIANGLE_COMMANDS = 16,  // four pieces of a clipped triangle, a load and three commands each
};

// Sizes both the display vertices and the gathered records of a frame. It follows the previous
// frame's use, kept in bounds by shadow_adjustBudget.
GAME_BSS2 s32 shadowBudget;
// How far past the character the light's volume reaches, before lightScale. It shrinks when the
// frame used too many vertices and recovers towards SHADOW_LEVEL_DISTANCE.
GAME_BSS2 float shadowDistance;
// An offset from the character, not a position in the level. A y that is not above 0, as in
// cleared memory, counts as unset and shadow_project fills in the default.
GAME_BSS2 float shadowDefaultLight[3];
alignas(64) GAME_BSS2 u8 shadowPicture[SHADOW_PICTURE_SIZE * SHADOW_PICTURE_SIZE];
// Indexed by the number of the shadow within the frame, not by character slot, and kept between
// frames because the smoothing continues from the stored position.
GAME_BSS2 static float shadowLights[SHADOW_MAX_PER_FRAME][3];        // smoothed light positions
GAME_BSS2 static FloatMatrix shadowViews[SHADOW_MAX_PER_FRAME];       // each light's view
// One copy per frame parity, so writing this frame's matrix leaves alone the one the previous
// frame's display list points at.
GAME_BSS2 static FixedMatrix shadowProjections[SHADOW_MAX_PER_FRAME][2];  // picture projection per parity
GAME_BSS2 static u16 shadowNorms[SHADOW_MAX_PER_FRAME];
GAME_BSS2 static ViewViewport shadowViewport[2];  // view 0's, pulled toward the camera, per parity
GAME_BSS2 static ViewViewport shadowPictureViewport;
// Both setup lists are plain arrays without a bounds check. shadowGroundSetup is filled exactly by
// its 6 commands and this one uses 10 of 11, so enlarge them along with the list.
GAME_BSS2 static DisplayListCommand shadowPictureSetup[11];
GAME_BSS2 static DisplayListCommand shadowGroundSetup[6];
// One bit per map triangle index. A triangle listed in several leaves sets the same bit and is
// therefore gathered once.
GAME_BSS2 static u32 shadowTriBits[SHADOW_TRI_WORDS];

// Command words are 32 bits wide and keep just the low half of a 64-bit pointer, so whatever a
// display list refers to must be reachable through those bits.
static inline u32 shadow_address(const void* p) { return (u32)(uintptr_t)p; }

// The fixed lists and the picture's viewport; rebuilt each frame (cheap, and
// safe against anything that cleared the game's memory).
static void shadow_buildLists() {
    DisplayListCommand* g = shadowPictureSetup;
    g = dl_emit(g, dl_word(DL_OP_FILL_COLOUR), 0xFFFFFFFFu);
    g = dl_emit(g, dl_word(DL_OP_OTHER_MODE, 0x302C3F), 0);
    g = dl_emit(g, dl_word(DL_OP_GEOMETRY_MODE, ~0x2F0001u & 0xFFFFFF), 0);
    g = dl_emit(g, dl_word(DL_OP_SCISSOR, 0), 65 * 4 << 12 | 65 * 4);
    // Clears pixels 0 to 63 of the picture in both directions. The tighter scissor two commands
    // later keeps the silhouette and its blur off the edge pixels, which hold their cleared value.
    g = dl_emit(g, dl_word(DL_OP_FILL_RECT, 63 * 4 << 12 | 63 * 4), 0);
    g = dl_emit(g, dl_word(DL_OP_PIPE_SYNC), 0);
    g = dl_emit(g, dl_word(DL_OP_SCISSOR, 4 << 12 | 4), 63 * 4 << 12 | 63 * 4);
    g = dl_emit(g, dl_word(DL_OP_TEXTURE), 0);
    g = dl_emit(g, dl_word(DL_OP_OTHER_MODE, 0x082C3F), 0);
    dl_emit(g, dl_word(DL_OP_ENDDL), 0);
    g = shadowGroundSetup;
    g = dl_emit(g, dl_word(DL_OP_PIPE_SYNC), 0);
    g = dl_emit(g, dl_word(DL_OP_COMBINE, 0xFFE9FF), 0xFFD21F0Fu);
    g = dl_emit(g, dl_word(DL_OP_TEXTURE, 2), 0xFFFFFFFFu);
    g = dl_emit(g, dl_word(DL_OP_GEOMETRY_MODE, ~0x1F0200u & 0xFFFFFF), 0);
    g = dl_emit(g, DL_GEOMETRY_SET, 0x200404);
    dl_emit(g, dl_word(DL_OP_ENDDL), 0);
    // Viewport values are in quarter pixels: 128 is 32 pixels, both half the picture's size and
    // its centre.
    shadowPictureViewport = {{128, 128, 511, 0}, {128, 128, 511, 0}};
}

// Empties the depth range when a shadow is given up, so the limits of the previous one do not
// linger. Its callers return 0 right after.
static void shadow_zeroLimits() {
    shadowVolume.nearDepth = 0.0f;
    shadowVolume.farDepth = 0.0f;
}

// Half sizes of a box centred on the character's position: per axis, the largest distance of a
// joint's translation from that position. Joints from 0 to 170 above the feet give ey = 170, and
// the box then reaches equally far below.
void shadow_measureExtent(s32 slot, float* ex, float* ey, float* ez) {
    *ex = *ey = *ez = 0.0f;
    Character* ch = &characters[slot];
    // The joints can be read here just as float matrices. With fixed-point ones, or none, the
    // extents stay 0, which shadow_prepare takes as no shadow.
    if (mtx_jointMatricesFixed || ch->joints == nullptr) return;
    const FloatMatrix* joints = (const FloatMatrix*)ch->joints;
    s32 bones = character_getBoneCount(ch->kind);
    for (s32 i = 0; i < bones; i++) {
        *ex = fmaxf(*ex, fabsf(joints[i].m[3][0] - ch->posX));
        *ey = fmaxf(*ey, fabsf(joints[i].m[3][1] - ch->posY));
        *ez = fmaxf(*ez, fabsf(joints[i].m[3][2] - ch->posZ));
    }
    // Where the kind data keeps its shadow radius and heights is not known to
    // this code; a flat or thin skeleton keeps its measured extents (and one
    // of them 0 means no shadow).
}

// Returns the approximate distance to the player's target, or 0 for no shadow. The extents are
// written once the distance test has passed, so they must not be read after an earlier 0.
s32 shadow_prepare(s32 slot, s32 player, float* ex, float* ey, float* ez) {
    Character* ch = &characters[slot];
    if (playerRecords == nullptr) return 0;
    const Player* p = player_get(player);
    s32 d = math_approxLength3i((s32)ch->posX - (s32)p->target[0], (s32)ch->posY - (s32)p->target[1],
                                (s32)ch->posZ - (s32)p->target[2]);
    if (d > SHADOW_MAX_DISTANCE) {
        shadow_zeroLimits();
        return 0;
    }
    // The joints lie inside the body, so the measured box is widened by 30 percent to take in the
    // surface around them: 170 becomes 221.
    shadow_measureExtent(slot, ex, ey, ez);
    *ex *= 1.3f;
    *ey *= 1.3f;
    *ez *= 1.3f;
    if (*ex == 0.0f || *ey == 0.0f || *ez == 0.0f) {
        shadow_zeroLimits();
        return 0;
    }
    // The player's own character stands at distance 0 and must still qualify.
    return d > 0 ? d : 1;
}

// True while any player's hold counter runs; shadow_placeLight then jumps straight to the target
// light instead of easing towards it.
static bool shadow_holdRunning() {
    for (s32 i = 0; i < PLAYER_MAX; i++)
        if (holdCounters[i] != 0) return true;
    return false;
}

// The light of shadow n, smoothed, kept away from and above the character;
// its distance, 0 when too far.
static float shadow_placeLight(const Character* ch, s32 n, const float light[3]) {
    float* stored = shadowLights[n];
    bool direct = shadow_holdRunning() || shadowSettings.perCharacter > 1;
    // Covers 30 percent of the remaining way per call: towards a light 100 away the stored value
    // goes 30, 51, 65.7.
    for (s32 k = 0; k < 3; k++) stored[k] = direct ? light[k] : stored[k] + (light[k] - stored[k]) * 0.3f;
    const float pos[3] = {ch->posX, ch->posY, ch->posZ};
    float v[3] = {stored[0] - pos[0], stored[1] - pos[1], stored[2] - pos[2]};
    float len = port_sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len < (float)SHADOW_LIGHT_MIN) {
        // A light exactly on the character would divide by zero in the scaling below. The unit
        // vector straight up turns into a light 200 above it.
        if (len == 0.0f) {
            v[0] = v[2] = 0.0f;  // no direction to push along: straight up
            v[1] = len = 1.0f;
        }
        for (s32 k = 0; k < 3; k++) v[k] *= (float)SHADOW_LIGHT_MIN / len;
        len = (float)SHADOW_LIGHT_MIN;
    }
    float h = 10.0f;
    // 0.57735 is the tangent of 30 degrees, so steepLight asks for a light at least that high
    // above the horizon: 300 away horizontally gives h = 173. Without it, 10 units are enough.
    if (shadowSettings.steepLight) h = fmaxf(10.0f, port_sqrtf(v[0] * v[0] + v[2] * v[2]) * 0.57735f);
    if (v[1] < h) {
        v[1] = h;
        s32 approx = math_approxLength3i((s32)v[0], (s32)v[1], (s32)v[2]);
        if (approx > 0) {
            for (s32 k = 0; k < 3; k++) v[k] *= len / (float)approx;
            len = (float)approx;
        }
    }
    // The corrected position is stored, not the raw one, so shadow_project looks from it and the
    // next frame's smoothing starts there.
    for (s32 k = 0; k < 3; k++) stored[k] = pos[k] + v[k];
    return len;
}

// The box's extent in the light's view; false when it is too small or not
// ahead of the light.
static bool shadow_measureBox(const Character* ch, const FloatMatrix* view, float ex, float ey, float ez,
                              float* scaleU, float* scaleV, float* nearest) {
    // Puts the eight corners of the box through the light's view and takes the widest ratio of
    // sideways offset to depth. A ratio of 0.25 gives a scale of 4, which brings that corner to
    // the picture's edge; scales below 1 are raised to 1.
    static const s8 corners[8][3] = {{1, 1, 1},   {1, 1, -1},   {1, -1, -1},  {1, -1, 1},
                                     {-1, 1, 1},  {-1, 1, -1},  {-1, -1, -1}, {-1, -1, 1}};
    float rx = 0.0f, ry = 0.0f, near = -1e30f;
    for (const s8* c : corners) {
        float p[3] = {ch->posX + c[0] * ex, ch->posY + c[1] * ey, ch->posZ + c[2] * ez};
        float q[3];
        for (s32 k = 0; k < 3; k++)
            q[k] = p[0] * view->m[0][k] + p[1] * view->m[1][k] + p[2] * view->m[2][k] + view->m[3][k];
        if (q[2] == 0.0f) q[2] = 0.0001f;
        rx = fmaxf(rx, fabsf(q[0] / q[2]));
        ry = fmaxf(ry, fabsf(q[1] / q[2]));
        // Depths ahead of the light are negative, so the nearest corner has the largest value: of
        // -420 and -580, -420 is kept.
        near = fmaxf(near, q[2]);
    }
    // Rejects a box seen almost edge on, which would also make the reciprocal scales huge, and one
    // with a corner level with the light or behind it.
    if (rx < 0.01f || ry < 0.01f || near >= -1.0f) return false;
    *scaleU = fmaxf(1.0f / rx, 1.0f);
    *scaleV = fmaxf(1.0f / ry, 1.0f);
    *nearest = near;
    return true;
}

// A fixed-point matrix element has 16 bits for its whole part, so a larger value could not be
// converted by mtx_toFixed.
static bool shadow_matrixFits(const FloatMatrix* m) {
    for (s32 i = 0; i < 4; i++)
        for (s32 j = 0; j < 4; j++)
            if (fabsf(m->m[i][j]) >= 32767.0f) return false;
    return true;
}

// Sets up the light, view, volume, projection and darkness of shadow n. Nonzero means the shadow
// can be drawn. The caller passes the last result back as previous, and since a nonzero one
// returns 0, a character gets a single light whatever perCharacter allows.
float shadow_project(s32 slot, s32 n, float ex, float ey, float ez, float previous) {
    Character* ch = &characters[slot];
    const float scale = shadowSettings.lightScale;
    // The level's point lights are not searched here (the lights do not
    // publish their list): every character takes the default light, once.
    if (previous != 0.0f) return 0.0f;
    if (!(shadowDefaultLight[1] > 0.0f)) {
        shadowDefaultLight[0] = 100.0f;
        shadowDefaultLight[1] = 600.0f;
        shadowDefaultLight[2] = -200.0f;
    }
    const float light[3] = {ch->posX + scale * shadowDefaultLight[0], ch->posY + scale * shadowDefaultLight[1],
                            ch->posZ + scale * shadowDefaultLight[2]};
    // The result serves as a flag: with one light there is no distance to search on from, it just
    // has to differ from 0.
    const float lightDistance = 1.0f;
    float len = shadow_placeLight(ch, n, light);
    if (len > (float)SHADOW_LIGHT_RANGE * scale) {
        shadow_zeroLimits();
        return 0.0f;
    }
    // The far limit lies behind the character as seen from the light. With the light at 600,
    // shadowDistance 400 and scale 1 it is -1000. A nonzero second zone mask halves the reach,
    // giving -800, and flattens the box to a quarter of its height.
    float far = -(len + shadowDistance * scale);
    if (shadow_zoneMasks[1] != 0) {
        far = -(len + 0.5f * shadowDistance * scale);
        ey *= 0.25f;
    }
    FloatMatrix* view = &shadowViews[n];
    const float* at = shadowLights[n];
    math_lookAtMatrix(view, at[0], at[1], at[2], ch->posX, ch->posY, ch->posZ, 0.0f, 1.0f, 0.0f);
    float u, v, near;
    if (!shadow_measureBox(ch, view, ex, ey, ez, &u, &v, &near)) {
        shadow_zeroLimits();
        return 0.0f;
    }
    // Copies the three output columns the gathers need to turn positions into light coordinates;
    // the fourth column is left out.
    for (s32 r = 0; r < 4; r++)
        for (s32 k = 0; k < 3; k++) shadowVolume.transform[r][k] = view->m[r][k];
    shadowVolume.scaleU = u;
    shadowVolume.scaleV = v;
    shadowVolume.nearDepth = near;
    shadowVolume.farDepth = far;

    FloatMatrix p, m;
    float s = 2.0f;
    // Halves the projection scale, 2, 1, 0.5 and so on, until the combined matrix fits fixed
    // point. shadowNorms[n] is rewritten on each try, so it matches the accepted matrix. After 32
    // halvings the shadow is dropped.
    for (s32 tries = 0;; tries++) {
        mtx_perspective(&p, &shadowNorms[n], math_atan2(1.0f, v) * MATH_RAD_TO_DEG,
                        math_atan2(1.0f, u) * MATH_RAD_TO_DEG, -near, -far, s);
        mtx_multiply(view, &p, &m);
        if (shadow_matrixFits(&m)) break;
        if (tries == SHADOW_PROJECTION_TRIES) {
            shadow_zeroLimits();
            return 0.0f;
        }
        s *= 0.5f;
    }
    FloatMatrix half, out;
    // Multiplied in last, so it halves x and y after the projection and leaves the depth
    // unchanged.
    mtx_scale(&half, 0.5f, 0.5f, 1.0f);
    mtx_multiply(&m, &half, &out);
    mtx_toFixed(&out, &shadowProjections[n][game_frameParity & 1]);
    gfx_note_ram_image(shadow_address(shadowPicture));

    // A brighter view light gives a weaker shadow: a value of 200 gives 155, while 100 would give
    // 205 and is capped at 185.
    float darkness = 255.0f - (float)(character_viewLightColours[0][0][0] / 2);
    if (darkness > 185.0f) darkness = 185.0f;
    // Below an offset of -10 the shadow loses 2 percent per unit: at -35, 185 drops to 92.5, and
    // near -60 it reaches 0. The test for 5 then drops the shadow before a negative alpha could
    // arise.
    if (ch->drawOffsetY < -10) darkness += (float)(ch->drawOffsetY + 10) * darkness * 0.02f;
    shadowDarkness = darkness;
    if (darkness <= 5.0f) return 0.0f;
    return lightDistance;
}

// The picture copied onto itself half a texel off, filtered: a softer edge.
static DisplayListCommand* shadow_blurCopy(DisplayListCommand* g) {
    g = dl_emit(g, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x900000), shadow_address(shadowPicture));
    g = dl_emit(g, dl_word(DL_OP_SET_TILE, 0x900000), 0x07018060);
    g = dl_emit(g, dl_word(DL_OP_LOAD_SYNC), 0);
    g = dl_emit(g, dl_word(DL_OP_LOAD_BLOCK), 0x077FF100);
    g = dl_emit(g, dl_word(DL_OP_PIPE_SYNC), 0);
    g = dl_emit(g, dl_word(DL_OP_SET_TILE, 0x881000), 0x00018060);
    g = dl_emit(g, dl_word(DL_OP_TILE_SIZE), 0x000FC0FC);
    g = dl_emit(g, dl_word(DL_OP_TEXRECT, 0x0FC0FC), 0);
    g = dl_emit(g, dl_word(DL_OP_RDPHALF_1), 0x00100010);
    return dl_emit(g, dl_word(DL_OP_RDPHALF_2), 0x04000400);
}

// Redirects drawing into the shadow picture, draws the character's model as a silhouette, softens
// it and points drawing back at the view. It relies on shadow_project having filled the matrix and
// norm of the same n.
DisplayListCommand* shadow_renderSilhouette(DisplayListCommand* g, s32 slot, s32 n, s32 view) {
    Character* ch = &characters[slot];
    // Decides how much softening is spent: mode 0 (a player's character at level 0) gets two blur
    // passes, mode 1 one, higher modes none.
    s32 mode = ch->lodIndex + (ch->playerNumber == 255 ? 1 : 0);
    g = dl_emit(g, dl_word(DL_OP_PIPE_SYNC), 0);
    g = dl_emit(g, dl_word(DL_OP_SET_COLOUR_IMAGE, 0x48003F), shadow_address(shadowPicture));
    // The setup list clears the current colour image, so it has to follow the command that selects
    // the picture; the other way round it would clear the view.
    g = dl_emit(g, dl_word(DL_OP_DL), shadow_address(shadowPictureSetup));
    g = dl_emit(g, dl_word(DL_OP_MOVEWORD, 0x0E0000), shadowNorms[n]);
    g = dl_emit(g, DL_MOVEMEM_VIEWPORT, shadow_address(&shadowPictureViewport));
    g = dl_emit(g, DL_MTX_LOAD_PROJECTION, shadow_address(&shadowProjections[n][game_frameParity & 1]));
    g = dl_emit(g, DL_MTX_LOAD_MODELVIEW, shadow_address(&view_identityMatrix));
    const s32 colour[4] = {0, 0, 0, mode};
    g = character_emitModel(g, slot, view, ch->joints, character_getChannelAlpha((const Character*)ch, view), colour,
                            DRAW_PASS_SILHOUETTE, 1);
    g = dl_emit(g, dl_word(DL_OP_TEXTURE, 2), 0xFFFFFFFFu);
    g = dl_emit(g, dl_word(DL_OP_PIPE_SYNC), 0);
    if (mode <= 1) {
        g = dl_emit(g, dl_word(DL_OP_COMBINE, 0xFFFFFF), 0xFFFCF87Cu);
        g = dl_emit(g, dl_word(DL_OP_PRIM_COLOUR), 0xFFFFFFFFu);
        g = dl_emit(g, dl_word(DL_OP_OTHER_MODE, 0x003C3F), 0x0F0A4000);
        g = shadow_blurCopy(g);
        if (mode == 0) {
            g = dl_emit(g, dl_word(DL_OP_PIPE_SYNC), 0);
            g = shadow_blurCopy(g);
        }
        g = dl_emit(g, dl_word(DL_OP_PIPE_SYNC), 0);
    }
    g = dl_emit(g, DL_GEOMETRY_SET, 0x200001);
    // Gives colour image, scissor and setup back to the view. Without this the ground triangles
    // that follow would land in the shadow picture.
    g = view_setColourImage(g);
    g = view_setScissor(g, view, 0, 0);
    g = view_emitSetup(g, view);
    ch->childMark = 1;
    return g;
}

// Gathers map triangles around (x, z) into buffer from its start and returns the number of
// records, three per triangle, 0 when no leaf is near.
s32 shadow_gatherMapPolygons(s32 x, s32 z, s32 half, ShadowVertex* buffer, ShadowVolume* volume,
                             const ShadowVertex* limit) {
    collision_selectAreaTraced(0);
    CollisionNode* leaves[SHADOW_NODES];
    s32 count = collision_findNodesInRadius(x, z, half, leaves, SHADOW_NODES);
    if (count <= 0) return 0;
    memset(shadowTriBits, 0, sizeof shadowTriBits);
    const u8* visible = cull_visibleTriList != 0 ? port_ram_ptr(cull_visibleTriList) : nullptr;
    u32 visibleCount = cull_visibleTriListEnd - cull_visibleTriList;
    for (s32 i = 0; i < count; i++) {
        const u8* p = collision_leafList(leaves[i]);
        s32 index = 0;
        while (collision_leafNext(&p, &index)) {
            if (index < 0 || index >= SHADOW_TRI_BITS) continue;
            // With visibleOnly a triangle counts just when its byte in the visible list is 1. A
            // missing list or an index past its end counts as not visible, so without a list
            // nothing is gathered.
            if (shadowSettings.visibleOnly && (visible == nullptr || (u32)index >= visibleCount || visible[index] != 1))
                continue;
            shadowTriBits[index >> 5] |= 1u << (index & 31);
        }
    }
    volume->minX = (float)(x - half);
    volume->maxX = (float)(x + half);
    volume->minZ = (float)(z - half);
    volume->maxZ = (float)(z + half);
    volume->triangles = collision_setTriangles[0];
    volume->bitsEnd = shadowTriBits + SHADOW_TRI_WORDS;
    // The gather marks a vertex out at or below its first depth limit and at
    // or above its second: the lower and the upper bound. Ahead of the light
    // depths are negative, so this code's far limit is the lower one.
    ShadowVolume bounds = *volume;
    // The swap is done on a copy because the clipping still needs the light's own order. Limits of
    // near -420 and far -1000 are handed over as -1000 and -420.
    bounds.nearDepth = volume->farDepth;
    bounds.farDepth = volume->nearDepth;
    u8* end = collision_gatherMapTrisInBox(shadowTriBits, (u8*)buffer, &bounds, (u8*)limit);
    return (s32)((end - (u8*)buffer) / (s32)sizeof(ShadowVertex));
}

// Appends prop triangles after the soFar records already in buffer and returns the new total, so
// the map's records survive even when no prop is found.
s32 shadow_gatherPropPolygons(s32 x, s32 z, s32 half, ShadowVertex* buffer, ShadowVolume* volume,
                              const ShadowVertex* limit, s32 soFar) {
    collision_selectAreaTraced(COLLISION_SET_PROPS);
    // The props in play and in collision (mode 0) whose ground rectangle,
    // grown by the larger of their two extents, meets the square.
    u16 list[SHADOW_PROP_LIST];
    s32 count = 0;
    for (s32 i = 0; i < prop_count && count < SHADOW_PROP_LIST; i++) {
        const Prop* p = &prop_array[i];
        if (p->byte143 != 0 || (p->collision & COLLISION_PROP_MODE_MASK) != 0) continue;
        s32 grow = p->sizeA > p->sizeB ? p->sizeA : p->sizeB;
        s32 px = p->position[0], pz = p->position[2];
        // Rectangles that merely touch still count. With x = 0 and half = 230, a prop at 260 with
        // extent 40 starts at 220 and is taken.
        if (px + grow < x - half || px - grow > x + half || pz + grow < z - half || pz - grow > z + half) continue;
        list[count++] = (u16)i;
    }
    if (count == 0) return soFar;
    port_traced_node_list_apply(count, list, 0);
    volume->minX = (float)(x - half);
    volume->maxX = (float)(x + half);
    volume->minZ = (float)(z - half);
    volume->maxZ = (float)(z + half);
    // Lower and upper depth bounds as for the map's triangles.
    ShadowVolume bounds = *volume;
    bounds.nearDepth = volume->farDepth;
    bounds.farDepth = volume->nearDepth;
    u8* from = (u8*)(buffer + soFar);
    u8* end = collision_gatherPropTrisInBox(list, count, from, &bounds, (u8*)limit);
    return soFar + (s32)((end - from) / (s32)sizeof(ShadowVertex));
}

s32 shadow_gatherPropPolygonsIfAny(s32 x, s32 z, s32 half, ShadowVertex* buffer, ShadowVolume* volume,
                                   const ShadowVertex* limit, s32 soFar) {
    // Returning soFar instead of 0 keeps the shadow on the map's triangles when there are no
    // props.
    if (prop_count <= 0 || prop_array == nullptr) return soFar;
    return shadow_gatherPropPolygons(x, z, half, buffer, volume, limit, soFar);
}

// Whether the character may cast shadows this frame (all but the distance
// and extent tests of shadow_prepare).
static bool shadow_qualifies(s32 slot) {
    Character* ch = &characters[slot];
    if (ch->classId == 0 || ch->joints == nullptr || (ch->hiddenInViews & 1) || ch->kindMode != 0) return false;
    if (!(ch->drawFlags & SHADOW_DRAW_FLAG) || ch->animId == SHADOW_ANIM_NO_SHADOW) return false;
    if (ch->brain != nullptr && (ch->brain->animRequestBlock != 0 || ch->brain->noShadow != 0)) return false;
    // The mask has bits for the first eight slots, so the slot is checked before the shift.
    if (slot < SHADOW_SUPPRESS_SLOTS && (shadow_zoneMasks[0] >> slot & 1)) return false;
    if (ch->ownerSlotPlus1 != 0 && ch->kind != SHADOW_KIND_CARRIED) return false;
    s32 kind = ch->kind;
    // A character with forms is judged by the kind of its current form, which must be available
    // through character_requireKind before its display lists are looked at.
    if (ch->formCount != 0) {
        if (ch->formKinds == nullptr) return false;
        s32 form;
        kind = character_currentFormIndex(ch, &form);
        if (character_requireKind(ch, kind, form, 0) != 0) return false;
    }
    // The kind is validated first because it indexes the display list table.
    return character_isKind(kind) && kindExtraDisplayLists[kind] != nullptr;
}

// Whether ground triangles are cut into quarters. A character with a player number qualifies at
// detail levels 0 and 1. Another one must be the rider kind and own a character that has a player
// number: slot 4 needs a related character whose ownerSlotPlus1 is 5.
static bool shadow_splits(s32 slot) {
    const Character* ch = &characters[slot];
    if (ch->playerNumber != 255) return ch->lodIndex <= 1;
    s32 other = ch->relatedSlot;
    if (other >= SHADOW_CHARACTER_SLOTS) return false;
    const Character* o = &characters[other];
    return o->ownerSlotPlus1 == slot + 1 && o->playerNumber != 255 && ch->kind == SHADOW_KIND_RIDER;
}

// Packs three vertex slots into bytes, each doubled as the triangle commands expect: 0, 1, 2
// becomes 0x000204.
static inline u32 shadow_slot2(s32 a, s32 b, s32 c) { return (u32)(a * 2) << 16 | (u32)(b * 2) << 8 | (u32)(c * 2); }

// Triangles of a fan of n vertices around slot b, from its far end.
static DisplayListCommand* shadow_emitFan(DisplayListCommand* g, s32 b, s32 n) {
    s32 m = n - 2;
    while (m >= 4) {
        u32 a1 = b, b1 = b + m, c1 = b + m + 1, a2 = b, b2 = b + m - 1, c2 = b + m;
        u32 a3 = b, b3 = b + m - 2, c3 = b + m - 1, a4 = b, b4 = b + m - 3, c4 = b + m - 2;
        // Four triangles of three 5-bit slots need 60 bits, so the last slot straddles the words:
        // its low two bits top w1 and the rest sits at bit 15 of w0.
        u32 w1 = (c4 & 3) << 30 | a1 << 25 | b1 << 20 | c1 << 15 | a2 << 10 | b2 << 5 | c2;
        u32 w0 = 1u << 28 | a4 << 23 | b4 << 18 | (c4 >> 2) << 15 | a3 << 10 | b3 << 5 | c3;
        g = dl_emit(g, w0, w1);
        m -= 4;
    }
    while (m >= 2) {
        g = dl_emit(g, dl_word(DL_OP_TRI2, shadow_slot2(b, b + m, b + m + 1)), shadow_slot2(b, b + m - 1, b + m));
        m -= 2;
    }
    if (m == 1) g = dl_emit(g, dl_word(DL_OP_TRI1, shadow_slot2(b, b + 1, b + 2)), 0);
    return g;
}

// Loads the picture as a texture again for each shadow, since the silhouette drawn just before has
// replaced its contents.
static DisplayListCommand* shadow_emitGroundHeader(DisplayListCommand* g) {
    g = dl_emit(g, dl_word(DL_OP_DL), shadow_address(shadowGroundSetup));
    g = dl_emit(g, DL_MOVEMEM_VIEWPORT, shadow_address(&shadowViewport[game_frameParity & 1]));
    g = dl_emit(g, dl_word(DL_OP_OTHER_MODE, 0x082C3F), 0x005049D8u);
    g = dl_emit(g, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x900000), shadow_address(shadowPicture));
    g = dl_emit(g, dl_word(DL_OP_SET_TILE, 0x900000), 0x07080200);
    g = dl_emit(g, dl_word(DL_OP_LOAD_SYNC), 0);
    g = dl_emit(g, dl_word(DL_OP_LOAD_BLOCK), 0x077FF100);
    g = dl_emit(g, dl_word(DL_OP_PIPE_SYNC), 0);
    g = dl_emit(g, dl_word(DL_OP_SET_TILE, 0x881000), 0x00080200);
    return dl_emit(g, dl_word(DL_OP_TILE_SIZE), 0x000FC0FC);
}

// Fills in a command reserved earlier, once the vertex count is known. The count is stored plain
// and doubled: 7 vertices give 0x700E and occupy slots 0 to 6.
static void shadow_loadVertices(DisplayListCommand* placeholder, const ShadowDisplayVertex* first, s32 count) {
    placeholder->w0 = dl_word(DL_OP_VTX, (u32)count << 12 | (u32)count * 2);
    placeholder->w1 = shadow_address(first);
}

// The ground triangles of one shadow: its records clipped into the volume
// and written as fans; the vertex cursor and the used count advance.
static DisplayListCommand* shadow_emitGround(DisplayListCommand* g, const ShadowVertex* records, s32 recordCount,
                                             bool split, ShadowDisplayVertex** cursor, s32* used) {
    g = shadow_emitGroundHeader(g);
    // A vertex load must precede its triangles, but its size is known only after they are written.
    // A command is therefore reserved here and filled when the batch closes.
    DisplayListCommand* placeholder = g++;
    placeholder->w0 = dl_word(DL_OP_PIPE_SYNC);  // harmless should nothing be loaded
    placeholder->w1 = 0;
    ShadowDisplayVertex* pendingFirst = *cursor;
    s32 pending = 0;
    // Walks whole triples, so seven records make two triangles and the odd one is ignored. The
    // budget check stops before a triangle, never in the middle of one.
    for (s32 k = 2; k < recordCount && *used < shadowBudget; k += 3) {
        s32 ends[SHADOW_PIECES];
        ShadowDisplayVertex* out = *cursor;
        shadow_clipPolygon(&records[k - 2], 3, out, ends, split);
        s32 from = 0;
        for (s32 piece = 0; piece < SHADOW_PIECES; piece++) {
            s32 n = ends[piece] - from;
            if (n <= 0) continue;
            // With 14 vertices pending, a piece of 4 would exceed the 16 slots. The open load is
            // closed at 14, a new one is reserved and this piece starts it at slot 0. A fan is
            // never divided between two loads.
            if (pending + n > SHADOW_VERTEX_LOAD) {
                shadow_loadVertices(placeholder, pendingFirst, pending);
                placeholder = g++;
                placeholder->w0 = dl_word(DL_OP_PIPE_SYNC);
                placeholder->w1 = 0;
                pendingFirst = out + from;
                pending = 0;
            }
            // Slots count from pendingFirst. This holds because pieces lie back to back in memory
            // and empty ones take no space.
            s32 b = pending;
            pending += n;
            if (n >= 3) g = shadow_emitFan(g, b, n);
            from = ends[piece];
            if (!split) break;  // without split all four ends are the one polygon
        }
        *cursor += ends[SHADOW_PIECES - 1];
        *used += ends[SHADOW_PIECES - 1];
    }
    if (pending > 0) shadow_loadVertices(placeholder, pendingFirst, pending);
    return dl_emit(g, dl_word(DL_OP_PIPE_SYNC), 0);
}

// Commands one shadow may write at most: checked before it is written, so
// that nothing goes past the frame's list.
static s32 shadow_commandBound(s32 slot, s32 records) {
    const Character* ch = &characters[slot];
    // Uses the current form's kind, as the drawing does for characters with forms. With 12 parts
    // and 60 records the bound is 80 + 48 + 72 + 320 = 520 commands.
    s32 kind = ch->formCount != 0 && ch->formKinds != nullptr ? character_currentFormIndex(ch, nullptr) : ch->kind;
    s32 parts = character_isKind(kind) ? kindDisplayListCounts[kind] : 0;
    return SHADOW_FIXED_COMMANDS + SHADOW_MODEL_COMMANDS + SHADOW_PART_COMMANDS * parts +
           SHADOW_TRIANGLE_COMMANDS * (records / 3);
}

// Compares the commands already in this frame's list plus the requested ones with the list's
// budget; exactly reaching it is allowed.
static bool shadow_fits(const DisplayListCommand* g, s32 commands) {
    return g + commands - game_frameDisplayLists[game_frameParity] <= game_displayListBudget;
}

// Runs before the frame's allocations, on the figure the previous frame left. Over the maximum,
// the budget is capped and the reach cut by a fifth, 400 to 320; below growBelow the reach regains
// 95 percent of the gap, 320 to 396.
static void shadow_adjustBudget() {
    if (shadowBudget > shadowSettings.budgetMax) {
        shadowBudget = shadowSettings.budgetMax;
        shadowDistance *= 0.8f;
        return;
    }
    if (shadowBudget < shadowSettings.growBelow)
        shadowDistance += ((float)SHADOW_LEVEL_DISTANCE - shadowDistance) * 0.95f;
    // Has to come after the growBelow test, which should see the real use and not the raised
    // minimum.
    if (shadowBudget < shadowSettings.budgetMin) shadowBudget = shadowSettings.budgetMin;
}

// Draws the shadows for view 0 and hands gfx back unchanged for other views. For each character it
// sets up the light, gathers the ground, then writes silhouette and ground in that order, because
// the volume and the picture are shared.
DisplayListCommand* shadow_drawAll(DisplayListCommand* gfx, s32 view) {
    if (view != 0) return gfx;
    DisplayListCommand* before = gfx;
    shadow_buildLists();
    shadow_adjustBudget();
    ShadowDisplayVertex* vertices = (ShadowDisplayVertex*)port_heap_alloc(
        (u32)(shadowBudget + SHADOW_VERTEX_SLACK) * sizeof(ShadowDisplayVertex), 3, 0, HEAP_MODE_NULL);
    ShadowVertex* records = vertices != nullptr
                                ? (ShadowVertex*)port_heap_alloc((u32)shadowBudget * sizeof(ShadowVertex),
                                                                 HEAP_TAG_NEXT_FRAME, 0, HEAP_MODE_NULL)
                                : nullptr;
    // Covers both failures, as records stays null when vertices could not be had. The frame goes
    // without shadows, and the zone masks are still cleared.
    if (records == nullptr) {
        if (vertices != nullptr) heap_free(vertices);
        shadow_zoneMasks[0] = shadow_zoneMasks[1] = 0;
        return gfx;
    }
    const View* v0 = view_get(0);
    ViewViewport* vp = &shadowViewport[game_frameParity & 1];
    *vp = v0->viewports[game_frameParity & 1];
    // Scales the viewport's depth offset in 1024ths: 511 with a depthScale of 1016 becomes 507.
    vp->translate[2] = (s16)(vp->translate[2] * shadowSettings.depthScale >> 10);

    ShadowDisplayVertex* cursor = vertices;
    s32 used = 0, shadows = 0;
    bool full = false;
    for (s32 slot = 0; slot < SHADOW_CHARACTER_SLOTS && shadows < SHADOW_MAX_PER_FRAME && !full; slot++) {
        float ex, ey, ez;
        if (!shadow_qualifies(slot) || shadow_prepare(slot, 0, &ex, &ey, &ez) == 0) continue;
        Character* ch = &characters[slot];
        float d = 0.0f;
        for (s32 tries = 0; shadows < SHADOW_MAX_PER_FRAME && tries < shadowSettings.perCharacter &&
                            used < shadowBudget;
             tries++) {
            d = shadow_project(slot, shadows, ex, ey, ez, d);
            if (d == 0.0f) break;
            s32 x = (s32)ch->posX, z = (s32)ch->posZ;
            // The first place where a triangle's three records no longer fit: with a budget of 180
            // the last possible start is 177 and the limit is 178.
            const ShadowVertex* limit = records + shadowBudget - 2;
            s32 count = shadow_gatherMapPolygons(x, z, SHADOW_GATHER_HALF, records, &shadowVolume, limit);
            count = shadow_gatherPropPolygonsIfAny(x, z, SHADOW_GATHER_HALF, records, &shadowVolume, limit, count);
            if (count <= 0) continue;
            // Checked before anything is written, so a shadow is drawn whole or not at all. The
            // first one that does not fit ends the search for further characters too.
            if (!shadow_fits(gfx, shadow_commandBound(slot, count))) {
                full = true;
                break;
            }
            gfx = shadow_renderSilhouette(gfx, slot, shadows, 0);
            gfx = shadow_emitGround(gfx, records, count, shadow_splits(slot), &cursor, &used);
            shadows++;
        }
    }
    // The ground was drawn with the shifted viewport, so the view's own one is put back for
    // whatever is drawn next.
    if (shadows > 0) {
        gfx = view_emitSetup(gfx, 0);
        gfx = dl_emit(gfx, DL_MOVEMEM_VIEWPORT, shadow_address(&v0->viewports[game_frameParity & 1]));
    }
    // Reaching the budget may mean triangles were left out, so the next frame gets 48 more than
    // was used: 200 used of 180 gives 248. Otherwise the budget falls to the actual use.
    shadowBudget = used >= shadowBudget ? used + SHADOW_BUDGET_GROWTH : used;
    shadow_zoneMasks[0] = shadow_zoneMasks[1] = 0;
    // The records are scratch and done with. The vertices are not freed here, because the commands
    // just written still refer to them.
    heap_free(records);
    // Should the list have passed its budget after all, returning the starting position discards
    // the shadow commands.
    return shadow_fits(gfx, 0) ? gfx : before;
}
