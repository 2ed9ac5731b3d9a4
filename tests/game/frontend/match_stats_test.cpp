// Match statistics: what a hit counts for whom (missiles for their maker,
// the score cap, team kills, the last-attacker table and its bounds), the
// attacker's taunts, and the end check's placings and end conditions.
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/setup.h"
#include "game/levels/player_stats.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port_ram.h"

namespace {

struct MatchStats : ::testing::Test {
    void SetUp() override {
        port_map_game_ram();
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        memset(&frontend_modeRecord, 0, sizeof frontend_modeRecord);
        memset(&frontend_matchSetup, 0, sizeof frontend_matchSetup);
        memset(frontend_lastAttackers, 0, sizeof frontend_lastAttackers);
        memset(frontend_teamWon, 0, sizeof frontend_teamWon);
        memset(frontend_eliminationPlaces, -1, sizeof frontend_eliminationPlaces);
        memset(frontend_scoreCorrections, 0, sizeof frontend_scoreCorrections);
        memset(frontend_matchValues, 0, sizeof frontend_matchValues);
        memset(frontend_participantKind, 0, sizeof frontend_participantKind);
        memset(frontend_setupValues, 0, sizeof frontend_setupValues);
        memset(&player_block, 0, sizeof player_block);
        game_outOfPlayMasks[0] = 0;
        frontend_matchOver = 0;
        frontend_winnerSlot = 0;
        frontend_nextPlace = 4;
        playerCountMinusOne = 1;
        // Two humans on teams 0 and 1, a computer on team 0.
        MatchSetup& m = frontend_matchSetup;
        m.playerCount = 3, m.resultsCount = 3, m.controllerCount = 2, m.matchControllers = 2;
        game_matchParticipants = 3;
        const s8 teams[3] = {0, 1, 0};
        for (s32 i = 0; i < FRONTEND_SLOTS; i++) frontend_slotTeam[i] = i < 3 ? teams[i] : 5;
        for (s32 i = 0; i < 3; i++) characters[i].classId = 1, characters[i].health = 3;
    }
};

// A missile in slot 20 made by slot 0 scores for slot 0; one without a maker,
// or made by a non-participant, counts for nobody; a victim outside the
// participant slots leaves the last-attacker table alone.
TEST_F(MatchStats, MissilesScoreForTheirMaker) {
    Character& missile = characters[20];
    missile.classId = 4;
    missile.relatedSlot = 1;
    characters[1].health = 0;
    frontend_characterContact(&missile, &characters[1], '.');
    EXPECT_EQ(frontend_lastAttackers[1], 0x80);
    EXPECT_EQ(frontend_matchScore(0), 1);
    EXPECT_EQ(frontend_resultCounter(0, MATCH_HITS), 1);
    EXPECT_EQ(frontend_resultCounter(0, MATCH_DOT_HITS), 1);
    EXPECT_EQ(frontend_resultCounter(1, MATCH_HITS_TAKEN), 1);

    for (u8 related : {0, 4, 21}) {
        missile.relatedSlot = related;
        frontend_characterContact(&missile, &characters[1], '!');
        EXPECT_EQ(frontend_matchScore(0), 1) << (int)related;
        EXPECT_EQ(frontend_resultCounter(1, MATCH_HITS_TAKEN), 1) << (int)related;
    }
    u8 before[MATCH_SLOTS];
    memcpy(before, frontend_lastAttackers, sizeof before);
    characters[22].classId = 1;
    frontend_characterContact(&characters[1], &characters[22], '!');
    EXPECT_EQ(memcmp(before, frontend_lastAttackers, sizeof before), 0);
    EXPECT_EQ(frontend_resultCounter(1, MATCH_HITS), 0) << "a non-participant is nobody's opponent";
}

// The last-attacker table has 16 bytes: hits on characters in slots 16 to 24
// write nothing, neither into it nor into the game's bytes behind it.
TEST_F(MatchStats, VictimsBeyondTheParticipantSlotsWriteNothingBehindTheTable) {
    u8* behind = (u8*)(uintptr_t)frontend_lastAttackers + MATCH_SLOTS;
    const s32 kBeyond = CHARACTER_SLOTS - MATCH_SLOTS;
    u8 saved[CHARACTER_SLOTS];
    memcpy(saved, behind, kBeyond);
    memset(behind, 0, kBeyond);
    for (s32 v = MATCH_SLOTS; v < CHARACTER_SLOTS; v++) {
        characters[v].classId = 1;
        frontend_characterContact(&characters[1], &characters[v], '!');
    }
    u8 seen[CHARACTER_SLOTS];
    memcpy(seen, behind, kBeyond);
    memcpy(behind, saved, kBeyond);
    for (s32 i = 0; i < kBeyond; i++) EXPECT_EQ(seen[i], 0) << "victim slot " << MATCH_SLOTS + i;
}

// Takedowns of opponents score up to 9999 (and the team score statistic
// with rule 0x200); a team mate taken down is a team kill unless the hit
// kind is '-'; hits on a live opponent only count as hits.
TEST_F(MatchStats, TakedownsTeamKillsAndTheScoreCap) {
    const struct { s32 attacker, victim, health, kind, scoreBefore, score, hits, teamKills; } cases[] = {
        {0, 1, 0, '!', 0, 1, 1, 0},
        {0, 1, 2, '!', 0, 0, 1, 0},
        {0, 1, 0, '!', 9998, 9999, 1, 0},
        {0, 1, 0, '!', 9999, 9999, 1, 0},
        {0, 2, 0, '!', 0, 0, 0, 1},
        {0, 2, 0, '-', 0, 0, 0, 0},
        {0, 2, 1, '!', 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        memset(&frontend_modeRecord, 0, sizeof frontend_modeRecord);
        characters[c.victim].health = (u8)c.health;
        frontend_setMatchScore(c.attacker, c.scoreBefore);
        frontend_characterContact(&characters[c.attacker], &characters[c.victim], c.kind);
        EXPECT_EQ(frontend_matchScore(c.attacker), c.score) << c.victim << " " << c.kind << " " << c.scoreBefore;
        EXPECT_EQ(frontend_resultCounter(c.attacker, MATCH_HITS), c.hits) << c.victim << " " << c.kind;
        EXPECT_EQ(frontend_resultCounter(c.attacker, MATCH_TEAM_KILLS), c.teamKills) << c.victim << " " << c.kind;
        characters[c.victim].health = 3;
    }
    frontend_matchSetup.ruleBits = 0x200;
    characters[0].health = 0;
    frontend_characterContact(&characters[1], &characters[0], '!');
    EXPECT_EQ(player_block.stats[1].score, 1) << "slot 1's team 1 counts in record 1";
    EXPECT_EQ(player_block.stats[0].score, 0);
}

TEST_F(MatchStats, TheLastAttackerTableIsReadAndMarkedSeen) {
    frontend_characterContact(&characters[1], &characters[2], '!');
    EXPECT_EQ(frontend_matchTableByte(2), (s8)0x81);
    EXPECT_EQ(frontend_takeMatchPending(2), 0x81);
    EXPECT_EQ(frontend_takeMatchPending(2), 0x01);
    EXPECT_EQ(frontend_matchTableByte(2), 1);
    for (s32 outside : {-1, 16, 25}) {
        EXPECT_EQ(frontend_matchTableByte(outside), 0);
        EXPECT_EQ(frontend_takeMatchPending(outside), 0);
    }
}

// Team games rank the humans by score, then by the lower match value; equal
// in both, a lower slot ranks above only when its number is at least the
// number of views, else the place is shared. A timed match whose time ran
// out is over with no winner.
TEST_F(MatchStats, TeamGameRankingAndTies) {
    MatchSetup& m = frontend_matchSetup;
    m.teamGame = 1;
    m.controllerCount = 4, m.resultsCount = 4, m.matchControllers = 4;
    game_matchParticipants = 4;
    const struct { s16 scores[4]; s16 values[4]; s32 views; u8 places[4]; } cases[] = {
        {{3, 5, 1, 0}, {0, 0, 0, 0}, 2, {2, 1, 3, 4}},
        {{2, 2, 0, 0}, {7, 4, 0, 0}, 2, {2, 1, 3, 4}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 2, {1, 1, 1, 2}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 1, {1, 1, 2, 3}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 4, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        playerCountMinusOne = c.views - 1;
        for (s32 i = 0; i < 4; i++) {
            frontend_setMatchScore(i, c.scores[i]);
            frontend_matchValues[i] = c.values[i];
        }
        frontend_matchOver = 0;
        EXPECT_EQ(frontend_matchQuery(), 0);
        for (s32 i = 0; i < 4; i++) EXPECT_EQ(frontend_teamWon[i], c.places[i]) << i << " views " << c.views;
    }
    // The score limit ends the match without latching it.
    frontend_setupValues[6] = 5;
    frontend_setMatchScore(1, 5);
    EXPECT_EQ(frontend_matchQuery(), 1);
    EXPECT_EQ(frontend_matchOver, 0);
    // Fewer than two participants at the start: over at once, and latched.
    frontend_setupValues[6] = 0;
    game_matchParticipants = 1;
    EXPECT_EQ(frontend_matchQuery(), 1);
    EXPECT_EQ(frontend_matchQuery(), 1);
    EXPECT_EQ(frontend_matchOver, 1);

    frontend_matchOver = 0;
    game_matchParticipants = 4;
    frontend_setupValues[3] = 3;
    m.timeLimitTicks = 0;
    frontend_winnerSlot = 2;
    EXPECT_EQ(frontend_matchQuery(), 1);
    EXPECT_EQ(frontend_winnerSlot, -1);
}

// Free-for-all: teams rank by their score statistic; a team whose members
// are all out takes the next place from the back, and with one team left
// the match is over.
TEST_F(MatchStats, TeamsRankAndTheLastTeamEndsTheMatch) {
    frontend_modeRecord.entry = 3;
    player_block.stats[0].score = 2;
    player_block.stats[1].score = 4;
    EXPECT_EQ(frontend_matchQuery(), 0);
    EXPECT_EQ(frontend_teamWon[0], 2);
    EXPECT_EQ(frontend_teamWon[1], 1);
    // Team 1's only member leaves: it takes place 4, team 0 is alone.
    game_outOfPlayMasks[0] = 0x2;
    EXPECT_EQ(frontend_matchQuery(), 1);
    EXPECT_EQ(frontend_eliminationPlaces[1], 4);
    EXPECT_EQ(frontend_winnerSlot, -1);
    EXPECT_EQ(frontend_matchOver, 1);
    EXPECT_EQ(frontend_matchQuery(), 1);

    // Entry 0 ends when a team's score reaches set-up value 4.
    memset(frontend_eliminationPlaces, -1, sizeof frontend_eliminationPlaces);
    game_outOfPlayMasks[0] = 0;
    frontend_matchOver = 0;
    frontend_modeRecord.entry = 0;
    frontend_setupValues[4] = 5;
    EXPECT_EQ(frontend_matchQuery(), 0);
    player_block.stats[0].score = 5;
    EXPECT_EQ(frontend_matchQuery(), 1);
}

// ---- Taunts ----

struct Taunts : MatchStats {
    alignas(8) CharacterBrain brains[3] = {};
    void SetUp() override {
        MatchStats::SetUp();
        for (s32 i = 0; i < 3; i++) {
            characters[i].brain = &brains[i];
            characters[i].id = (u8)(10 + i);
        }
        sound_requestCount = 0;
        memset(sound_requests, 0, sizeof(SoundRequest) * SOUND_REQUESTS);
    }
    // The sounds queued since the last call; a delayed one keeps its sound
    // in the high half of its owner word until its delay (the low half) has
    // run: it is shown with its sound and its delay in the owner word.
    std::vector<SoundRequest> played() {
        std::vector<SoundRequest> r(sound_requests, sound_requests + sound_requestCount);
        for (SoundRequest& q : r)
            if (q.callback == sound_startChannel2AfterDelay) q.id = (s16)(q.owner >> 16), q.owner &= 0xFFFF;
        sound_requestCount = 0;
        return r;
    }
};

// The hits that draw one certain sound from the attacker (slot 0 or 1) on
// its second channel, or none, by its kind, the hit kind and the victim.
TEST_F(Taunts, TheAttackersKindPicksItsTaunt) {
    struct Case {
        const char* what;
        u8 attackerKind;
        s32 a, v;
        u8 victimKind, victimHealth;
        s32 victimTeamKills;
        s32 hit;
        s32 low, high;   // the sound's id range, low -1: nothing
        s32 delay;       // frames
        s32 volume, near, far;
    } cases[] = {
        {"136, victim down by '!'", 136, 0, 1, 1, 0, 0, '!', 1050, 1050, 0, 28000, 800, 3000},
        {"136, victim standing", 136, 0, 1, 1, 3, 0, '!', -1, 0, 0, 0, 0, 0},
        {"136, victim down by '.'", 136, 0, 1, 1, 0, 0, '.', 1045, 1049, 30, 28000, 800, 3000},
        {"117, a kind-117 victim down without team kills", 117, 0, 1, 117, 0, 3, '.', -1, 0, 0, 0, 0, 0},
        {"117, a kind-117 victim down with 4 team kills", 117, 0, 1, 117, 0, 4, '.', 1637, 1640, 0, 28000, 800, 3000},
        {"117, another victim down", 117, 0, 1, 1, 0, 0, '.', 1233, 1235, 0, 28000, 800, 3000},
        {"59, '.'", 59, 0, 1, 1, 3, 0, '.', 1327, 1329, 30, 32000, 600, 2000},
        {"59, '/'", 59, 0, 1, 1, 3, 0, '/', 1344, 1345, 60, 32000, 600, 2000},
        {"59, '%' from an even slot: 1381 less the health", 59, 0, 1, 1, 3, 0, '%', 1378, 1378, 30, 32000, 600, 2000},
        {"59, '&' from an odd slot: 1375 less the health", 59, 1, 0, 1, 2, 0, '&', 1373, 1373, 30, 32000, 600, 2000},
        {"59, '&' from an odd slot on health 1", 59, 1, 0, 1, 1, 0, '&', -1, 0, 0, 0, 0, 0},
        {"59, '-'", 59, 0, 1, 1, 3, 0, '-', -1, 0, 0, 0, 0, 0},
        {"128, ','", 128, 0, 1, 1, 3, 0, ',', 1389, 1395, 60, 32000, 600, 2000},
        {"128, '.'", 128, 0, 1, 1, 3, 0, '.', 1401, 1403, 30, 32000, 600, 2000},
        {"128, a kind-128 victim with 4 team kills", 128, 0, 1, 128, 3, 4, '-', 1626, 1633, 0, 32000, 600, 2000},
        {"128, '1' on a victim down", 128, 0, 1, 1, 0, 0, '1', 1393, 1395, 30, 32000, 600, 2000},
        {"a kind without taunts", 1, 0, 1, 1, 0, 0, '.', -1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Character& A = characters[c.a];
        Character& V = characters[c.v];
        A.kind = c.attackerKind;
        V.kind = c.victimKind;
        V.health = c.victimHealth;
        frontend_setResultCounter(c.v, MATCH_TEAM_KILLS, c.victimTeamKills);
        played();
        frontend_characterContact(&A, &V, c.hit);
        std::vector<SoundRequest> r = played();
        if (c.low < 0) {
            EXPECT_TRUE(r.empty()) << r[0].id;
            continue;
        }
        ASSERT_EQ(r.size(), 1u);
        EXPECT_GE(r[0].id, c.low);
        EXPECT_LE(r[0].id, c.high);
        EXPECT_EQ(r[0].volume, c.volume);
        EXPECT_EQ(r[0].near, c.near);
        EXPECT_EQ(r[0].far, c.far);
        if (c.delay > 0) {
            EXPECT_EQ(r[0].callback, sound_startChannel2AfterDelay);
            EXPECT_EQ(r[0].owner, (u32)c.delay);
        } else {
            EXPECT_EQ(r[0].callback, sound_followCharacter);
            EXPECT_EQ(r[0].key, SOUND_KEY_CHANNEL_B + A.id) << "the attacker's second channel";
        }
        frontend_setResultCounter(c.v, MATCH_TEAM_KILLS, 0);
    }
}

// A '3' hit on a victim in behaviour state 33 or 34 sounds at the victim,
// whoever hits; no taunt when the victim is the attacker, has no behaviour
// record, or when the attacker is down.
TEST_F(Taunts, StaggeredVictimsAndWhoNeverTaunts) {
    characters[0].kind = 59;
    for (u8 state : {33, 34, 35}) {
        brains[1].state = state;
        frontend_characterContact(&characters[0], &characters[1], '3');
        std::vector<SoundRequest> r = played();
        if (state == 35) {
            EXPECT_TRUE(r.empty());
            continue;
        }
        ASSERT_EQ(r.size(), 1u) << (int)state;
        EXPECT_EQ(r[0].id, 1296);
        EXPECT_EQ(r[0].volume, 25000);
        EXPECT_EQ(r[0].near, 300);
        EXPECT_EQ(r[0].far, 400);
        EXPECT_EQ(r[0].key, characters[1].id) << "at the victim";
    }
    frontend_characterContact(&characters[0], &characters[0], '.');
    EXPECT_TRUE(played().empty()) << "the attacker itself";
    characters[1].brain = nullptr;
    frontend_characterContact(&characters[0], &characters[1], '.');
    EXPECT_TRUE(played().empty()) << "a victim without a behaviour record";
    characters[1].brain = &brains[1];
    characters[0].health = 0;
    frontend_characterContact(&characters[0], &characters[1], '.');
    EXPECT_TRUE(played().empty()) << "an attacker who is down";
    // A missile of slot 1 taunts with its maker's voice.
    characters[1].health = 3;
    characters[1].kind = 59;
    Character& missile = characters[20];
    missile.classId = 4;
    missile.relatedSlot = 2;
    frontend_characterContact(&missile, &characters[0], '.');
    std::vector<SoundRequest> r = played();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_GE(r[0].id, 1327);
    EXPECT_LE(r[0].id, 1329);
}

}  // namespace
