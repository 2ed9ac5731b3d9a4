// Views: the layouts of one to four views, the display-list words of the
// frame headers, a view's set-up and its scissor for a one-view and a
// four-view layout (against words worked out by hand), field-of-view and clip
// requests reaching both frame copies, and the fatal stops of a view count
// outside one to four and of a view that was not set up.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "game/core/math_vec.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/frontend/setup.h"
#include "game/frontend/bubble.h"
#include "game/frontend/ring_camera.h"
#include "game/levels/level_state.h"
#include "game/player/player_state.h"
#include "port_ram.h"
#include "support/child.h"

namespace {

u8 g_descriptor[0x50];
FixedMatrix g_cameraA[4], g_cameraB[4];
u8 g_players[4 * PLAYER_RECORD_SIZE];

// A level with near 10 and far 5000 (descriptor) and the environment's near
// 20 and far 6000; views of a 292 x 216 screen.
void set_up_views(s32 countMinusOne, u8 parity = 0) {
    port_fpu_enable_flush_to_zero();
    port_map_game_ram();
    heap_use8MB = 0;
    heap_setBounds();
    heap_largestSize = HEAP_INITIAL_LARGEST;
    heap_init();
    video_screenWidth = 292;
    video_screenHeight = 216;
    view_initLayouts(292, 216);
    u16 near = 10, far = 5000;  // near first, as the environment's sets read them
    memcpy(g_descriptor + 0, &near, 2);
    memcpy(g_descriptor + 2, &far, 2);
    level_descriptor = (LevelDescriptor*)g_descriptor;
    levelEnv_distances[0] = 20;
    levelEnv_distances[1] = 6000;
    playerMatrixA = g_cameraA;
    playerMatrixB = g_cameraB;
    playerRecords = g_players;
    game_frameParity = parity;
    view_globalFovOffset = view_globalNear = view_globalFar = 0;
    view_allocate(countMinusOne, 1);
}

TEST(Views, LayoutsOfOneToFourViews) {
    struct Expect {
        float width, height, centreX, centreY, left, top, right, bottom;
        s16 vpScale[3], vpTranslate[3];
        u8 onScreen;
        float baseFovH, cullBaseX;
    };
    const float fov2 = 0.8f * 103.02f;
    struct Case {
        s32 countMinusOne;
        std::vector<Expect> views;  // the player views, then the full-screen one
    } cases[] = {
        {0, {{292, 216, 146, 108, 2, 0, 290, 216, {604, 452, 511}, {584, 432, 511}, 0, 60.6f, 1.66f}}},
        {1,
         {{232, 106, 146, 54, 30, 1, 262, 107, {484, 232, 511}, {584, 216, 511}, 1, fov2, 0.83f},
          {232, 106, 146, 162, 30, 109, 262, 215, {484, 232, 511}, {584, 648, 511}, 1, fov2, 0.83f},
          {290, 214, 146, 108, 2, 1, 290, 215, {600, 448, 511}, {584, 432, 511}, 0, 60.6f, 1.66f}}},
        {2,
         {{144, 106, 73, 54, 2, 1, 145, 107, {308, 232, 511}, {292, 216, 511}, 0, 60.6f, 1.68f},
          {144, 106, 219, 54, 147, 1, 290, 107, {308, 232, 511}, {876, 216, 511}, 0, 60.6f, 1.68f},
          {144, 106, 146, 162, 74, 109, 218, 215, {308, 232, 511}, {584, 648, 511}, 1, 60.6f, 1.68f},
          {290, 214, 146, 108, 2, 1, 290, 215, {600, 448, 511}, {584, 432, 511}, 0, 60.6f, 1.66f}}},
        {3,
         {{144, 106, 73, 54, 2, 1, 145, 107, {308, 232, 511}, {292, 216, 511}, 0, 60.6f, 1.68f},
          {144, 106, 219, 54, 147, 1, 290, 107, {308, 232, 511}, {876, 216, 511}, 0, 60.6f, 1.68f},
          {144, 106, 73, 162, 2, 109, 145, 215, {308, 232, 511}, {292, 648, 511}, 0, 60.6f, 1.68f},
          {144, 106, 219, 162, 147, 109, 290, 215, {308, 232, 511}, {876, 648, 511}, 0, 60.6f, 1.68f},
          {290, 214, 146, 108, 2, 1, 290, 215, {600, 448, 511}, {584, 432, 511}, 0, 60.6f, 1.66f}}},
    };
    for (const Case& c : cases) {
        set_up_views(c.countMinusOne);
        ASSERT_EQ(view_recordCount, (s32)c.views.size());
        EXPECT_EQ(playerCountMinusOne, c.countMinusOne);
        EXPECT_EQ(view_layoutChanged, 1);
        EXPECT_EQ(view_frameHeadersPending, 1);
        for (size_t v = 0; v < c.views.size(); v++) {
            const Expect& e = c.views[v];
            const View* view = &view_views[v];
            SCOPED_TRACE(testing::Message() << c.countMinusOne + 1 << " views, view " << v);
            EXPECT_FLOAT_EQ(view->width, e.width);
            EXPECT_FLOAT_EQ(view->height, e.height);
            EXPECT_FLOAT_EQ(view->halfWidth, e.width / 2);
            EXPECT_FLOAT_EQ(view->centreX, e.centreX);
            EXPECT_FLOAT_EQ(view->centreY, e.centreY);
            EXPECT_FLOAT_EQ(view->left, e.left);
            EXPECT_FLOAT_EQ(view->top, e.top);
            EXPECT_FLOAT_EQ(view->right, e.right);
            EXPECT_FLOAT_EQ(view->bottom, e.bottom);
            EXPECT_EQ(view->onScreen, e.onScreen);
            for (int p = 0; p < 2; p++)
                for (int i = 0; i < 3; i++) {
                    EXPECT_EQ(view->viewports[p].scale[i], e.vpScale[i]) << p << " " << i;
                    EXPECT_EQ(view->viewports[p].translate[i], e.vpTranslate[i]) << p << " " << i;
                }
            EXPECT_FLOAT_EQ(view->baseFovH, e.baseFovH);
            EXPECT_FLOAT_EQ(view->fovH, e.baseFovH);
            EXPECT_FLOAT_EQ(view->baseFovV, 50.0f);
            EXPECT_FLOAT_EQ(view->cullBaseX, e.cullBaseX);
            EXPECT_FLOAT_EQ(view->cullBaseY, 2.0f);
            EXPECT_FLOAT_EQ(view->aspect, e.width / e.height);
            EXPECT_FLOAT_EQ(view->scaleX, (292.0f / 216.0f) / (e.width / e.height) * (e.width / 292.0f));
            EXPECT_FLOAT_EQ(view->scaleY, e.height / 216.0f);
            EXPECT_NEAR(view->tanX, std::tan(e.baseFovH / 2 * M_PI / 180) / (e.width / 2), 1e-6);
            // The projection: the perspective of the current fields of view, the
            // near and far of the descriptor, scale 1.
            EXPECT_EQ(view->perspNorm, (u32)(131072 / (10 + 5000)));
            EXPECT_NEAR(view->projection.m[0][0], 1 / std::tan(e.baseFovH / 2 * M_PI / 180), 1e-4);
            EXPECT_NEAR(view->projection.m[1][1], 1 / std::tan(25 * M_PI / 180), 1e-4);
            EXPECT_NEAR(view->projection.m[3][2], 2.0 * 10 * 5000 / (10 - 5000), 1e-2);
            // Both frame parities' fixed copies hold it from the start (the
            // level's first frames may set no field of view of their own).
            EXPECT_EQ(memcmp(&view->fixedProjection[0], &view->fixedProjection[1], sizeof(FixedMatrix)), 0);
            EXPECT_NE(view->fixedProjection[1].integer[0], 0u);
        }
    }
    set_up_views(0, 1);
    EXPECT_EQ(memcmp(&view_views[0].fixedProjection[0], &view_views[0].fixedProjection[1], sizeof(FixedMatrix)), 0);
    // The width factor of the two-view layout.
    set_up_views(1);
    EXPECT_FLOAT_EQ(view_widthFactor, 232.0f / 290.0f);
    // The environment's distances are the defaults after the set-up.
    EXPECT_EQ(view_defaultNear, 20.0f);
    EXPECT_EQ(view_defaultFar, 6000.0f);
    EXPECT_EQ(view_distanceWord, 100 - 6000);
}

u32 addr(const void* p) { return (u32)(uintptr_t)p; }

void expect_words(const DisplayListCommand* got, const std::vector<DisplayListCommand>& want, const char* what) {
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].w0, want[i].w0) << what << " command " << i;
        EXPECT_EQ(got[i].w1, want[i].w1) << what << " command " << i;
    }
}

TEST(Views, SetUpWordsOfAOneViewAndAFourViewLayout) {
    struct Case {
        s32 countMinusOne, view;
        u8 parity;
        u32 scissorW0, scissorW1;  // quarter pixels
    } cases[] = {
        // One view: x 2..290, y 0..216 after the clamp.
        {0, 0, 0, 0xED000000u | 8 << 12 | 0, 0u << 24 | 1160 << 12 | 864},
        // Four views, the lower right one: x 147..290, y 109..215.
        {3, 3, 1, 0xED000000u | 588 << 12 | 436, 0u << 24 | 1160 << 12 | 860},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countMinusOne + 1);
        set_up_views(c.countMinusOne, c.parity);
        const View* view = &view_views[c.view];
        const FixedMatrix* camera = (c.parity ? g_cameraB : g_cameraA) + c.view;
        DisplayListCommand out[16] = {};
        DisplayListCommand* end = view_emitSetup(out, c.view);
        ASSERT_EQ(end - out, 12);  // 96 bytes
        expect_words(out,
                     {
                         {0xE7000000u, 0},                                   // pipe sync
                         {0xF9000000u, 0x00000001},                          // blend colour
                         {0xDA380003u, addr(&view_identityMatrix)},          // identity modelview
                         {0xDB0E0000u, 131072 / 5010},                       // perspective normalisation
                         {0xDB040004u, 3}, {0xDB04000Cu, 3},                 // clip ratios
                         {0xDB040014u, 0xFFFD}, {0xDB04001Cu, 0xFFFD},
                         {0xD9EFFFFFu, 0},                                   // clear 0x100000
                         {0xDA380007u, addr(&view->fixedProjection[c.parity])},
                         {0xDA380005u, addr(camera)},
                         {0xEF082C3Fu, 0x00552230u},
                     },
                     "set-up");

        end = view_setScissor(out, c.view, 0, 0);
        ASSERT_EQ(end - out, 2);
        expect_words(out, {{0xE7000000u, 0}, {c.scissorW0, c.scissorW1}}, "scissor");
        // The bottom limit and the mode field.
        view_setScissor(out, c.view, 100, 2);
        EXPECT_EQ(out[1].w1, 2u << 24 | (c.scissorW1 & 0xFFF000) | 400u);
        // View 255: the whole screen.
        view_setScissor(out, VIEW_WHOLE_SCREEN, 0, 1);
        expect_words(out, {{0xE7000000u, 0}, {0xED000000u | 8 << 12, 1u << 24 | 1160 << 12 | 864}}, "screen");

        // The frame headers of both lists.
        DisplayListCommand lists[2][8] = {};
        game_frameDisplayLists[0] = lists[0];
        game_frameDisplayLists[1] = lists[1];
        u16 depth[4];
        video_depthBuffer = depth;
        view_setupList = 0x80123450;
        view_writeFrameHeaders();
        for (int p = 0; p < 2; p++) {
            expect_words(lists[p],
                         {{0xDB060000u, 0}, {0xDB060000u, 0}, {0xDE000000u, 0x80123450u},
                          {0xFE000000u, addr(depth)}, {0xDC080008u, addr(&view_views[0].viewports[p])}},
                         "header");
            EXPECT_EQ(game_frameListBody[p], lists[p] + 5);
        }

        // The colour image of this parity's frame buffer, and a clamped fill.
        u16 fb[2][4];
        video_frameBuffers[0] = fb[0];
        video_frameBuffers[1] = fb[1];
        view_setColourImage(out);
        expect_words(out, {{0xFF100123u, addr(fb[c.parity])}}, "colour image");
        struct Fill {
            s32 left, top, right, bottom;
            u32 w0, w1;
        } fills[] = {
            {0, -5, 300, 400, 0xF6000000u | 1160 << 12 | 864, 8 << 12 | 0},  // clamped on every side
            {10, 20, 100, 50, 0xF6000000u | 400 << 12 | 200, 40 << 12 | 80},
            {2, 0, 290, 216, 0xF6000000u | 1160 << 12 | 864, 8 << 12 | 0},  // the limits themselves
        };
        for (const Fill& f : fills) {
            view_fillRect(out, f.left, f.top, f.right, f.bottom);
            expect_words(out, {{f.w0, f.w1}}, "fill");
        }
    }
}

// One screen-space orthographic matrix per laid-out view and frame copy,
// from the view's own size over the environment's depth range; nothing past
// the laid-out views is written.
TEST(Views, OrthographicMatricesOfEveryViewFromItsSize) {
    for (s32 countMinusOne : {0, 1, 3}) {
        SCOPED_TRACE(countMinusOne + 1);
        set_up_views(countMinusOne);
        memset(view_screenMatrices, 0xAB, sizeof view_screenMatrices);
        view_buildOrthoMatrices(5);
        s32 laidOut = countMinusOne + 1 + (countMinusOne > 0 ? 1 : 0);
        for (s32 v = 0; v < VIEW_MAX; v++) {
            const View* view = &view_views[v];
            FixedMatrix expected;
            if (v < laidOut)
                mtx_orthoFixed(&expected, -view->halfWidth, view->halfWidth, -view->halfHeight, view->halfHeight,
                               20.0f, 6000.0f, 1.0f);
            else
                memset(&expected, 0xAB, sizeof expected);
            for (s32 p = 0; p < 2; p++)
                EXPECT_EQ(memcmp(&view_screenMatrices[p][v], &expected, sizeof expected), 0) << v << " " << p;
        }
        // View 0's is the one the level load built for it.
        EXPECT_EQ(memcmp(&view_screenMatrices[0][0], &view_orthoMatrix, sizeof view_orthoMatrix), 0);
        if (countMinusOne == 3)  // the full-screen view is not a quarter one
            EXPECT_NE(memcmp(&view_screenMatrices[1][4], &view_orthoMatrix, sizeof view_orthoMatrix), 0);
    }
}

TEST(Views, FieldOfViewAndClipRequestsReachBothFrameCopiesOnce) {
    set_up_views(0, 0);
    // A request goes to parity 0 at once; the next frame gives parity 1 the same.
    view_requestFov(0, 0.0f, 0.0f, 1.0f);
    game_frameParity = 1;
    view_applyFovRequests();
    EXPECT_EQ(memcmp(&view_views[0].fixedProjection[0], &view_views[0].fixedProjection[1], 64), 0);

    view_requestFov(0, 10.0f, 4.0f, 1.0f);  // in frame parity 1
    EXPECT_FLOAT_EQ(view_views[0].fovH, 70.6f);
    EXPECT_FLOAT_EQ(view_views[0].fovV, 54.0f);
    EXPECT_EQ(view_fovRequestPending, 1);
    FixedMatrix widened = view_views[0].fixedProjection[1];
    EXPECT_NE(memcmp(&widened, &view_views[0].fixedProjection[0], 64), 0) << "parity 0 is still drawing";

    game_frameParity = 0;  // the next frame
    view_applyFovRequests();
    EXPECT_EQ(view_fovRequestPending, 0);
    EXPECT_EQ(memcmp(&view_views[0].fixedProjection[0], &widened, 64), 0);

    // Forgotten after that: a later frame's apply changes nothing.
    view_setFov(0, 0, 0, 1.0f, 0);  // parity 0 back to the base fov without a request
    FixedMatrix base = view_views[0].fixedProjection[0];
    game_frameParity = 1;
    view_applyFovRequests();
    EXPECT_EQ(memcmp(&view_views[0].fixedProjection[1], &widened, 64), 0);
    EXPECT_EQ(memcmp(&view_views[0].fixedProjection[0], &base, 64), 0);

    // A clip request: 0 takes the level default; applied again next frame.
    view_setClip(0, 100.0f, 0.0f);
    EXPECT_EQ(view_views[0].perspNorm, (u32)(131072 / (100 + 6000)));
    FixedMatrix clipped = view_views[0].fixedProjection[1];
    game_frameParity = 0;
    view_applyClipRequests();
    EXPECT_EQ(view_clipRequestPending, 0);
    EXPECT_EQ(memcmp(&view_views[0].fixedProjection[0], &clipped, 64), 0);
    // A near or a far of the request's own replaces only that distance.
    view_setClip(0, 1000.0f, 0.0f);
    EXPECT_EQ(view_views[0].perspNorm, (u32)(131072 / (1000 + 6000)));
    view_setClip(0, 0.0f, 2000.0f);
    EXPECT_EQ(view_views[0].perspNorm, (u32)(131072 / (20 + 2000)));

    // The cutscene's overrides win over the arguments and the defaults.
    view_globalNear = 50.0f;
    view_globalFar = 950.0f;
    view_globalFovOffset = 5.0f;
    view_setFov(0, 0, 0, 1.0f, 30.0f);
    EXPECT_EQ(view_views[0].perspNorm, (u32)(131072 / 1000));
    EXPECT_FLOAT_EQ(view_views[0].fovH, 65.6f);
}

TEST(Views, CullingFactorsPlanesAndProjectedPoints) {
    set_up_views(0, 0);
    // An identity camera: the camera-and-projection matrix is the projection.
    FloatMatrix id;
    mtx_identity(&id);
    mtx_toFixed(&id, &g_cameraA[0]);
    view_requestFov(0, 10.0f, 0.0f, 1.0f);
    view_prepareCulling(0);
    EXPECT_FLOAT_EQ(view_cullFactorX, 1.66f - (70.6f / 60.6f - 1));
    EXPECT_FLOAT_EQ(view_cullFactorY, 2.0f);
    view_buildMatrices();
    const View* view = &view_views[0];
    double a = -70.6 / 2 * M_PI / 180, b = 25 * M_PI / 180;
    EXPECT_NEAR(view->cullPlanes[0].x, std::cos(a), 1e-4);
    EXPECT_NEAR(view->cullPlanes[0].z, std::sin(a), 1e-4);
    EXPECT_NEAR(view->cullPlanes[1].x, -std::cos(a), 1e-4);
    EXPECT_NEAR(view->cullPlanes[2].y, -std::cos(b), 1e-4);
    EXPECT_NEAR(view->cullPlanes[3].z, -std::sin(b), 1e-4);
    // A point straight ahead lands on the centre.
    Vec3f ahead = {0, 0, -100};
    float x, y, depth;
    view_projectPointDepth(0, &ahead, &x, &y, &depth);
    EXPECT_NEAR(x, 146.0f, 1e-3);
    EXPECT_NEAR(y, 108.0f, 1e-3);
    EXPECT_GT(depth, 0.0f);
}

// The colour pulse of a view whose player asks for it, per channel: the level
// moves towards its target by at most 2 x frame ticks, the pulse (amplitude x
// sine of the phase's top byte, + level - 127) goes to the primitive channel
// when not negative and out of the environment channel when negative, both
// capped at 127, and the phase steps modulo 4096. The override byte picks the
// view's own targets for one update.
TEST(Views, ColourPulseMovesLevelsPulsesAndSteps) {
    set_up_views(1);
    const u32 pulse_on = 1, pulse_off = 0;
    memcpy(player_record(0) + PLAYER_COLOUR_FLAGS, &pulse_on, 4);
    memcpy(player_record(1) + PLAYER_COLOUR_FLAGS, &pulse_off, 4);
    const u8 global[3] = {110, 198, 60};
    memcpy(view_colourTarget, global, 3);
    ViewColours& c = view_colours[0];
    c = {};
    const u8 prim[3] = {50, 100, 7}, env[3] = {20, 5, 40}, own[3] = {0, 255, 60};
    const s16 level[3] = {100, 200, 60}, amplitude[3] = {10, 0, 30};
    const u16 phase[3] = {1024, 0, 3072}, speed[3] = {4090, 7, 1024};  // sines 1, 0, -1
    memcpy(c.prim, prim, 3);
    memcpy(c.env, env, 3);
    memcpy(c.target, own, 3);
    memcpy(c.level, level, sizeof level);
    memcpy(c.amplitude, amplitude, sizeof amplitude);
    memcpy(c.phase, phase, sizeof phase);
    memcpy(c.phaseSpeed, speed, sizeof speed);
    ViewColours other = view_colours[1];

    game_frameTicks = 2;  // levels move by 4 at most
    view_updateColours(0);
    // Red: 100 -> 104, pulse 10 + 104 - 127 = -13 out of the environment.
    // Green: 200 -> 198 (not past the target), pulse 71: primitive 171 -> 127.
    // Blue: at its target, pulse -30 + 60 - 127 = -97: environment 137 -> 127.
    const s16 level1[3] = {104, 198, 60};
    const u8 prim1[3] = {50, 127, 7}, env1[3] = {33, 5, 127};
    const u16 phase1[3] = {1018, 7, 0};
    EXPECT_EQ(0, memcmp(c.level, level1, sizeof level1));
    EXPECT_EQ(0, memcmp(c.prim, prim1, 3));
    EXPECT_EQ(0, memcmp(c.env, env1, 3));
    EXPECT_EQ(0, memcmp(c.phase, phase1, sizeof phase1));

    // The view's own targets for one update, with sines of 0.
    c.override = 1;
    memset(c.phase, 0, sizeof c.phase);
    c.prim[1] = 10;
    c.env[2] = 0;
    game_frameTicks = 1;
    view_updateColours(0);
    // Red 104 -> 102 (down to 0): pulse -25; green 198 -> 200: pulse 73;
    // blue stays at 60: pulse -67.
    const s16 level2[3] = {102, 200, 60};
    const u8 prim2[3] = {50, 83, 7}, env2[3] = {58, 5, 67};
    EXPECT_EQ(0, memcmp(c.level, level2, sizeof level2));
    EXPECT_EQ(0, memcmp(c.prim, prim2, 3));
    EXPECT_EQ(0, memcmp(c.env, env2, 3));
    EXPECT_EQ(c.override, 0);

    // Back on the global targets: red moves up again.
    view_updateColours(0);
    EXPECT_EQ(c.level[0], 104);

    // A view whose player does not ask for the pulse is left alone.
    view_updateColours(1);
    EXPECT_EQ(0, memcmp(&view_colours[1], &other, sizeof other));

    // A channel that reaches 128 has passed 127, from either side; 126 stays.
    const u8 still[3] = {228, 27, 130};  // the levels, at their targets: pulses 101, -100, 3
    memcpy(view_colourTarget, still, 3);
    for (int ch = 0; ch < 3; ch++) c.level[ch] = still[ch];
    memset(c.amplitude, 0, sizeof c.amplitude);
    memset(c.phase, 0, sizeof c.phase);
    const u8 prim3[3] = {27, 50, 123}, env3[3] = {5, 28, 9};
    memcpy(c.prim, prim3, 3);
    memcpy(c.env, env3, 3);
    view_updateColours(0);
    const u8 prim4[3] = {127, 50, 126}, env4[3] = {5, 127, 9};
    EXPECT_EQ(0, memcmp(c.prim, prim4, 3));
    EXPECT_EQ(0, memcmp(c.env, env4, 3));
}

// The level's view range starts every view's colours afresh: primitive and
// environment colours cleared, targets and alphas white, no request pending.
TEST(Views, ALevelStartsWithClearedColoursAndNoRequests) {
    set_up_views(3);
    for (s32 v = 0; v < VIEW_MAX; v++) {
        memset(view_colours[v].prim, 9, 3);
        memset(view_colours[v].env, 9, 3);
        memset(view_colours[v].target, 9, 3);
    }
    memset(view_colourTarget, 9, 3);
    view_primAlpha = view_envAlpha = 9;
    view_requestFov(1, 5.0f, 0.0f, 1.0f);
    view_setClip(2, 100.0f, 0.0f);
    level_setupViewRange();
    const u8 zero[3] = {0, 0, 0}, white[3] = {255, 255, 255};
    for (s32 v = 0; v < VIEW_MAX; v++) {
        SCOPED_TRACE(v);
        EXPECT_EQ(memcmp(view_colours[v].prim, zero, 3), 0);
        EXPECT_EQ(memcmp(view_colours[v].env, zero, 3), 0);
        EXPECT_EQ(memcmp(view_colours[v].target, white, 3), 0);
        EXPECT_EQ(view_fovRequests[v].scale, -1.0f);
        EXPECT_EQ(view_clipRequests[v].near, -1.0f);
    }
    EXPECT_EQ(memcmp(view_colourTarget, white, 3), 0);
    EXPECT_EQ(view_primAlpha, 255);
    EXPECT_EQ(view_envAlpha, 255);
    EXPECT_EQ(view_fovRequestPending, 0);
    EXPECT_EQ(view_clipRequestPending, 0);
}

TEST(Views, ColourWordsCarryTheViewsTriplesAndTheAlphas) {
    set_up_views(1);
    const u8 prim[3] = {0x11, 0x22, 0x33}, env[3] = {0x44, 0x55, 0x66};
    memcpy(view_colours[1].prim, prim, 3);
    memcpy(view_colours[1].env, env, 3);
    DisplayListCommand out[2] = {};
    EXPECT_EQ(view_emitColours(out, 0x1C0, 0x40, 1), out + 2);
    // Primitive colour with the minimum level 0xF2; the alphas keep their low byte.
    expect_words(out, {{0xFA00F200u, 0x112233C0u}, {0xFB000000u, 0x44556640u}}, "colours");
}

// The multiplayer maps take their view count from the front end's player
// count; every other map takes the count it is given.
TEST(Views, PlayerCountOfMultiplayerAndOtherMaps) {
    const s32 frontEnd = frontend_playerCount();
    const struct {
        u32 map;
        bool multiplayer;
    } cases[] = {
        {26, true}, {36, true}, {43, true}, {45, true}, {48, true}, {51, true}, {52, true}, {63, true},
        {0, false}, {5, false}, {25, false}, {27, false}, {44, false}, {62, false}, {64, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        game_currentMap = c.map;
        game_multiplayer = c.multiplayer ? 0 : 1;
        s32 count = c.multiplayer ? frontEnd : 3;
        EXPECT_EQ(view_setPlayerCount(3), count - 1);
        EXPECT_EQ(game_viewRequest, count - 1);
        EXPECT_EQ(game_multiplayer, c.multiplayer ? 1 : 0);
    }
}

TEST(ViewFatal, AViewCountOutsideOneToFourAndAViewNotSetUpStop) {
    const std::vector<FatalScenario> cases = {
        {"five", "[port] FATAL: view count 5 outside 1 to 4\n"},
        {"zero", "[port] FATAL: view count 0 outside 1 to 4\n"},
        {"beyond", "[port] FATAL: view 2 outside the 1 views set up\n"},
    };
    if (getenv("TAMSEL_SCENARIO") != nullptr) {
        if (in_scenario("five")) set_up_views(4);
        if (in_scenario("zero")) set_up_views(-1);
        if (in_scenario("beyond")) {
            set_up_views(0);
            view_requestFov(2, 0, 0, 1.0f);
        }
        return;
    }
    expect_fatal_scenarios("ViewFatal.*", cases);
}

}  // namespace
