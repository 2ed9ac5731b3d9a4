// The players' level links: a player's character that a level-exit zone holds
// fades out; once the fade is done the link asks for the level change (or,
// for the current map, puts the character back at its start point); a
// character without health drops its link. The pass runs for every player.
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "game/levels/level_link_state.h"
#include "game/levels/start_points.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port_ram.h"

namespace {

alignas(8) u8 g_players[2 * PLAYER_RECORD_SIZE];
CharacterBrain g_brains[2];

// Players 0 and 1, each with a living character; map 5 is the current one.
void setUp() {
    port_map_game_ram();
    memset(g_players, 0, sizeof g_players);
    memset(g_brains, 0, sizeof g_brains);
    memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
    memset(fade_views, 0, sizeof fade_views);
    playerRecords = g_players;
    playerCountMinusOne = 1;
    startPoint_records = nullptr;  // a respawn leaves the position alone
    startPoint_count = 0;
    game_currentMap = 5;
    game_nextMap = 5;
    game_levelState = GAME_LEVEL_RUNNING;
    for (s32 n = 0; n < 2; n++) {
        Player* p = player_get(n);
        p->playerNumber = (u8)n;
        Character* ch = &characters[n];
        ch->health = 3;
        ch->playerNumber = (u8)n;
        ch->brain = &g_brains[n];
        ch->player = (u8*)p;
        p->character = ch;
    }
    player_resetViewStates(0);
}

void finishFade(s32 view) { fade_views[view].elapsed = fade_views[view].duration; }

// The player records and the view count go back to none and one: the level
// loads of other tests read them.
class LevelLinks : public ::testing::Test {
protected:
    void TearDown() override {
        playerRecords = nullptr;
        playerCountMinusOne = 0;
        game_currentMap = 0;
        game_nextMap = 0;
        game_levelState = GAME_LEVEL_RUNNING;
    }
};

TEST_F(LevelLinks, AnExitZoneFadesThePlayerOutAndThenAsksForTheNextMap) {
    setUp();
    Character* ch = &characters[1];
    player_enterLevelLink(ch, 9, 2);
    EXPECT_EQ(levelLink_targetMaps[1], 9);
    EXPECT_EQ(levelLink_startIndexes[1], 2);
    EXPECT_EQ(ch->holdFlags & 0x10, 0x10);
    EXPECT_EQ(fade_views[1].direction, 1);
    EXPECT_EQ(fade_views[1].duration, 10);
    // A second zone while the link runs changes nothing.
    player_enterLevelLink(ch, 7, 4);
    EXPECT_EQ(levelLink_targetMaps[1], 9);
    EXPECT_EQ(levelLink_startIndexes[1], 2);
    EXPECT_EQ(levelLink_targetMaps[0], LEVEL_LINK_NONE);

    // The fade is not done: nothing is asked for.
    fade_views[1].elapsed = 9;
    player_updateLevelLinks();
    EXPECT_EQ(game_levelState, GAME_LEVEL_RUNNING);
    // Done: the level change to map 9.
    finishFade(1);
    player_updateLevelLinks();
    EXPECT_EQ(game_nextMap, 9u);
    EXPECT_EQ(game_levelState, GAME_LEVEL_LOAD);
}

TEST_F(LevelLinks, ALinkToTheCurrentMapPutsThePlayerBackAndFadesIn) {
    setUp();
    Character* ch = &characters[0];
    player_enterLevelLink(ch, 5, 1);
    finishFade(0);
    player_updateLevelLinks();
    EXPECT_EQ(levelLink_targetMaps[0], LEVEL_LINK_NONE);
    EXPECT_EQ(game_levelState, GAME_LEVEL_RUNNING);
    EXPECT_EQ(ch->holdFlags & 0x10, 0);   // the respawn lets it go
    EXPECT_EQ(fade_views[0].direction, 0);
    EXPECT_EQ(fade_views[0].duration, 50);
}

TEST_F(LevelLinks, NoLinkWithoutHealthOrWithAStartValueAndADeathDropsIt) {
    struct Case {
        const char* what;
        s8 health;
        s8 startValue;
        bool starts;
    } cases[] = {
        {"living", 3, 0, true},
        {"no health", 0, 0, false},
        {"start value 1", 3, 1, false},
        {"start value -1", 3, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setUp();
        Character* ch = &characters[0];
        ch->health = c.health;
        g_brains[0].aimStance = c.startValue;
        player_enterLevelLink(ch, 9, 0);
        EXPECT_EQ(levelLink_targetMaps[0], c.starts ? 9 : LEVEL_LINK_NONE);
    }
    // A character that dies during the fade drops the link and fades back in.
    setUp();
    player_enterLevelLink(&characters[0], 9, 0);
    characters[0].health = 0;
    player_updateLevelLinks();
    EXPECT_EQ(levelLink_targetMaps[0], LEVEL_LINK_NONE);
    EXPECT_EQ(fade_views[0].direction, 0);
    finishFade(0);
    player_updateLevelLinks();
    EXPECT_EQ(game_levelState, GAME_LEVEL_RUNNING);
}

TEST_F(LevelLinks, ACharacterThatIsNoPlayerIsPutBackOnlyOnTheCurrentMap) {
    setUp();
    Character* ch = &characters[4];
    ch->health = 3;
    ch->playerNumber = 255;
    ch->holdFlags = 0x10;
    player_enterLevelLink(ch, 9, 0);       // another map: left alone
    EXPECT_EQ(ch->holdFlags, 0x10);
    player_enterLevelLink(ch, 5, 0);       // this map: respawned at once
    EXPECT_EQ(ch->holdFlags, 0);
    for (u8 m : levelLink_targetMaps) EXPECT_EQ(m, LEVEL_LINK_NONE);
}

}  // namespace
