// The scene shake: its sounds, view shakes and rumble with or without scene
// points, and the bursts at the points that the level gives.
#include <cstring>

#include <gtest/gtest.h>

#include "game/Effects/SceneShake/sceneshake.h"
#include "game/core/view.h"
#include "game/player/view_shake.h"
#include "game/objects/burst_model.h"
#include "game/objects/partmodel.h"
#include "setpieces_fakes.h"
#include "support/effect_harness.h"

namespace {

class SceneShake : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        spfakes_reset();
        playerCountMinusOne = 1;
        for (ScenePoint*& p : fx_scenePoints) p = nullptr;
    }
    void TearDown() override {
        playerCountMinusOne = 0;
        for (ScenePoint*& p : fx_scenePoints) p = nullptr;
    }
};

TEST_F(SceneShake, WithoutScenePointsStillSoundsShakesAndRumbles) {
    fx_startSceneShake();
    EXPECT_TRUE(fx_calls.empty());
    // A view shake for each of the two players, one rumble for every pad.
    std::vector<ObjectHeader*> shakes = fx_objects(VIEW_SHAKE_KIND);
    ASSERT_EQ(shakes.size(), 2u);
    EXPECT_EQ(((ViewShake*)shakes[0])->head.player + ((ViewShake*)shakes[1])->head.player, 1);
    EXPECT_EQ(fx_rumbles(), std::vector<std::string>{"rumble flags 1 timer 100 level 0 players 255 hook -1"});
    EXPECT_EQ(fx_random_order(), "");
    // Three rumbles of the ground at the level's three places, heard from the
    // origin, inside their far limit.
    const std::vector<std::string> sounds = {
        "request 696 at -2038,1560,-2631 vol 32767 near 3000 far 12000 playing",
        "request 695 at -319,-273,-3419 vol 32767 near 3000 far 12000 playing",
        "request 694 at 1519,947,-2633 vol 32767 near 3000 far 12000 playing",
    };
    EXPECT_EQ(fx_soundRequests(), sounds);
}

TEST_F(SceneShake, BurstsAtTheLevelsPoints) {
    ScenePoint second = {100, 50, -300, 200, 80};
    fx_scenePoints[1] = &second;
    // scale 12 + 4 x 0.5, alpha 200 + 10 (the model burst then draws its turn
    // and spin); 3 + (1 & 1) rings at angles (-13 + 70 mod 64) & 255 = -7 &
    // 255 = 249, then -13 + 0 = 243 (and the random heights 0.25 x 80 and 0).
    fx_random_floats({0.5f, 0.0f, 0.0f, 0.25f});
    fx_random_ints({10, 1, 70});
    fx_sceneBurst(1);
    EXPECT_EQ(fx_random_order(), "fr" "ff" "r" "rfrfrfrf");
    // The model burst: model 84 at the point's middle, growing by 6.6943 over
    // 14 ticks from alpha 210, at the fixed height 2.609.
    std::vector<ObjectHeader*> models = fx_objects(PARTMODEL_KIND);
    ASSERT_EQ(models.size(), 1u);
    const ModelParticle* m = (const ModelParticle*)models[0];
    EXPECT_EQ(m->t.modelId, 84);
    EXPECT_EQ(m->t.position[0], 100.0f);
    EXPECT_EQ(m->t.position[1], 90.0f);
    EXPECT_EQ(m->t.position[2], -300.0f);
    EXPECT_FLOAT_EQ(m->t.height, 2.609f);
    EXPECT_EQ(m->t.alpha, 210);
    GrowFadeExtra e;
    memcpy(&e, m->extra, sizeof e);
    EXPECT_FLOAT_EQ(e.duration, 14.0f);
    EXPECT_FLOAT_EQ(e.growth, 6.6943f);
    EXPECT_FLOAT_EQ(e.startAlpha, 210.0f);
    EXPECT_EQ(e.keepHeight, 1);
    EXPECT_EQ(sp_count("rings at"), 4);
    ASSERT_GE(fx_calls.size(), 1u);
    EXPECT_NE(fx_calls[0].find(" 70 "), std::string::npos) << fx_calls[0];  // 50 + 0.25 x 80
    EXPECT_NE(fx_calls[0].find("yaw 209"), std::string::npos) << fx_calls[0];  // 249 - 40

    fx_calls.clear();
    fx_sceneBurst(0);  // no point 0
    fx_sceneBurst(3);  // past the list
    EXPECT_TRUE(fx_calls.empty());
    EXPECT_EQ(fx_objects(PARTMODEL_KIND).size(), 1u);
}

}  // namespace
