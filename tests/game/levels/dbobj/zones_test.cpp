// Arc chains and the button-energised zones: the chain's zigzag and its
// segments lit one after another, and the discharge states of the volume,
// box and area tasks over two presses and the 300 ticks of a discharge.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "fakes.h"
#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/core/object.h"
#include "game/core/prop.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/arc_chain.h"
#include "game/levels/arc_zones.h"
#include "game/levels/placement.h"
#include "game/levels/placement_spawn.h"
#include "game/levels/prop_passes.h"
#include "game/levels/zone_actions.h"
#include "port_ram.h"
#include "support/game_run.h"

using namespace dbobjfake;

namespace {

class DbobjFixture : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        game_frameTicks = 1;
        game_frameTime = 1.0f;
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        // The arcs' spawn times and lives come from the game's generator:
        // each test starts it from the same seed.
        math_randomSeed(1);
        reset();
    }
    static s32 count(s32 kind) {
        s32 n = 0;
        for (s32 list = 0; list < 2; list++)
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
        return n;
    }
};

ArcChainParams chainParams() {
    ArcChainParams p;
    memset(&p, 0, sizeof p);
    p.widthBase = 10.0f;
    p.jitter = 5.0f;
    p.bendBase = 20.0f;
    p.pitchRange = 100;
    p.lifeMin = 3;
    p.countMin = 4;
    p.alphaBase = 100;
    return p;
}

using Chains = DbobjFixture;

TEST_F(Chains, SpreadZeroIsStraightAndSpreadHalfStaysBetweenTheNeighbours) {
    const Vec3f start = {0, 0, 0}, end = {800, 80, -160};
    ArcChainParams p = chainParams();
    TimedTask* t = dbobj_createArcChain(&start, &end, 3, &p, ARC_CHAIN_TYPE_OWNED, OBJECT_NO_OWNER, 0, 0.0f);
    ASSERT_NE(t, nullptr);
    ArcChain* c = arcChain_of(t);
    ASSERT_EQ(c->count, 9);
    for (s32 i = 0; i < 9; i++) {
        float f = i / 8.0f;
        EXPECT_NEAR(c->points[i].x, 800 * f, 1e-3) << i;
        EXPECT_NEAR(c->points[i].y, 80 * f, 1e-3) << i;
        EXPECT_NEAR(c->points[i].z, -160 * f, 1e-3) << i;
    }
    for (s32 round = 0; round < 20; round++) {
        dbobj_arcChainJitter(c->points, 0, 8, 0.5f);
        // Every point lies on the line, between its parent interval's ends:
        // with x growing along the line, x never goes backward.
        for (s32 i = 1; i < 9; i++) EXPECT_GE(c->points[i].x, c->points[i - 1].x - 1e-3) << i;
        for (s32 i = 0; i < 9; i++) EXPECT_NEAR(c->points[i].y, c->points[i].x * 0.1f, 1e-2);
    }
}

TEST_F(Chains, EachSegmentGetsOneArcAfterTheOtherAndTheChainEndsAfterTheLast) {
    const Vec3f start = {0, 0, 0}, end = {300, 0, 0};
    ArcChainParams p = chainParams();
    TimedTask* t = dbobj_createArcChain(&start, &end, 0, &p, ARC_CHAIN_TYPE_OWNED, OBJECT_NO_OWNER, 0, 0.3f);
    ArcChain* c = arcChain_of(t);
    EXPECT_EQ(c->count, 2);  // k = 0: two points, one segment
    dbobj_updateArcChain(t);
    Arc* a = c->live;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(c->segment, 1);
    EXPECT_EQ(a->p.type, ARC_TYPE_CHAIN);
    EXPECT_EQ(a->p.control[0].x, 0.0f);
    EXPECT_EQ(a->p.control[3].x, 300.0f);
    // The bend points lie below the ends (pitch window under -64) at the bend distance.
    EXPECT_NEAR(std::sqrt(a->p.control[1].x * a->p.control[1].x + a->p.control[1].y * a->p.control[1].y +
                          a->p.control[1].z * a->p.control[1].z),
                20.0f, 1e-2);
    dbobj_updateArcChain(t);  // the arc still lives: nothing new
    EXPECT_EQ(count(ARC_KIND), 1);
    object_kill(&a->head);     // the arc's end frees the chain's live slot
    EXPECT_EQ(c->live, nullptr);
    dbobj_updateArcChain(t);
    EXPECT_EQ(t->timer, -1);
    EXPECT_TRUE(t->flags & TASK_FLAG_COUNTDOWN);
}

TEST_F(Chains, MessageSeventyFiveEndsOnlyTheOwnedChainsAndTheirArcs) {
    const Vec3f start = {0, 0, 0}, end = {300, 0, 0};
    ArcChainParams p = chainParams();
    TimedTask* owned = dbobj_createArcChain(&start, &end, 2, &p, ARC_CHAIN_TYPE_OWNED, OBJECT_NO_OWNER, 0, 0.3f);
    TimedTask* other = dbobj_createArcChain(&start, &end, 2, &p, ARC_CHAIN_TYPE_EFFECT, OBJECT_NO_OWNER, 0, 0.3f);
    dbobj_updateArcChain(owned);
    ASSERT_EQ(count(ARC_KIND), 1);
    task_broadcast(nullptr, ARC_CHAIN_MSG_END);
    EXPECT_EQ(owned->kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(count(ARC_KIND), 0);
    EXPECT_EQ(other->kind, TASK_OBJECT_KIND);
}

using Zones = DbobjFixture;

struct ZoneLevel {
    Placement volume, box, area;
    TimedTask* volumeTask = nullptr;
    TimedTask* boxTask = nullptr;
    TimedTask* areaTask = nullptr;
};

TimedTask* lastTask() {
    ObjectHeader* o = object_lists.heads[0][TASK_OBJECT_KIND];
    return (TimedTask*)o;  // new instances go to the head of their list
}

void makeLevel(ZoneLevel* z) {
    memset(&z->volume, 0, sizeof z->volume);
    memset(&z->box, 0, sizeof z->box);
    memset(&z->area, 0, sizeof z->area);
    z->volume = {100, 0, 100, 200, 300, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
    z->box = {0, 0, 0, 100, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
    z->area = {0, 0, 0, 100, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
    PlacementKind3Table[6](&z->volume);
    z->volumeTask = lastTask();
    PlacementK12S9S5Table[0](&z->box);
    z->boxTask = lastTask();
    PlacementKind3Table[20](&z->area);
    z->areaTask = lastTask();
}

void run(s32 frames) {
    for (s32 i = 0; i < frames; i++) object_updatePassA();
}

TEST_F(Zones, TwoPressesRestartTheVolumesButNotARunningBoxAndTheDischargeEndsAfter300Ticks) {
    ZoneLevel z;
    makeLevel(&z);
    ArcVolumeTask* v = (ArcVolumeTask*)z.volumeTask->data;
    ArcBoxTask* b = (ArcBoxTask*)z.boxTask->data;
    BurstAreaTask* a = (BurstAreaTask*)z.areaTask->data;
    ASSERT_EQ(z.volumeTask->taskKind, ARC_VOLUME_TASK_KIND);
    ASSERT_EQ(z.boxTask->taskKind, ARC_BOX_TASK_KIND);
    ASSERT_EQ(z.areaTask->taskKind, BURST_AREA_TASK_KIND);
    // Created idle; the box's corners and edges in their own fields.
    EXPECT_EQ(v->countdown, -1);
    EXPECT_EQ(b->countdown, -1);
    EXPECT_EQ(b->presser, nullptr);
    EXPECT_FLOAT_EQ(b->corners[0].x, -100.0f);
    EXPECT_FLOAT_EQ(b->corners[0].z, -50.0f);
    EXPECT_FLOAT_EQ(b->edges[0].x, 200.0f);
    EXPECT_FLOAT_EQ(b->edges[1].z, 100.0f);
    EXPECT_EQ(dbobj_findArcBoxTask(&z.box), b);
    EXPECT_EQ(dbobj_findArcBoxTask(&z.volume), nullptr);

    run(5);  // idle: nothing moves, the box keeps its zone switched off
    EXPECT_EQ(z.box.state, PLACEMENT_DISABLED);
    EXPECT_EQ(v->countdown, -1);

    Character* presser = &characters[2];
    presser->classId = 1;
    task_broadcast(&presser, ZONE_MSG_DISCHARGE);
    EXPECT_EQ(v->countdown, 300);
    EXPECT_EQ(b->countdown, 300);
    EXPECT_EQ(b->presser, presser);
    EXPECT_TRUE(a->flags & BURST_AREA_ACTIVE);
    EXPECT_EQ(calls.back(), "sound 566");
    run(1);
    EXPECT_EQ(z.box.state, 0);  // the zone acts while the box discharges
    EXPECT_EQ(b->countdown, 299);
    run(99);

    // A second press 100 ticks on: the volume starts again, the box runs on.
    Character* nobody = nullptr;
    task_broadcast(&nobody, ZONE_MSG_DISCHARGE);
    EXPECT_EQ(v->countdown, 300);
    EXPECT_EQ(b->countdown, 200);
    EXPECT_EQ(b->presser, presser);

    run(200);
    EXPECT_EQ(b->countdown, 0);
    EXPECT_TRUE(a->flags & BURST_AREA_ACTIVE);
    ASSERT_GT(count(TASK_OBJECT_KIND), 3) << "the box's chains";
    b->node = &z;
    masked = true;  // (no view sees the last frame: it spawns no new chain)
    run(1);  // the box runs out: the areas and its chains stop
    masked = false;
    EXPECT_LT(b->countdown, 0);
    EXPECT_FALSE(a->flags & BURST_AREA_ACTIVE);
    EXPECT_EQ(count(TASK_OBJECT_KIND), 3);
    run(1);
    EXPECT_EQ(z.box.state, PLACEMENT_DISABLED);
    EXPECT_GT(count(ARC_KIND), 0) << "the volume's arcs run out by themselves";
    run(100);
    EXPECT_LT(v->countdown, 0);
}

TEST_F(Zones, AnUnseenVolumeCountsDownWithoutSpawningAndGroundlessPointsMakeNoArc) {
    ZoneLevel z;
    makeLevel(&z);
    ArcVolumeTask* v = (ArcVolumeTask*)z.volumeTask->data;
    Character* nobody = nullptr;
    task_broadcast(&nobody, ZONE_MSG_DISCHARGE);
    // Only the volume strikes: the box's chains (arcs that need no ground)
    // stay out of the count.
    ((ArcBoxTask*)z.boxTask->data)->countdown = -1;
    v->node = &z;  // any node: the view test answers
    masked = true;
    run(10);
    EXPECT_EQ(v->countdown, 290);
    EXPECT_EQ(v->accumulator, 0.0f);
    EXPECT_EQ(count(ARC_KIND), 0);
    masked = false;
    groundFound = false;
    run(10);
    EXPECT_EQ(count(ARC_KIND), 0);
    EXPECT_LT(v->accumulator, 1.0f);
    groundFound = true;
    groundHeight = -40.0f;
    run(10);
    ASSERT_GT(count(ARC_KIND), 0);
    Arc* arc = (Arc*)object_lists.heads[0][ARC_KIND];
    EXPECT_FLOAT_EQ(arc->p.control[0].y, 300.0f);  // the volume's top
    EXPECT_FLOAT_EQ(arc->p.control[3].y, -40.0f);  // the ground found
    EXPECT_FLOAT_EQ(arc->p.width, 45.0f);
}

TEST_F(Zones, TheButtonsIdPicksTheMessageAndTheBoxsPresserIsTheZonesAttacker) {
    ZoneLevel z;
    makeLevel(&z);
    ArcBoxTask* b = (ArcBoxTask*)z.boxTask->data;
    static Prop prop;
    memset(&prop, 0, sizeof prop);
    for (u8 id : {245, 250}) {
        prop.id = id;
        dbobj_onButtonPressed(&prop);
        EXPECT_EQ(b->countdown, -1) << (int)id;
    }
    prop.id = 246;
    dbobj_onButtonPressed(&prop);  // nobody touches it: still a discharge, no presser
    EXPECT_EQ(b->countdown, 300);
    EXPECT_EQ(b->presser, nullptr);
}

}  // namespace
