// The single-player HUD: the health display's slide, hold, pop and falling
// pieces over frames, the health it shows, the pop-up slots, the countdown
// clock's digits and the time printer's fields.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/texture.h"
#include "game/flow/cutscene_state.h"
#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/hud.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text.h"
#include "game/levels/player_stats.h"
#include "port_ram.h"

namespace {

struct Hud : ::testing::Test {
    DisplayListCommand list[256] = {};
    alignas(8) View views[1] = {};

    void SetUp() override {
        port_map_game_ram();
        heap_setBounds();
        heap_init();
        frontend_forgetTextBank();  // a bank an earlier test loaded lived on its own heap
        // One full-screen view of the game's 292 x 216 screen.
        View& v = views[0];
        v.width = 292, v.height = 216, v.halfWidth = 146, v.halfHeight = 108;
        v.centreX = 146, v.centreY = 108, v.scaleX = v.scaleY = 1.0f;
        v.left = 0, v.top = 0, v.right = 292, v.bottom = 216;
        view_views = views;
        view_recordCount = 1;
        playerCountMinusOne = 0;
        game_currentView = 0;
        game_multiplayer = 0;
        game_paused = game_pauseRequest = 0;
        cutscene_running = 0;
        game_frameTicks = 2;
        game_frameParity = 0;
        game_frameDisplayLists[0] = game_frameDisplayLists[1] = list;
        game_displayListBudget = 1000;
        characters[0].health = 0;
        overlay_screenScaleX = overlay_screenScaleY = 1.0f;
        level_resetCounters();
        text_resetQueue();
    }
    void TearDown() override {
        text_resetQueue();
        view_views = nullptr;
    }

    // Runs n frames of the HUD's logic.
    static void frames(s32 n) {
        for (s32 i = 0; i < n; i++) hud_update();
    }
    static s32 fallingCount() {
        s32 n = 0;
        for (HudFallingPiece* p = hud_state.falling; p != nullptr; p = p->next) n++;
        return n;
    }
};

// Health 3 at 2 ticks a frame: the display slides in by 100 a frame (9
// frames from -1500 to -600), the pieces pop in only on arrival and grow by
// 0.06 a frame, the display holds 240 ticks (120 frames) and slides out.
TEST_F(Hud, TheDisplaySlidesInPopsHoldsAndSlidesOut) {
    HudLevelState& h = hud_levelState;
    characters[0].health = 3;
    frames(1);
    EXPECT_EQ(h.displayedCount, 3);
    EXPECT_EQ(h.popCount, 0);
    EXPECT_FLOAT_EQ(h.slide[0], -1400.0f);
    frames(7);
    EXPECT_FLOAT_EQ(h.slide[0], -700.0f);
    EXPECT_EQ(h.popCount, 0);
    frames(1);
    EXPECT_FLOAT_EQ(h.slide[0], HUD_SHOWN_X);
    EXPECT_EQ(h.popCount, 3);
    for (s32 i = 0; i < 3; i++) EXPECT_NEAR(h.popScales[i], 0.06f, 1e-6f) << i;
    EXPECT_FLOAT_EQ(h.popScales[3], 1.0f);
    frames(15);
    EXPECT_LT(h.popScales[0], 1.0f);
    frames(1);
    EXPECT_FLOAT_EQ(h.popScales[0], 1.0f);
    // The hold began with the frame after arrival: 120 frames in place.
    EXPECT_EQ(h.showTimer, 240 - 2 * 16);
    frames(120 - 16);
    EXPECT_EQ(h.showTimer, 0);
    EXPECT_FLOAT_EQ(h.slide[0], HUD_SHOWN_X);
    frames(1);
    EXPECT_LT(h.slide[0], HUD_SHOWN_X);
    frames(400);
    EXPECT_FLOAT_EQ(h.slide[0], HUD_HIDDEN_X);
}

// The display shows at most six pieces (its arrays hold six).
TEST_F(Hud, TheShownHealthStopsAtSix) {
    const struct { u8 health, shown; } cases[] = {{0, 0}, {1, 1}, {6, 6}, {7, 6}, {12, 6}, {15, 6}, {255, 6}};
    for (const auto& c : cases) {
        level_resetCounters();
        characters[0].health = c.health;
        frames(30);
        EXPECT_EQ(hud_levelState.displayedCount, c.shown) << (int)c.health;
        EXPECT_EQ(hud_levelState.popCount, c.shown) << (int)c.health;
    }
}

// Losing two units while the display is in place drops two pieces, each
// with a wobble kick; losing them while it is away drops them on arrival.
TEST_F(Hud, LostHealthFallsOffAsPieces) {
    characters[0].health = 5;
    frames(30);
    ASSERT_EQ(hud_levelState.popCount, 5);
    characters[0].health = 3;
    frames(1);
    EXPECT_EQ(hud_levelState.popCount, 3);
    EXPECT_EQ(fallingCount(), 2);
    const float kick = hud_state.springVelocity[0] * hud_state.springVelocity[0] +
                       hud_state.springVelocity[1] * hud_state.springVelocity[1];
    EXPECT_GT(kick, 0.0f);
    for (HudFallingPiece* p = hud_state.falling; p != nullptr; p = p->next) {
        EXPECT_GE(p->vx, 10.0f);
        EXPECT_LT(p->vx, 26.0f);
        EXPECT_EQ(p->life, HUD_FALL_LIFE);
    }
    // The pieces live 120 ticks: 60 frames at 2 ticks.
    frames(59);
    EXPECT_EQ(fallingCount(), 2);
    frames(1);
    EXPECT_EQ(fallingCount(), 0);

    // Away: the count drops at once, the pieces fall when the display arrives.
    frames(300);
    ASSERT_FLOAT_EQ(hud_levelState.slide[0], HUD_HIDDEN_X);
    characters[0].health = 1;
    frames(1);
    EXPECT_EQ(hud_levelState.displayedCount, 1);
    EXPECT_EQ(hud_levelState.popCount, 3);
    EXPECT_EQ(fallingCount(), 0);
    frames(8);
    EXPECT_EQ(hud_levelState.popCount, 1);
    EXPECT_EQ(fallingCount(), 2);
}

// A piece's life is a byte of ticks: one whose life is at most the frame's
// ticks is gone (never wrapped round to a long life).
TEST_F(Hud, AFallingPieceWithLittleLifeLeftIsRemoved) {
    const struct { u8 life; u32 ticks; s32 framesLeft; } cases[] = {{3, 2, 1}, {2, 2, 0}, {1, 2, 0}, {4, 2, 1}, {5, 2, 2}};
    for (const auto& c : cases) {
        level_resetCounters();
        heap_init();
        game_frameTicks = c.ticks;
        characters[0].health = 1;
        frames(30);
        characters[0].health = 0;
        frames(1);
        ASSERT_EQ(fallingCount(), 1);
        hud_state.falling->life = c.life;
        s32 n = 0;
        while (fallingCount() > 0 && n < 300) {
            hud_updateHealth();
            if (fallingCount() > 0) n++;
        }
        EXPECT_EQ(n, c.framesLeft) << (int)c.life;
    }
}

// A growing slot reaches full size and rises; once its timer runs out it
// ends and goes idle. The reset idles all slots and the countdown.
TEST_F(Hud, SlotsGrowRiseEndAndReset) {
    HudSlot& s = hud_state.slots[0];
    s = {};
    s.x = s.baseX = 100, s.y = 200;
    s.state = HUD_SLOT_GROWING;
    s.timer = 10;
    frames(4);  // 200 x 2 a frame: 400, 800, 1200, 1600
    EXPECT_EQ(s.state, HUD_SLOT_GROWING);
    EXPECT_EQ(s.scale, 1600);
    frames(1);
    EXPECT_EQ(s.state, HUD_SLOT_RISING);
    EXPECT_EQ(s.scale, HUD_SLOT_FULL_SCALE);
    frames(1);
    EXPECT_EQ(s.rise, 2);
    EXPECT_EQ(s.y, 200);  // (2 x 2) >> 4
    EXPECT_EQ(s.phase, 10);
    EXPECT_EQ(s.scale, HUD_SLOT_FULL_SCALE * 260 / 256 * 260 / 256);
    frames(4);
    EXPECT_EQ(s.state, HUD_SLOT_ENDING);
    EXPECT_EQ(s.timer, 6);
    s.timer = 0;
    frames(1);
    EXPECT_EQ(s.state, HUD_SLOT_IDLE);

    hud_state.slots[3].state = HUD_SLOT_RISING;
    hud_levelState.countdown = 50;
    frames(1);
    EXPECT_EQ(hud_levelState.countdown, 48);
    hud_reset();
    EXPECT_EQ(hud_state.slots[3].state, HUD_SLOT_IDLE);
    EXPECT_EQ(hud_levelState.countdown, 0);
}

// The clock's segments 4, 3, 2, 1 take the digits of seconds and minutes of
// a value in 1/30 s; a missing digit texture ends the panel there.
TEST_F(Hud, TheCountdownClockShowsMinutesAndSeconds) {
    static u32 fakeModel[2] = {0xDF000000u, 0};
    for (s32 d = 0; d < 10; d++) {
        texture_compressedSize[HUD_DIGIT_TEXTURE + d] = 1;
        texture_address[HUD_DIGIT_TEXTURE + d] = 0x80100000u + 0x100u * (u32)d;
    }
    FixedMatrix block[2];
    hud_state.panelModel = fakeModel;
    hud_state.panelMatrices = block;
    const struct { s32 value; s32 digits[4]; } cases[] = {
        {1799, {9, 5, 0, 0}}, {1800, {0, 0, 1, 0}}, {0, {0, 0, 0, 0}}, {30 * 754, {4, 3, 2, 1}}};
    for (const auto& c : cases) {
        hud_extraPanelTimer = c.value;
        DisplayListCommand* end = hud_drawExtraPanel(list);
        ASSERT_EQ(end - list, 6) << c.value;
        for (s32 k = 0; k < 4; k++) {
            EXPECT_EQ(list[k].w0, 0xDB060000u | (u32)(4 * (4 - k))) << c.value;
            EXPECT_EQ(list[k].w1, 0x80100000u + 0x100u * (u32)c.digits[k]) << c.value << " " << k;
        }
        EXPECT_EQ(list[5].w0, 0xDE000000u);
    }
    texture_compressedSize[HUD_DIGIT_TEXTURE + 5] = 0;
    hud_extraPanelTimer = 1799;
    EXPECT_EQ(hud_drawExtraPanel(list) - list, 1);
    for (s32 d = 0; d < 10; d++) {
        texture_compressedSize[HUD_DIGIT_TEXTURE + d] = 0;
        texture_address[HUD_DIGIT_TEXTURE + d] = TEXTURE_NOT_LOADED;
    }
    hud_state.panelModel = nullptr;
    hud_state.panelMatrices = nullptr;
}

// The health display's commands: the set-up, then a matrix load and a call
// of the piece model for each piece (the pop count, or in the still picture
// the health, at most six), then the falling pieces; the still picture
// takes the model's own blend and drops its combiners.
TEST_F(Hud, HealthDisplayCommands) {
    static u32 model[8];
    const u32 fresh[8] = {0xEF000000u, 0x00552048u, 0xFC000000u, 0x12345678u, 0x06000000u, 0, 0xDF000000u, 0};
    hud_state.pieceModel = model;
    const struct { s32 pause; u8 health, popCount; s32 falling; s32 commands; } cases[] = {
        {0, 6, 2, 0, 8 + 2 * 2},  {0, 6, 2, 1, 8 + 3 * 2}, {1, 3, 0, 1, 10 + 3 * 2},
        {1, 0, 6, 0, 10},         {1, 12, 0, 0, 10 + 6 * 2}, {1, 15, 0, 0, 10 + 6 * 2},
    };
    for (const auto& c : cases) {
        memcpy(model, fresh, sizeof model);
        characters[0].health = c.health;
        hud_levelState.popCount = c.popCount;
        HudFallingPiece piece = {};
        hud_state.falling = c.falling ? &piece : nullptr;
        DisplayListCommand* end = hud_drawHealth(list, c.pause);
        EXPECT_EQ(end - list, c.commands) << c.pause << " " << (int)c.health;
        EXPECT_EQ(list[end - list - 1].w0, c.commands > 10 || c.pause == 0 ? 0xDE000000u : 0xFB000000u);
        EXPECT_EQ(model[1], c.pause ? 0x005041C8u : 0x00552048u);
        EXPECT_EQ(model[2], c.pause ? 0u : 0xFC000000u);
        hud_state.falling = nullptr;
    }
    hud_state.pieceModel = nullptr;
}

// The HUD of a view: nothing on map 29; the projection only while a
// cutscene runs; the whole view's HUD dropped when it crosses the budget;
// the piece model let go once the display is hidden.
TEST_F(Hud, ViewHudStopsAndTheBudget) {
    static u32 model[2] = {0xDF000000u, 0};
    const u32 map = game_currentMap;
    game_currentMap = HUD_NO_HUD_MAP;
    EXPECT_EQ(hud_draw(list), list);
    game_currentMap = 0;
    hud_levelState.slide[0] = HUD_SHOWN_X;
    hud_state.pieceModel = model;
    cutscene_running = 1;
    EXPECT_EQ(hud_draw(list) - list, 2);
    cutscene_running = 0;
    DisplayListCommand* full = hud_draw(list);
    EXPECT_GT(full - list, 8);
    game_displayListBudget = (s32)(full - list) - 1;
    EXPECT_EQ(hud_draw(list), list);
    game_displayListBudget = 1000;
    hud_levelState.slide[0] = HUD_HIDDEN_X;
    hud_draw(list);
    EXPECT_EQ(hud_state.pieceModel, nullptr);
    game_currentMap = map;
}

// The time printer: minutes move left from ten minutes on; past 99 minutes
// it shows 99:00:00; a negative time dashes.
TEST_F(Hud, FormatTimeFieldsAndPlaces) {
    const struct { s32 time; std::vector<std::pair<s32, std::string>> fields; } cases[] = {
        {35999, {{84, "9"}, {92, ":59"}, {108, ":98"}}},
        {36000, {{79, "10"}, {92, ":00"}, {108, ":00"}}},
        {356399, {{79, "98"}, {92, ":59"}, {108, ":98"}}},
        {356400, {{79, "99"}, {92, ":00"}, {108, ":00"}}},
        {1799, {{84, "0"}, {92, ":29"}, {108, ":98"}}},
        {-1, {{84, "--"}, {92, ": --"}, {108, ": --"}}},
    };
    for (const auto& c : cases) {
        text_resetQueue();
        hud_formatTime(100, 50, c.time, 0x80);
        std::vector<std::pair<s32, std::string>> got;
        for (TextRecord* t = text_queueHead; t != nullptr; t = t->next) got.push_back({t->x, t->text});
        EXPECT_EQ(got, c.fields) << c.time;
    }
}

}  // namespace
