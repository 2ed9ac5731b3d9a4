// The character service routines: damage stages, stripped attachments, the
// cutscene's removal of a character's sets, the computer players' button
// timers, the ground angles against a double-precision reference, and the
// level's restart entry and entry cutscene, the step value, the movement
// reset, a slot's script, the crawl animation, the kind extras pass, the
// idle-sequence restart and the free that lets the owner's sprites go.
#include <gtest/gtest.h>

#include <cmath>

#include "actions_fakes.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_actions.h"
#include "game/characters/character_services.h"
#include "game/characters/character_update.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/level_load.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/particles/pad_state.h"

using namespace actions_test;

namespace {

// Joins the googletest base with the shared Fixture, so SetUp and TearDown only forward to the
// lower-case pair. The character table, brains and game state are globals that outlast a test
// object. cutscene_running is therefore cleared before tearDown: a test that leaves it at 1 would
// otherwise hand a running cutscene to the next one, where routines such as the entry cutscene do
// nothing.
struct ServiceFixture : ::testing::Test, Fixture {
    void SetUp() override { setUp(); }
    void TearDown() override {
        cutscene_running = 0;
        tearDown();
    }
};

TEST_F(ServiceFixture, DamageStagesSetTheSpecialStateAndParts) {
    struct Row {
        s32 level;
        s32 specialState;
        u32 hiddenParts, partBits;  // from hiddenParts 0xF00 and partBits 0x1
    } rows[] = {
        {3, 0, 0xF00, 0x1},      {4, 8, 0xA80, 0x1},      {5, 8, 0xA80, 0x1}, {6, 4, 0xB0E, 0xEE0001},
        {7, 4, 0xB0E, 0xEE0001}, {8, 2, 0xD40, 0xF01},    {9, 1, 0xF20, 0x79}, {10, 0, 0xF00, 0x1},
    };
    // The three fields go back to the same start for each row, so a row shows one stage's own
    // effect and nothing accumulates. Level 4 clears 0x500 and sets 0x80 in hiddenParts (0xF00 to
    // 0xA80). Level 6 clears 0x400, sets 0x00E and adds 0xEE0000 to partBits. Levels 3 and 10,
    // just outside the damaged range 4 to 9, come out with the starting values.
    for (const Row& r : rows) {
        Character* ch = live(3);
        ch->specialState = 0, ch->hiddenParts = 0xF00, ch->partBits = 0x1;
        character_setDamageStage(ch, r.level);
        EXPECT_EQ(ch->specialState, r.specialState) << r.level;
        EXPECT_EQ(ch->hiddenParts, r.hiddenParts) << r.level;
        EXPECT_EQ(ch->partBits, r.partBits) << r.level;
    }
}

TEST_F(ServiceFixture, StrippingFreesAPlayersWornSetsAndMarksTheKindsParts) {
    Character* player = live(0, 1);
    // Set 7 is the control: it is attached like the other two but must survive, which shows that
    // stripping picks out particular sets and does not empty the player's list.
    for (s32 set : {35, 68, 7}) character_attachSet(player, set, 0, 1.0f);
    character_stripAttachments(player);
    EXPECT_EQ(setsOn(player), std::vector<s32>{7}) << "the worn sets 68 and 35 go";
    EXPECT_EQ(player->partBits, 0xF000u);

    struct Row {
        u8 kind;
        u32 partBits;
    } rows[] = {{90, 0xFF8}, {116, 0xFF8}, {122, 0xFF8}, {159, 0xF000}, {160, 0xF000}, {kKind, 0}};
    // partBits starts at 0, so the expected value is exactly what stripping adds for the kind. The
    // last row, the fixture's ordinary kind, must add nothing.
    for (const Row& r : rows) {
        Character* ch = live(4);
        ch->kind = r.kind, ch->partBits = 0;
        for (s32 set : {35, 68}) character_attachSet(ch, set, 0, 1.0f);
        character_stripAttachments(ch);
        EXPECT_EQ(ch->partBits, r.partBits) << (int)r.kind;
        // The list reads newest first: 35 was attached before 68, so 68 comes out in front.
        EXPECT_EQ(setsOn(ch), (std::vector<s32>{68, 35})) << "not a player: its sets stay";
        // The rows all reuse slot 4, and stripping leaves a non-player's sets in place. Without
        // this detach the next row would find four sets where it expects two.
        for (s32 set : {35, 68}) character_detachSet(ch, set);
    }
}

TEST_F(ServiceFixture, TheCutscenesRemovalFreesEachSetTheCharacterHoldsOnce) {
    Character* ch = live(2);
    static Attachment loose = {};  // 0: not from a set
    character_attachSet(ch, 5, 0, 1.0f);
    character_attachSet(ch, 9, 0, 1.0f);
    // An attachment held under set number 0 belongs to no set, so the removal by sets must pass
    // over it and leave it as the only one on the character.
    hold(&loose, ch, 0);
    character_removeAttachmentSets(ch);
    EXPECT_EQ(setsOn(ch), std::vector<s32>{0});
    // The loose attachment is still linked at this point. The list head is a global, so it is
    // dropped by hand to keep that node out of later tests.
    attach_listHead = nullptr;
}

TEST_F(ServiceFixture, VirtualButtonsLastWhileTheirTimersRun) {
    Character* ch = live(1);
    CharacterBrain& b = brains[1];
    b.buttonsPressed = PAD_BUTTON_B;
    b.brainButtons = PAD_BUTTON_Z;
    b.heldButtonsTimer = 0;
    b.pressedButtonsTimer = 3;
    // A call takes this many ticks off a timer. The pressed timer goes from 3 to 1 and its button
    // stays, while the held timer is already at 0 and its buttons are cleared in the first call.
    game_frameTicks = 2;
    character_tickBrainTimers(ch);
    EXPECT_EQ(player_buttonsPressed, PAD_BUTTON_B);
    EXPECT_EQ(b.brainButtons, 0) << "held timer ran out";
    EXPECT_EQ(b.buttonsPressed, PAD_BUTTON_B);
    EXPECT_EQ(b.pressedButtonsTimer, 1);
    character_tickBrainTimers(ch);
    // Two ticks use up the remaining 1, and a further call must leave the buttons cleared, so a
    // timer that has run out does not start again.
    character_tickBrainTimers(ch);
    EXPECT_EQ(b.buttonsPressed, 0);
}

// roll = atan2(x cos h - z sin h, 1), pitch = atan2(x sin h + z cos h, 1), in
// degrees with h = headingDeg in radians, each limited to the limit.
TEST_F(ServiceFixture, SlopeAnglesMatchTheReference) {
    // The third row turns the slope by 90 degrees: roll becomes atan(0.2), about 11.3, and pitch
    // atan(0.5), about 26.6. The last two rows reach the limit: with x -3 at heading 180 the roll
    // would be about 71.6 and is held at 20.
    struct Row {
        float x, z, headingDeg, limit;
    } rows[] = {{0.3f, 0.0f, 0.0f, 50.0f}, {0.0f, 0.5f, 0.0f, 50.0f},  {0.5f, -0.2f, 90.0f, 50.0f},
                {2.0f, 1.0f, 30.0f, 50.0f}, {-3.0f, 0.0f, 180.0f, 20.0f}};
    Character* ch = live(1);
    for (const Row& r : rows) {
        ch->headingDeg = r.headingDeg;
        double h = r.headingDeg * M_PI / 180.0;
        double roll = atan2(r.x * cos(h) - r.z * sin(h), 1.0) * 180.0 / M_PI;
        double pitch = atan2(r.x * sin(h) + r.z * cos(h), 1.0) * 180.0 / M_PI;
        roll = std::fmax(-r.limit, std::fmin(r.limit, roll));
        pitch = std::fmax(-r.limit, std::fmin(r.limit, pitch));
        float pitchOut = 0.0f;
        // Roll is the return value and pitch comes back through the pointer. Swapping the two
        // would still pass wherever both reach the limit, as in the fourth row, so the unlimited
        // rows are the ones that tell them apart.
        float rollOut = character_slopeAngles(r.x, r.z, r.limit, ch, &pitchOut);
        EXPECT_NEAR(rollOut, roll, 1e-3) << r.x << " " << r.z << " " << r.headingDeg;
        EXPECT_NEAR(pitchOut, pitch, 1e-3) << r.x << " " << r.z << " " << r.headingDeg;
    }
}

TEST_F(ServiceFixture, TheRestartEntryIsTakenOnlyDuringARespawnOutsideMaps24And34) {
    s32 entrance = 2;
    game_nextMap = 7;
    EXPECT_EQ(character_checkEntryCutscene(&entrance, 1, entrance), 0) << "no respawn";
    // From here on the respawn condition holds, so the next two zeros are due to the map number
    // alone. The checks after them make sure that a refusal leaves the entrance untouched and
    // starts nothing.
    character_respawnBusy = 1;
    game_nextMap = 24;
    EXPECT_EQ(character_checkEntryCutscene(&entrance, 1, entrance), 0);
    game_nextMap = 34;
    EXPECT_EQ(character_checkEntryCutscene(&entrance, 1, entrance), 0);
    EXPECT_EQ(entrance, 2);
    EXPECT_TRUE(calls.empty());

    game_nextMap = 7;
    game_continueMap = 12, game_continueEntry = 3;
    startPoints[3].redirect = 4;  // the stored entry leads (redirected) to start point 4
    // The result is the start point's index plus one, which keeps 0 free to mean no entry:
    // redirect 4 gives 5. The call also writes the stored map and entry into game_nextMap and the
    // entrance. The entrance receives the stored entry 3, not the redirected 4.
    EXPECT_EQ(character_checkEntryCutscene(&entrance, 1, entrance), 5);
    EXPECT_EQ(game_nextMap, 12u);
    EXPECT_EQ(entrance, 3);
    // A redirect of 0 means none, so the stored entry 3 is used directly and the result is 3 + 1 =
    // 4.
    startPoints[3].redirect = 0;
    EXPECT_EQ(character_checkEntryCutscene(&entrance, 1, entrance), 4) << "start point 3 itself";

    startPoint_records = nullptr;
    EXPECT_EQ(character_checkEntryCutscene(&entrance, 1, entrance), 0) << "no start points";
    character_respawnBusy = 0;
}

TEST_F(ServiceFixture, TheEntryCutsceneStartsOnMap37ByTheStartPointsMode) {
    game_currentMap = 8;
    StartPoint& sp = startPoints[2];
    sp.x = 10, sp.y = 20, sp.z = 30;
    sp.heading = 128;  // 180 + (128 - 64) x 1.40625 = 270
    sp.value = 1;
    character_startEntryCutscene(2, 0);
    // The camera target it hands over is dropped by the game (its keeper is not known).
    std::vector<std::string> expected = {"cutscene 37 3 0 on map 37"};
    EXPECT_EQ(calls, expected);
    // The logged call above ran on map 37, yet the current map reads 8 again afterwards: the
    // change of map lasts only for the start of the cutscene.
    EXPECT_EQ(game_currentMap, 8u);
    EXPECT_EQ(cutscene_entryFlag, 1);
    EXPECT_EQ(cutscene_startedFlag, 1);

    calls.clear();
    sp.value = 2;  // a mode without an entry cutscene
    character_startEntryCutscene(2, 0);
    EXPECT_TRUE(calls.empty());

    calls.clear();
    cutscene_running = 1;
    character_startEntryCutscene(2, 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ServiceFixture, IdleSequenceRestartsUnlessLockedAndFreeingLetsTheOwnerGo) {
    Character* ch = live(4, 1);
    character_current = ch;
    character_currentSlot = 4;
    CharacterServiceBytes* b = character_serviceBytes(ch);
    ASSERT_EQ(b, &characterServiceBytes[4]);
    // Unlocked (any value but 1): the step goes back to 0 and the sequence
    // starts (the player slot's playing flag is set).
    const s8 players = playerCount;
    // Slot 4 counts as a player slot only when playerCount is above 4. The real count is saved
    // first and put back after the locked case.
    playerCount = 5;
    ch->health = 3;
    cutscene_running = 0;
    for (u8 lock : {0, 2}) {
        brains[4].seqMode = 0;
        *b = {0, lock, 7, 0};
        // The return value is 999 whether or not the sequence starts, so only idleStep and seqMode
        // show which path was taken.
        EXPECT_EQ(character_startIdleSequence(), 999);
        EXPECT_EQ(b->idleStep, 0);
        EXPECT_EQ(brains[4].seqMode, 1);
    }
    brains[4].seqMode = 0;
    *b = {0, 1, 7, 0};
    EXPECT_EQ(character_startIdleSequence(), 999);
    EXPECT_EQ(b->idleStep, 7) << "locked";
    EXPECT_EQ(brains[4].seqMode, 0);
    playerCount = players;

    // The owner lets go of its ledge, its sprites are told, the character is freed.
    Character* item = live(9);
    b->ledgeState = 1;
    characterServiceBytes[9].ledgeState = 1;
    ObjectHeader* sprite = ownedSprite(ch);
    ASSERT_NE(sprite, nullptr);
    ASSERT_TRUE(ownedSpriteAlive(sprite));
    // The two arguments have different roles: the first character is freed, the second is the
    // owner whose ledge and sprites are let go. Both ledge states were set to 1 beforehand to show
    // that only the owner's is cleared.
    character_freeWithSprites(item, ch);
    EXPECT_EQ(b->ledgeState, 0);
    EXPECT_EQ(characterServiceBytes[9].ledgeState, 1);
    EXPECT_EQ(item->classId, 0u) << "freed";
    EXPECT_FALSE(ownedSpriteAlive(sprite)) << "the owner's sprite is told it is gone";
    // Slot 9's ledge state is still 1 here and the array is a global, so it is wiped for the tests
    // that follow.
    memset(characterServiceBytes, 0, sizeof characterServiceBytes);
}

}  // namespace

namespace {

TEST_F(ServiceFixture, TheStepValueApproachesItsTargetWithoutPassingIt) {
    struct Row {
        u8 from;
        s32 target, mode;
        u8 to;
    } rows[] = {{10, 12, 16, 12}, {10, 30, 16, 16}, {10, 30, 0, 13}, {20, 18, 0, 18},
                {20, 5, 16, 14},  {20, 20, 16, 20}, {2, 0, 16, 0}};
    Character* ch = live(3);
    // Mode 16 moves by at most 6 a call and mode 0 by at most 3, in either direction: 10 toward 30
    // gives 16 or 13. A shorter distance is covered exactly, as in 20 to 18. The row from 2 to 0
    // guards the unsigned byte, since 2 - 6 would wrap to 252.
    for (const Row& r : rows) {
        ch->pitchStep = r.from;
        character_approachStepValue(ch, r.target, r.mode);
        EXPECT_EQ(ch->pitchStep, r.to) << (int)r.from << " to " << r.target << " mode " << r.mode;
    }
}

TEST_F(ServiceFixture, TheMovementResetKeepsTheSoundsOfTheDead) {
    // Health 0 is the dead case. Movement fields are reset for both, but speedFlags and the two
    // sound codes keep their values when health is 0. For the living, soundCodeB is set to 6, not
    // to 0.
    for (u8 health : {3, 0}) {
        Character* ch = live(3);
        ch->health = health;
        ch->playerWord = 7;
        ch->brain->animRequestBlock = 1;
        ch->liquidState = 2;
        ch->speedFlags = 1;
        ch->soundCodeA = ch->soundCodeB = 9;
        ch->pitch = 12.0f;
        character_resetMovement(ch);
        EXPECT_EQ(ch->playerWord, 0);
        EXPECT_EQ(ch->brain->animRequestBlock, 0);
        EXPECT_EQ(ch->liquidState, 0);
        EXPECT_EQ(ch->speedFlags, health ? 0 : 1);
        EXPECT_EQ(ch->soundCodeA, health ? 0 : 9);
        EXPECT_EQ(ch->soundCodeB, health ? 6 : 9);
        EXPECT_EQ(ch->pitch, 0.0f);
        EXPECT_EQ(ch->gravity, 4.0f);
        EXPECT_EQ(ch->speed, 15.0f);
    }
}

TEST_F(ServiceFixture, ASlotsScriptIsSetAndItsCarryCleared) {
    Character* ch = live(4);
    ch->carrying = 105;
    ch->script = scriptBytes;
    EXPECT_EQ(character_setScriptOfSlot(4, 14), ch);
    EXPECT_EQ(ch->scriptId, 14);
    EXPECT_EQ(ch->carrying, 0);
    EXPECT_EQ(ch->script, nullptr);
    // 26 and -1 lie just outside the accepted slots. They must give null and not be used as an
    // index into the character table.
    EXPECT_EQ(character_setScriptOfSlot(26, 14), nullptr);
    EXPECT_EQ(character_setScriptOfSlot(-1, 14), nullptr);
}

TEST_F(ServiceFixture, TheCrawlAnimationDependsOnTheMap) {
    // 28 lies between the two special maps, so a range test from 27 to 30 would fail here.
    for (u32 map : {27u, 30u, 28u, 0u}) {
        game_currentMap = map;
        EXPECT_EQ(character_crawlAnimId(), map == 27 || map == 30 ? 395 : 27) << map;
    }
}

// (The extras of kinds 40 and 119 are left out: the pass only visits them.)
TEST_F(ServiceFixture, TheExtrasPassGivesPlayersTheirControllerAndVisitsKinds40And119) {
    // Raises the player slots to 0 through 5, so the character in slot 5 is treated as a player
    // although it has no pad.
    playerCount = 6;
    Character* p0 = live(0, 1);
    Character* p5 = live(5, 1);
    Character* k40 = live(8);
    k40->kind = 40;
    Character* k119 = live(9);
    k119->kind = 119;
    live(10);
    character_controller = nullptr;
    character_updateKindExtrasPass();
    // The pass goes up through the slots and leaves its globals behind. The current character is
    // the last live one, slot 10, while the controller is still that of the last player visited,
    // slot 5.
    EXPECT_EQ(character_current, &characters[10]);
    EXPECT_EQ(character_currentSlot, 10);
    EXPECT_EQ(character_controller, &character_blankController) << "slot 5 has no pad";
    (void)p0;
    (void)p5;

    // With slot 5 empty, slot 0 is the last player visited, so its real pad is what remains in
    // character_controller.
    p5->classId = 0;
    character_updateKindExtrasPass();
    EXPECT_EQ(character_controller, &pad_players[0]);

    calls.clear();
    cutscene_running = 1;
    character_updateKindExtrasPass();
    EXPECT_TRUE(calls.empty()) << "not during a cutscene";
}

}  // namespace

namespace {

TEST_F(ServiceFixture, TheGroundTiltEasesTowardTheSlopeAndSlowsKind119OnSteepSlopes) {
    struct Row {
        u8 kind;
        u32 flagsB;
        float x, z;
        float speed;
        u8 sound;
        float speedAfter;
        u8 soundAfter;
    } rows[] = {
        {50, 0x100000, 0.5f, 0.0f, 20.0f, 2, 20.0f, 2},     {40, 0x100000, 0.5f, 0.0f, 20.0f, 2, 20.0f, 2},
        {119, 0x180000, 0.5f, 0.0f, 20.0f, 2, 20.0f, 2},    {119, 0x180000, 3.0f, 0.0f, 20.0f, 2, 16.0f, 6},
        {119, 0x180000, 0.0f, -2.0f, 10.0f, 9, 10.0f, 9},   {119, 0x100000, 3.0f, 0.0f, 20.0f, 2, 20.0f, 2},
        {50, 0x180000, 3.0f, 0.0f, 20.0f, 2, 20.0f, 2},
    };
    // Slowing needs three things together: kind 119, bit 0x80000 beside 0x100000, and a steep
    // slope. Only the fourth row has them all and changes, from speed 20 to 16 and sound 2 to 6.
    // The rows after it drop one condition, or begin with speed 10 and sound 9, and keep their
    // values.
    for (const Row& r : rows) {
        Character* ch = live(3);
        ch->kind = r.kind;
        ch->flagsB = r.flagsB;
        // At heading 0 the roll depends on x alone and the pitch on z alone, so the reference
        // below needs no rotation.
        ch->headingDeg = 0.0f;
        ch->rollDeg = 10.0f;
        ch->pitch = 0.0f;
        ch->speed = r.speed;
        ch->soundCodeB = r.sound;
        setSlope(ch, r.x, r.z);
        character_tiltToGround(ch);
        bool heavy = r.kind == 40 || r.kind == 119;
        // Slope components are limited to 1 either way before the angle is taken, so the target
        // tilt never passes 45 degrees.
        double x = r.x > 1.0 ? 1.0 : r.x < -1.0 ? -1.0 : r.x;
        double z = r.z > 1.0 ? 1.0 : r.z < -1.0 ? -1.0 : r.z;
        double roll = std::atan2(x, 1.0) * 180.0 / M_PI, pitch = std::atan2(z, 1.0) * 180.0 / M_PI;
        double factor = heavy ? 0.9 : 0.7, rate = heavy ? 0.2 : 0.3;
        // One call keeps part of the old angle and adds part of the slope's. For kind 50 with x
        // 0.5 that is 10 x 0.7 + 26.57 x 0.3, about 14.97. For kind 119 with x 3 it is 10 x 0.9 +
        // 45 x 0.2 = 18.
        EXPECT_NEAR(ch->rollDeg, 10.0 * factor + roll * rate, 1e-3) << (int)r.kind;
        EXPECT_NEAR(ch->pitch, pitch * rate, 1e-3) << (int)r.kind;
        EXPECT_FLOAT_EQ(ch->speed, r.speedAfter) << (int)r.kind << " " << r.x;
        EXPECT_EQ(ch->soundCodeB, r.soundAfter) << (int)r.kind << " " << r.x;
    }
    Character* still = live(4);
    still->rollDeg = 10.0f;
    setSlope(still, 1.0f, 0.0f);
    character_tiltToGround(still);
    EXPECT_EQ(still->rollDeg, 10.0f) << "no tilt without bit 0x100000";
}

}  // namespace
