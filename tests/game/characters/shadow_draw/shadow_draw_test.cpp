// The frame's shadow pass over a flat floor, with the real view set-up and
// the model emission replaced by a marker: the silhouette into the picture, the
// ground fans whose vertex loads and slots agree, the vertex budget of the
// next frame, at most eight shadows, and nothing written past the frame's
// display-list budget.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_draw.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_reflections.h"
#include "game/characters/shadow.h"
#include "game/characters/shadow.h"
#include "game/collision/collision_fixture.h"
#include "game/core/dl_words.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/player/player_record.h"

namespace {
constexpr u32 MODEL_MARK = 0x12345678u;
}

// A marker in place of the model: the real emission would need the kind's
// posed model, and the tests only count the silhouettes and their pass.
DisplayListCommand* character_emitModel(DisplayListCommand* gfx, s32, s32, void*, s32, const s32*, s32 pass, s32) {
    *gfx = {MODEL_MARK, (u32)pass};
    return gfx + 1;
}

namespace {

constexpr int KIND = 7, BONES = 8, LIST = 20000, GUARD = 64;

struct ShadowDraw : ::testing::Test {
    FloatMatrix joints[25][BONES];
    u32 silhouettes[2] = {0x06000000u, 0x06000100u};
    Player players[4];
    View view;
    std::vector<DisplayListCommand> list;

    void SetUp() override {
        collision_fresh_ram();
        // A floor of 100-unit squares from -600 to 600 at height 0.
        std::vector<SoupTri> soup;
        for (s16 x = -600; x < 600; x += 100)
            for (s16 z = -600; z < 600; z += 100) {
                soup.push_back({{{x, 0, z}, {x, 0, (s16)(z + 100)}, {(s16)(x + 100), 0, z}}});
                soup.push_back({{{(s16)(x + 100), 0, z}, {x, 0, (s16)(z + 100)}, {(s16)(x + 100), 0, (s16)(z + 100)}}});
            }
        collision_build_soup(soup);
        shadow_reset(20);  // not limited to the visible triangles
        shadowBudget = 0;
        shadowDistance = 0;
        memset(shadowDefaultLight, 0, sizeof shadowDefaultLight);
        shadow_zoneMasks[0] = shadow_zoneMasks[1] = 0;
        memset(characters, 0, sizeof(Character) * 25);
        memset(players, 0, sizeof players);
        playerRecords = (u8*)players;
        memset(&view, 0, sizeof view);
        view_views = &view;
        view_recordCount = 1;
        kindJointCounts[KIND] = BONES;
        kindExtraDisplayLists[KIND] = silhouettes;
        kindDisplayListCounts[KIND] = 2;
        list.assign(LIST + GUARD, DisplayListCommand{0xAAAAAAAAu, 0xAAAAAAAAu});
        game_frameParity = 0;
        game_frameDisplayLists[0] = game_frameDisplayLists[1] = list.data();
        game_displayListBudget = LIST;
    }
    void TearDown() override {
        kindJointCounts[KIND] = 0;
        kindExtraDisplayLists[KIND] = nullptr;
        kindDisplayListCounts[KIND] = 0;
        playerRecords = nullptr;
        view_views = nullptr;
        view_recordCount = 0;
    }
    // A character standing at (x, 0, z) whose bones spread 20 across and 60 up.
    Character* stand(int slot, float x, float z) {
        Character* ch = &characters[slot];
        ch->classId = 3;
        ch->kind = KIND;
        ch->posX = x;
        ch->posZ = z;
        ch->alpha = 255;
        memset(ch->channelAlpha, 255, sizeof ch->channelAlpha);
        ch->drawFlags = 16;
        ch->playerNumber = 255;
        ch->relatedSlot = 255;
        for (int b = 0; b < BONES; b++) {
            mtx_identity(&joints[slot][b]);
            joints[slot][b].m[3][0] = x + (b & 1 ? 20.0f : -20.0f);
            joints[slot][b].m[3][1] = 60.0f * b / (BONES - 1);
            joints[slot][b].m[3][2] = z + (b & 2 ? 15.0f : -15.0f);
        }
        ch->joints = joints[slot];
        return ch;
    }
};

struct Decoded {
    int shadows = 0, models = 0, loaded = 0, triangles = 0, screens = 0;
    bool slotsOk = true;
};

// Walks the pass's commands: per load the slots it fills; every triangle's
// slots must lie among the slots of the latest load.
Decoded decode(const DisplayListCommand* from, const DisplayListCommand* to) {
    Decoded d;
    int slots = 0;
    auto tri = [&](u32 a, u32 b, u32 c) {
        d.triangles++;
        if ((int)a >= slots || (int)b >= slots || (int)c >= slots) d.slotsOk = false;
    };
    for (const DisplayListCommand* c = from; c < to; c++) {
        u32 op = c->w0 >> 24;
        if (c->w0 == MODEL_MARK) {
            d.models++;
            EXPECT_EQ(c->w1, (u32)DRAW_PASS_SILHOUETTE);
        } else if (op == DL_OP_SET_COLOUR_IMAGE && c->w1 != (u32)(uintptr_t)shadowPicture) {
            d.screens++;  // the view's own picture again
        } else if (op == DL_OP_SET_COLOUR_IMAGE) {
            EXPECT_EQ(c->w0, 0xFF48003Fu);
            d.shadows++;
        } else if (op == DL_OP_VTX) {
            slots = (int)(c->w0 >> 12 & 0xFF);
            EXPECT_EQ(c->w0 & 0xFF, (u32)slots * 2);
            EXPECT_LE(slots, 16);
            d.loaded += slots;
        } else if (op == DL_OP_TRI1) {
            tri(c->w0 >> 17 & 0x7F, c->w0 >> 9 & 0x7F, c->w0 >> 1 & 0x7F);
        } else if (op == DL_OP_TRI2) {
            tri(c->w0 >> 17 & 0x7F, c->w0 >> 9 & 0x7F, c->w0 >> 1 & 0x7F);
            tri(c->w1 >> 17 & 0x7F, c->w1 >> 9 & 0x7F, c->w1 >> 1 & 0x7F);
        } else if ((c->w0 >> 28) == 1) {
            // Four triangles, five bits a slot.
            tri(c->w1 >> 25 & 31, c->w1 >> 20 & 31, c->w1 >> 15 & 31);
            tri(c->w1 >> 10 & 31, c->w1 >> 5 & 31, c->w1 & 31);
            tri(c->w0 >> 10 & 31, c->w0 >> 5 & 31, c->w0 & 31);
            tri(c->w0 >> 23 & 31, c->w0 >> 18 & 31, (c->w0 >> 15 & 7) << 2 | c->w1 >> 30);
        }
    }
    return d;
}

TEST_F(ShadowDraw, ACharacterOnTheFloorCastsOneShadowWithinItsBudget) {
    Character* ch = stand(3, 0, 0);
    DisplayListCommand* start = list.data();
    // First frame: the budget starts at its lowest (90), the distance grows
    // toward the level's 400.
    DisplayListCommand* end = shadow_drawAll(start, 0);
    EXPECT_NEAR(shadowDistance, 380.0f, 1e-3f);
    Decoded d = decode(start, end);
    EXPECT_EQ(d.shadows, 1);
    EXPECT_EQ(d.models, 1);
    EXPECT_EQ(d.screens, 1);  // then back to the screen's picture
    EXPECT_GT(d.triangles, 0);
    EXPECT_TRUE(d.slotsOk);
    EXPECT_EQ(ch->childMark, 1);
    // The next frame's budget: the vertices used, plus 48 when they reached it.
    EXPECT_EQ(shadowBudget, d.loaded >= 90 ? d.loaded + 48 : d.loaded);
    // Once the budget is generous every gathered triangle is drawn, in one
    // shadow; a view other than 0 gets none.
    shadowBudget = 590;
    end = shadow_drawAll(start, 0);
    d = decode(start, end);
    EXPECT_EQ(d.shadows, 1);
    EXPECT_TRUE(d.slotsOk);
    EXPECT_LT(shadowBudget, 590);
    EXPECT_EQ(shadow_drawAll(start, 1), start);
    // Shadows fade out as the character sinks; at -60 none is cast.
    ch->drawOffsetY = -60;
    EXPECT_EQ(decode(start, shadow_drawAll(start, 0)).shadows, 0);
}

TEST_F(ShadowDraw, OverTheBudgetTheDistanceShrinksAndAtMostEightShadowsAreDrawn) {
    for (int slot = 0; slot < 12; slot++) stand(slot, -300.0f + 50.0f * slot, 0);
    characters[2].drawFlags = 0;  // casts no shadow
    shadow_zoneMasks[0] = 1 << 4;  // a zone suppresses slot 4's shadow
    shadowBudget = 700;
    shadowDistance = 300;
    DisplayListCommand* end = shadow_drawAll(list.data(), 0);
    EXPECT_FLOAT_EQ(shadowDistance, 240.0f);  // 700 over the maximum of 600: x 0.8
    EXPECT_EQ(decode(list.data(), end).shadows, 8);
    for (int slot : {0, 1, 3, 5, 6, 7, 8, 9}) EXPECT_EQ(characters[slot].childMark, 1) << slot;
    for (int slot : {2, 4, 10, 11}) EXPECT_EQ(characters[slot].childMark, 0) << slot;
    EXPECT_EQ(shadow_zoneMasks[0], 0);  // the zone masks last one frame
}

TEST_F(ShadowDraw, NothingIsWrittenPastTheFramesDisplayList) {
    stand(3, 0, 0);
    shadowBudget = 590;
    // The list is nearly full: the shadow does not fit and is left out whole.
    game_displayListBudget = 40;
    DisplayListCommand* start = list.data() + 10;
    EXPECT_EQ(shadow_drawAll(start, 0), start);
    for (int i = 10; i < LIST + GUARD; i++) ASSERT_EQ(list[i].w0, 0xAAAAAAAAu) << i;
}

}  // namespace
