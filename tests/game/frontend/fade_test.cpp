// View fades: alpha over time with one, two and three ticks a frame, restarts,
// the rectangle words; the iris radius and the cutscene curtains.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_death.h"
#include "game/core/texture.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "port_ram.h"

namespace {

struct Fade : ::testing::Test {
    alignas(8) View views[2] = {};
    DisplayListCommand list[256] = {};

    void SetUp() override {
        port_map_game_ram();
        view_views = views;
        view_recordCount = 2;
        playerCountMinusOne = 0;
        View& v = views[0];
        v.width = 320, v.height = 240, v.halfWidth = 160, v.halfHeight = 120;
        v.left = 0, v.top = 0, v.right = 320, v.bottom = 240;
        fade_resetAll();
        game_frameTicks = 1;
        game_multiplayer = 0;  // the level's iris, not the multiplayer fade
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
    // The rim's picture as if loaded at some block.
    const u32 kept = texture_address[VIEWZOOM_RIM_TEXTURE];
    const u16 keptSize = texture_compressedSize[VIEWZOOM_RIM_TEXTURE];
    texture_address[VIEWZOOM_RIM_TEXTURE] = 0x80200000u;
    texture_compressedSize[VIEWZOOM_RIM_TEXTURE] = 100;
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
    texture_address[VIEWZOOM_RIM_TEXTURE] = kept;
    texture_compressedSize[VIEWZOOM_RIM_TEXTURE] = keptSize;
}

TEST_F(Fade, IrisWithoutItsRimPictureLeavesTheSquareOpen) {
    // The rim's picture cannot be had: the black bands around the hole's
    // square are drawn, no texture is read for the square itself.
    const u32 kept = texture_address[VIEWZOOM_RIM_TEXTURE];
    texture_address[VIEWZOOM_RIM_TEXTURE] = TEXTURE_NONE;
    fade_views[0].irisValue = 0.8f;  // radius 80 around (160, 120)
    DisplayListCommand* end = viewzoom_draw(list, 0);
    s32 fills = 0, rects = 0, images = 0;
    for (DisplayListCommand* c = list; c < end; c++) {
        fills += c->w0 >> 24 == 0xF6;
        rects += c->w0 >> 24 == 0xE4;
        images += c->w0 >> 24 == 0xFD;
    }
    EXPECT_EQ(fills, 4);
    EXPECT_EQ(rects, 0);
    EXPECT_EQ(images, 0);
    EXPECT_EQ(end[-1].w0, 0xD9FFFFFFu);
    EXPECT_EQ(end[-1].w1, 1u);
    texture_address[VIEWZOOM_RIM_TEXTURE] = kept;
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

// A camera-projection matrix whose w is the point's z: screen x and y are
// x / z and y / z across the view's half sizes.
FloatMatrix depth_projection() {
    FloatMatrix m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
    m.m[2][3] = 1.0f;
    return m;
}

// Mode 0 projects through the view's camera projection (a w of 0 counts as
// 1), another mode takes x and y as they are; both are held to +-10000 and
// the hole's offset is the place less the view's half sizes.
TEST_F(Fade, ProjectToScreenSetsTheIrisHole) {
    View& second = views[1];
    second.width = 160, second.height = 120, second.halfWidth = 80, second.halfHeight = 60;
    second.left = 100, second.top = 50;
    struct Case {
        const char* what;
        s32 mode, view;
        float point[3];
        float x, y;  // the offset
    } cases[] = {
        {"projected", 0, 0, {100, 50, 200}, 80, -30},
        {"w 0 counts as 1", 0, 0, {1, 1, 0}, 160, -120},
        {"held to 10000", 0, 0, {1000, -1000, 1}, 10000 - 160, 10000 - 120},
        {"held to -10000", 0, 0, {-1000, 1000, 1}, -10000 - 160, -10000 - 120},
        {"second view", 0, 1, {100, 50, 200}, 140, 35},
        {"taken as given", 1, 0, {300, 10, 999}, 140, -110},
    };
    for (const Case& c : cases) {
        view_cameraProjection[c.view] = depth_projection();
        fade_resetAll();
        view_projectToScreen(c.mode, c.view, c.point);
        EXPECT_FLOAT_EQ(fade_views[c.view].irisOffset[0], c.x) << c.what;
        EXPECT_FLOAT_EQ(fade_views[c.view].irisOffset[1], c.y) << c.what;
    }
}

// While the level's opening iris runs, its hole follows the view's
// character: the old place is first brought within 15 pixels across and
// 11.25 down of the new one, then eased a twentieth of the way each frame;
// with the snap switch set it is there at once. A character with a model is
// followed at 40 sizes above its model's origin.
TEST_F(Fade, TheOpeningIrisEasesAfterItsCharacter) {
    Character* ch = &characters[0];
    const Character saved = *ch;
    view_cameraProjection[0] = depth_projection();
    ch->posX = 100, ch->posY = 50, ch->posZ = 200;
    ch->joints = nullptr;
    game_irisSnap = 0;
    viewzoom_startOut(0);
    viewzoom_update();  // towards (80, -30) from (0, 0)
    EXPECT_FLOAT_EQ(fade_views[0].irisOffset[0], 65.0f + 0.05f * 15.0f);
    EXPECT_FLOAT_EQ(fade_views[0].irisOffset[1], -18.75f - 0.05f * 11.25f);
    viewzoom_update();
    EXPECT_NEAR(fade_views[0].irisOffset[0], 65.75f + 0.05f * 14.25f, 1e-4);
    EXPECT_NEAR(fade_views[0].irisOffset[1], -19.3125f - 0.05f * 10.6875f, 1e-4);

    game_irisSnap = 1;
    viewzoom_update();
    EXPECT_FLOAT_EQ(fade_views[0].irisOffset[0], 80.0f);
    EXPECT_FLOAT_EQ(fade_views[0].irisOffset[1], -30.0f);

    // The model's origin at (100, -30, 200) and a size of 1: the point
    // (100, 10, 200) is seen at (240, 114).
    FloatMatrix joint = {};
    joint.m[0][0] = joint.m[1][1] = joint.m[2][2] = joint.m[3][3] = 1.0f;
    joint.m[3][0] = 100, joint.m[3][1] = -30, joint.m[3][2] = 200;
    ch->joints = &joint;
    ch->scaleY = 1.0f;
    viewzoom_update();
    EXPECT_FLOAT_EQ(fade_views[0].irisOffset[0], 80.0f);
    EXPECT_FLOAT_EQ(fade_views[0].irisOffset[1], -6.0f);
    game_irisSnap = 0;
    *ch = saved;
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
