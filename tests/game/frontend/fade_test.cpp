// View fades: alpha over time with one, two and three ticks a frame, restarts,
// the rectangle words; the iris radius and the cutscene curtains.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_death.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/frontend/fade.h"
#include "port_ram.h"

namespace {

struct Fade : ::testing::Test {
    alignas(8) View views[2] = {};
    DisplayListCommand list[256] = {};

    void SetUp() override {
        setenv("PORT_SOFT_STUBS", "1", 1);
        port_map_game_ram();
        view_views = views;
        view_recordCount = 2;
        playerCountMinusOne = 0;
        View& v = views[0];
        v.width = 320, v.height = 240, v.halfWidth = 160, v.halfHeight = 120;
        v.left = 0, v.top = 0, v.right = 320, v.bottom = 240;
        fade_resetAll();
        game_frameTicks = 1;
    }
    void TearDown() override { view_views = nullptr; }
};

TEST_F(Fade, AlphaOverFramesOfOneTwoAndThreeTicks) {
    // Towards black over 30 ticks: elapsed x 255 / 30, and it stops at 30
    // whatever the ticks of the frame.
    struct Case {
        u32 ticks;
        s32 direction;
        std::vector<s32> alphas;  // after each frame
    } cases[] = {
        {1, 1, {8, 17, 25}},
        {2, 1, {17, 34, 51}},
        {3, 1, {25, 51, 76}},
        {1, 0, {247, 238, 230}},
    };
    for (const Case& c : cases) {
        fade_resetAll();
        game_frameTicks = c.ticks;
        // After a reset the view holds a complete fade away from the colour.
        if (c.direction == 0) fade_start(0, 0, 0, 0, 1, 0);
        fade_start(0, 0, 0, 30, c.direction, 0);
        EXPECT_EQ(fade_getAlpha(0), c.direction ? 0 : 255);
        for (s32 a : c.alphas) {
            fade_tick(0);
            EXPECT_EQ(fade_getAlpha(0), a) << c.ticks;
        }
    }
    // 7 ticks a frame over 30: 7, 14, 21, 28, then held at 30.
    fade_resetAll();
    game_frameTicks = 7;
    fade_start(0, 0, 0, 30, 1, 0);
    for (s32 i = 0; i < 8; i++) fade_tick(0);
    EXPECT_EQ(fade_views[0].elapsed, 30);
    EXPECT_TRUE(fade_isDone(0));
    EXPECT_TRUE(fade_isOpaque(0));
}

TEST_F(Fade, HalfWayAndZeroDuration) {
    fade_start(0, 0, 0, 30, 1, 0);
    fade_views[0].elapsed = 15;
    EXPECT_EQ(fade_getAlpha(0), 127);
    fade_start(0, 0, 0, 30, 0, 0);
    fade_views[0].elapsed = 15;
    EXPECT_EQ(fade_getAlpha(0), 128);
    fade_start(9, 9, 9, 0, 1, 1);
    EXPECT_EQ(fade_getAlpha(1), 255);
    EXPECT_TRUE(fade_isDone(1));
    // The same complete fade again changes nothing, another one restarts.
    fade_start(1, 2, 3, 40, 1, 1);
    EXPECT_EQ(fade_views[1].colour[0], 9);
    fade_start(1, 2, 3, 40, 0, 1);
    EXPECT_EQ(fade_views[1].elapsed, 0);
    EXPECT_EQ(fade_getAlpha(1), 255);
}

TEST_F(Fade, RectangleWords) {
    fade_start(10, 20, 30, 30, 1, 0);
    fade_views[0].elapsed = 15;
    DisplayListCommand* end = fade_emit(list, 0);
    ASSERT_EQ(end - list, 5);
    EXPECT_EQ(list[2].w1, 0x0A141E7Fu);
    EXPECT_EQ(list[3].w0, 0xEF002CFFu);
    // Lower-right 320, 240 and upper-left 0, 0 in 10.2.
    EXPECT_EQ(list[4].w0, 0xF6000000u | (320u << 14) | (240u << 2));
    EXPECT_EQ(list[4].w1, 0u);
    fade_views[0].elapsed = 0;
    EXPECT_EQ(fade_emit(list, 0), list);
}

TEST_F(Fade, IrisRadiusAndFullCover) {
    fade_views[0].irisValue = 0.5f;
    DisplayListCommand* end = viewzoom_draw(list, 0);
    // Hole radius 200 at the centre (160, 120): the band left of the hole
    // is empty (160 - 200 < 0), so is the right one; above and below as well
    // since 120 - 200 < 0 and 120 + 200 > 240. So no fill rectangles: the
    // rim's four texture rectangles are 200 pixels on a side.
    s32 fills = 0, rects = 0;
    for (DisplayListCommand* c = list; c < end; c++) {
        if (c->w0 >> 24 == 0xF6) fills++;
        if (c->w0 >> 24 == 0xE4) {
            if (rects == 0) {
                EXPECT_EQ(c->w0 & 0xFFFFFF, (u32)((160 + 200) * 4) << 12 | (u32)((120 + 200) * 4));
                EXPECT_EQ(c->w1, (u32)(160 * 4) << 12 | (u32)(120 * 4));
                EXPECT_EQ(c[2].w1 >> 16, (u32)(-(64 * 1024 / 200) & 0xFFFF));
            }
            rects++;
        }
    }
    EXPECT_EQ(fills, 0);
    EXPECT_EQ(rects, 4);
    fade_views[0].irisValue = 1.0f;
    end = viewzoom_draw(list, 0);
    fills = 0;
    for (DisplayListCommand* c = list; c < end; c++) fills += c->w0 >> 24 == 0xF6;
    EXPECT_EQ(fills, 1);
    fade_views[0].irisValue = 0.0f;
    EXPECT_EQ(viewzoom_draw(list, 0), list);
}

TEST_F(Fade, CurtainsMeetAtSeventyPercent) {
    float bar = 100.0f;
    viewzoom_maskSource = &bar;
    viewzoom_drawMask(list);
    // e1 = -30 + (30 + 168) = 168, e2 = 270 - (30 + 72) = 168.
    EXPECT_EQ(list[5].w0, 0xF6000000u | (320u << 14) | (168u << 2));
    EXPECT_EQ(list[6].w1, 168u << 2);
    bar = 0.0f;
    EXPECT_EQ(viewzoom_drawMask(list), list);
    viewzoom_maskSource = nullptr;
}

TEST_F(Fade, StartOutCloses) {
    viewzoom_startOut(0);
    EXPECT_EQ(fade_views[0].irisValue, 1.0f);
    EXPECT_EQ(fade_views[0].irisSequence, 1);
    game_frameTicks = 25;
    viewzoom_update();  // 1.0 - 0.1 = 0.9: wobble begins
    EXPECT_EQ(fade_views[0].irisSequence, 2);
    EXPECT_FALSE(viewzoom_isOff(0));
}



// The zoom over a dead player's view moves the death state of the view's
// Character on: 3 -> 4 at target A (0.8 with one view), 4 -> 5 when the
// 30-tick wobble ends, 6 -> 7 at target B (0.965, with the death timer 30),
// 8 -> 9 when the zoom is closed.
TEST_F(Fade, TheDeathZoomMovesTheDeathStateOn) {
    CharacterBrain brain{};
    Character* ch = &characters[0];
    CharacterBrain* saved = ch->brain;
    ch->brain = &brain;
    game_frameTicks = 2;
    brain.deathState = DEATH_STATE_ZOOM_IN;
    viewzoom_start(0);
    s32 frames = 0;
    while (brain.deathState == DEATH_STATE_ZOOM_IN && frames < 100) viewzoom_update(), frames++;
    EXPECT_NEAR(frames, 40, 1) << "0.02 a frame up to 0.8";
    const s32 reached = frames;
    EXPECT_EQ(fade_views[0].irisValue, 0.8f);
    while (brain.deathState == DEATH_STATE_ZOOM_HOLD && frames < 100) viewzoom_update(), frames++;
    EXPECT_EQ(frames - reached, 15) << "30 ticks of wobble";
    viewzoom_update();
    EXPECT_EQ(brain.deathState, DEATH_STATE_ZOOMED);
    EXPECT_EQ(fade_views[0].irisValue, 0.8f);
    brain.deathState = DEATH_STATE_ZOOM_BACK;
    for (frames = 0; brain.deathState == DEATH_STATE_ZOOM_BACK && frames < 100; frames++) viewzoom_update();
    EXPECT_EQ(brain.deathState, DEATH_STATE_FADING);
    EXPECT_EQ(brain.deathTimer, 30);
    EXPECT_EQ(fade_views[0].irisValue, 0.965f);
    brain.deathState = DEATH_STATE_ZOOM_OUT;
    for (frames = 0; brain.deathState == DEATH_STATE_ZOOM_OUT && frames < 100; frames++) viewzoom_update();
    EXPECT_EQ(brain.deathState, DEATH_STATE_DONE);
    EXPECT_EQ(fade_views[0].irisValue, 1.0f);
    // A view whose Character has no behaviour record is closed at once.
    ch->brain = nullptr;
    viewzoom_start(0);
    viewzoom_update();
    EXPECT_EQ(fade_views[0].irisValue, 1.0f);
    ch->brain = saved;
}

}  // namespace
