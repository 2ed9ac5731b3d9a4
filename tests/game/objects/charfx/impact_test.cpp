// Character bursts and shot impacts, read through the calls they make.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "charfx_fakes.h"
#include "game/Effects/Blood/blood.h"
#include "game/core/view.h"
#include "game/levels/level_setup.h"
#include "game/objects/impact_character.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "support/effect_harness.h"

namespace {

class ImpactTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        partmodel_resetModels();
        cfakes = CharFxFakes();
        playerCountMinusOne = 0;
        level_fxDensity = 0.0f;
    }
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
    EXPECT_TRUE(fx_calls.empty());
    EXPECT_TRUE(models().empty());
}

// Every burst plays its three sounds, shakes, rumbles and leaves a corpse;
// only a character with joint matrices this frame throws gibs: models 108,
// 109 and 110 and the blood kind's list from its third entry on.
TEST_F(ImpactTest, BurstThrowsGibsOnlyWithJoints) {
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
        impact_characterHit(ch, 255, 1);
        EXPECT_EQ(fx_calls, (std::vector<std::string>{"sound 1224 vol -32000", "sound 694 vol 32000",
                                                      "sound 689 vol 32000", "shake", "rumble", "corpse"}))
            << r.what;
        const std::vector<std::string> gibs = models();
        EXPECT_EQ((s32)gibs.size() - (r.joints ? 2 : 0), r.gibs) << r.what;
        if (r.joints) {
            const std::string chunk = "model " + std::to_string(BloodChunkLists[r.bloodKind][2]) + " motion 8";
            EXPECT_EQ(std::count(gibs.begin(), gibs.end(), "model 108 motion 8"), 1) << r.what;
            EXPECT_GE(std::count(gibs.begin(), gibs.end(), chunk), 1) << r.what;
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
        const char* debris;  // the model particle left, null none
    } rows[] = {
        {"kind 6 does nothing", 6, true, 1, 0, 1, {}, nullptr},
        {"kind 5: no debris, a hole", 5, true, 1, 0, 1, {"hole"}, nullptr},
        {"kind 0 embeds its piece", 0, true, 1, 0, 1, {"hole"}, "model 52 motion 12"},
        {"kind 0 without a surface", 0, false, 1, 0, 1, {}, "model 52 motion 12"},
        {"kind 1 thud on a hittable surface", 1, true, 1, 0, 1, {"sound 176", "hole"}, "model 77 motion 12"},
        {"kind 1 ricochet, one view", 1, true, 1, 1, 1, {"queue 1113", "sound 262", "hole"}, "model 77 motion 8"},
        {"kind 1 ricochet off an unhittable prop", 1, true, 0, 0, 1, {"queue 1113", "sound 262"},
         "model 77 motion 8"},
        {"kind 1 ricochet, two views", 1, true, 1, 1, 2, {"sound 1113", "hole"}, "model 77 motion 8"},
        {"kind 1 ricochet, three views: no debris", 1, true, 1, 1, 3, {"sound 1113", "hole"}, nullptr},
    };
    const float point[3] = {10, 20, 30}, direction[3] = {0, 0, 1};
    for (const Row& r : rows) {
        SetUp();
        cfakes.rayHits = r.surface;
        cfakes.hittable = r.hittable;
        playerCountMinusOne = r.views - 1;
        fx_random_ints({r.coin});
        impact_bulletHit(point, direction, nullptr, r.kind, 255, 1);
        // The hole is the last thing a shot leaves: a blood-kind quad on the surface.
        std::vector<std::string> got = fx_calls;
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
            for (s32 kind : {QUAD_KIND, QUAD_KIND_LATE})
                for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                    got.push_back("hole");
        EXPECT_EQ(got, r.calls) << r.what;
        EXPECT_EQ(models(), r.debris ? std::vector<std::string>{r.debris} : std::vector<std::string>{}) << r.what;
    }
}

}  // namespace
