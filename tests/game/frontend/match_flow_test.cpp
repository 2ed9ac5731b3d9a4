// A match from the menus and back: the values the match start derives from
// the set-up (participants, humans, team mask, view layout, time limit,
// partners), the pause of the in-game page (who pauses, the cooldown, the
// unpause delay), the return from the game, and the numbers the pause
// screen, the match table and the multiplayer HUD show.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/hud_panels.h"
#include "game/frontend/ingame_page.h"
#include "game/frontend/main_page.h"
#include "game/frontend/match_panels.h"
#include "game/frontend/match_start.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/multiplayer_menus.h"
#include "game/frontend/pause_screen.h"
#include "game/frontend/setup.h"
#include "game/frontend/text.h"
#include "game/particles/pad.h"
#include "game/particles/pad_state.h"
#include "port_ram.h"

namespace {

struct MatchFlow : ::testing::Test {
    void SetUp() override {
        port_map_game_ram();
        heap_setBounds();
        heap_init();
        frontend_forgetTextBank();  // a bank an earlier test loaded lived on its own heap
        memset(&frontend_matchSetup, 0, sizeof frontend_matchSetup);
        memset(&frontend_modeRecord, 0, sizeof frontend_modeRecord);
        frontend_matchSetup.modeRecord = &frontend_modeRecord;
        memset(frontend_setupValues, 0, sizeof frontend_setupValues);
        memset(frontend_slotController, -1, sizeof frontend_slotController);
        memset(frontend_slotTeam, 0, sizeof frontend_slotTeam);
        memset(frontend_participantKind, 0, sizeof frontend_participantKind);
        memset(pad_pressed, 0, sizeof pad_pressed);
        memset(pad_players, 0, sizeof pad_players);
        menu_characterChosen = 0;
        pad_connectedMask = 0x0F;
        game_multiplayer = 0;
        game_paused = game_pauseRequest = 0;
        game_pausePictureState = 0;
        game_outOfPlayMasks[0] = 0;
        game_frameTicks = 2;
        game_currentMap = 26;
        cutscene_running = 0;
        playerCountMinusOne = 0;
        frontend_pauseCooldown = frontend_unpauseDelay = 0;
        fade_resetAll();  // no fade or iris of an earlier test holds the pause back
        text_resetQueue();
    }
    void TearDown() override { text_resetQueue(); }

    static void entry(s32 e) { frontend_modeRecord.entry = (s8)e; }
};

// Humans take controllers 0.. in the leading slots, computers the slots
// after them. Entry 0 is a free-for-all (the slots keep their teams, i % 4),
// entry 3 a team game (humans play for their controller's team, computers
// for the lowest team not taken). The view layout of 9 or 12 participants
// is that of 5 to 8: the layout table ends at 8.
TEST_F(MatchFlow, TheStartDerivesParticipantsHumansTeamsAndLayout) {
    const struct {
        s32 participants, humans, entry;
        s32 layout;
        u8 teamMask;
        s8 computerTeam;  // the team of the first computer slot
    } cases[] = {
        {2, 2, 0, 2, 0x03, -1}, {8, 2, 0, 0, 0x03, 2}, {9, 3, 0, 0, 0x07, 3},  {12, 4, 0, 0, 0x0F, 0},
        {2, 1, 3, 2, 0x01, 1},  {8, 2, 3, 0, 0x03, 2}, {9, 4, 3, 0, 0x0F, 4},  {12, 1, 3, 0, 0x01, 1},
    };
    for (const auto& c : cases) {
        SetUp();
        entry(c.entry);
        for (s32 i = 0; i < c.participants; i++) {
            frontend_slotController[i] = i < c.humans ? (s8)i : (s8)-2;
            frontend_slotTeam[i] = (s8)(i % 4);
        }
        frontend_startMatch();
        const MatchSetup& s = frontend_matchSetup;
        EXPECT_EQ(s.resultsCount, c.participants) << c.participants << " entry " << c.entry;
        EXPECT_EQ(s.playerCount, c.participants);
        EXPECT_EQ(s.controllerCount, c.humans);
        EXPECT_EQ(frontend_matchTeamMask, c.teamMask) << c.participants << " entry " << c.entry;
        EXPECT_EQ(game_playerMode, c.layout) << c.participants;
        EXPECT_EQ(game_nextMap, MenuEntryTable[c.entry].map);
        EXPECT_EQ(game_matchParticipants, c.participants);
        EXPECT_EQ(s.teamGame, c.entry == 3 ? 1 : 0);
        EXPECT_EQ(frontend_nextPlace, c.entry == 3 ? c.participants : 4);
        if (c.computerTeam >= 0) {
            EXPECT_EQ(frontend_slotTeam[c.humans], c.computerTeam) << c.participants;
        }
        EXPECT_EQ(frontendPage, FRONTEND_PAGE_IN_GAME);
    }
    for (s32 n : {0, 1, 4, 8, 9, 12, 16, 100}) EXPECT_EQ(match_viewLayout(n), n >= 1 && n <= 4 ? (n == 1 ? 0 : n) : 0);
}

// Two minutes or less means no time limit and the game modes' value A is
// set-up value 2; a timed match (mode 0 is timed) gets minutes x 3600 ticks
// and value A 99.
TEST_F(MatchFlow, TheTimeLimitAndStartValues) {
    entry(0);
    frontend_setupValues[2] = 7;
    frontend_setupValues[3] = 2;
    frontend_startMatch();
    EXPECT_EQ(frontend_setupValues[3], 0);
    EXPECT_EQ(frontend_matchSetup.timeLimitTicks, 0);
    EXPECT_EQ(mode_startValues[0], 7);
    EXPECT_TRUE(frontend_matchSetup.optionBits & 2) << "feature 0x4 without a time limit";

    SetUp();
    entry(0);
    frontend_setupValues[3] = 5;
    frontend_startMatch();
    EXPECT_EQ(frontend_matchSetup.timeLimitTicks, 5 * 3600);
    EXPECT_EQ(mode_startValues[0], 99);
    EXPECT_FALSE(frontend_matchSetup.optionBits & 2);
}

// A partner entry with two humans and all four controllers connected: the
// partners take slots 2 and 3 with controllers 2 and 3, kind 10 and their
// humans' teams; the main page's removal puts the tables back. The match
// start counts them as participants.
TEST_F(MatchFlow, PartnersJoinBesideTheHumansAndLeaveAgain) {
    entry(1);
    ASSERT_EQ(MenuEntryTable[1].kind, MATCH_KIND_PARTNERS);
    frontend_setupValues[14] = 1;
    frontend_slotController[0] = 0, frontend_slotTeam[0] = 0;
    frontend_slotController[1] = 1, frontend_slotTeam[1] = 1;
    frontend_slotController[2] = -2, frontend_slotTeam[2] = 2;
    EXPECT_EQ(frontend_addPartners(nullptr), 2);
    const s8 controllers[5] = {0, 1, 2, 3, -2};
    const s8 teams[5] = {0, 1, 0, 1, 2};
    for (s32 i = 0; i < 5; i++) {
        EXPECT_EQ(frontend_slotController[i], controllers[i]) << i;
        EXPECT_EQ(frontend_slotTeam[i], teams[i]) << i;
    }
    EXPECT_EQ(frontend_participantKind[2], MATCH_PARTNER_KIND);
    EXPECT_EQ(frontend_participantKind[3], MATCH_PARTNER_KIND);
    frontend_matchSetup.removeCount = 2;
    frontend_removePartners();
    EXPECT_EQ(frontend_slotController[2], -2);
    EXPECT_EQ(frontend_slotTeam[2], 2);

    frontend_startMatch();
    EXPECT_EQ(frontend_matchSetup.removeCount, 2);
    EXPECT_EQ(frontend_matchSetup.resultsCount, 5);
    EXPECT_EQ(frontend_matchSetup.controllerCount, 4);
    EXPECT_EQ(frontend_participantKind[3], MATCH_PARTNER_KIND);
    EXPECT_EQ(frontend_participantKind[4], MATCH_KIND_PARTNERS);

    // With one human only connected controllers are free.
    SetUp();
    entry(1);
    frontend_setupValues[14] = 1;
    frontend_slotController[0] = 0;
    pad_connectedMask = 0x01;
    EXPECT_EQ(frontend_addPartners(nullptr), 0);
    pad_connectedMask = 0x05;
    u8 list[4] = {};
    EXPECT_EQ(frontend_addPartners(list), 1);
    EXPECT_EQ(list[0], 2);
}

// Players 0 and 1 press START in the same frame: player 0 pauses and only
// its controller drives the menu; input waits out the 10-frame cooldown;
// continuing clears the pause request after the unpause delay, and START
// within the next 10 frames does not pause again.
TEST_F(MatchFlow, StartContentionAndThePauseCooldown) {
    game_multiplayer = 1;
    playerCountMinusOne = 1;
    pad_pressed[0] = pad_pressed[1] = PAD_BUTTON_START;
    frontend_pageInGame();
    EXPECT_EQ(frontend_pausingPlayer, 0);
    EXPECT_EQ(game_pauseRequest, 1);
    EXPECT_EQ(frontend_pauseCooldown, INGAME_PAUSE_COOLDOWN);

    // The frame puts the pause picture up; START during the cooldown is ignored.
    game_paused = 1;
    game_pausePictureState = 1;
    for (s32 f = 0; f < 9; f++) frontend_pageInGame();
    EXPECT_EQ(frontend_unpauseDelay, 0) << "menu input waits for the cooldown";
    pad_pressed[0] = 0;
    pad_pressed[1] = PAD_BUTTON_START;
    frontend_pageInGame();
    EXPECT_EQ(frontend_unpauseDelay, 0) << "another player's START does not drive the menu";
    pad_pressed[0] = PAD_BUTTON_START;
    pad_pressed[1] = 0;
    frontend_pageInGame();
    EXPECT_EQ(frontend_unpauseDelay, INGAME_UNPAUSE_DELAY);
    EXPECT_EQ(frontend_pauseCooldown, INGAME_PAUSE_COOLDOWN);
    s32 frames = 0;
    while (game_pauseRequest && frames < 10) {
        frontend_pageInGame();
        frames++;
    }
    EXPECT_EQ(frames, 4);
    game_paused = 0;
    game_pausePictureState = 0;
    s32 pausedAfter = -1;
    for (s32 f = 0; f < 12 && pausedAfter < 0; f++) {
        frontend_pageInGame();
        if (game_pauseRequest) pausedAfter = f;
    }
    EXPECT_EQ(pausedAfter, 5) << "the cooldown of 10 frames ran from the continue";

    // A player out of the match cannot pause.
    SetUp();
    game_multiplayer = 1;
    playerCountMinusOne = 1;
    game_outOfPlayMasks[0] = 1;
    pad_pressed[0] = PAD_BUTTON_START;
    frontend_pageInGame();
    EXPECT_EQ(game_pauseRequest, 0);
    pad_pressed[1] = PAD_BUTTON_START;
    frontend_pageInGame();
    EXPECT_EQ(frontend_pausingPlayer, 1);
}

// The way back: outside multiplayer always the title page; a match whose
// entry has a results record goes on to the results, its humans' match
// values kept.
TEST_F(MatchFlow, TheReturnFromTheGame) {
    for (s32 reason : {0, 3}) {
        SetUp();
        frontend_enterFromGame(reason);
        EXPECT_EQ(frontendPage, FRONTEND_PAGE_TITLE);
    }
    game_multiplayer = 1;
    entry(2);
    frontend_matchSetup.controllerCount = 2;
    frontend_matchValues[0] = 17;
    frontend_matchValues[1] = -3;
    frontend_enterFromGame(0);
    EXPECT_EQ(frontendPage, FRONTEND_PAGE_TRANSITION);
    EXPECT_EQ(frontend_pendingAction, frontend_afterMatch);
    EXPECT_EQ(frontend_modeRecord.subPage, 4);
    EXPECT_EQ(frontend_resultCounter(0, MATCH_VALUE), 17);
    EXPECT_EQ(frontend_resultCounter(1, MATCH_VALUE), -3);
    memset(frontend_teamWon, 0, sizeof frontend_teamWon);
    frontend_teamWon[1] = 1;
    frontend_afterMatch();
    EXPECT_EQ(frontendPage, FRONTEND_PAGE_RESULTS);
    EXPECT_EQ(frontend_matchSetup.cutsceneRequest, 1);
    EXPECT_EQ(game_nextMap, (u32)match_resultRecords[MenuEntryTable[2].results].map);
}

// The counter's digits move 16 pixels left for each place above one: a
// counter of 100 puts its model at -42 and its digits at 141. Accuracy is
// hits x 100 / shots, at most 9999, 0 without shots.
TEST_F(MatchFlow, CounterPlacesAndAccuracy) {
    const struct { s32 c, model, digits; } places[] = {{1, -26, 157}, {10, -26, 157}, {11, -42, 141},
                                                       {100, -42, 141}, {101, -58, 125}, {1000000, -106, 77}};
    for (const auto& p : places) {
        const s32 d = overlay_counterOffset(p.c);
        EXPECT_EQ(d - 10, p.model) << p.c;
        EXPECT_EQ(d + 173, p.digits) << p.c;
    }
    const struct { s32 hits, shots, p; } accuracy[] = {{0, 0, 0}, {5, 0, 0}, {5, -1, 0}, {100, 3, 3333},
                                                       {5000, 1, 9999}, {50, 100, 50}};
    for (const auto& a : accuracy) EXPECT_EQ(overlay_accuracy(a.hits, a.shots), a.p) << a.hits << "/" << a.shots;
}

// A match table row: the accuracy, the score and the counts in their
// columns, which move 30 pixels right when team scores are shown; a kind-1
// entry (entry 0) has no second-count column; a player without an icon or
// a partner has no row.
TEST_F(MatchFlow, MatchTableRowsAndColumns) {
    memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
    frontend_playerIcon[0] = 0;
    frontend_playerIcon[1] = -1;
    frontend_playerIcon[2] = 1;
    frontend_participantKind[2] = MATCH_PARTNER_KIND;
    frontend_playerIcon[3] = -1;
    frontend_setResultCounter(0, MATCH_HITS, 100);
    frontend_setResultCounter(0, MATCH_SPARE, 3);
    frontend_setResultCounter(0, MATCH_HITS_TAKEN, 2);
    frontend_setMatchScore(0, 12);
    frontend_secondCounts[0] = 4;
    DisplayListCommand list[64] = {};
    for (s32 e : {0, 3}) {
        for (u16 options : {0, 1}) {
            entry(e);
            text_resetQueue();
            frontend_matchSetup.optionBits = options;
            overlay_drawMatchTable(list, 100, 255, 0);
            std::vector<std::pair<s32, std::string>> got;
            for (TextRecord* t = text_queueHead; t != nullptr; t = t->next)
                if (t->icon == 0 && t->text[0] != 0) got.push_back({t->x, t->text});
            const s32 b = options ? 26 : 52, shift = options ? 30 : 0;
            std::vector<std::pair<s32, std::string>> want;
            if (options) want.push_back({b + 84, "0"});
            want.insert(want.end(), {{b + 88 + shift, "3333%"}, {b + 114 + shift, "12"}});
            if (e != 0) want.push_back({b + 144 + shift, "2"});
            want.push_back({b + 174 + shift, "4"});
            EXPECT_EQ(got, want) << "entry " << e << " options " << options;
        }
    }
    frontend_playerIcon[0] = -1;
}

// The health digit has cells for 0..11: more health shows 11. The weapon
// icons by kind: a plain row, the band shifted for kind 64, the many kinds
// shown on map 26 only, and kinds without an icon.
TEST_F(MatchFlow, HealthDigitAndWeaponIcons) {
    const struct { s32 health, cell; } digits[] = {{0, 0}, {5, 5}, {11, 11}, {12, 11}, {15, 11}, {255, 11}};
    for (const auto& d : digits) EXPECT_EQ(hud_healthDigit(d.health), d.cell) << d.health;
    s32 s, t;
    overlay_smallDigitCell(11, &s, &t);
    EXPECT_EQ(s, 21);
    EXPECT_EQ(t, 16);

    const HudWeaponIcon* icon = hud_weaponIcon(64);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->row, 1);
    EXPECT_EQ(icon->s, 25);
    EXPECT_EQ(icon->shift, 3);
    EXPECT_EQ(icon->mapOnly, 0);
    icon = hud_weaponIcon(45);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->shift, 4);
    EXPECT_EQ(icon->mapOnly, 1);
    EXPECT_EQ(hud_weaponIcon(50)->count, 0) << "the carried count";
    for (s32 none : {38, 56, 58, 55, 0, 200}) EXPECT_EQ(hud_weaponIcon(none), nullptr) << none;
}

}  // namespace
