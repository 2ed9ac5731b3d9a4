// Level rule 12's camera and flags by map, and the prop vent's puffs, its
// unseen backlog and its end when the prop goes away.
#include <gtest/gtest.h>

#include <cstring>

#include "game/Effects/PropVent/propvent.h"
#include "game/collision/collision_world.h"
#include "game/core/object.h"
#include "game/core/prop.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/core/placement_geometry.h"
#include "game/levels/placement.h"
#include "game/levels/prop_passes.h"
#include "game/player/player_camera.h"
#include "game/player/player_modes.h"
#include "game/player/player_record.h"
#include "game/particles/particle.h"
#include "setpieces_fakes.h"
#include "support/effect_harness.h"

namespace {

class Rule12 : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        spfakes_reset();
        memset(&p, 0, sizeof p);
        p.playerNumber = 0;
        memset(placements, 0, sizeof placements);
        placements[0x44].state = 5;
        savedRecords = placement_records;
        savedCount = placement_count;
        placement_records = placements;
        placement_count = 0x45;
    }
    void TearDown() override {
        placement_records = savedRecords;
        placement_count = savedCount;
    }
    Player p;
    // The level's placements: the rule switches zone 0x44 on (state 0).
    Placement placements[0x45];
    Placement* savedRecords = nullptr;
    s32 savedCount = 0;
};

TEST_F(Rule12, FlagsByMap) {
    struct Row {
        const char* what;
        s32 map;
        std::vector<s32> inside;
        u32 before, after;
    } rows[] = {
        {"map 47 always clears the top bit", 47, {0x4042}, 0x80000008u, 0x00000008u},
        {"map 30: not in 0x4042, character in 0x4044", 30, {0x4044}, 0x8u, 0xA0001010u},
        {"map 30: in 0x4042, character not in 0x4044", 30, {0x4042}, 0xA0001010u, 0x8u},
        {"map 27: both zones", 27, {0x406E, 0x406F}, 0x0u, 0x80000200u},
        {"map 27: neither zone", 27, {}, 0x80000200u, 0x0u},
        {"another map keeps the flags", 5, {0x4042, 0x406E}, 0x80000200u, 0x80000200u},
    };
    for (const Row& r : rows) {
        spfakes.zonesInside = r.inside;
        p.behaviourState = 0;
        p.modeMask[0] = 1;
        p.cameraFlags[0] = r.before;
        player_levelRule12(&p, r.map, nullptr);
        EXPECT_EQ(p.cameraFlags[0], r.after) << r.what;
    }
}

TEST_F(Rule12, CloseCameraInStateNine) {
    p.behaviourState = 9;
    p.modeMask[0] = 1;
    p.cameraFlags[0] = 0x4;
    player_levelRule12(&p, 30, nullptr);
    EXPECT_EQ(placements[0x44].state, 0);
    // The close camera's state (mode mask 8) pushed onto slot 0 over the old one.
    EXPECT_EQ(p.slotInUse[0], 1);
    EXPECT_EQ(p.modeMask[0], 8u);
    EXPECT_EQ(p.modeMask[1], 1u);
    EXPECT_EQ(p.cameraFlags[0] & 0x300004u, 0x300000u);
    EXPECT_EQ(p.profile[0], 1);
    EXPECT_EQ(p.allowedProfiles[0], 3);
    EXPECT_EQ(p.height, 125.0f);
    EXPECT_EQ(p.heightLimit, 125.0f);
    EXPECT_EQ(p.distance, 220.0f);
    EXPECT_EQ(p.aimPitchTarget, 30.0f);

    // Aiming: only the pitch target changes.
    placements[0x44].state = 5;
    p.modeMask[0] = CAMERA_AIM;
    p.aimPitchTarget = 12.0f;
    player_levelRule12(&p, 5, nullptr);
    EXPECT_EQ(placements[0x44].state, 5);
    EXPECT_EQ(p.aimPitchTarget, 0.0f);

    // Leaving state 9 restores the slot and the far camera.
    p.behaviourState = 0;
    p.modeMask[0] = CAMERA_BEHIND;
    player_levelRule12(&p, 30, nullptr);
    EXPECT_EQ(placements[0x44].state, 0);
    EXPECT_EQ(p.slotInUse[0], 0);  // slot 0 popped
    EXPECT_EQ(p.height, 110.0f);
    EXPECT_EQ(p.distance, 300.0f);
}

class PropVent : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        spfakes_reset();
        playerCountMinusOne = 0;
        game_frameTime = 1.0f;
        memset(props, 0, sizeof props);
        memset(&node, 0, sizeof node);
        savedArray = prop_array, savedCount = prop_count;
        prop_array = props, prop_count = 2;
        props[1].id = 247;
        props[1].position[0] = 100;
        spfakes.node = &node;
    }
    void TearDown() override { prop_array = savedArray, prop_count = savedCount; }

    Prop props[2];
    CollisionNode node;
    Prop* savedArray;
    s32 savedCount;
};

TEST_F(PropVent, PuffsWhileSeenAndKeepsNoBacklogUnseen) {
    EXPECT_EQ(propvent_start(2, 255, 1), nullptr);
    TimedTask* t = propvent_start(0, 255, 1);
    ASSERT_NE(t, nullptr);
    PropVentTaskData* d = (PropVentTaskData*)t->data;
    EXPECT_EQ(d->prop, &props[1]);

    // Unseen: the accumulator climbs past 1 and drops back below it.
    for (s32 n = 0; n < 12; n++) {
        fx_random_floats({1.0f});
        propvent_update(t);
        EXPECT_LE(d->accumulator, 1.0f);
    }
    EXPECT_TRUE(sp_particles().empty());

    node.highY = 1;  // seen in view 0
    d->accumulator = 0.9f;
    fx_random_floats({1.0f});
    propvent_update(t);  // 0.9 + 0.363: one puff at the emit point
    std::vector<Particle*> puffs = sp_particles();
    ASSERT_EQ(puffs.size(), 1u);
    EXPECT_EQ(puffs[0]->t.sprite, 41);
    EXPECT_EQ(puffs[0]->t.life, 50);
    EXPECT_NEAR(puffs[0]->t.position.x, 73.9f, 0.05f);
    EXPECT_NEAR(puffs[0]->t.position.y, 28.2f, 0.05f);
    EXPECT_NEAR(puffs[0]->t.position.z, 482.1f, 0.05f);
}

TEST_F(PropVent, EndsWhenItsPropGoesAway) {
    TimedTask* t = propvent_start(0, 255, 1);
    ASSERT_NE(t, nullptr);
    node.highY = 1;
    prop_count = 1;  // the prop dropped off the end of the array
    propvent_update(t);
    EXPECT_EQ(t->kind, 1);
    EXPECT_TRUE(sp_particles().empty());

    prop_count = 2;
    t = propvent_start(0, 255, 1);
    props[1].id = 12;  // the slot now holds another prop
    propvent_update(t);
    EXPECT_EQ(t->kind, 1);

    // A prop in no collision node makes a vent that does nothing.
    props[1].id = 247;
    spfakes.node = nullptr;
    t = propvent_start(0, 255, 1);
    ASSERT_NE(t, nullptr);
    for (s32 n = 0; n < 5; n++) propvent_update(t);
    EXPECT_EQ(t->kind, TASK_OBJECT_KIND);
    EXPECT_TRUE(sp_particles().empty());
}

}  // namespace
