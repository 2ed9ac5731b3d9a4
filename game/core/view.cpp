/*
 * Lays out the split-screen views, keeps their projections and culling data up to date, and writes
 * the display-list commands that draw through them. The layout tables feed view_allocate, which
 * creates the View records that view_get hands to the rest of the code. Data that a display list
 * refers to by address is held once per frame parity, so a change made for one frame leaves the
 * other frame's copy alone. Field-of-view and clip changes are therefore applied at once and
 * recorded, to be applied again under the other parity. The matrices for projecting and culling
 * are then derived from the current parity's fixed-point copies.
 */
#include "game/core/dl_words.h"
#include "game/core/view.h"

#include <cstring>

#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/video.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/frontend/setup.h"
#include "game/frontend/bubble.h"
#include "game/frontend/ring_camera.h"
#include "game/levels/level_state.h"
#include "game/particles/lighting.h"
#include "game/player/player_state.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

GAME_BSS s32 view_layoutWidth[4];
GAME_BSS u8 view_fullScreenClear;
GAME_BSS s32 view_layoutHeight[4];
// Indexed by layout (view count minus 1), then by the view's place in it, then x and y in pixels.
GAME_BSS s32 view_layoutCentres[4][4][2];
GAME_BSS View* view_views;
GAME_BSS void* view_viewportTable;
GAME_BSS s32 playerCountMinusOne;
GAME_BSS s32 view_recordCount;
GAME_BSS float view_widthFactor;
GAME_BSS u8 view_layoutChanged;
GAME_BSS u8 view_frameHeadersPending;
GAME_BSS u8 view_setupByte;
GAME_BSS float view_defaultNear;
GAME_BSS float view_defaultFar;
GAME_BSS s32 view_distanceWord;
GAME_BSS float view_globalFovOffset;
GAME_BSS float view_globalNear;
GAME_BSS float view_globalFar;
GAME_BSS ViewFovRequest view_fovRequests[VIEW_MAX];
GAME_BSS ViewClipRequest view_clipRequests[VIEW_MAX];
// Set when a request is recorded and cleared once view_applyFovRequests has gone through the
// records; the clip flag below works the same way.
GAME_BSS u8 view_fovRequestPending;
GAME_BSS u8 view_clipRequestPending;
GAME_BSS ViewColours view_colours[VIEW_MAX];
GAME_BSS u8 view_primAlpha;
GAME_BSS u8 view_envAlpha;
GAME_BSS u8 view_colourTarget[3];
GAME_BSS void* view_lightBuffers[4];
// Shared by all views: view_prepareCulling overwrites both factors, so it has to run again
// whenever culling moves on to another view.
GAME_BSS float view_cullFactorX;
GAME_BSS float view_cullFactorY;
GAME_BSS FloatMatrix view_cameraMatrices[4];
GAME_BSS FloatMatrix view_projectionMatrices[4];
GAME_BSS FloatMatrix view_cameraProjection[4];
GAME_BSS FixedMatrix view_orthoMatrix;
// Indexed by frame parity first and view second, the reverse of View::fixedProjection, where the
// parity is the only index inside each view.
GAME_BSS FixedMatrix view_screenMatrices[2][VIEW_MAX];
// Still to be pinned to the list's place in the game's data.
GAME_BSS u32 view_setupList;

// Sixteen 16.16 elements: integer halves (1 on the diagonal), then fractions.
const FixedMatrix view_identityMatrix = {
    {0x00010000, 0x00000000, 0x00000001, 0x00000000, 0x00000000, 0x00010000, 0x00000000, 0x00000001},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

// First words of commands, built at compile time. The clip entry still needs the offset of one of
// its four ratios ORed in before use.
enum : u32 {
    VIEW_OP_MOVEWORD_SEGMENT = dl_word(DL_OP_MOVEWORD, DL_MW_SEGMENT << 16),  // segment 0
    VIEW_OP_MOVEWORD_PERSPNORM = dl_word(DL_OP_MOVEWORD, 0x0E0000),
    VIEW_OP_MOVEWORD_CLIP = dl_word(DL_OP_MOVEWORD, 0x040000),  // | offset
    // The low 24 bits are the mask of geometry flags to keep, so 0xEFFFFF drops only 0x100000; the
    // second word, sent as 0, sets none.
    VIEW_OP_CLEAR_GEOMETRY_100000 = dl_word(DL_OP_GEOMETRY_MODE, 0xEFFFFF),
    VIEW_OP_OTHER_MODE = dl_word(DL_OP_OTHER_MODE, 0x082C3F),
    VIEW_OTHER_MODE_LOW = 0x00552230u,
    VIEW_OP_PRIM_COLOUR = dl_word(DL_OP_PRIM_COLOUR, 0x00F200),  // minimum level 0xF2
};

static const float VIEW_DEG_TO_RAD = 0.017453292f;
static const float VIEW_FOV_2_VIEWS = 103.02f;
static const float VIEW_FOV_H = 60.6f;
static const float VIEW_FOV_V = 50.0f;

// Returns the next free slot, so every emitter takes the write position and hands back the
// advanced one. There is no bounds check: the caller must leave enough room in the list.
static inline DisplayListCommand* view_emit(DisplayListCommand* gfx, u32 w0, u32 w1) {
    gfx->w0 = w0;
    gfx->w1 = w1;
    return gfx + 1;
}

// A command word holds 32 bits, so only the low half of a 64-bit pointer is kept.
static inline u32 view_address(const void* p) { return (u32)(uintptr_t)p; }

// Callers pass half a field of view, which must stay between 0 and 90 degrees: the cosine reaches
// zero at 90, and the results are used as divisors.
static inline float view_tanDegrees(float degrees) {
    float a = degrees * VIEW_DEG_TO_RAD;
    return math_sine(a) / math_cosine(a);
}

// The unsigned comparison also catches negative indexes, since -1 becomes 4294967295. Pointers
// obtained here belong to the current view_allocate call, which replaces the whole array.
View* view_get(s32 v) {
    if (view_views == nullptr || (u32)v >= (u32)view_recordCount)
        port_fatal("view %d outside the %d views set up", (int)v, (int)view_recordCount);
    return &view_views[v];
}

// The camera matrices live in two arrays, one per frame parity, so the same v gives a different
// address on alternate frames.
static inline FixedMatrix* view_cameraFixed(s32 v) {
    return (game_frameParity == 0 ? playerMatrixA : playerMatrixB) + v;
}

// ---- Set-up ----

// The layouts for a screen: a half or a quarter of the screen per view.
void view_initLayouts(s32 width, s32 height) {
    // For 292 x 216 these are 146, 73, 108 and 54. With three views, the third is a quarter-size
    // view centred along the bottom, at (146, 162).
    s32 w2 = width / 2, w4 = width / 4, h2 = height / 2, h4 = height / 4;
    const s32 widths[4] = {width, width, w2, w2};
    const s32 heights[4] = {height, h2, h2, h2};
    const s32 centres[4][4][2] = {
        {{w2, h2}},
        {{w2, h4}, {w2, h4 * 3}},
        {{w4, h4}, {w4 * 3, h4}, {w2, h4 * 3}},
        {{w4, h4}, {w4 * 3, h4}, {w4, h4 * 3}, {w4 * 3, h4 * 3}},
    };
    memcpy(view_layoutWidth, widths, sizeof widths);
    memcpy(view_layoutHeight, heights, sizeof heights);
    memcpy(view_layoutCentres, centres, sizeof centres);
}

// The order matters: the record count must be set before view_get can succeed, and
// level_setupViewRange must run before the layouts, because they build projections from its
// default distances and record requests that it would otherwise wipe.
void view_allocate(s32 countMinusOne, s32 option) {
    if ((u32)countMinusOne > 3u) port_fatal("view count %d outside 1 to 4", (int)countMinusOne + 1);
    playerCountMinusOne = countMinusOne;
    bool split = countMinusOne > 0;
    // Split screen needs one record per player and one for the full-screen view, so two players
    // take 3 records and four take 5, which is VIEW_MAX.
    s32 records = split ? countMinusOne + 2 : 1;
    view_views = (View*)port_heap_alloc((u32)records * sizeof(View), HEAP_TAG_LEVEL, 1, HEAP_MODE_STOP);
    view_recordCount = records;
    view_viewportTable = port_heap_alloc((u32)records * sizeof(ViewViewport), HEAP_TAG_LEVEL, 1, HEAP_MODE_STOP);
    if (countMinusOne == 1) {
        // Four fifths of the usable 290 pixels, rounded down to a multiple of 4: 232, which gives
        // a width factor of 0.8.
        s32 reduced = (s32)((VIDEO_WIDTH - 2) * 0.8) & ~3;
        view_widthFactor = (float)reduced / (float)(VIDEO_WIDTH - 2);
    }
    level_setupViewRange();
    for (s32 v = 0; v <= countMinusOne; v++) view_layout(v, countMinusOne, split);
    // The extra view sits behind the last player's index and uses layout 0, but passes split as
    // true, so it gets the same 2-pixel reduction as the others.
    if (split) view_layout(countMinusOne + 1, 0, true);
    view_layoutChanged = 1;
    view_frameHeadersPending = 1;
    view_setupByte = 0;
    // Needs view 0's half sizes, so it comes after the layouts. It also replaces the default
    // distances, which the projections built above pick up only when they are next rebuilt.
    view_buildOrtho();
}

// Lays out view v as a view of the layout (view count minus 1); the
// full-screen view of split screen uses layout 0's place.
void view_layout(s32 v, s32 layout, bool split) {
    View* view = view_get(v);
    // Layout 0 has a single centre, while the full-screen view of split screen has an index of 2
    // to 4, so its own index cannot be used here.
    s32 slot = layout == 0 ? 0 : v;
    float width = (float)view_layoutWidth[layout];
    float height = (float)view_layoutHeight[layout];
    if (split) {
        width -= 2.0f;
        height -= 2.0f;
    }
    // Two views are stacked, each 290 x 0.8 = 232 wide and 106 high. The first spans x 30 to 262
    // and y 1 to 107, and its horizontal field of view is 0.8 x 103.02 = 82.4 degrees.
    if (layout == 1) {
        width *= view_widthFactor;
        view->baseFovH = view_widthFactor * VIEW_FOV_2_VIEWS;
    } else {
        view->baseFovH = VIEW_FOV_H;
    }
    view->baseFovV = VIEW_FOV_V;
    view->fovH = view->baseFovH;
    view->fovV = view->baseFovV;
    view->width = width;
    view->height = height;
    view->halfWidth = width * 0.5f;
    view->halfHeight = height * 0.5f;
    view->centreX = (float)view_layoutCentres[layout][slot][0];
    view->centreY = (float)view_layoutCentres[layout][slot][1];
    view->top = view->centreY - view->halfHeight;
    view->bottom = view->centreY + view->halfHeight;
    view->left = view->centreX - view->halfWidth;
    view->right = view->centreX + view->halfWidth;
    view->aspect = width / height;
    float screenW = (float)video_screenWidth, screenH = (float)video_screenHeight;
    // The widths cancel out, so this comes to height / screenH, the same value as scaleY: 1 for an
    // unsplit view and 106 / 216 = 0.49 for a half-height one.
    view->scaleX = ((screenW / screenH) / view->aspect) * (width / screenW);
    view->scaleY = height / screenH;
    // Based on the base angles only. view_setFov multiplies by these, so that at the base field of
    // view the tangents and half sizes cancel and the projection factor is just scaleX times the
    // requested scale.
    view->tanX = view_tanDegrees(view->baseFovH * 0.5f) / view->halfWidth;
    view->tanY = view_tanDegrees(view->baseFovV * 0.5f) / view->halfHeight;
    // The first test catches the full-screen view of split screen, whose index lies past the last
    // player; it shares the single view's value.
    view->cullBaseX = v > playerCountMinusOne || layout == 0 ? 1.66f : layout == 1 ? 0.83f : 1.68f;
    view->cullBaseY = 2.0f;
    view->projScale = 1.0f;
    for (s32 p = 0; p < 2; p++) {
        ViewViewport* vp = &view->viewports[p];
        // Half the width in quarter pixels is width x 2; the extra 10 widens the viewport by 5
        // pixels on each side. A 292-pixel view gives 604. view_projectPointDepth adds the same 5
        // pixels and must change along with this.
        vp->scale[0] = (s16)(((s32)width + 10) * 2);
        vp->scale[1] = (s16)(((s32)height + 10) * 2);
        vp->scale[2] = 511;
        vp->scale[3] = 0;
        vp->translate[0] = (s16)((s32)view->centreX * 4);
        vp->translate[1] = (s16)((s32)view->centreY * 4);
        vp->translate[2] = 511;
        vp->translate[3] = 0;
    }
    // Tested before the edges are clamped below, otherwise it would hold for every view. An
    // unsplit view starts at x 0, left of the 2-pixel margin, so it gets 0.
    view->onScreen = view->left >= 2.0f && view->right <= screenW - 2.0f && view->top >= 0.0f &&
                     view->bottom <= screenH;
    // Only the rectangle's edges are clamped. The width, half sizes and centre keep their full
    // values, so the projection and viewport are not squeezed when an edge is cut.
    if (view->left < 2.0f) view->left = 2.0f;
    if (view->left > screenW - 2.0f) view->left = screenW - 2.0f;
    if (view->right < 2.0f) view->right = 2.0f;
    if (view->right > screenW - 2.0f) view->right = screenW - 2.0f;
    if (view->top < 0.0f) view->top = 0.0f;
    if (view->top > screenH) view->top = screenH;
    if (view->bottom < 0.0f) view->bottom = 0.0f;
    if (view->bottom > screenH) view->bottom = screenH;
    // Builds the first projection at the base field of view, for the current parity only, and
    // leaves a request pending for the other one.
    view_requestFov(v, 0.0f, 0.0f, 1.0f);
    // The request's second application (at the next frame step) is meant
    // for the other parity's copy, but a level's load and its first frame
    // step share one parity: a new view starts with both copies built, so a
    // frame that sets no field of view of its own (a cutscene from the
    // level's start) still draws through a projection.
    view->fixedProjection[game_frameParity ^ 1] = view->fixedProjection[game_frameParity];
}

// The descriptor's default distances: the near one first, then the far one,
// as the environment's colour sets read them too. (Read the other way round,
// the views' first projection had near and far swapped, and everything
// beyond the near distance counted as past the far end.)
void level_setupViewRange() {
    view_defaultNear = (float)level_descriptor->nearDistance;
    view_defaultFar = (float)level_descriptor->farDistance;
    // A far distance of 1000 gives -900, so the value is negative for any far distance above 100.
    view_distanceWord = 100 - (s32)level_descriptor->farDistance;
    level_setupColours(level_descriptor);
    for (s32 v = 0; v < VIEW_MAX; v++) {
        memset(view_colours[v].prim, 0, 3);
        memset(view_colours[v].env, 0, 3);
        memset(view_colours[v].target, 255, 3);
    }
    view_primAlpha = 255;
    view_envAlpha = 255;
    memset(view_colourTarget, 255, 3);
    // Player views only: the full-screen view gets no light buffer, and the array has room for
    // four. playerCountMinusOne must already hold the new count.
    for (s32 v = 0; v <= playerCountMinusOne; v++) view_lightBuffers[v] = lighting_allocLightBuffer(VIEW_LIGHT_SETS);
    for (s32 v = 0; v < VIEW_MAX; v++) {
        // -1 marks an empty slot. It is stored and compared unchanged, so the exact float
        // comparison in the apply functions is reliable.
        view_fovRequests[v].scale = -1.0f;
        view_clipRequests[v].near = -1.0f;
    }
    view_fovRequestPending = 0;
    view_clipRequestPending = 0;
}

// The maps on which the front end's match set-up gives the player count.
static bool view_isMultiplayerMap(u32 map) {
    static const u8 maps[8] = {26, 36, 43, 45, 48, 51, 52, 63};
    for (u8 m : maps)
        if (map == m) return true;
    return false;
}

// On a multiplayer map the count passed in is replaced by the front end's. The result is only
// recorded as a request, in the count-minus-1 form that view_allocate takes; the views in use do
// not change here.
s32 view_setPlayerCount(s32 count) {
    if (view_isMultiplayerMap(game_currentMap)) {
        game_multiplayer = 1;
        count = frontend_playerCount();
    } else {
        game_multiplayer = 0;
    }
    game_viewRequest = count - 1;
    return game_viewRequest;
}

// ---- Fields of view, clipping and matrices ----

void view_setFov(s32 v, float dh, float dv, float scale, float near) {
    // The offsets are added to the base angles, not to the current ones, so repeated calls do not
    // build up.
    View* view = view_get(v);
    view->fovH = view->baseFovH + dh + view_globalFovOffset;
    view->fovV = view->baseFovV + dv + view_globalFovOffset;
    view->projFactorX = (view->halfWidth / view_tanDegrees(view->fovH * 0.5f)) * view->scaleX * view->tanX * scale;
    view->projFactorY = (view->halfHeight / view_tanDegrees(view->fovV * 0.5f)) * view->scaleY * view->tanY * scale;
    // For the near distance a global value wins over the caller's, and the caller's over the
    // default, with 0 meaning not given. The far distance has no caller value.
    float n = view_globalNear != 0.0f ? view_globalNear : near != 0.0f ? near : view_defaultNear;
    float f = view_globalFar != 0.0f ? view_globalFar : view_defaultFar;
    view_buildProjection(v, n, f);
}

// Applied at once to this frame's copy; the next frame applies it again to
// the other copy (view_applyFovRequests).
void view_requestFov(s32 v, float dh, float dv, float scale) {
    view_setFov(v, dh, dv, scale, 0.0f);
    ViewFovRequest* r = &view_fovRequests[v];
    r->scale = scale;
    r->dh = dh;
    r->dv = dv;
    view_fovRequestPending = 1;
}

// Meant to run once the parity has changed since the request, so that view_setFov writes the copy
// the request missed. Each slot is then emptied, giving every request exactly two applications.
void view_applyFovRequests() {
    for (s32 v = 0; v < view_recordCount && v < VIEW_MAX; v++) {
        ViewFovRequest* r = &view_fovRequests[v];
        if (r->scale == -1.0f) continue;
        view_setFov(v, r->dh, r->dv, r->scale, 0.0f);
        r->scale = -1.0f;
    }
    view_fovRequestPending = 0;
}

// Zero selects the default distance. Unlike view_setFov, this does not look at the global near and
// far values.
static void view_applyClip(s32 v, float near, float far) {
    view_buildProjection(v, near != 0.0f ? near : view_defaultNear, far != 0.0f ? far : view_defaultFar);
}

// Takes effect at once and once more from the recorded request. It keeps the current field of
// view, but a later view_setFov rebuilds the projection with its own distances, so a clip range
// must be set after the field of view to last.
void view_setClip(s32 v, float near, float far) {
    view_applyClip(v, near, far);
    view_clipRequests[v].near = near;
    view_clipRequests[v].far = far;
    view_clipRequestPending = 1;
}

void view_applyClipRequests() {
    for (s32 v = 0; v < view_recordCount && v < VIEW_MAX; v++) {
        ViewClipRequest* r = &view_clipRequests[v];
        if (r->near == -1.0f) continue;
        view_applyClip(v, r->near, r->far);
        r->near = -1.0f;
    }
    view_clipRequestPending = 0;
}

// The float perspective and the fixed copy of the current frame parity.
void view_buildProjection(s32 v, float near, float far) {
    View* view = view_get(v);
    u16 norm;
    mtx_perspective(&view->projection, &norm, view->fovV, view->fovH, near, far, view->projScale);
    view->perspNorm = norm;
    // Only this parity's copy is written, because the other frame's display list refers to its own
    // copy by address. The float matrix and perspNorm exist once per view and hold the latest
    // build.
    mtx_toFixed(&view->projection, &view->fixedProjection[game_frameParity]);
}

// Run this after the frame's camera matrices and projection changes are in place, and before
// projecting points. It covers player views only; the full-screen view gets neither matrices nor
// culling planes.
void view_buildMatrices() {
    for (s32 v = 0; v <= playerCountMinusOne; v++) {
        View* view = view_get(v);
        // Converting back from fixed point, rather than using the view's float projection, makes
        // projecting and culling agree with the rounded matrices that the display list loads.
        mtx_fixedToFloat(&view_projectionMatrices[v], &view->fixedProjection[game_frameParity]);
        mtx_fixedToFloat(&view_cameraMatrices[v], view_cameraFixed(v));
        mtx_multiply(&view_cameraMatrices[v], &view_projectionMatrices[v], &view_cameraProjection[v]);
        // The angle is negated so that the sine is negative and the normals point inwards. At 60.6
        // degrees the first plane is about (0.863, 0, -0.505), and the point straight ahead (0, 0,
        // -1) lies on the positive side of all four.
        float a = -(view->fovH * 0.5f) * VIEW_DEG_TO_RAD;
        float b = view->fovV * 0.5f * VIEW_DEG_TO_RAD;
        float ca = math_cosine(a), sa = math_sine(a), cb = math_cosine(b), sb = math_sine(b);
        view->cullPlanes[0] = {ca, 0.0f, sa};
        view->cullPlanes[1] = {-ca, 0.0f, sa};
        view->cullPlanes[2] = {0.0f, -cb, -sb};
        view->cullPlanes[3] = {0.0f, cb, -sb};
    }
}

void view_prepareCulling(s32 v) {
    View* view = view_get(v);
    // A field of view wider than the base lowers the factor: at 1.5 times the base angle, 1.66
    // becomes 1.66 - 0.5 = 1.16. At the base angle the factor is the base value itself.
    view_cullFactorX = view->cullBaseX - (view->fovH / view->baseFovH - 1.0f);
    view_cullFactorY = view->cullBaseY - (view->fovV / view->baseFovV - 1.0f);
}

// The environment's near and far distances, and view 0's screen-space
// orthographic matrix over that depth range.
void view_buildOrtho() {
    view_defaultNear = (float)levelEnv_distances[0];
    view_defaultFar = (float)levelEnv_distances[1];
    view_distanceWord = 100 - (s32)levelEnv_distances[1];
    View* view = view_get(0);
    mtx_orthoFixed(&view_orthoMatrix, -view->halfWidth, view->halfWidth, -view->halfHeight, view->halfHeight,
                   view_defaultNear, view_defaultFar, 1.0f);
}

// Each laid-out view's screen-space orthographic matrix (its own size, the
// level's depth range as view 0's), in both frame copies. The level-mode
// value the level init passes changes nothing here.
void view_buildOrthoMatrices(s32 mode) {
    // The same number of records that view_allocate creates: 1 for one player, 3 for two, 5 for
    // four.
    s32 views = playerCountMinusOne + 1 + (playerCountMinusOne > 0 ? 1 : 0);
    for (s32 v = 0; v < views; v++) {
        View* view = view_get(v);
        for (s32 p = 0; p < 2; p++)
            mtx_orthoFixed(&view_screenMatrices[p][v], -view->halfWidth, view->halfWidth, -view->halfHeight,
                           view->halfHeight, view_defaultNear, view_defaultFar, 1.0f);
    }
}

// Valid for player views only, since view_buildMatrices fills no combined matrix for the
// full-screen one. The results divide by w, so the point must not lie in the camera's plane, where
// w is 0.
void view_projectPointDepth(s32 v, const Vec3f* point, float* x, float* y, float* depth) {
    View* view = view_get(v);
    float px, py, pz, w;
    mtx_transformPointW(&view_cameraProjection[v], &px, &py, &pz, point->x, point->y, point->z, &w);
    *x = view->centreX + (view->halfWidth + 5.0f) * px / w;
    *y = view->centreY - (view->halfHeight + 5.0f) * py / w;
    // Depth goes through the viewport's z scale and offset, both 511, then times 32: a z / w of -1
    // gives 0, 0 gives 16352 and 1 gives 32704.
    const ViewViewport* vp = &view->viewports[game_frameParity];
    *depth = ((float)vp->translate[2] + pz / w * (float)vp->scale[2]) * 32.0f;
}

// The colour pulse of a view whose player asks for it (bit 0 of its colour
// flags): each channel's level moves towards its target, and a sine pulse
// brightens the primitive colour or the environment colour.
void view_updateColours(s32 v) {
    u32 flags;
    // Copied byte by byte because the record is addressed as raw bytes, which avoids relying on
    // its alignment or type.
    memcpy(&flags, player_record(v) + PLAYER_COLOUR_FLAGS, 4);
    if ((flags & 1) == 0) return;
    ViewColours* c = &view_colours[v];
    // Levels move by 2 per tick, so the speed follows elapsed time and not the number of frames.
    // The comparisons below stop a step from passing the target.
    s32 step = 2 * (s32)game_frameTicks;
    for (s32 ch = 0; ch < 3; ch++) {
        s32 target = c->override ? c->target[ch] : view_colourTarget[ch];
        s32 level = c->level[ch];
        if (level < target)
            level = level + step > target ? target : level + step;
        else if (level > target)
            level = level - step < target ? target : level - step;
        c->level[ch] = (s16)level;
        float sine = math_sinByte((u32)(c->phase[ch] >> 4) & 0xFF);  // the phase's top 8 bits as a byte angle
        // The level sets the balance point at 127. With amplitude 40 and level 100, a sine of 1
        // gives 13, which brightens the primitive colour; a sine of 0 gives -27, which adds 27 to
        // the environment colour.
        s32 pulse = math_truncToInt((float)c->amplitude[ch] * sine) + level - 127;
        if (pulse >= 0) {
            // Adds to the colour already stored, so calls build up until the value reaches the cap
            // of 127. A stored value above 127 is brought down to it.
            s32 p = c->prim[ch] + pulse;
            c->prim[ch] = (u8)(p > 127 ? 127 : p);
        } else {
            s32 e = c->env[ch] - pulse;
            c->env[ch] = (u8)(e > 127 ? 127 : e);
        }
        // Wraps at 4096, one full turn: phase 4000 with speed 200 becomes 104.
        c->phase[ch] = (u16)((c->phase[ch] + c->phaseSpeed[ch]) & 4095);
    }
    // An override lasts for one update, so it must be set again each frame to hold. The early
    // return above leaves it set while the colour flag is off.
    c->override = 0;
}

// ---- Display-list emitters ----

// The head of both frame display lists; each list's body starts behind it.
void view_writeFrameHeaders() {
    // Both lists are written in one go because the header stays the same between frames. It holds
    // the addresses of the depth buffer and of view 0's viewport, so it must be written again
    // after view_allocate, which raises view_frameHeadersPending.
    for (s32 p = 0; p < 2; p++) {
        DisplayListCommand* gfx = game_frameDisplayLists[p];
        // A level that ended freed its lists; a halted game builds no frame.
        if (gfx == nullptr) continue;
        gfx = view_emit(gfx, VIEW_OP_MOVEWORD_SEGMENT, 0);
        gfx = view_emit(gfx, VIEW_OP_MOVEWORD_SEGMENT, 0);
        gfx = view_emit(gfx, dl_word(DL_OP_DL), view_setupList);
        gfx = view_emit(gfx, dl_word(DL_OP_SET_DEPTH_IMAGE), view_address(video_depthBuffer));
        gfx = view_emit(gfx, DL_MOVEMEM_VIEWPORT, view_address(&view_get(0)->viewports[p]));
        game_frameListBody[p] = gfx;
    }
}

// Writes 12 commands that prepare drawing through view v. The matrices are passed by address, so
// they must stay unchanged until the list has been drawn.
DisplayListCommand* view_emitSetup(DisplayListCommand* gfx, s32 v) {
    View* view = view_get(v);
    gfx = view_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = view_emit(gfx, dl_word(DL_OP_BLEND_COLOUR), 0x00000001);
    gfx = view_emit(gfx, DL_MTX_LOAD_MODELVIEW, view_address(&view_identityMatrix));
    // The scale that belongs to the projection loaded below; both come from the view's latest
    // view_buildProjection.
    gfx = view_emit(gfx, VIEW_OP_MOVEWORD_PERSPNORM, view->perspNorm);
    // Clip ratios 3, 3, -3, -3 (as 16-bit values).
    gfx = view_emit(gfx, VIEW_OP_MOVEWORD_CLIP | 0x04, 3);
    gfx = view_emit(gfx, VIEW_OP_MOVEWORD_CLIP | 0x0C, 3);
    gfx = view_emit(gfx, VIEW_OP_MOVEWORD_CLIP | 0x14, 0xFFFD);
    gfx = view_emit(gfx, VIEW_OP_MOVEWORD_CLIP | 0x1C, 0xFFFD);
    gfx = view_emit(gfx, VIEW_OP_CLEAR_GEOMETRY_100000, 0);
    // The load has to come before the multiply: the camera matrix is combined into the projection,
    // which leaves the modelview matrix free for the objects and starts it as the identity.
    gfx = view_emit(gfx, DL_MTX_LOAD_PROJECTION, view_address(&view->fixedProjection[game_frameParity]));
    gfx = view_emit(gfx, DL_MTX_MUL_PROJECTION, view_address(view_cameraFixed(v)));
    gfx = view_emit(gfx, VIEW_OP_OTHER_MODE, VIEW_OTHER_MODE_LOW);
    return gfx;
}

static inline s32 view_clamp(s32 x, s32 lo, s32 hi) { return x < lo ? lo : x > hi ? hi : x; }

DisplayListCommand* view_setScissor(DisplayListCommand* gfx, s32 v, s32 bottomLimit, s32 mode) {
    s32 width = video_screenWidth, height = video_screenHeight;
    s32 left, top, right, bottom;
    // Must be tested before view_get, which stops the program for index 255. The bottom limit is
    // ignored in this case.
    if (v == VIEW_WHOLE_SCREEN) {
        left = 2, top = 0, right = width - 2, bottom = height;
    } else {
        View* view = view_get(v);
        left = (s32)view->left, top = (s32)view->top, right = (s32)view->right, bottom = (s32)view->bottom;
        // A limit of 0 means none; any other value can only raise the bottom edge, never lower it.
        if (bottomLimit != 0 && bottom > bottomLimit) bottom = bottomLimit;
        // Keeps each edge within its 12-bit field, since a negative value would spill into the
        // neighbouring bits of the command.
        left = view_clamp(left, 2, width - 2);
        right = view_clamp(right, 2, width - 2);
        top = view_clamp(top, 0, height);
        bottom = view_clamp(bottom, 0, height);
    }
    gfx = view_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    // Edges are in quarter pixels. The whole screen runs from 8 to 1160 across and 0 to 864 down,
    // so with mode 0 the second word is 0x00488360.
    return view_emit(gfx, dl_word(DL_OP_SCISSOR) | (u32)(left * 4) << 12 | (u32)(top * 4),
                     (u32)(mode & 3) << 24 | (u32)(right * 4) << 12 | (u32)(bottom * 4));
}

DisplayListCommand* view_setColourImage(DisplayListCommand* gfx) {
    // The command stores the width minus 1, 291 here. Drawing goes to the current parity's buffer.
    return view_emit(gfx, DL_SET_COLOUR_IMAGE_16 | (u32)(video_screenWidth - 1),
                     view_address(video_frameBuffers[game_frameParity]));
}

// Cuts the rectangle to the same 2-pixel side margins as the scissor. Left and top are limited
// only from below, right and bottom only from above, so the caller must pass a rectangle that
// overlaps the screen.
DisplayListCommand* view_fillRect(DisplayListCommand* gfx, s32 left, s32 top, s32 right, s32 bottom) {
    if (left < 2) left = 2;
    if (right > video_screenWidth - 2) right = video_screenWidth - 2;
    if (top < 0) top = 0;
    if (bottom > video_screenHeight) bottom = video_screenHeight;
    // The right and bottom edges go in the first word and the left and top in the second, the
    // opposite of the scissor command.
    return view_emit(gfx, dl_word(DL_OP_FILL_RECT) | (u32)(right * 4) << 12 | (u32)(bottom * 4),
                     (u32)(left * 4) << 12 | (u32)(top * 4));
}

// Only the low 8 bits of the alpha are used, so 256 becomes 0 and not 255.
static inline u32 view_rgba(const u8* rgb, s32 a) {
    return (u32)rgb[0] << 24 | (u32)rgb[1] << 16 | (u32)rgb[2] << 8 | (u32)(a & 0xFF);
}

// The colours come from the view and the alphas from the caller. The index is not checked here, so
// v must be 0 to 4; VIEW_WHOLE_SCREEN is not accepted.
DisplayListCommand* view_emitColours(DisplayListCommand* gfx, s32 primAlpha, s32 envAlpha, s32 v) {
    const ViewColours* c = &view_colours[v];
    gfx = view_emit(gfx, VIEW_OP_PRIM_COLOUR, view_rgba(c->prim, primAlpha));
    return view_emit(gfx, dl_word(DL_OP_ENV_COLOUR), view_rgba(c->env, envAlpha));
}

// Switches to pixel-like coordinates centred on the view. It needs the matrices from
// view_buildOrthoMatrices, and leaves effect and syncPending unused; they are there for the shared
// callback signature.
DisplayListCommand* view_emitOrthoProjection(DisplayListCommand* gfx, void* effect, s32 v, u8* syncPending, u8* drew) {
    gfx = view_emit(gfx, DL_MTX_LOAD_MODELVIEW, view_address(&view_identityMatrix));
    gfx = view_emit(gfx, DL_MTX_LOAD_PROJECTION, view_address(&view_screenMatrices[game_frameParity][v]));
    *drew = 1;
    return gfx;
}

// Puts back the projection and camera that view_emitSetup loads. It does not touch the modelview
// matrix or the drew flag, so a caller that needs another modelview matrix must load it.
DisplayListCommand* view_emitCameraProjection(DisplayListCommand* gfx, void* effect, s32 v, u8* syncPending,
                                              u8* drew) {
    gfx = view_emit(gfx, DL_MTX_LOAD_PROJECTION, view_address(&view_get(v)->fixedProjection[game_frameParity]));
    return view_emit(gfx, DL_MTX_MUL_PROJECTION, view_address(view_cameraFixed(v)));
}

// Written by the zone passes; the view-colour pass that reads them is not
// ported yet.
GAME_BSS2 u8 player_tintTarget[4][3];
