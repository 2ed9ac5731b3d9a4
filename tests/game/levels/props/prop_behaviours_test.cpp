// The prop kinds on hand-built prop arrays: the kind table and the touch
// triggers, and frame-by-frame traces of doors, plates, sliders, movers,
// spinners, the clock, pickups and sound props, with props at the ends of
// the array.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/Effects/ColourSlot/colourslot.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/level_links.h"
#include "game/flow/lifecycle.h"
#include "game/levels/prop_behaviours.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_kinds.h"
#include "game/levels/prop_passes.h"
#include "game/player/player_state.h"
#include "game/sound/sound_effects.h"
#include "port_ram.h"

namespace {

// Size of the backing arrays. The count given to setUp must not exceed it, because setUp writes
// that many props.
enum : s32 { PROPS = 6 };

Prop g_props[PROPS];
// One contact word per prop, at the same index as the prop. The contact pass reads them through
// prop_levelWords.
u32 g_contacts[PROPS];
CharacterBrain g_brain;

// Points the game's globals at the test's own arrays and clears what an earlier test may have
// left. A test passes a count just large enough for its props: the memory behind them exists, but
// prop_count says the array ends there, which is how the tests put a prop at its end.
void setUp(s32 count) {
    port_map_game_ram();
    memset(g_props, 0, sizeof g_props);
    memset(g_contacts, 0, sizeof g_contacts);
    memset(&g_brain, 0, sizeof g_brain);
    memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
    prop_array = g_props;
    prop_count = count;
    prop_levelWords = g_contacts;
    game_frameTicks = 1;
    game_frameTime = 0.5f;
    game_levelEntryPhase = 0;
    game_currentMap = 0;
    cutscene_running = 0;
    playerRecords = nullptr;
    playerCount = 1;
    levelLinks = nullptr;
    levelLinkCount = 0;
    // The door groups live in a global of their own, outside the cleared arrays. Without the
    // reset, doors of an earlier test would still fill the groups.
    prop_resetDoorGroups();
    for (s32 i = 0; i < count; i++) {
        g_props[i].byte110 = 255;
        g_props[i].id = (u8)(10 + i);
        for (s32 k = 0; k < 3; k++) g_props[i].scale[k] = 1.0f;
    }
}

// Slot 0: a player-controlled character standing at the origin.
Character* player() {
    // setUp clears the character slots, so this has to be called after it, and any field a test
    // wants different has to be changed after this.
    Character* ch = &characters[0];
    ch->classId = PROP_CLASS_PLAYER;
    ch->playerNumber = 0;
    ch->health = 3;
    ch->brain = &g_brain;
    return ch;
}

// The work words are u32. The swing door keeps its speed in the third one as the bits of a float,
// so an integer read would give nonsense.
float work2f(Prop* p) { return prop_workFloat(prop_work2(p)); }

// ---- The kind table ----

TEST(PropKinds, TheTableGivesTouchesAndFlagsToTheirRowsOnly) {
    // The kinds are gathered into lists and compared whole, so an entry that slips into a
    // neighbouring row fails both for the row it left and the row it reached.
    std::vector<s32> touches, anyone, empty;
    for (s32 k = 0; k < PROP_KIND_COUNT; k++) {
        const PropKindEntry& e = PropKindTable[k];
        if (e.second != nullptr) touches.push_back(k);
        if (e.byte != 0) anyone.push_back(k);
        if (e.update == nullptr) empty.push_back(k);
    }
    EXPECT_EQ(touches, (std::vector<s32>{1, 3, 5, 43, 54, 65, 72, 80, 81}));
    EXPECT_EQ(anyone, (std::vector<s32>{18, 58, 82}));
    EXPECT_EQ(empty, (std::vector<s32>{0, 15, 18, 35}));
    // Some kinds differ in their number but share a function; comparing the pointers keeps such
    // pairs together.
    EXPECT_EQ(PropKindTable[1].second, PropKindTable[72].second);
    EXPECT_EQ(PropKindTable[3].second, PropKindTable[80].second);
    EXPECT_EQ(PropKindTable[22].update, PropKindTable[71].update);
}

TEST(PropKinds, KindWordsPastTheTableGetTheEmptyRow) {
    for (u32 kind : {87u, 200u, 65534u}) {
        const PropKindEntry* row = prop_kindRow(kind);
        EXPECT_EQ(row->update, nullptr) << kind;
        EXPECT_EQ(row->second, nullptr) << kind;
        EXPECT_EQ(row->byte, 0) << kind;
    }
    // Compared by address: a kind inside the table gets the table's own row.
    EXPECT_EQ(prop_kindRow(72), &PropKindTable[72]);
}

// ---- Touch triggers, from a contact through the contact pass ----

void touchFromContact(s32 kind, Prop* p) {
    // Copies the kind's row into the prop, marks its contact word and runs the whole contact pass,
    // so the trigger is reached by the same route as in the game. p must point into g_props, since
    // its index there selects the contact word.
    p->update = PropKindTable[kind].update;
    p->second = PropKindTable[kind].second;
    p->kindByte = PropKindTable[kind].byte;
    g_contacts[p - g_props] |= 1;
    prop_processContacts();
}

TEST(PropTouch, EachTriggerStartsItsPropOnlyWhenItsConditionsHold) {
    struct Case {
        const char* what;
        s32 kind;
        u8 flags;        // contactFlags before the contact pass
        u8 state;
        u32 param;
        u8 landing;      // the brain's landing kind
        u32 classId;
        u8 owner;
        u8 playerNumber;
        u8 expectState;
        // The riser answers a touch by setting its second work word to 1 and leaves its state at
        // 0; the doors, plates and the mover answer by state 2.
        u32 expectWork1;
    };
    // Rows mostly differ from a neighbour in one condition. A plate starts with flags 0x84 but not
    // with 0x80, which lacks the standing bit. With parameter 1 it also wants landing kind 2, so
    // landing kind 1 leaves it at 0. Doors that are already in state 2 or 4 keep that state.
    const Case cases[] = {
        {"door touched by a player", 80, 0x80, 0, 0, 0, 1, 0, 0, 2, 0},
        {"door: the character has an owner", 80, 0x80, 0, 0, 0, 1, 3, 0, 0, 0},
        {"door: not the player class", 80, 0x80, 0, 0, 0, 2, 0, 0, 0, 0},
        {"door already opening", 3, 0x80, 2, 0, 0, 1, 0, 0, 2, 0},
        {"door held", 54, 0x80, 4, 0, 0, 1, 0, 0, 4, 0},
        {"door touched by a non-player", 81, 0x80, 0, 0, 0, 1, 0, 255, 0, 0},
        {"plate stood on", 72, 0x84, 0, 0, 0, 1, 0, 0, 2, 0},
        {"plate only touched", 72, 0x80, 0, 0, 0, 1, 0, 0, 0, 0},
        {"hard plate walked on", 72, 0x84, 0, 1, 1, 1, 0, 0, 0, 0},
        {"hard plate landed on", 1, 0x84, 0, 1, 2, 1, 0, 0, 2, 0},
        {"hard landing mover, soft landing", 43, 0x84, 0, 0, 1, 1, 0, 0, 0, 0},
        {"hard landing mover landed on", 43, 0x84, 0, 0, 2, 1, 0, 0, 2, 0},
        {"riser touched", 65, 0x80, 0, 0, 0, 1, 0, 0, 0, 1},
        {"riser touched by a non-player", 65, 0x80, 0, 0, 0, 1, 0, 255, 0, 0},
    };
    for (const Case& c : cases) {
        // Each row starts from cleared props and characters, so a state set by one row cannot pass
        // for the result of the next.
        setUp(1);
        Character* ch = player();
        ch->classId = c.classId;
        ch->ownerSlotPlus1 = c.owner;
        ch->playerNumber = c.playerNumber;
        g_brain.landingKind = c.landing;
        Prop* p = &g_props[0];
        p->collision = c.flags;
        prop_state(p) = c.state;
        prop_param(p) = c.param;
        touchFromContact(c.kind, p);
        EXPECT_EQ(prop_state(p), c.expectState) << c.what;
        EXPECT_EQ(prop_work1(p), c.expectWork1) << c.what;
    }
}

// ---- Swing doors ----

TEST(PropDoor, ASwingDoorAcceleratesCapsItsSpeedAndSettlesWithBounces) {
    setUp(1);
    Prop* p = &g_props[0];
    prop_param(p) = 90 | 0xFF0000;  // open angle 90, no group, no sound row
    prop_setMotionState(p, PROP_MOTION_OUT);
    std::vector<float> speeds;
    float fastest = 0.0f;
    s32 bounces = 0, frames = 0;
    float before = 0.0f;
    // The limit of 400 frames turns a door that never settles into a failed check instead of an
    // endless loop.
    while (prop_motionState(p) != PROP_MOTION_FAR && frames < 400) {
        prop_updateSwingDoor(p);
        float s = work2f(p);
        if (speeds.size() < 3) speeds.push_back(s);
        // A speed that goes from positive to negative between two frames means the door met its
        // open angle and was thrown back. A speed of 4 would come back as about -1.2; the
        // tolerance of 0.08 is just over one frame's gain of 0.075.
        if (s < 0.0f && before > 0.0f) {
            bounces++;
            // The overshoot turns the speed back at 0.3 of its size.
            EXPECT_NEAR(s, -before * 0.3f, 0.08f) << frames;
        }
        if (fabsf(s) > fastest) fastest = fabsf(s);
        before = s;
        frames++;
    }
    // The speed grows by 0.075 a frame, so the first three frames show a constant acceleration
    // before the cap of 5 can play a part.
    EXPECT_NEAR(speeds[0], 0.075f, 1e-6f);
    EXPECT_NEAR(speeds[1], 0.15f, 1e-6f);
    EXPECT_NEAR(speeds[2], 0.225f, 1e-6f);
    EXPECT_LE(fastest, 5.0f);
    EXPECT_GE(bounces, 1);
    EXPECT_EQ(prop_motionState(p), PROP_MOTION_FAR);
    // Compared exactly: once settled, the door stands at the open angle itself and keeps no
    // remainder of speed.
    EXPECT_EQ(p->rotation[1], 90.0f);
    EXPECT_EQ(work2f(p), 0.0f);
}

TEST(PropDoor, DoorsOfAGroupOpenTogetherAndAFifthNeverJoins) {
    setUp(5);
    for (s32 i = 0; i < 5; i++) prop_param(&g_props[i]) = 90 | (7u << 16);
    // A door joins its group in its own update, so all five need one before the first is set off.
    // The group holds four, and the fifth finds it full.
    for (s32 i = 0; i < 5; i++) prop_updateSwingDoor(&g_props[i]);
    EXPECT_EQ(prop_doorGroups.count, 4);
    prop_setMotionState(&g_props[0], PROP_MOTION_OUT);
    // Only the first door is updated here. The others change state without an update of their own,
    // so it must be the first door that sets them off.
    prop_updateSwingDoor(&g_props[0]);
    for (s32 i = 1; i < 4; i++) EXPECT_EQ(prop_motionState(&g_props[i]), PROP_MOTION_OUT) << i;
    EXPECT_EQ(prop_motionState(&g_props[4]), PROP_MOTION_REST);
}

TEST(PropDoor, AnOpenAngleOfZeroLeavesTheLightLevelsAlone) {
    setUp(1);
    game_levelEntryPhase = 1;   // the first frame always sets the levels
    Prop* p = &g_props[0];
    // The low part is the angle 0, the third byte 0xFF means no group, and the top byte is the
    // colour slot plus one: 3 for slot 2.
    prop_param(p) = 0 | (0xFFu << 16) | (3u << 24);   // colour slot 2, open angle 0
    // Colour slot 2 (slot byte 3) is live at a level the door must not touch.
    colourslot_count = 3;
    memset(colourslot_slots, 0, sizeof colourslot_slots);
    colourslot_slots[2].level = 0.5f;
    prop_updateSwingDoor(p);    // would divide by the angle
    prop_updateTrapdoor(p);
    // These also catch a division by zero that went unnoticed: a rotation of NaN compares equal to
    // nothing.
    EXPECT_EQ(p->rotation[1], 0.0f);
    EXPECT_EQ(p->rotation[2], 0.0f);
    EXPECT_EQ(colourslot_slots[2].level, 0.5f);
}

// ---- Plates ----

TEST(PropPlate, APressurePlateSinksHoldsAndOnMap10RisesWhenReleased) {
    for (u32 map : {0u, 10u}) {
        setUp(1);
        game_currentMap = map;
        Prop* p = &g_props[0];
        p->position[1] = 100;
        prop_setMotionState(p, PROP_MOTION_OUT);
        std::vector<s32> heights;
        for (s32 i = 0; i < 16; i++) {
            prop_updatePressurePlate(p);
            heights.push_back(p->position[1]);
        }
        EXPECT_EQ(heights[0], 97) << map;
        EXPECT_EQ(heights[1], 94) << map;
        if (map == 0) {
            // At 3 a frame thirteen steps reach 61, and the fourteenth is cut short at 60, so
            // sixteen frames are enough to arrive and stay.
            EXPECT_EQ(heights[15], 60);
            EXPECT_EQ(prop_motionState(p), PROP_MOTION_FAR);
            continue;
        }
        // Map 10: 20 deep, and back up at 3 a frame once nobody stands on it.
        EXPECT_EQ(heights[6], 80);
        // The plate arrives at 80 on the seventh frame and spends the eighth only on turning to
        // the return state; it starts to rise on the ninth.
        EXPECT_EQ(heights[7], 80);
        EXPECT_EQ(heights[8], 83);
        // From 83 it reaches 98 on the fourteenth frame, and the next step of 3 is cut to end at
        // 100.
        EXPECT_EQ(heights[15], 100);
        EXPECT_EQ(prop_motionState(p), PROP_MOTION_REST);
        // Stood on, it stays down.
        p->collision = PROP_CONTACT_STANDING;
        // Puts the plate back down by hand, so that the standing flag alone decides between
        // staying and returning.
        p->position[1] = 80;
        prop_setMotionState(p, PROP_MOTION_FAR);
        prop_updatePressurePlate(p);
        EXPECT_EQ(prop_motionState(p), PROP_MOTION_FAR);
        p->collision = 0;
        prop_updatePressurePlate(p);
        EXPECT_EQ(prop_motionState(p), PROP_MOTION_RETURN);
        prop_updatePressurePlate(p);
        EXPECT_EQ(p->position[1], 83);
    }
}

TEST(PropPlate, ASinkingPlateAtTheEndOfTheArraySinksToItsPressedHeight) {
    // With one prop in the array there is no next prop to be told about the sinking, and the plate
    // has to work without it.
    setUp(1);
    Prop* p = &g_props[0];
    p->position[1] = 500;
    prop_param(p) = 3u << 16;   // no depth below the pressed height
    prop_setMotionState(p, PROP_MOTION_OUT);
    std::vector<s32> heights;
    // The loop ends with the state, and the limit of 6 leaves one frame to spare: a plate that
    // sank too far or too slowly would give a different list.
    for (s32 i = 0; i < 6 && prop_motionState(p) == PROP_MOTION_OUT; i++) {
        prop_updateSinkingPlate(p);
        heights.push_back(p->position[1]);
    }
    // Steps of 16: 500 - 5 x 16 = 420, the pressed height.
    EXPECT_EQ(heights, (std::vector<s32>{484, 468, 452, 436, 420}));
    EXPECT_EQ(prop_motionState(p), PROP_MOTION_FAR);
    EXPECT_EQ(p->rotation[0], 0.0f);
}

TEST(PropPlate, TheSinkingPlateTellsTheNextPropHowFarItSank) {
    setUp(2);
    Prop* p = &g_props[0];
    p->position[1] = 500;
    prop_param(p) = 3u << 16;
    prop_setMotionState(p, PROP_MOTION_OUT);
    // Two steps of 16 bring the plate from 500 to 468. The next prop's second work word then holds
    // 468 - 420 = 48, the height still left above the pressed position.
    prop_updateSinkingPlate(p);
    prop_updateSinkingPlate(p);
    // Pressed height 420: the plate stands at 468.
    EXPECT_EQ((s32)prop_work1(&g_props[1]), 48);
}

TEST(PropSlider, AnAxisSliderTravelsAlongItsAxisAndWithWait0StaysOut) {
    for (s32 travel : {200, -200}) {
        setUp(1);
        Prop* p = &g_props[0];
        // The travel is a signed 16-bit number in the upper half of the parameter: -200 is stored
        // as 0xFF38. The lower half stays 0, which gives no wait.
        prop_param(p) = (u32)(u16)travel << 16;
        prop_setMotionState(p, PROP_MOTION_OUT);
        prop_updateAxisSlider(p);
        EXPECT_EQ(p->position[2], travel > 0 ? 6 : -6) << travel;
        // Far more frames than the travel needs, so the checks below also show that the slider
        // neither overshoots nor comes back.
        for (s32 i = 0; i < 60; i++) prop_updateAxisSlider(p);
        EXPECT_EQ(p->position[2], travel) << travel;
        EXPECT_EQ(p->position[0], 0);
        EXPECT_EQ(prop_motionState(p), PROP_MOTION_FAR);
    }
}

TEST(PropSplitDoor, PartsPastTheEndOfTheArrayAreLeftOutAndTheVerticalPairWaits) {
    setUp(2);   // the third and fourth parts are missing
    Prop* p = &g_props[0];
    prop_param(p) = 26;
    p->position[1] = 100;
    g_props[1].position[1] = 100;
    prop_setMotionState(p, PROP_MOTION_OUT);
    // The two parts do not move evenly: the first ends 26 up, the second 27 down. Props 2 and 3
    // exist in memory but lie past prop_count, so they must not be taken for the missing parts.
    for (s32 i = 0; i < 21; i++) prop_updateSplitDoor(p);
    EXPECT_EQ(prop_motionState(p), PROP_MOTION_FAR);
    EXPECT_EQ(p->position[1], 126);
    EXPECT_EQ(g_props[1].position[1], 100 - 27);
    // Closing: the horizontal counter at 5 goes to 4 and the vertical pair stays.
    prop_work2(p) = 13 | (5u << 16);
    prop_setMotionState(p, PROP_MOTION_RETURN);
    prop_updateSplitDoor(p);
    EXPECT_EQ(prop_work2(p), 13 | (4u << 16));
    // The second work word's halves count separately, vertical below and horizontal above. This
    // frame begins with the horizontal counter at 4, and now both move: 13 to 12 and 4 to 3.
    prop_updateSplitDoor(p);
    EXPECT_EQ(prop_work2(p), 12 | (3u << 16));
}

// ---- Movers ----

TEST(PropMover, MoversWriteTheirMotionDeltas) {
    setUp(1);
    Prop* p = &g_props[0];
    prop_param(p) = 10;                       // speed 10: 5 a tick, no sound row
    // The work words hold the target's x, y and z, signed values stored as u32. At 10 a frame y
    // reaches -3 at once, while x needs two frames.
    prop_work0(p) = 12;
    prop_work1(p) = (u32)-3;
    prop_work2(p) = 0;
    game_frameTicks = 2;
    prop_moveToTarget(p);
    EXPECT_EQ(p->position[0], 10);
    EXPECT_EQ(prop_motion(p)[0], 10);
    EXPECT_EQ(prop_motion(p)[1], -3);
    EXPECT_EQ(prop_motion(p)[2], 0);
    // Only 2 of the 12 are left, so the step and the delta are cut to 2.
    prop_moveToTarget(p);
    EXPECT_EQ(prop_motion(p)[0], 2);
    // The delta is written anew each frame. At the target it must fall back to 0, or the last
    // movement would seem to go on.
    prop_moveToTarget(p);
    EXPECT_EQ(prop_motion(p)[0], 0);

    // A step platform of 4 steps of 10 sets off when stood on.
    setUp(1);
    // 40 is the whole travel and the third byte the number of steps: 40 / 4 = 10 a step.
    prop_param(p) = 40 | (4u << 16) | (2u << 24);
    p->collision = PROP_CONTACT_STANDING;
    std::vector<s32> deltas;
    for (s32 i = 0; i < 6; i++) {
        prop_updateStepPlatform(p);
        deltas.push_back(prop_motion(p)[1]);
    }
    EXPECT_EQ(deltas, (std::vector<s32>{10, 10, 10, 10, 0, 0}));
}

TEST(PropMover, ALiftArrivesAtItsLevelAndSaysSo) {
    setUp(1);
    Prop* p = &g_props[0];
    p->position[1] = 50;
    prop_param(p) = 100u << 16;   // full travel 100
    prop_work0(p) = 30;           // 30 a frame
    // The level is a fraction of 256: 50 + 100 x 128 / 256 = 100. The lift goes 50, 80, and would
    // reach 110, so it is held at 100.
    prop_work1(p) = 128;          // half way
    std::vector<s32> heights;
    for (s32 i = 0; i < 3; i++) {
        prop_updateLevelLift(p);
        heights.push_back(p->position[1]);
    }
    EXPECT_EQ(heights, (std::vector<s32>{80, 100, 100}));
    EXPECT_EQ(prop_motionState(p), PROP_MOTION_FAR);
    // With the level at 0 a single update changes the state to rest, although the 50 units back
    // down take more than one frame of 30.
    prop_work1(p) = 0;
    prop_updateLevelLift(p);
    EXPECT_EQ(prop_motionState(p), PROP_MOTION_REST);
}

// ---- Spinners and the clock ----

TEST(PropSpinner, ASpeedOfMinus256TurnsOneDegreeATickBackwards) {
    setUp(1);
    Prop* p = &g_props[0];
    // 256 units of speed are one degree a tick, signed and in the upper half of the parameter.
    prop_param(p) = (u32)(u16)-256 << 16;
    prop_updateSpinY(p);
    // The angle is wrapped, 0 - 1 = 359, while the spin below keeps the signed turn of this frame,
    // -1. With three ticks they become 356 and -3.
    EXPECT_EQ(p->rotation[1], 359.0f);
    EXPECT_EQ(prop_spin(p)[1], -1.0f);
    game_frameTicks = 3;
    prop_updateSpinY(p);
    EXPECT_EQ(p->rotation[1], 356.0f);
    EXPECT_EQ(prop_spin(p)[1], -3.0f);
}

// Kind 32: its scroll runs at the fourth prop's speed / 16, unless held.
TEST(PropSpinner, AGearedScrollFollowsTheFourthPropsSpeedUnlessHeld) {
    setUp(4);
    Prop* p = &g_props[0];
    static TextureScroll scroll;
    struct Case {
        s16 driverSpeed;
        bool held;
        s8 rate;
    } cases[] = {{160, false, 10}, {-320, false, -20}, {15, false, 0}, {160, true, 3}};
    for (const Case& c : cases) {
        memset(&scroll, 0, sizeof scroll);
        // A starting rate that none of the free cases expects, so the held case can show that its
        // rate was left alone.
        scroll.rateS = 3;
        prop_work0(p) = (u32)(uintptr_t)&scroll;  // the scroll already started
        // The driver is the prop three places on. 160 / 16 = 10 and -320 / 16 = -20, while 15 / 16
        // is cut to 0. The hold flag is set on the geared prop itself, not on the driver.
        prop_param(&g_props[3]) = (u32)(u16)c.driverSpeed << 16;
        p->bytes92[13] = c.held ? PROP_STATE_HOLD : 0;
        prop_updateGearScroll(p);
        EXPECT_EQ(scroll.rateS, c.rate) << c.driverSpeed << " " << c.held;
    }
}

// Kind 41 bobs as kind 33; a cutscene that the prop takes part in holds it at
// phase 0 with no lift first.
TEST(PropSpinner, ABobbingLiftThatACutsceneHoldsStartsAgainFromRest) {
    static u16 pathCounts[1] = {1};
    static CutsceneActor actors[1];
    for (bool held : {false, true}) {
        setUp(1);
        Prop* p = &g_props[0];
        p->position[1] = 100;
        prop_param(p) = 10u | (256u << 16);   // amplitude 10, phase speed 256 a tick
        prop_work0(p) = 16384;                // a quarter turn of phase (cos 90 degrees)
        // A previous lift of 7, so that the motion delta depends on whether the lift was first
        // forced to 0.
        prop_setLift(p, 7.0f);
        memset(actors, 0, sizeof actors);
        // The actor names the prop by its id, which ties it to the cutscene. This is set up in
        // both rounds; only cutscene_running differs between them.
        actors[0].refA = p->id;
        // The slot is a global, so its contents are kept and put back for later tests.
        CutsceneSlot saved = cutscene_slots[0];
        cutscene_slots[0].actorCount = 1;
        cutscene_slots[0].pathCounts = pathCounts;
        cutscene_slots[0].actors = actors;
        cutscene_running = held ? 1 : 0;
        prop_updateBobAnimated(p);
        cutscene_slots[0] = saved;
        cutscene_running = 0;
        // Held: from phase 0 the lift is the full amplitude, 3 up from the
        // rest it was forced to; free: cos(16384 x 0.0055 rad) x 10 from 7.
        const float lift = held ? 10.0f : 10.0f * cosf(16384 * 0.0054931640625f);
        EXPECT_NEAR(prop_lift(p), lift, 1e-3f) << held;  // the game's own cosine
        // The lift is taken from the phase before it advances: the held prop uses phase 0 and ends
        // at 256.
        EXPECT_EQ(prop_work0(p), held ? 256u : 16384u + 256u) << held;
        // The delta is in whole units. Held: 10 - 0 = 10. Free: the cosine of 90 radians is about
        // -0.448, the lift -4.48 is cut to -4, and -4 - 7 = -11.
        EXPECT_EQ(prop_motion(p)[1], (s16)((s32)lift - (held ? 0 : 7))) << held;
    }
}

// A moving lift's held sound gets the volume and pitch of its speed; the
// sound of another prop keeps its own.
TEST(PropMover, TheHeldSoundTakesTheVolumeAndPitchGiven) {
    setUp(2);
    sound_requestCount = 0;
    prop_playSound(&g_props[0], 185, 4000, 0, 16000, 0);
    // The same sound with the same settings as the first, so only the prop can tell the two
    // requests apart.
    prop_playSound(&g_props[1], 185, 4000, 0, 16000, 0);
    ASSERT_EQ(sound_requestCount, 2);
    prop_setSoundPitchVolume(&g_props[0], 12000, -1500);
    EXPECT_EQ(sound_requests[0].volume, 12000);
    EXPECT_EQ(sound_requests[0].cents, -1500);
    EXPECT_EQ(sound_requests[1].volume, 16000);
    EXPECT_EQ(sound_requests[1].cents, 0);
    sound_requestCount = 0;
}

TEST(PropClock, TwelveOClockStrikesTwelveChimesOnePerSecond) {
    setUp(2);
    Prop* p = &g_props[0];
    prop_work2(p) = 1;                        // started
    // The time counts in ticks, 60 a second: 12 x 60 x 60 x 60 = 2592000.
    prop_param(p) = 2592000 - 1;              // one tick before 12:00
    prop_updateClock(p);
    EXPECT_EQ(prop_work0(p), 12u);
    // The next prop is the hour hand, and at twelve it stands at zero; -0.0 and 0.0 compare equal.
    EXPECT_EQ(g_props[1].rotation[2], -0.0f);
    std::vector<u32> left;
    // One second more than there are chimes, to show that the counter stops at 0 and does not
    // wrap.
    for (s32 second = 0; second < 13; second++) {
        for (s32 t = 0; t < 60; t++) prop_updateClock(p);
        left.push_back(prop_work0(p));
    }
    EXPECT_EQ(left, (std::vector<u32>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0}));
    // A quarter past strikes once; the hands follow.
    prop_param(p) = 15 * 3600 - 1;
    prop_updateClock(p);
    EXPECT_EQ(prop_work0(p), 1u);
    // The minute hand turns 6 degrees a minute in the negative direction: 15 x 6 = 90.
    EXPECT_EQ(p->rotation[2], -90.0f);
}

TEST(PropClock, AClockAtTheEndOfTheArrayHasNoHourHand) {
    setUp(1);
    Prop* p = &g_props[0];
    prop_work2(p) = 1;
    // 61 minutes, so the minute hand shows 1 and stands at -6. The tick added by the update does
    // not show, because the hand moves by whole minutes.
    prop_param(p) = 3600 * 61;
    prop_updateClock(p);
    EXPECT_EQ(p->rotation[2], -6.0f);
}

// ---- Pickups and fades ----

TEST(PropPickup, ATakenHealthPickupIsGone600TicksAndFadesInOverItsLast32) {
    setUp(1);
    Prop* p = &g_props[0];
    prop_param(p) = 10u << 16;
    prop_work2(p) = 600;   // just taken, respawn 10 s
    // A flag that must survive the wait. The pickup's return adds bit 0x01 to it, giving 0x21.
    prop_contactFlags(p) = 0x20;
    s32 frames = 0;
    std::vector<u8> alphas;
    while (prop_work2(p) != 0 && frames < 1000) {
        prop_updateHealthPickup(p);
        frames++;
        // Collects the alpha for 31 ticks left down to 0, which makes 32 values.
        if (prop_work2(p) < 32) alphas.push_back(prop_alpha(p));
        else EXPECT_EQ(prop_contactFlags(p), 0x20) << frames;
    }
    EXPECT_EQ(frames, 600);
    ASSERT_EQ(alphas.size(), 32u);
    // The alpha is 256 - 8 x the ticks left: 8 with 31 left and 248 with 1 left. With none left
    // the formula would give 256, which does not fit a byte, so the last value is 255.
    EXPECT_EQ(alphas[0], 256 - 8 * 31);
    EXPECT_EQ(alphas[30], 256 - 8 * 1);
    EXPECT_EQ(alphas[31], 255);
    EXPECT_EQ(prop_contactFlags(p), 0x21);
}

TEST(PropFade, ATimedFadeWithoutFadeTimeEndsWithItsDelay) {
    setUp(1);
    Prop* p = &g_props[0];
    prop_param(p) = 1u << 16;   // one second, no fade
    // One second is 60 ticks: after 59 the prop is still there and fully opaque, and the sixtieth
    // removes it.
    for (s32 i = 0; i < 59; i++) prop_updateTimedFade(p);
    EXPECT_EQ(prop_removed(p), 0);
    EXPECT_EQ(prop_alpha(p), 255);
    prop_updateTimedFade(p);
    EXPECT_EQ(prop_removed(p), 1);

    // Starts over, which also clears the removed mark; p still points to the same prop.
    setUp(1);
    prop_param(p) = 1;          // no delay, one second of fading
    prop_updateTimedFade(p);
    // After one tick 59 of the 60 are left: 255 x 59 / 60 = 250 in whole numbers.
    EXPECT_EQ(prop_alpha(p), 255 * 59 / 60);
}

// ---- Sound props ----

TEST(PropSound, AWheelNobodyTouchesSlowsByItsDragAndOneUnit) {
    setUp(1);
    Prop* p = &g_props[0];
    prop_param(p) = 1000u << 16;
    std::vector<s32> speeds;
    for (s32 i = 0; i < 3; i++) {
        prop_updateSoundWheel(p, 1, 0, 0);
        speeds.push_back(prop_paramHigh(p));
    }
    // 1000 - 3 - 1, 996 - 3 - 1, 992 - 3 - 1
    EXPECT_EQ(speeds, (std::vector<s32>{996, 992, 988}));
    // A speed close to standing: two frames bring it to exactly 0, not below.
    prop_param(p) = 2u << 16;
    prop_updateSoundWheel(p, 1, 0, 0);
    prop_updateSoundWheel(p, 1, 0, 0);
    EXPECT_EQ(prop_paramHigh(p), 0);
    EXPECT_EQ(prop_work1(p), 20u);   // the coast timer starts when it stands
}

TEST(PropSound, ASlidingSounderStepsByItsFramesToFullTravel) {
    struct Case {
        u32 frames;
        std::vector<s32> x;
    };
    // The way out is counted from 0 to 255 and divided by the number of frames: 255 / 2 = 127 a
    // frame. The position is 64 x count / 255 cut to whole units, so 127 gives 31, 254 gives 63
    // and 255 gives 64. A frame count of 0 goes straight to 255.
    const Case cases[] = {
        {0, {64, 64}},               // one frame to the far end
        {2, {31, 63, 64, 64}},       // 127 a frame: 127, 254, 255
    };
    for (const Case& c : cases) {
        setUp(1);
        Prop* p = &g_props[0];
        p->position[0] = 0;
        p->position[1] = 7;
        prop_param(p) = 1 | (c.frames << 16);   // 64 units along x
        // The sounder is set off by being stood on, and the flag stays set for the whole run.
        p->collision = PROP_CONTACT_STANDING;
        std::vector<s32> x;
        for (size_t i = 0; i < c.x.size(); i++) {
            prop_updateSlidingSounder(p);
            x.push_back(p->position[0]);
        }
        EXPECT_EQ(x, c.x) << c.frames;
        // The travel is along x alone, so the height must stay as it was.
        EXPECT_EQ(p->position[1], 7);
    }
}

}  // namespace
