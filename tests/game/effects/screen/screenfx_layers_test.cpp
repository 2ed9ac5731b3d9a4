// The per-player screen layers: which layers each behaviour state starts (by
// the sprites of the splats made), the gauges that follow the field of view
// (the two-player column, a ring dot moved only when the value changes, the
// bar and its flash, the needles' bounce), the view bit that only the ticks
// lack, and the removal by the player's broadcast or the Character's end.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/Effects/ScreenFx/screenfx.h"
#include "game/Effects/ScreenFx/screenfx_layers.h"
#include "game/Effects/Splat/splat.h"
#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/objects/viewfx.h"
#include "game/player/player_record.h"
#include "support/effect_harness.h"

namespace {

// Views and player share one zeroed heap block; the length of views must match the
// view_recordCount of 5 that SetUp stores.
struct LayerWorld {
    View views[5];
    Player player;
};

// Builds a one-player world by hand: SetUp links player, Character and behaviour record, and the
// tests start layers with screenfx_startForState, find the splats in the object lists and step
// them one at a time. Splat pointers from the helpers go stale once the layers are removed or
// restarted.
class ScreenLayers : public ::testing::Test {
protected:
    LayerWorld* world = nullptr;
    Player* p = nullptr;
    Character* ch = nullptr;
    CharacterBrain brain;
    u16 input = 0;
    void SetUp() override {
        fx_resetWorld();
        world = (LayerWorld*)heap_alloc(sizeof(LayerWorld), 255, 3, 0, 1);
        ASSERT_NE(world, nullptr);
        memset(world, 0, sizeof *world);
        view_views = world->views;
        view_recordCount = 5;
        p = &world->player;
        p->playerNumber = 0;
        ch = fx_fakeCharacter(0, 1, 1);
        memset(&brain, 0, sizeof brain);
        ch->brain = &brain;
        ch->player = (u8*)p;
        p->character = ch;
        p->input = &input;
        p->fovH = p->fovV = -25.0f;
        playerCountMinusOne = 0;
        game_multiplayer = 0;
        game_currentMap = 1;
        game_frameTime = 1.0f;
        screenfxHudFlag = 0;
    }
    void TearDown() override {
        screenfx_removeForOwner(p);
        view_views = nullptr;
    }
    std::vector<Splat*> splats() {
        std::vector<Splat*> out;
        for (s32 list = 0; list < 2; list++)
            for (s32 kind : {SPLAT_KIND, SPLAT_KIND_LATE})
                for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) out.push_back((Splat*)o);
        return out;
    }
    s32 count(s32 kind) {
        s32 n = 0;
        for (s32 list = 0; list < 2; list++)
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
        return n;
    }
    // The sprites of the live layers, sorted: "101x4 255x2".
    std::string images() {
        // The map sorts by sprite number, so the text does not depend on the order of the object
        // lists.
        std::map<int, int> n;
        for (Splat* s : splats()) n[s->t.image]++;
        std::string out;
        for (auto& [image, k] : n) out += (out.empty() ? "" : " ") + std::to_string(image) + "x" + std::to_string(k);
        return out;
    }
    Splat* withImage(s32 image) {
        for (Splat* s : splats())
            if (s->t.image == image) return s;
        return nullptr;
    }
    // Steps this splat alone; with game_frameTime at 1 a call advances it by one unit of time.
    void frame(Splat* s) { splat_update(&s->head, nullptr); }
};

TEST_F(ScreenLayers, EachBehaviourStateStartsItsOwnLayersAndRemovesTheLast) {
    // An empty string means that the state starts no splats. The player count matters too: for
    // state 27 a second player drops sprites 100 and 154 to 158 and brings in 180.
    struct Case {
        s32 state, players;
        u8 multiplayer;
        u32 map;
        const char* images;
        s32 lenses, tints;
    } cases[] = {
        {12, 1, 0, 1, "101x4", 1, 0},
        {22, 2, 1, 1, "114x4", 0, 1},
        {18, 1, 0, 1, "", 0, 0},
        {59, 1, 0, 1, "", 0, 0},
        {31, 1, 0, 1, "101x4 255x2", 1, 0},
        {35, 1, 0, 1, "93x4 153x12 255x2", 0, 0},
        {36, 2, 0, 1, "115x4 153x12 255x2", 0, 0},
        {7, 1, 0, 1, "100x1", 0, 0},
        {70, 1, 0, 1, "100x1", 0, 0},
        {27, 1, 0, 1, "100x1 123x2 124x2 154x1 155x1 156x2 157x2 158x4 255x2", 0, 0},
        {27, 2, 0, 1, "123x2 124x2 180x1 255x2", 0, 0},
        {27, 1, 0, 39, "100x1 123x2 124x2 154x1 155x1 156x2 157x2 158x4 181x2 182x2 183x2 184x2 255x2", 0, 0},
    };
    for (const Case& c : cases) {
        playerCountMinusOne = c.players - 1;
        game_multiplayer = c.multiplayer;
        game_currentMap = c.map;
        // State 12 leaves four splats and a lens, so a second start that failed to clear them
        // would show: the first row would count 101x8 and two lenses.
        screenfx_startForState(p, 12);  // something to remove first
        screenfx_startForState(p, c.state);
        EXPECT_EQ(images(), c.images) << "state " << c.state << ", " << c.players << " players, map " << c.map;
        EXPECT_EQ(count(COLOURFB_KIND), c.lenses) << c.state;
        EXPECT_EQ(count(VIEWFX_KIND), c.tints) << c.state;
        EXPECT_EQ(screenfxHudFlag, c.map == 39 ? 1 : 0) << c.state;
        for (Splat* s : splats()) {
            const bool tick = s->t.image >= 181 && s->t.image <= 184;
            EXPECT_EQ((s->t.flags & SPLAT_ZOOM_GATE) != 0, !tick) << "image " << (int)s->t.image;
            EXPECT_EQ(s->t.type, SCREENFX_SPLAT_TYPE);
        }
    }
    screenfx_removeForOwner(p);
    EXPECT_EQ(images(), "");
    EXPECT_EQ(count(COLOURFB_KIND) + count(VIEWFX_KIND), 0);
}

TEST_F(ScreenLayers, GaugesFollowTheFieldOfViewInThePlayerCountsColumn) {
    playerCountMinusOne = 1;  // two players: row 0 runs from -62
    screenfx_startForState(p, 36);
    Splat* bar = nullptr;
    std::vector<Splat*> dots;
    for (Splat* s : splats()) {
        if (s->t.image == 153) dots.push_back(s);
        // Two splats use sprite 255; the low four bits of the handler tell the bar from the other.
        if (s->t.image == 255 && (s->handler & 15) == 8) bar = s;
    }
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(dots.size(), 12u);
    p->fovH = p->fovV = -31.0f;  // half way
    frame(bar);
    // The value is 31 above the minimum of -62: 31 x 0.01613 is about 0.5, so the half height is
    // about 1 + 59 x 0.5 = 30.5.
    EXPECT_NEAR(bar->t.halfHeight, 1.0f + 59.0f * (1.0f - 31.0f * 0.01613f), 1e-3);
    Splat* first = dots[0];
    const ScreenFxSplatData* d = (const ScreenFxSplatData*)first->extra;
    frame(first);
    // 31 x 0.016129 is about half, so the dot turns by about 3.14, half a circle, from its own
    // offset; 55 is the ring's radius.
    const float a = d->angleOffset + (-31.0f + 62.0f) * 0.016129f * 6.283186f;
    EXPECT_NEAR(first->t.x, sinf(a) * 55.0f, 1e-3);
    EXPECT_NEAR(first->t.y, cosf(a) * 55.0f, 1e-3);
    // A position outside the ring of radius 55: if the dot were placed again for the same value,
    // 1234 would be overwritten.
    first->t.x = 1234.0f;
    frame(first);
    EXPECT_EQ(first->t.x, 1234.0f) << "an unchanged value leaves the dot where it is";
    p->fovH = p->fovV = -100.0f;  // clamped to the minimum
    frame(bar);
    EXPECT_NEAR(bar->t.halfHeight, 60.0f, 1e-4);

    playerCountMinusOne = 2;  // three players take the first column again
    // Starting again replaces the set, so bar and dots are not used any more and the new splats
    // are looked up. No frame runs before the check, so gaugeMin is filled in when the layer is
    // made.
    screenfx_startForState(p, 36);
    for (Splat* s : splats())
        if ((s->handler & 15) == 8) EXPECT_EQ(((const ScreenFxSplatData*)s->extra)->gaugeMin, -50.0f);
}

TEST_F(ScreenLayers, TheBarFlashesAndTheNeedlesBounceOnTheirMessages) {
    screenfx_startForState(p, 27);
    Splat* bar = nullptr;
    for (Splat* s : splats())
        if ((s->handler & 15) == 8) bar = s;
    ASSERT_NE(bar, nullptr);
    // The colour changes in the message itself, since it is read before a frame has run.
    screenfx_sendMessage70(p);
    EXPECT_EQ(bar->t.colour[0], 255);
    EXPECT_EQ(bar->t.colour[1], 0);
    frame(bar);
    const ScreenFxSplatData* d = (const ScreenFxSplatData*)bar->extra;
    EXPECT_EQ(d->flashTimer, 34.0f);
    // One frame leaves 34 of 35: green is 255 - 255 x 34 / 35 = 7.29, cut to 7. The 34 frames
    // below use up the rest of the timer.
    EXPECT_EQ(bar->t.colour[1], (u8)(u32)(255.0f + (0.0f - 255.0f) * 34.0f / 35.0f));
    for (int i = 0; i < 34; i++) frame(bar);
    EXPECT_EQ(bar->t.colour[1], 255) << "back to the rest colour";
    EXPECT_EQ(d->flags & SCREENFX_BAR_FLASHING, 0);

    Splat* hidden = nullptr;
    // Two splats carry sprite 124; the id has to be 1 to match the message sent below.
    for (Splat* s : splats())
        if (s->t.image == 124 && ((const ScreenFxSplatData*)s->extra)->id == 1) hidden = s;
    ASSERT_NE(hidden, nullptr);
    frame(hidden);
    EXPECT_EQ(hidden->t.colour[3], 0) << "sprite 124 is invisible at rest";
    struct {
        u8 id, pad[3];
        Player* player;
    } msg = {1, {0, 0, 0}, p};
    splat_broadcast(SCREENFX_MSG_NEEDLE, &msg);
    frame(hidden);
    EXPECT_EQ(hidden->t.colour[3], 255) << "and shows fully right after the message";
    // Taken after the first frame, which shows the needle but leaves it at its rest height; the
    // bounce must end on exactly this value.
    const float rest = hidden->t.y;
    frame(hidden);
    EXPECT_GT(hidden->t.y, rest) << "the needle jumps";
    for (int i = 0; i < 8; i++) frame(hidden);
    EXPECT_EQ(((const ScreenFxSplatData*)hidden->extra)->flags & SCREENFX_NEEDLE_BOUNCE, 0);
    EXPECT_EQ(hidden->t.y, rest);
}

TEST_F(ScreenLayers, TheLayersEndWithTheirCharacterAndAScrollBarWithoutOne) {
    screenfx_startForState(p, 27);
    Splat* scroll = withImage(154);
    ASSERT_NE(scroll, nullptr);
    p->target[0] = 10.0f, p->target[2] = 0.0f;  // looking along +x
    frame(scroll);
    EXPECT_NE(scroll->t.sOffset, 0.0f);
    ch->brain = nullptr;
    frame(scroll);
    EXPECT_EQ(withImage(154), nullptr) << "a scroll bar without a behaviour record removes itself";
    // The record goes back first, so that the layers vanish because of the message and not for
    // want of a record.
    ch->brain = &brain;
    struct {
        Character* record;
        u32 id;
    } gone = {ch, 1};
    // No frame follows, so the layers have to go while the broadcast is handled.
    splat_broadcast(OBJECT_MSG_RECORD_GONE, &gone);
    EXPECT_EQ(images(), "") << "the Character's end removes every layer";
}

}  // namespace
