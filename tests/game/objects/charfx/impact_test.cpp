// Character bursts and shot impacts, read through the sounds, shakes, rumbles,
// corpses and objects they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "charfx_fakes.h"
#include "game/Effects/Blood/blood.h"
#include "game/core/view.h"
#include "game/levels/level_setup.h"
#include "game/objects/impact_character.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/core/prop.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "game/frontend/frontend_page.h"
#include "game/particles/pad.h"
#include "game/particles/pad_state.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/player/view_shake.h"
#include "support/effect_harness.h"

namespace {

enum : u8 { CORPSE_STATE = 3 };  // the character's kind mode once it is a corpse

// The objects of a kind in every list.
s32 countKind(s32 kind) {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
    return n;
}

class ImpactTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        partmodel_resetModels();
        cfakes = CharFxFakes();
        playerCountMinusOne = 0;
        level_fxDensity = 0.0f;
        game_currentMap = 0;
        game_multiplayer = 0;
        // Four players without a brain (so nothing keeps their views from
        // shaking), player 1's pad on port 0 with a rumble pak, no fade.
        memset(records, 0, sizeof records);
        playerRecords = &records[0][0];
        memcpy(savedPorts, pad_playerPort, sizeof savedPorts);
        memcpy(savedPresent, pad_rumblePresent, sizeof savedPresent);
        memcpy(savedFade, fade_views, sizeof savedFade);
        memset(fade_views, 0, sizeof fade_views);
        pad_playerPort[0] = 0;
        pad_rumblePresent[0] = 1;
        frontendPage = 0;
        game_paused = game_pauseRequest = game_pauseHold = 0;
        pad_pauseStopRequest = 0;
        // The props the world ray may meet: prop 3's hit flag (bit 7) by the test.
        memset(props, 0, sizeof props);
        prop_array = props;
    }
    void TearDown() override {
        playerRecords = savedRecords;
        prop_array = savedProps;
        memcpy(pad_playerPort, savedPorts, sizeof savedPorts);
        memcpy(pad_rumblePresent, savedPresent, sizeof savedPresent);
        memcpy(fade_views, savedFade, sizeof savedFade);
    }
    alignas(8) u8 records[4][PLAYER_RECORD_SIZE];
    u8* savedRecords = playerRecords;
    Prop props[4];
    Prop* savedProps = prop_array;
    u8 savedPorts[PAD_PORTS], savedPresent[PAD_PORTS];
    FadeView savedFade[FADE_VIEWS];
    // Runs the test on the cartridge of this program, whose particle models
    // the real loader reads (a fresh heap there: each row sets up anew).
    void run(std::function<void()> body) { charfx_onCart(body); }
};

// The model particles made, as "model <id> motion <handler>", in list order.
std::vector<std::string> models() {
    std::vector<std::string> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PARTMODEL_KIND, PARTMODEL_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                const ModelParticle* p = (const ModelParticle*)o;
                out.push_back("model " + std::to_string(p->t.modelId) + " motion " +
                              std::to_string(p->t.motionHandler));
            }
    return out;
}

TEST_F(ImpactTest, BloodlessCharacterBurstsSilently) {
    Character* ch = fx_fakeCharacter(0, 7, 16);
    ch->kind = 5;  // a kind without blood
    ASSERT_EQ(blood_kindForCharacter(ch), BLOOD_NONE);
    impact_characterHit(ch, 255, 1);
    EXPECT_TRUE(fx_soundRequests().empty());
    EXPECT_TRUE(fx_soundsStarted().empty());
    EXPECT_EQ(countKind(VIEW_SHAKE_KIND) + countKind(PAD_RUMBLE_KIND), 0);
    EXPECT_NE(ch->kindMode, CORPSE_STATE);
    EXPECT_TRUE(models().empty());
}

// Every burst plays its three sounds, shakes, rumbles and leaves a corpse;
// only a character with joint matrices this frame throws gibs: models 108,
// 109 and 110 and the blood kind's list from its third entry on.
TEST_F(ImpactTest, BurstThrowsGibsOnlyWithJoints) {
  run([&] {
    struct Row {
        const char* what;
        u8 characterKind;
        s32 bloodKind;
        bool joints;
        s32 gibs;
    } rows[] = {
        {"kind 0, list of 10: 3 + 8", 0, 0, true, 11},
        {"kind 1, list of 8: 3 + 6", 17, 1, true, 9},
        {"no joints this frame", 0, 0, false, 0},
    };
    for (const Row& r : rows) {
        SetUp();
        Character* ch = fx_fakeCharacter(0, 7, 16);
        if (!r.joints) ch->joints = nullptr;
        ch->kind = r.characterKind;
        ASSERT_EQ(blood_kindForCharacter(ch), r.bloodKind) << r.what;
        ch->posX = 100.0f;
        impact_characterHit(ch, 255, 1);
        // The split and splat sounds follow the character (the burst sound's
        // value -32000 is left unchecked: no request keeps a negative volume).
        std::vector<std::string> requests = fx_soundRequests();
        for (const char* want : {"request 694 at 100,0,0 vol 32000 near 1000 far 3000 playing",
                                 "request 689 at 100,0,0 vol 32000 near 700 far 2000 playing"})
            EXPECT_EQ(std::count(requests.begin(), requests.end(), std::string(want)), 1) << r.what << ": " << want;
        EXPECT_EQ(countKind(VIEW_SHAKE_KIND), 1) << r.what;  // one view shakes
        EXPECT_EQ(countKind(PAD_RUMBLE_KIND), 1) << r.what;  // and its pad rumbles
        EXPECT_EQ(ch->kindMode, CORPSE_STATE) << r.what;
        const std::vector<std::string> gibs = models();
        EXPECT_EQ((s32)gibs.size() - (r.joints ? 2 : 0), r.gibs) << r.what;
        if (r.joints) {
            const std::string chunk = "model " + std::to_string(BloodChunkLists[r.bloodKind][2]) + " motion 8";
            EXPECT_EQ(std::count(gibs.begin(), gibs.end(), "model 108 motion 8"), 1) << r.what;
            EXPECT_GE(std::count(gibs.begin(), gibs.end(), chunk), 1) << r.what;
        }
    }
  });
}

// A shot's sound, debris and hole by its kind, the surface and the views.
TEST_F(ImpactTest, ShotKindsChooseSoundDebrisAndHole) {
  run([&] {
    struct Row {
        const char* what;
        s32 kind;
        bool surface;
        s32 hittable;
        u32 coin;   // the first random integer: even on a hittable surface means a thud
        s32 views;
        std::vector<std::string> calls;
        const char* debris;  // the model particle left, null none
    } rows[] = {
        {"kind 6 does nothing", 6, true, 1, 0, 1, {}, nullptr},
        {"kind 5: no debris, a hole", 5, true, 1, 0, 1, {"hole"}, nullptr},
        {"kind 0 embeds its piece", 0, true, 1, 0, 1, {"hole"}, "model 52 motion 12"},
        {"kind 0 without a surface", 0, false, 1, 0, 1, {}, "model 52 motion 12"},
        {"kind 1 thud on a hittable surface", 1, true, 1, 0, 1, {"sound 176", "hole"}, "model 77 motion 12"},
        {"kind 1 ricochet, one view", 1, true, 1, 1, 1, {"queue 1113", "sound 1113", "sound 262", "hole"}, "model 77 motion 8"},
        {"kind 1 ricochet off an unhittable prop", 1, true, 0, 0, 1, {"queue 1113", "sound 1113", "sound 262"},
         "model 77 motion 8"},
        {"kind 1 ricochet, two views", 1, true, 1, 1, 2, {"sound 1113", "hole"}, "model 77 motion 8"},
        {"kind 1 ricochet, three views: no debris", 1, true, 1, 1, 3, {"sound 1113", "hole"}, nullptr},
    };
    const float point[3] = {10, 20, 30}, direction[3] = {0, 0, 1};
    for (const Row& r : rows) {
        SetUp();
        cfakes.rayHits = r.surface;
        props[3].flags = (u8)(r.hittable << 7);
        playerCountMinusOne = r.views - 1;
        fx_random_ints({r.coin});
        impact_bulletHit(point, direction, nullptr, r.kind, 255, 1);
        // The sounds queued, then those played, then the hole, the last thing
        // a shot leaves: a blood-kind quad on the surface.
        std::vector<std::string> got;
        for (const std::string& q : fx_soundRequests()) got.push_back("queue " + q.substr(8, q.find(' ', 8) - 8));
        for (const std::string& p : fx_soundsStarted()) got.push_back("sound " + p.substr(6, p.find(' ', 6) - 6));
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
            for (s32 kind : {QUAD_KIND, QUAD_KIND_LATE})
                for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                    got.push_back("hole");
        EXPECT_EQ(got, r.calls) << r.what;
        EXPECT_EQ(models(), r.debris ? std::vector<std::string>{r.debris} : std::vector<std::string>{}) << r.what;
    }
  });
}

}  // namespace
