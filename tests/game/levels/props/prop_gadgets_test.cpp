// The level gadgets on hand-built props and a player character: ride-state
// traces of the tipping platform and the map-10 hook, and the followers.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/waypoint_routes.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_gadgets.h"
#include "game/player/player_state.h"
#include "port_ram.h"

namespace {

// Drives the level gadgets' update routines directly, one call per tick, on three zeroed props and
// characters placed by hand. setUp must run first in each test, because it maps the game memory,
// clears the shared props, brain and character slots, and points the game's globals at them. A
// test then puts a prop and, where needed, a character in place, calls one update routine
// repeatedly, and reads the result from the prop's fields and from the brain. Several tests carry
// their own small model of the motion and compare it with the prop frame by frame.
enum : s32 { PROPS = 3 };

Prop g_props[PROPS];
CharacterBrain g_brain;

void setUp(s32 map) {
    port_map_game_ram();
    memset(g_props, 0, sizeof g_props);
    memset(&g_brain, 0, sizeof g_brain);
    memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
    prop_array = g_props;
    prop_count = PROPS;
    // One tick and a frame time of 1 make each update call exactly one step, so the loops below
    // can count calls as ticks.
    game_frameTicks = 1;
    game_frameTime = 1.0f;
    game_currentMap = (u32)map;
    cutscene_running = 0;
    playerRecords = nullptr;
    for (s32 i = 0; i < PROPS; i++) {
        g_props[i].byte110 = 255;
        // The ids are 10, 11 and 12. Followers name their leader by such an id, so 10 finds
        // g_props[0] and 99 finds no prop.
        g_props[i].id = (u8)(10 + i);
        for (s32 k = 0; k < 3; k++) g_props[i].scale[k] = 1.0f;
    }
}

// A player character standing with its top (height 50) 10 below a point.
Character* riderUnder(float x, float y, float z) {
    Character* ch = &characters[0];
    ch->classId = PROP_CLASS_PLAYER;
    ch->playerNumber = 0;
    // The gadgets report the ride through the brain, so the tests read jumpLock and ridePoint from
    // g_brain and not from the returned character.
    ch->brain = &g_brain;
    ch->height = 50;
    ch->posX = x;
    ch->posY = y - 60.0f;
    ch->posZ = z;
    return ch;
}

TEST(PropGadgets, ATippingPlatformWaitsForItsRiderTipsToItsAngleAndComesBack) {
    // Map 11: tip angle 40, ride point (70, 120, 329), radius 200, returns by itself.
    setUp(11);
    Prop* p = &g_props[0];
    p->position[0] = 1000;
    Character* ch = riderUnder(1070.0f, 120.0f, 329.0f);
    prop_updateTippingPlatform(p);
    EXPECT_EQ(g_brain.jumpLock, RIDE_MOUNTED);
    EXPECT_EQ(prop_motionState(p), PROP_MOTION_OUT);
    // The ride point is reported in world coordinates: the prop's x of 1000 plus the offset of 70.
    EXPECT_EQ(g_brain.ridePoint[0], 1070);
    EXPECT_EQ(g_brain.ridePoint[1], 120);
    EXPECT_EQ(g_brain.ridePoint[2], 329);
    EXPECT_TRUE(prop_contactFlags(p) & PROP_CONTACT_NO_COLLISION);
    // The mount countdown of 50 ticks: mounted, not tipping.
    for (s32 f = 1; f < 50; f++) {
        // The first call above mounted the rider, and these 49 bring the count to 50. The platform
        // starts carrying on call 51.
        prop_updateTippingPlatform(p);
        EXPECT_EQ(g_brain.jumpLock, RIDE_MOUNTED) << f;
        EXPECT_EQ(prop_rot(p, 0), 0.0f) << f;
    }
    // Then carried: the speed grows by the acceleration, which grows by 0.03.
    float angle = 0.0f, speed = 0.0f, acceleration = 0.0f;
    // The speed takes the old acceleration before that grows, so the first carried frame still
    // shows angle 0, then 0.03, 0.12 and 0.30. The order of these sums must match the platform's,
    // or every later angle is off.
    s32 frames = 0;
    while (prop_motionState(p) == PROP_MOTION_OUT && frames < 200) {
        prop_updateTippingPlatform(p);
        frames++;
        speed += acceleration;
        acceleration += 0.03f;
        angle += speed;
        // Frame 20 reaches 39.9 and frame 21 would reach 46.2. The platform stops at exactly 40
        // there and lets the rider go, so the model's overshoot is not compared; the checks after
        // the loop cover that frame.
        if (angle >= 40.0f) break;
        EXPECT_FLOAT_EQ(prop_rot(p, 0), angle) << frames;
        EXPECT_EQ(g_brain.jumpLock, RIDE_CARRIED) << frames;
    }
    EXPECT_EQ(prop_rot(p, 0), 40.0f);
    EXPECT_EQ(prop_motionState(p), PROP_MOTION_FAR);
    EXPECT_EQ(g_brain.jumpLock, RIDE_FREE);
    // This map's platforms come back by themselves, 0.1 faster each frame.
    ch->posY = -5000.0f;
    // The rider is now far below, so it cannot be taken again during the return. Here the speed
    // grows before it is used: 39.9, 39.7, 39.4, and so on.
    angle = 40.0f;
    speed = 0.0f;
    for (s32 f = 0; f < 100 && prop_motionState(p) != PROP_MOTION_REST; f++) {
        prop_updateTippingPlatform(p);
        speed += 0.1f;
        angle -= speed;
        // After 27 frames the model stands at 2.2 and the next step gives -0.6. The prop is held
        // at 0 on that frame, so only positive angles are compared.
        if (angle > 0.0f) EXPECT_FLOAT_EQ(prop_rot(p, 0), angle) << f;
    }
    EXPECT_EQ(prop_motionState(p), PROP_MOTION_REST);
    EXPECT_EQ(prop_rot(p, 0), 0.0f);
    EXPECT_FALSE(prop_contactFlags(p) & PROP_CONTACT_NO_COLLISION);
}

TEST(PropGadgets, TippingPlatformsOutsideTheirMapsOrHeldOnMap65TakeNoRider) {
    for (s32 map : {0, 12, 65}) {
        setUp(map);
        Prop* p = &g_props[0];
        if (map == 65) prop_state(p) |= PROP_STATE_HOLD;
        riderUnder(0.0f, 25.0f, 336.0f);   // map 65's ride point
        // Sixty calls outlast the 50-tick mount seen on map 11, so a rider taken by mistake would
        // have time to show up in jumpLock.
        for (s32 f = 0; f < 60; f++) prop_updateTippingPlatform(p);
        EXPECT_EQ(g_brain.jumpLock, RIDE_FREE) << map;
        EXPECT_EQ(prop_rot(p, 0), 0.0f) << map;
        EXPECT_EQ(prop_motionState(p), PROP_MOTION_REST) << map;
    }
}

TEST(PropGadgets, AHeldHookOnMap10HoldsItsRiderFor50TicksAndNeverMoves) {
    setUp(10);
    Prop* p = &g_props[0];
    p->position[1] = 1000;
    prop_state(p) |= PROP_STATE_HOLD;
    // The hook's ride point lies 729 below the prop, at height 271, and the rider's top is placed
    // 10 under that.
    riderUnder(0.0f, 1000.0f - 729.0f, 0.0f);
    std::vector<u8> states;
    for (s32 f = 0; f < 55; f++) {
        prop_updateFacingLift(p);
        states.push_back(g_brain.jumpLock);
        EXPECT_EQ(p->position[1], 1000) << f;
        EXPECT_EQ(g_brain.ridePoint[1], 1000 - 729) << f;
    }
    // The call that takes the rider already counts as a tick: calls 1 to 49 report RIDE_HELD and
    // call 50, index 49, is the first to report RIDE_HELD_OVER.
    for (s32 f = 0; f < 49; f++) EXPECT_EQ(states[f], RIDE_HELD) << f;
    for (s32 f = 49; f < 55; f++) EXPECT_EQ(states[f], RIDE_HELD_OVER) << f;
}

TEST(PropGadgets, FollowersTakeTheirLeadersPositionOrStayWithoutOne) {
    setUp(0);
    Prop* follower = &g_props[1];
    prop_param(follower) = 10;   // g_props[0]
    g_props[0].position[0] = 11;
    g_props[0].position[1] = 22;
    g_props[0].position[2] = 33;
    prop_updateFollowProp(follower);
    EXPECT_EQ(follower->position[2], 33);
    prop_param(follower) = 99;   // nobody
    // Moving the old leader shows that the follower has really let go: it must keep 33 and not
    // pick up 44.
    g_props[0].position[2] = 44;
    prop_updateFollowProp(follower);
    EXPECT_EQ(follower->position[2], 33);

    Prop* p = &g_props[2];
    p->position[0] = 7;
    prop_updateFollowCharacter(p);
    // No character is in place yet, so the prop must keep its position.
    EXPECT_EQ(p->position[0], 7);
    Character* ch = &characters[3];
    ch->classId = 5;
    // This equals the id that setUp gave g_props[2].
    ch->id = 12;
    ch->posX = 100.5f;
    ch->posY = 200.0f;
    ch->posZ = 300.0f;
    prop_updateFollowCharacter(p);
    // The prop sits at an offset of (-30, 50, 30) from the character. Positions are whole numbers,
    // so 100.5 - 30 = 70.5 is stored as 70.
    EXPECT_EQ(p->position[0], 70);
    EXPECT_EQ(p->position[1], 250);
    EXPECT_EQ(p->position[2], 330);

    // Map 53's model 5 of its set hangs at (-3, 223, 549) in its carrier's frame.
    game_currentMap = 53;
    prop_setModel(p, 0x8005);
    prop_param(p) = 10;
    g_props[0].position[0] = 100;
    g_props[0].position[1] = 0;
    g_props[0].position[2] = 0;
    prop_rot(&g_props[0], 1) = 90.0f;
    prop_updateAttachToProp(p);
    // The carrier's quarter turn swaps the offset's x and z, so 549 shows up along x and 3 along
    // z, while the height is unchanged. The absolute values leave the direction of the turn open,
    // and the tolerance of 1 allows for rounding to whole numbers.
    EXPECT_NEAR(std::abs(p->position[0] - 100), 549, 1);
    EXPECT_EQ(p->position[1], 223);
    EXPECT_NEAR(std::abs(p->position[2]), 3, 1);
}

TEST(PropGadgets, AGatesCharacterTurnsTheNextPropByItsAnimationsProgress) {
    setUp(0);
    Prop* gate = &g_props[0];
    Prop* next = &g_props[1];
    prop_work2(next) = 1;   // its texture scroll already started
    static AnimationState anim;
    memset(&anim, 0, sizeof anim);
    anim.frameCount[0] = 12.0f;
    Character* ch = &characters[2];
    ch->classId = 5;
    ch->id = 20;
    ch->anim = &anim;
    struct Case {
        s32 state;
        float frame;   // over 10 frames (the length less 2)
        float rotZ;
    } cases[] = {
        {1, 2.0f, 0.0f},                                           // before a quarter
        {1, 5.0f, 10.0f * std::sin(4.1887894f * 0.5f - 4.1887894f)},
        {2, 6.0f, -10.0f * std::sin(0.6f * 3.1415927f * 4.0f / 3.0f)},
        {2, 8.0f, 0.0f},                                           // past three quarters
    };
    for (const Case& c : cases) {
        prop_setMotionState(gate, c.state);
        anim.frame[0] = c.frame;
        // A value the gate would not produce proves that the cases expecting 0 were written by the
        // update and not left over.
        prop_rot(next, 2) = 99.0f;
        prop_updateGate(gate);
        EXPECT_NEAR(prop_rot(next, 2), c.rotZ, 1e-3f) << c.state << " " << c.frame;
        EXPECT_NE(ch->classId, 0u);
    }
    EXPECT_EQ(ch->scriptId, 2);
    // Open (state 3) before the animation's end: the character stays.
    prop_setMotionState(gate, PROP_MOTION_FAR);
    anim.frame[0] = 9.0f;
    prop_updateGate(gate);
    EXPECT_NE(ch->classId, 0u);
    // The last case left the angle at 0, and the open gate must not disturb it.
    EXPECT_EQ(prop_rot(next, 2), 0.0f);
}

TEST(PropGadgets, ALaunchersArcRisesOneRadiusAboveItsStartAndEndsOverTheWaypoint) {
    setUp(0);
    heap_setBounds();
    heap_init();
    static Waypoint points[1];
    memset(points, 0, sizeof points);
    points[0] = {};
    points[0].x = 800;
    points[0].y = 5000;   // its height plays no part
    points[0].z = -600;
    points[0].id = 40;
    waypoints = points;
    waypointCount = 1;
    Character* ch = &characters[0];
    ch->classId = 5;
    ch->posX = 0.0f;
    ch->posY = 200.0f;
    ch->posZ = 0.0f;
    Prop* p = &g_props[0];
    prop_work1(p) = 1;   // stage 1, carrying slot 0
    prop_work2(p) = 0;
    prop_updateLauncher(p);
    EXPECT_EQ(p->position[0], 0);
    // The first call puts the prop 100 above the carried character, 200 + 100, and moves on to
    // stage 2.
    EXPECT_EQ(p->position[1], 300);
    EXPECT_EQ(prop_work1(p), 2u);
    // Half extents (400, -300), radius 500, from -90 degrees a degree a tick.
    std::vector<std::array<s32, 3>> path;
    // The cap of 200 only keeps a launcher that never finishes from looping forever.
    for (s32 f = 0; f < 200 && prop_work1(p) == 2; f++) {
        prop_updateLauncher(p);
        path.push_back({p->position[0], p->position[1], p->position[2]});
    }
    // From -90 to 90 degrees with both ends included makes 181 positions, so index 90 is the top
    // of the arc: 300 + 500 = 800.
    ASSERT_EQ(path.size(), 181u);
    EXPECT_EQ(path.front(), (std::array<s32, 3>{0, 300, 0}));   // at -90 degrees: the start
    EXPECT_NEAR(path[90][1], 800, 1);                            // at 0: one radius higher
    EXPECT_NEAR(path[90][0], 400, 1);
    EXPECT_NEAR(path.back()[0], 800, 1);                         // at 90: over the waypoint
    EXPECT_NEAR(path.back()[2], -600, 1);
    EXPECT_NEAR(path.back()[1], 300, 1);                         // at the starting height
    // At the end of the arc the launcher marks itself removed and returns to stage 0.
    EXPECT_EQ(prop_removed(p), 1);
    EXPECT_EQ(prop_work1(p), 0u);
    // The waypoint globals point at this test's own array, so they are cleared before other tests
    // run.
    waypoints = nullptr;
    waypointCount = 0;
}

}  // namespace
