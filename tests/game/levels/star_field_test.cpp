// The star backdrop of sky kind 1: the view's rectangle in black, the modes
// of the points, and the level's stars drawn as points through the view's
// sky matrix, so that turning the camera brings other stars into view.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/dots.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/levels/level_env.h"
#include "game/objects/viewfx_stars.h"
#include "port_ram.h"

namespace {

// A star as the level's field holds it.
struct Star {
    s16 x, y, z;
    u8 kind;
    u8 brightness;
};

struct StarField : ::testing::Test {
    alignas(8) View views[1] = {};
    Star stars[DOTS_COUNT] = {};
    DisplayListCommand list[256];
    s32 savedWidth = 0, savedHeight = 0;

    void SetUp() override {
        port_map_game_ram();
        savedWidth = video_screenWidth, savedHeight = video_screenHeight;
        video_screenWidth = 320;
        video_screenHeight = 240;
        memset(views, 0, sizeof views);
        views[0].left = 0, views[0].top = 0, views[0].right = 320, views[0].bottom = 240;
        views[0].centreX = 160, views[0].centreY = 120;
        views[0].projFactorX = views[0].projFactorY = 100;
        mtx_identity(&views[0].projection);
        view_views = views;
        view_recordCount = 1;
        game_currentView = 0;
        // Every star straight above the camera (out of view) but two: one
        // ahead and one behind.
        for (Star& s : stars) s = {0, 256, 0, 0, 255};
        stars[0] = {0, 0, -256, 1, 200};
        stars[1] = {0, 0, 256, 2, 100};
        memset(&levelEnv_state, 0, sizeof levelEnv_state);
        levelEnv_state.sky = (u8*)stars;
    }
    void TearDown() override {
        memset(&levelEnv_state, 0, sizeof levelEnv_state);
        view_views = nullptr;
        view_recordCount = 0;
        video_screenWidth = savedWidth, video_screenHeight = savedHeight;
    }
    std::vector<DisplayListCommand> draw(float heading) {
        DisplayListCommand* end = sky_drawStarField(list, 320, 0, 0, 0, 0.0f, heading, 0.0f);
        return std::vector<DisplayListCommand>(list, end);
    }
};

// The first seven commands: the black fill of the view (x to the right edge,
// y to the bottom less one) and the points' modes.
const u32 kHead[7][2] = {
    {0xE7000000, 0},
    {0xEF300000, 0},
    {0xF7000000, 0x00010001},
    {0xF6000000 | (320 * 4) << 12 | 239 * 4, 0},
    {0xE7000000, 0},
    {0xEF002C0F, 0x0F0A4004},
    {0xFC357E6A, 0xFFFFFFFF},
};

}  // namespace

TEST_F(StarField, TheStarAheadIsDrawnAtTheViewsCentreInItsKindsColour) {
    std::vector<DisplayListCommand> got = draw(0.0f);
    ASSERT_EQ(got.size(), 7u + 8u);  // one star: four pixels of colour and rectangle
    for (s32 i = 0; i < 7; i++) {
        EXPECT_EQ(got[i].w0, kHead[i][0]) << i;
        EXPECT_EQ(got[i].w1, kHead[i][1]) << i;
    }
    // Exactly on a pixel: the whole brightness in (160, 120), none in the three beside it.
    const u32 alphas[4] = {200, 0, 0, 0};
    for (s32 k = 0; k < 4; k++) {
        const DisplayListCommand* c = &got[7 + 2 * k];
        u32 x = 160 + (k & 1), y = 120 + (k >> 1);
        EXPECT_EQ(c[0].w0, 0xFA000000u);
        EXPECT_EQ(c[0].w1, 0xCDD3FF00u | alphas[k]);  // kind 1's blue-white
        EXPECT_EQ(c[1].w0, 0xF6000000u | ((x + 1) * 4) << 12 | (y + 1) * 4);
        EXPECT_EQ(c[1].w1, (x * 4) << 12 | y * 4);
    }
}

TEST_F(StarField, TurningTheCameraAroundShowsTheStarBehind) {
    std::vector<DisplayListCommand> got = draw(180.0f);
    ASSERT_EQ(got.size(), 7u + 8u);
    u32 brightness = 0;
    for (s32 k = 0; k < 4; k++) {
        const DisplayListCommand& c = got[7 + 2 * k];
        EXPECT_EQ(c.w1 >> 8, 0xDAFBDCu);  // kind 2's green-white
        brightness += c.w1 & 0xFF;
    }
    EXPECT_NEAR(brightness, 100u, 2u);
}

TEST_F(StarField, WithoutAStarFieldOnlyTheFillAndTheModesAreWritten) {
    levelEnv_state.sky = nullptr;
    EXPECT_EQ(draw(0.0f).size(), 7u);
}
