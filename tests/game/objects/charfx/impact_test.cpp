// Character bursts and shot impacts, read through the calls they make.
#include <gtest/gtest.h>

#include <algorithm>

#include "charfx_fakes.h"
#include "game/Effects/Blood/blood.h"
#include "game/core/view.h"
#include "game/levels/level_setup.h"
#include "game/objects/impact_character.h"
#include "support/effect_harness.h"

namespace {

class ImpactTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        cfakes = CharFxFakes();
        playerCountMinusOne = 0;
        level_fxDensity = 0.0f;
    }
};

s32 countCalls(const std::string& prefix) {
    return (s32)std::count_if(fx_calls.begin(), fx_calls.end(),
                              [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

TEST_F(ImpactTest, BloodlessCharacterBurstsSilently) {
    Character* ch = fx_fakeCharacter(0, 7, 16);
    cfakes.bloodKind = BLOOD_NONE;
    impact_characterHit(ch, 255, 1);
    EXPECT_TRUE(fx_calls.empty());
}

// Every burst plays its three sounds, shakes, rumbles and leaves a corpse;
// only a character with joint matrices this frame throws gibs: models 108,
// 109 and 110 and the blood kind's list from its third entry on.
TEST_F(ImpactTest, BurstThrowsGibsOnlyWithJoints) {
    struct Row {
        const char* what;
        s32 bloodKind;
        bool joints;
        s32 gibs;
    } rows[] = {
        {"kind 0, list of 10: 3 + 8", 0, true, 11},
        {"kind 1, list of 8: 3 + 6", 1, true, 9},
        {"no joints this frame", 0, false, 0},
    };
    for (const Row& r : rows) {
        SetUp();
        Character* ch = fx_fakeCharacter(0, 7, 16);
        if (!r.joints) ch->joints = nullptr;
        cfakes.bloodKind = r.bloodKind;
        impact_characterHit(ch, 255, 1);
        ASSERT_GE(fx_calls.size(), 6u) << r.what;
        const std::vector<std::string> head(fx_calls.begin(), fx_calls.begin() + 6);
        EXPECT_EQ(head, (std::vector<std::string>{"sound 1224 vol -32000", "sound 694 vol 32000",
                                                  "sound 689 vol 32000", "shake", "rumble", "corpse"}))
            << r.what;
        EXPECT_EQ(countCalls("model ") - (r.joints ? 2 : 0), r.gibs) << r.what;
        if (r.joints) {
            EXPECT_EQ(fx_calls[6], "model 108 motion 8") << r.what;
            EXPECT_EQ(fx_calls[9], "model " + std::to_string(BloodChunkLists[r.bloodKind][2]) + " motion 8")
                << r.what;
        }
    }
}

// A shot's sound, debris and hole by its kind, the surface and the views.
TEST_F(ImpactTest, ShotKindsChooseSoundDebrisAndHole) {
    struct Row {
        const char* what;
        s32 kind;
        bool surface;
        s32 hittable;
        u32 coin;   // the first random integer: even on a hittable surface means a thud
        s32 views;
        std::vector<std::string> calls;
    } rows[] = {
        {"kind 6 does nothing", 6, true, 1, 0, 1, {}},
        {"kind 5: no debris, a hole", 5, true, 1, 0, 1, {"hole"}},
        {"kind 0 embeds its piece", 0, true, 1, 0, 1, {"model 52 motion 12", "hole"}},
        {"kind 0 without a surface", 0, false, 1, 0, 1, {"model 52 motion 12"}},
        {"kind 1 thud on a hittable surface", 1, true, 1, 0, 1, {"sound 176", "model 77 motion 12", "hole"}},
        {"kind 1 ricochet, one view", 1, true, 1, 1, 1, {"queue 1113", "sound 262", "model 77 motion 8", "hole"}},
        {"kind 1 ricochet off an unhittable prop", 1, true, 0, 0, 1, {"queue 1113", "sound 262", "model 77 motion 8"}},
        {"kind 1 ricochet, two views", 1, true, 1, 1, 2, {"sound 1113", "model 77 motion 8", "hole"}},
        {"kind 1 ricochet, three views: no debris", 1, true, 1, 1, 3, {"sound 1113", "hole"}},
    };
    const float point[3] = {10, 20, 30}, direction[3] = {0, 0, 1};
    for (const Row& r : rows) {
        SetUp();
        cfakes.rayHits = r.surface;
        cfakes.hittable = r.hittable;
        playerCountMinusOne = r.views - 1;
        fx_random_ints({r.coin});
        impact_bulletHit(point, direction, nullptr, r.kind, 255, 1);
        EXPECT_EQ(fx_calls, r.calls) << r.what;
    }
}

}  // namespace
