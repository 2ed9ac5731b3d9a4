// The players' statistics (the kind table, its clamps, the front end's fixed
// lives and frozen scores, players past the records) and the level's start
// points: the choice by index, remembered index and redirect, the spread over
// the allowed points and the multiplayer shuffle, the default point made
// from the first spawn record, the placing of a character, and the builder
// level's start points and links loaded from the cartridge.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/core/object.h"
#include "game/flow/level_links.h"
#include "game/flow/lifecycle.h"
#include "port.h"
#include "game/frontend/match_start.h"
#include "game/levels/player_stats.h"
#include "game/levels/start_points.h"
#include "port_ram.h"
#include "support/cartridge.h"
#include "support/game_run.h"

namespace {

// Clears the record block and the three switches that change how the setters behave. TearDown
// clears the switches again, so no later test inherits fixed lives or a frozen score.
struct Stats : ::testing::Test {
    void SetUp() override {
        port_map_game_ram();
        player_clearBlock();
        frontend_optionWord = 0;
        frontend_scoreFreeze = 0;
        game_multiplayer = 0;
    }
    void TearDown() override {
        frontend_optionWord = 0;
        frontend_scoreFreeze = 0;
        game_multiplayer = 0;
    }
};

// Each row: a first setter call, then the call under test, then the getter.
struct StatCase {
    const char* what;
    // The first setter call gives the record a known start. For the state and tag rows it writes a
    // different field, so the expected value has to come from the second call.
    s32 firstKind, firstValue;
    s32 kind, value;
    s32 getKind, expected;
    // Fixed lives turns on the option bit; a frozen multiplayer score needs the multiplayer and
    // the freeze switch, so one column sets both.
    bool fixedLives, frozenMultiplayer;
};

TEST_F(Stats, EachKindChangesItsFieldWithinItsBounds) {
    // The freeze holds back gains only: 10 + 5 stays 10, whereas 10 - 25 still drops, and stops at
    // 0.
    const StatCase cases[] = {
        {"80 lives + 50 stop at 100", STAT_SET_LIVES, 80, STAT_ADD_LIVES, 50, STAT_GET_LIVES, 100, false, false},
        {"60 lives + 30", STAT_SET_LIVES, 60, STAT_ADD_LIVES, 30, STAT_GET_LIVES, 90, false, false},
        {"5 lives - 2", STAT_SET_LIVES, 5, STAT_LOSE_LIVES, 2, STAT_GET_LIVES, 3, false, false},
        {"fixed lives: setting 3 stores 6", STAT_SET_STATE_A, 0, STAT_SET_LIVES, 3, STAT_GET_LIVES, 6, true, false},
        {"fixed lives: a loss changes nothing", STAT_SET_LIVES, 3, STAT_LOSE_LIVES, 1, STAT_GET_LIVES, 6, true, false},
        {"90 health + 30 stop at 99", STAT_SET_HEALTH, 90, STAT_ADD_HEALTH, 30, STAT_GET_HEALTH, 99, false, false},
        {"5 health - 10 stop at 0", STAT_SET_HEALTH, 5, STAT_LOSE_HEALTH, 10, STAT_GET_HEALTH, 0, false, false},
        {"health - 1", STAT_SET_HEALTH, 6, STAT_LOSE_HEALTH, 1, STAT_GET_HEALTH, 5, false, false},
        {"score + 5", STAT_SET_SCORE, 10, STAT_ADD_SCORE, 5, STAT_GET_SCORE, 15, false, false},
        {"frozen multiplayer score keeps", STAT_SET_SCORE, 10, STAT_ADD_SCORE, 5, STAT_GET_SCORE, 10, false, true},
        {"frozen score - 25 stops at 0", STAT_SET_SCORE, 10, STAT_LOSE_SCORE, 25, STAT_GET_SCORE, 0, false, true},
        {"state A", STAT_SET_TAG, 1, STAT_SET_STATE_A, -7, STAT_GET_STATE_A, -7, false, false},
        {"state B", STAT_SET_TAG, 1, STAT_SET_STATE_B, 9, STAT_GET_STATE_B, 9, false, false},
        {"tag", STAT_SET_SCORE, 1, STAT_SET_TAG, 200, STAT_GET_TAG, 200, false, false},
        {"kind 12 does nothing", STAT_SET_SCORE, 4, 12, 99, STAT_GET_SCORE, 4, false, false},
    };
    for (const StatCase& c : cases) {
        player_clearBlock();
        // The switches are set before the first setter call because they already affect it: with
        // fixed lives, setting 3 stores 6.
        frontend_optionWord = c.fixedLives ? FRONTEND_OPTION_FIXED_LIVES : 0;
        game_multiplayer = c.frozenMultiplayer;
        frontend_scoreFreeze = c.frozenMultiplayer;
        player_setStat(3, c.firstKind, c.firstValue);
        player_setStat(3, c.kind, c.value);
        EXPECT_EQ(player_getStat(3, c.getKind), c.expected) << c.what;
        // No other player's record changed.
        for (int p = 0; p < PLAYER_STATS; p++)
            if (p != 3) EXPECT_EQ(player_getStat(p, STAT_GET_SCORE) | player_getStat(p, STAT_GET_LIVES), 0) << c.what;
    }
}

TEST_F(Stats, PlayersPastTheRecordsAreIgnoredAndUnknownReadsAnswerThePlayer) {
    PlayerBlock before;
    // Starting from all zeros, any stray write of 77 inside the block shows up in the byte
    // comparison.
    memset(&player_block, 0, sizeof player_block);
    memcpy(&before, &player_block, sizeof before);
    // 16 is the first number past the sixteen records, and -1 covers the other side; 254, 255 and
    // 1000 lie further out.
    for (s32 n : {16, 17, 254, 255, 1000, -1})
        for (s32 kind = 0; kind <= 11; kind++) player_setStat(n, kind, 77);
    EXPECT_EQ(memcmp(&before, &player_block, sizeof before), 0);
    // A read for a player past the records answers 0, but a valid player asked for an unknown kind
    // gets its own number back: player 5 gives 5.
    EXPECT_EQ(player_getStat(16, STAT_GET_STATE_A), 0);
    EXPECT_EQ(player_getStat(-1, STAT_GET_SCORE), 0);
    EXPECT_EQ(player_getStat(5, 9), 5);
    EXPECT_EQ(player_getStat(15, 7), 15);
}

TEST_F(Stats, ALevelStartSetsUpThePresentPlayers) {
    game_carriedValue = 1234;
    // Player 1 is not in the mask below, so this score must vanish: the reset clears absent
    // players as well.
    player_setStat(1, STAT_SET_SCORE, 50);
    // Mask 0x5 has bits 0 and 2 set, so players 0 and 2 are present and player 1 is not.
    player_resetStats(7, 0x5);
    EXPECT_EQ(player_block.modeWord, 7u);
    EXPECT_EQ(player_block.presenceMask, 0x5);
    EXPECT_EQ(game_carriedValue, 0);
    for (s32 n = 0; n < 3; n++) {
        bool present = n != 1;
        EXPECT_EQ(player_getStat(n, STAT_GET_PRESENT), present ? 1 : 0) << n;
        EXPECT_EQ(player_getStat(n, STAT_GET_LIVES), present ? 100 : 0) << n;
        EXPECT_EQ(player_getStat(n, STAT_GET_HEALTH), present ? 6 : 0) << n;
        EXPECT_EQ(player_getStat(n, STAT_GET_SCORE), 0) << n;
    }
    EXPECT_EQ(player_levelStartValues[0], 6);
    EXPECT_EQ(player_levelStartValues[1], 6);
    frontend_optionWord = FRONTEND_OPTION_FIXED_LIVES;
    // With fixed lives a present player starts with 6 lives instead of 100. This mask holds player
    // 0 only, which also puts player 2's health back to 0 for the check below.
    player_resetStats(0, 0x1);
    EXPECT_EQ(player_getStat(0, STAT_GET_LIVES), 6);

    // The per-frame copy takes the health of players 0..3 in the mask.
    characters[0].health = 2;
    characters[2].health = 4;
    // Mask 0x1 lets only player 0's health through. Character 2 has 4, but its record stays at 0.
    player_copyCarriedValues(0x1);
    EXPECT_EQ(player_getStat(0, STAT_GET_HEALTH), 2);
    EXPECT_EQ(player_getStat(2, STAT_GET_HEALTH), 0);
    characters[0].health = 0;
    characters[2].health = 0;
}

TEST(KindFamily, AKindGivesItsFamilysFirstKind) {
    const struct {
        // Several kinds can share one head: 180 and 59 both lead to 0. A kind outside the
        // families, such as 7 or 255, is its own head.
        u8 kind, head;
    } cases[] = {{0, 0}, {180, 0}, {59, 0}, {141, 90}, {61, 58}, {155, 80}, {56, 16}, {165, 83}, {175, 5}, {7, 7}, {255, 255}};
    Character ch = {};
    for (auto c : cases) {
        ch.kind = c.kind;
        EXPECT_EQ(kind_familyHead(&ch), c.head) << (int)c.kind;
    }
}

// Four start points at x = 0, 1000, 2000, 3000 (z 0), each with value byte
// 10 + i; players 0 and 1 with behaviour records.
struct StartPoints : ::testing::Test {
    // The fixture owns the array and the game only points at it, so TearDown calls
    // startPoint_forget before the fixture goes away.
    StartPoint points[4] = {};
    CharacterBrain brains[2] = {};
    void SetUp() override {
        port_map_game_ram();
        for (int i = 0; i < 4; i++) {
            points[i].x = (s16)(1000 * i);
            points[i].y = (s16)(-10 * i);
            points[i].viewX = 5.0f + i;
            points[i].value = (u8)(10 + i);
            points[i].heading = (u8)(16 * i);
        }
        startPoint_records = points;
        startPoint_count = 4;
        // One bit per start point: all bits set allow both teams every point.
        startPoints_teamMasks[0] = startPoints_teamMasks[1] = 0xFFFFFFFFu;
        startPoints_spread = 0;
        game_multiplayer = 0;
        game_currentMap = 1;
        frontend_fixedStart = 1;
        frontend_matchOption3 = 0;
        level_respawnView = 0;
        memset(characters, 0, sizeof(Character) * 2);
        for (int p = 0; p < 2; p++) {
            characters[p].classId = 1;
            characters[p].playerNumber = (u8)p;
            characters[p].brain = &brains[p];
        }
        // Player 0 keeps slot 0 from the memset, so the two players count as opposing teams in the
        // spread test.
        characters[1].playerSetupSlot = 1;
        playerCount = 2;
        // A fixed seed makes the random draws the same on each run.
        math_randomSeed(12345);
    }
    void TearDown() override {
        startPoint_forget();
        memset(characters, 0, sizeof(Character) * 2);
        playerCount = 0;
        game_multiplayer = 0;
        startPoints_spread = 0;
        game_currentMap = 0;
    }
    s32 choose(s32 player, s32 index, s32 redirect, StartPointChoice* c) {
        return startPoint_choose(player, index, redirect, c);
    }
};

TEST_F(StartPoints, TheIndexTheRememberedIndexAndTheirLimits) {
    StartPointChoice c;
    const struct {
        const char* what;
        s32 player, index, remembered;
        float x;
        s32 rememberedAfter;
    } cases[] = {
        {"index 2", 0, 2, 0, 2000.0f, 2},
        {"the low 12 bits of 0x1003", 0, 0x1003, 0, 3000.0f, 3},
        {"index 4 is past the points: 0", 0, 4, 1, 0.0f, 0},
        {"-1: the remembered index", 0, -1, 3, 3000.0f, 3},
        {"no player: -1 is 0xFFF, past the points", 255, -1, 2, 0.0f, 2},
    };
    for (auto k : cases) {
        // Set for the row with player 255 too, to show that a choice made for no player leaves
        // this record alone.
        brains[0].startIndex = (u8)k.remembered;
        // Only the low 12 bits of the index count: 0x1003 & 0xFFF = 3. For -1 the remembered index
        // steps in, and without a player -1 becomes 0xFFF = 4095, which is past the four points
        // and falls back to point 0.
        ASSERT_EQ(choose(k.player, k.index, 0, &c), 0) << k.what;
        EXPECT_EQ(c.pos[0], k.x) << k.what;
        EXPECT_EQ(brains[0].startIndex, k.rememberedAfter) << k.what;
    }
    // These belong to the last row, which ended at point 0: its value byte is 10 + 0 and its view
    // x is 5.
    EXPECT_EQ(c.value, 10);
    EXPECT_EQ(c.view[0], 5.0f);

    // On map 43 the remembered index is used but neither reset nor updated.
    game_currentMap = 43;
    // Switched on to show that a choice on map 43 clears it.
    startPoints_spread = 1;
    brains[0].startIndex = 2;
    ASSERT_EQ(choose(0, -1, 0, &c), 0);
    EXPECT_EQ(c.pos[0], 2000.0f);
    // Index 1 is used for this call, yet the remembered index stays at 2.
    ASSERT_EQ(choose(0, 1, 0, &c), 0);
    EXPECT_EQ(brains[0].startIndex, 2);
    EXPECT_EQ(startPoints_spread, 0);

    startPoint_forget();
    // With the array dropped the choice reports an error code instead of the 0 seen so far.
    EXPECT_EQ(choose(0, 0, 0, &c), START_POINT_NO_ARRAY);
}

TEST_F(StartPoints, ARedirectIsTakenOnlyToAPointOfTheArray) {
    StartPointChoice c;
    // The flag in the result depends on the point arrived at: -2 raises it, -1 does not.
    points[3].behaviourValue = -2;
    points[2].behaviourValue = -1;
    const struct {
        const char* what;
        s8 redirect;
        s32 asked;
        float x;
        s32 flag;
    } cases[] = {
        {"not asked", 3, 0, 0.0f, 0},
        {"to 3, whose byte 21 is -2", 3, 1, 3000.0f, 1},
        {"to 2, whose byte 21 is -1", 2, 1, 2000.0f, 0},
        {"to 4, past the points", 4, 1, 0.0f, 0},
        {"to 100", 100, 1, 0.0f, 0},
        {"to -1", -1, 1, 0.0f, 0},
        {"to -5", -5, 1, 0.0f, 0},
    };
    for (auto k : cases) {
        // The redirect is read from the point picked by the index, which is point 0 in each row. A
        // target outside 1..3 is ignored and point 0 stands.
        points[0].redirect = k.redirect;
        ASSERT_EQ(choose(0, 0, k.asked, &c), 0) << k.what;
        EXPECT_EQ(c.pos[0], k.x) << k.what;
        EXPECT_EQ(c.redirectFlag, k.flag) << k.what;
        EXPECT_EQ(level_respawnView, 0) << k.what;
    }
    // Asked, with no redirect byte: the respawn view byte becomes 2.
    points[0].redirect = 0;
    // A redirect byte of 0 means there is none. This differs from a byte outside the array, which
    // leaves the respawn view at 0 in the rows above.
    ASSERT_EQ(choose(0, 0, 1, &c), 0);
    EXPECT_EQ(level_respawnView, 2);
}

TEST_F(StartPoints, TheSpreadTakesThePointFarthestFromTheOtherTeam) {
    StartPointChoice c;
    game_multiplayer = 1;
    startPoints_spread = 1;
    characters[1].posX = 0.0f;  // the other team stands at point 0
    // -1 matches no point, so none is skipped in the first choice.
    brains[0].lastSpreadStart = -1;
    // Squared distances 0, 1e6, 4e6, 9e6; the jitter adds at most 500 squared.
    ASSERT_EQ(choose(0, 0, 0, &c), 0);
    EXPECT_EQ(c.pos[0], 3000.0f);
    EXPECT_EQ(brains[0].lastSpreadStart, 3);
    // The point given last is skipped.
    ASSERT_EQ(choose(0, 0, 0, &c), 0);
    EXPECT_EQ(c.pos[0], 2000.0f);
    // Team 0 may use points 0 and 1 only.
    startPoints_teamMasks[0] = 0x3;
    ASSERT_EQ(choose(0, 0, 0, &c), 0);
    EXPECT_EQ(c.pos[0], 1000.0f);
    EXPECT_EQ(brains[0].lastSpreadStart, 1);
    // With the fixed-start byte clear and match option 3 set the spread is
    // kept but does not move the player.
    frontend_fixedStart = 0;
    frontend_matchOption3 = 1;
    startPoints_teamMasks[0] = 0xFFFFFFFFu;
    ASSERT_EQ(choose(0, 2, 0, &c), 0);
    EXPECT_EQ(c.pos[0], 2000.0f);
    // The spread still picked point 3 and stored it, while the position came from the index asked
    // for.
    EXPECT_EQ(brains[0].lastSpreadStart, 3);
}

TEST_F(StartPoints, WithoutTheSpreadAMultiplayerStartMovesUpTo40AlongItsHeading) {
    StartPointChoice c;
    game_multiplayer = 1;
    // A heading byte counts 256 to the full turn, so 64 is a quarter.
    points[1].heading = 64;
    bool moved = false;
    // A single draw may be 0, so the test repeats and asks for only one move other than 0.
    for (int i = 0; i < 20; i++) {
        // Heading 0: the move is along z only.
        ASSERT_EQ(choose(0, 0, 0, &c), 0);
        EXPECT_EQ(c.pos[0], 0.0f);
        EXPECT_LE(std::fabs(c.pos[2]), 40.0f);
        // The move is a whole number of units.
        EXPECT_EQ(c.pos[2], std::trunc(c.pos[2]));
        moved |= c.pos[2] != 0.0f;
        // Point 1, heading byte 64 (a quarter turn): along x only.
        ASSERT_EQ(choose(0, 1, 0, &c), 0);
        EXPECT_LE(std::fabs(c.pos[0] - 1000.0f), 40.0f);
    }
    EXPECT_TRUE(moved);
}

// Runs `body` on the game's thread with the builder cartridge as the ROM.
void on_builder(std::function<void()> body) {
    static uint8_t* image = cart_builder_level_image("start_points");
    static std::function<void()> g_body;
    g_body = std::move(body);
    game_test_run_on_cart(image, [] { g_body(); });
}

TEST(StartPointsOnCart, TheBuilderLevelsPointsAndLinksLoadAndAPointPlacesACharacter) {
    on_builder([] {
        // Set to 0 first, so that the full mask found afterwards must come from the load.
        startPoints_teamMasks[0] = 0;
        startPoints_load(0);
        ASSERT_EQ(startPoint_count, (s32)CART_START_POINTS);
        EXPECT_EQ(startPoints_teamMasks[0], 0xFFFFFFFFu);
        EXPECT_EQ(startPoints_teamMasks[1], 0xFFFFFFFFu);
        const StartPoint* p = startPoint_records;
        EXPECT_EQ(p[0].x, CART_START_X);
        EXPECT_EQ(p[0].z, CART_START_Z);
        EXPECT_EQ(p[0].viewX, (float)CART_START_X + 100.0f);
        EXPECT_EQ(p[0].viewY, (float)CART_START_Y + 100.0f);
        EXPECT_EQ(p[0].heading, CART_START_HEADING);
        EXPECT_EQ(p[0].redirect, 1);
        EXPECT_EQ(p[1].x, CART_START_X + 500);
        EXPECT_EQ(p[1].behaviourValue, -2);

        // With a base of 5 the first target, a character's spawn index, is moved up by 5, while
        // the second code passes through unchanged.
        level_spawnIndexBase = 5;
        levelLinks_load(0);
        ASSERT_EQ(levelLinkCount, 1);
        EXPECT_EQ(levelLinks[0].first, 1);
        EXPECT_EQ(levelLinks[0].targetCount, 2);
        EXPECT_EQ(levelLinks[0].value, (u32)CART_LINK_VALUE);
        EXPECT_EQ(levelLinks[0].targets[0], CART_LINK_CODE_A + 5);  // characters by spawn index
        EXPECT_EQ(levelLinks[0].targets[1], CART_LINK_CODE_B);
        level_spawnIndexBase = 0;
        levelLinks_load(1);  // no link asset: no links
        EXPECT_EQ(levelLinkCount, 0);

        // A look angle of 200 gives pitch -79; heading byte 64 the heading
        // 0x4000 and -180 degrees.
        startPoint_records[0].lookAngle = 200;
        Character* ch = &characters[3];
        memset(ch, 0, sizeof *ch);
        ch->classId = 1;
        // 255 stands for no player, so the zeroed character needs no behaviour record.
        ch->playerNumber = 255;
        ch->soundCodeA = 9;
        // Bits 0x10 and 0x01 are both set to tell them apart: placing clears 0x10 and keeps 0x01.
        // The push, drift and sound code are likewise filled so that their clearing shows.
        ch->holdFlags = 0x11;
        ch->pushX = ch->driftZ = 3.0f;
        startPoint_placeCharacter(ch, 0, 0);
        EXPECT_EQ(ch->posX, (float)CART_START_X);
        EXPECT_EQ(ch->posZ, (float)CART_START_Z);
        // The previous position is moved along with the current one, so the jump does not look
        // like movement.
        EXPECT_EQ(ch->prevX, (float)CART_START_X);
        EXPECT_EQ(ch->floorY, (float)CART_START_Y);
        EXPECT_EQ(ch->pitch, -79.0f);
        EXPECT_EQ(ch->heading, 0x4000);
        EXPECT_EQ(ch->headingTarget, 0x4000);
        EXPECT_EQ(ch->headingDeg, -180.0f);
        EXPECT_EQ(ch->holdFlags, 0x01);
        EXPECT_EQ(ch->moveFlags & 0x200, 0x200);
        EXPECT_EQ(ch->pushX, 0.0f);
        EXPECT_EQ(ch->driftZ, 0.0f);
        EXPECT_EQ(ch->soundCodeA, 0);
        // Leaves the slot empty for whatever runs next.
        memset(ch, 0, sizeof *ch);
        startPoint_forget();
    });
}

TEST(StartPointsOnCart, WithoutAPointAssetOneIsMadeFromTheFirstSpawnRecord) {
    on_builder([] {
        // The globals are pointed at a record on this function's stack, so the old values must be
        // back before it returns.
        CharacterSpawnRecord* saved = character_spawnRecords;
        u8 savedCount = character_spawnRecordCount;
        CharacterSpawnRecord rec = {};
        rec.x = 300;
        rec.y = -40;
        rec.z = 20;
        rec.heading = 32;
        character_spawnRecords = &rec;
        character_spawnRecordCount = 1;
        startPoints_load(1);  // map 1 has no start points
        ASSERT_EQ(startPoint_count, 1);
        const StartPoint* p = startPoint_records;
        EXPECT_EQ(p->x, 300);
        EXPECT_EQ(p->y, -40);
        EXPECT_EQ(p->z, 20);
        EXPECT_EQ(p->heading, 32);
        EXPECT_EQ(p->lookAngle, 0);
        // The view point is derived from the record: 300 + 100 = 400 in x, -40 + 100 = 60 in y,
        // and z unchanged at 20.
        EXPECT_EQ(p->viewX, 400.0f);
        EXPECT_EQ(p->viewY, 60.0f);
        EXPECT_EQ(p->viewZ, 20.0f);
        EXPECT_EQ(p->behaviourValue, 0);

        // With no spawn record to copy either, a fixed point is used, and the count is still 1, so
        // there is a point to choose.
        character_spawnRecords = nullptr;
        character_spawnRecordCount = 0;
        startPoints_load(1);
        ASSERT_EQ(startPoint_count, 1);
        // Fetched again, because the second load may have replaced the array that p pointed into.
        p = startPoint_records;
        EXPECT_EQ(p->x, 3600);
        EXPECT_EQ(p->y, -3200);
        EXPECT_EQ(p->z, -2200);
        EXPECT_EQ(p->heading, 0);
        EXPECT_EQ(p->viewX, 1000.0f);
        EXPECT_EQ(p->viewZ, 1000.0f);
        character_spawnRecords = saved;
        character_spawnRecordCount = savedCount;
        startPoint_forget();
    });
}

}  // namespace
