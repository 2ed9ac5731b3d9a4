// The twin-barrel weapon: the recorded shot, the spurt's views, a Character
// without joint matrices, and the flash burst.
#include <gtest/gtest.h>

#include "game/Effects/TwinBarrel/twinbarrel.h"
#include "game/characters/character.h"
#include "game/core/view.h"
#include "game/player/player_record.h"
#include "game/particles/pad.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/light_effect.h"
#include "game/particles/light_record.h"
#include "game/player/camera_quake.h"
#include "setpieces_fakes.h"
#include "support/effect_harness.h"

namespace {

class TwinBarrel : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        spfakes_reset();
        playerCountMinusOne = 0;
        ch = fx_fakeCharacter(2, 9, 26);
        fx_setJointTranslation(ch, TWIN_WEAPON_JOINT, 100.0f, 50.0f, 0.0f);
        ch->posX = 100.0f;
        ch->posZ = 0.0f;
    }
    Character* ch = nullptr;
    // The attack between the two points is made by the stand-in character
    // of the overflow slot: attack 35 (+ 1) from slot 2 facing ch's heading 0.
    void expectAttackAt(float x, float y, float z) const {
        const Character* stand = &characters[CHARACTER_OVERFLOW_SLOT];
        EXPECT_EQ(stand->kind, 255);
        EXPECT_EQ(stand->attack, 35 + 1);
        EXPECT_EQ(stand->relatedSlot, 2 + 1);
        EXPECT_EQ(stand->headingTarget, 0);
        EXPECT_EQ(stand->posX, x);
        EXPECT_EQ(stand->posY, y);
        EXPECT_EQ(stand->posZ, z);
    }
    void clearStand() const {
        memset(&characters[CHARACTER_OVERFLOW_SLOT], 0, sizeof(Character));
    }
};

TEST_F(TwinBarrel, AimedShotFromTheSecondPoint) {
    // halfWidth 25 + 10 x 0.5, length 600 + 200 x 0.25, alpha 200 + 60 mod 56.
    fx_random_floats({0.0f, 0.0f, 0.0f, 0.5f, 0.25f});
    fx_random_ints({5, 1, 0, 0, 60});  // the flash light's radius and time first
    shot_fireTwinAimed(ch, 255, 1);
    std::vector<std::string> shots;
    for (const std::string& c : fx_calls)
        if (c.compare(0, 4, "shot") == 0) shots.push_back(c);
    ASSERT_EQ(shots.size(), 1u);
    // From B = (0, 10, 27) on joint 9 towards the point 2000 ahead (heading 0: +x).
    EXPECT_EQ(shots[0],
              "shot from 100 60 27 at 2100 0 0 hit 0 0 0 speed 300 1 sizes 30 650 50 0 unit 0 alpha 204 shooter 9 "
              "options 1 1 0 255 1 1 end 0 kind 35 mask 255 filter -1 extra 0 owner 255 list 1");
    expectAttackAt(100.0f, -22.0f, 27.0f);  // between (100, -105, 27) and (100, 60, 27)
    EXPECT_EQ(fx_calls[0].compare(0, 32, "spurt joint 9 from 0 -155 27 to "), 0) << fx_calls[0];
    EXPECT_NE(fx_calls[0].find("mask 255 attachment -1"), std::string::npos) << fx_calls[0];
    // The flash: a warm light of radius 20 + 5 for 4 + 1 ticks at the first point.
    std::vector<ObjectHeader*> lights = fx_objects(LIGHT_KIND);
    ASSERT_EQ(lights.size(), 1u);
    const LightEffect* e = (const LightEffect*)lights[0];
    EXPECT_EQ(e->params.timer, 5);
    EXPECT_EQ(e->head.ownerTag, 255);
    EXPECT_EQ(e->head.list, 1);
    ASSERT_NE(e->light, nullptr);
    EXPECT_EQ(e->light->x, 100);
    EXPECT_EQ(e->light->y, -105);
    EXPECT_EQ(e->light->z, 27);
    EXPECT_EQ(e->light->intensity, 25);
    EXPECT_EQ(e->light->red, 255);
    EXPECT_EQ(e->light->green, 232);
    EXPECT_EQ(e->light->blue, 171);
}

TEST_F(TwinBarrel, SpurtHiddenOnlyFromTheLookingPlayer) {
    CharacterBrain brain = {};
    Player* p = player_get(1);
    p->playerNumber = 1;
    ch->player = (u8*)p;
    ch->brain = &brain;
    brain.lookFlag = 2;
    shot_fireTwinAttack(ch, 255, 1, nullptr, nullptr);
    EXPECT_EQ(sp_count("spurt joint 9"), 1);
    EXPECT_NE(fx_calls[0].find("mask 253 "), std::string::npos) << fx_calls[0];
    EXPECT_EQ(fx_rumbles(), std::vector<std::string>{"rumble flags 1 timer 20 level 8 players 2 hook -1"});
    EXPECT_EQ(fx_objects(PAD_RUMBLE_KIND)[0]->ownerTag, 255);

    brain.lookFlag = 0;
    fx_calls.clear();
    shot_fireTwinAttack(ch, 255, 1, nullptr, nullptr);
    EXPECT_NE(fx_calls[0].find("mask 255 "), std::string::npos) << fx_calls[0];
    ch->player = nullptr;
    ch->brain = nullptr;
}

TEST_F(TwinBarrel, WithoutJointsOrWhenCulled) {
    Player* p = player_get(0);
    p->playerNumber = 0;
    ch->player = (u8*)p;
    ch->hiddenInViews = 0xF;  // culled everywhere: no spurt
    Vec3f a, b;
    clearStand();
    shot_fireTwinAttack(ch, 255, 1, &a, &b);
    EXPECT_EQ(sp_count("spurt"), 0);
    EXPECT_EQ(characters[CHARACTER_OVERFLOW_SLOT].attack, 35 + 1);
    EXPECT_EQ(fx_rumbles().size(), 1u);

    fx_calls.clear();
    ch->hiddenInViews = 0;
    ch->joints = nullptr;
    ch->posY = 10.0f;
    shot_fireTwinAttack(ch, 255, 1, &a, &b);
    EXPECT_EQ(a.y, 80.0f);
    EXPECT_EQ(b.y, 80.0f);
    EXPECT_EQ(sp_count("spurt"), 0);
    expectAttackAt(100.0f, 80.0f, 0.0f);
    EXPECT_EQ(fx_rumbles().size(), 2u);  // one more

    // The flash burst does nothing at all without joint matrices.
    fx_calls.clear();
    fx_flashScatterAtJoint(ch, 255);
    EXPECT_TRUE(fx_calls.empty());
    ch->player = nullptr;
}

TEST_F(TwinBarrel, FlashBurst) {
    fx_setJointTranslation(ch, FLASH_SCATTER_JOINT, 0.0f, 100.0f, 0.0f);
    ch->heading = 0x4000;
    fx_random_ints({5, 3, 2, 6, 4});  // the flash light's radius and time last
    fx_flashScatterAtJoint(ch, 255);
    const std::vector<std::string> want = {
        "vertical fan heading 128 0..255 count 45 row 8 at 58 70 0 radius 10 factor 0 owner 255",
    };
    EXPECT_EQ(fx_calls, want);
    // The flash: a pink light of radius 34 + 6 for 20 + 4 ticks at the fan's point.
    std::vector<ObjectHeader*> lights = fx_objects(LIGHT_KIND);
    ASSERT_EQ(lights.size(), 1u);
    const LightEffect* e = (const LightEffect*)lights[0];
    EXPECT_EQ(e->params.timer, 24);
    EXPECT_EQ(e->head.ownerTag, 255);
    EXPECT_EQ(e->head.list, 0);
    ASSERT_NE(e->light, nullptr);
    EXPECT_EQ(e->light->x, 58);
    EXPECT_EQ(e->light->y, 70);
    EXPECT_EQ(e->light->z, 0);
    EXPECT_EQ(e->light->intensity, 40);
    EXPECT_EQ(e->light->red, 255);
    EXPECT_EQ(e->light->green, 161);
    EXPECT_EQ(e->light->blue, 162);
    // Player 0's camera quake 6 with its phases reported, and player 0's pad.
    EXPECT_EQ(cameraQuakes[0].time, 0.0f);
    EXPECT_EQ(cameraQuakes[0].reportPhases, 1u);
    EXPECT_EQ(cameraQuakes[0].peak, (float)cameraQuakePresets[6].peak);
    EXPECT_EQ(fx_rumbles(), std::vector<std::string>{"rumble flags 1 timer 15 level 7 players 1 hook -1"});
    EXPECT_EQ(fx_objects(PAD_RUMBLE_KIND)[0]->ownerTag, 255);
}

}  // namespace
