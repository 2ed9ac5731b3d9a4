// The match start, the partners, the return from the game and the results
// page. A match runs from the next level start with frontendPage 0; the way
// back goes through the transition page and its pending action.
#include "game/frontend/match_start.h"

#include <cstring>

#include "game/core/save.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/characters/character.h"
#include "game/frontend/frontend_page.h"
#include "port.h"
#include "game/frontend/font.h"
#include "gfx/gfx_dl.h"
#include "game/frontend/fade.h"
#include "game/frontend/sprite.h"
#include "game/frontend/overlay_screens.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/hud.h"
#include "game/frontend/main_page.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/multiplayer_menus.h"
#include "game/frontend/setup.h"
#include "game/frontend/simple_pages.h"
#include "game/frontend/text.h"
#include "game/particles/pad.h"
#include "game/particles/pad_state.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/sound/mpeg_player.h"
#include "game/sound/sound_effects.h"
#include "port_ram.h"

GAME_BSS u8 frontend_matchStart;
GAME_BSS u8 frontend_matchEntrance;
// The word-sized and byte-sized state in this block is owned here. The functions below reset what
// a new match needs.
GAME_BSS2 u16 frontend_optionWord;
GAME_BSS2 u8 frontend_scoreFreeze;
GAME_BSS2 u8 frontend_fixedStart;
GAME_BSS2 u8 frontend_matchOption3;
GAME_BSS2 u8 frontend_eliminationFlag;
// No save slot is in use until the front end chooses one.
GAME_DATA2 s8 frontend_saveSlot = -1;

// Indexed by the menu entry's mode; frontend_startMatch takes row 0 for a mode past the end.
// match_rules reads the row's features to decide which set-up values count, and starts its rule
// and option words from the row.
const MatchModeRow match_modes[MATCH_MODES] = {
    {0x0003001C, 0x0015, 0x0100}, {0x0003404C, 0x0C14, 0x0000}, {0x00036008, 0x001C, 0x000B},
    {0x0007000C, 0x4014, 0x0300}, {0x0003004C, 0x0C14, 0x0000}, {0x00050008, 0x0054, 0x0021},
    {0x0003000C, 0x0114, 0x0000}, {0x00070008, 0xA014, 0x0000}, {0x00010084, 0x0094, 0x0100},
    {0x00010084, 0x0094, 0x0140},
};

// Indexed by the menu entry's results value, with record 0 as the fallback. Negative results
// values are not indices: frontend_enterFromGame and frontend_afterMatch treat -1 and -2 as ways
// out without a record.
const MatchResultRecord match_resultRecords[MATCH_RESULT_RECORDS] = {
    {26, 2, 3}, {36, 2, 2}, {48, 1, 5}, {45, 2, 4}, {43, 4, 3}, {63, 2, 4},
};

// View layout by participant count 0..8.
static const u8 match_layouts[MATCH_LAYOUTS] = {0, 0, 2, 3, 4, 0, 0, 0, 0};

GAME_BSS2 s32 mode_matchValue;
GAME_BSS2 u8 mode_goalByte;
// Filled by frontend_startMatch: [0] is 99 in a timed match and a set-up value otherwise, [1] is
// 0, and [2] is the value also passed on with the level change.
GAME_BSS2 s32 mode_startValues[3];
GAME_BSS2 s32 mode_spawnCounter;
GAME_BSS2 u8 mode_endByte;
GAME_BSS2 u8 game_playerSpawnByte;
GAME_BSS2 s32 game_playerSpawnWord;
// The slots given to partners by frontend_addPartners, in the order of the humans they were added
// for.
GAME_BSS2 u8 frontend_partnerSlots[MATCH_PARTNERS_MAX];
// Times are kept in the order of the result lines, not by slot number; -1 is unset.
GAME_BSS2 s32 frontend_bestTimes[2];
GAME_BSS2 s16 frontend_lapTimes[2];
GAME_BSS2 u8 frontend_lapCounter;
// The answer on the results page: 0 plays the match again, 1 goes back to the menu.
GAME_BSS2 u8 frontend_choiceToggle;
// Why the game was left, as passed to frontend_enterFromGame. frontend_afterMatch tells 0 from the
// rest for entries whose results value is -2.
GAME_BSS2 s32 frontend_exitReason;
// Last frame's stick position, kept so that a held stick toggles the choice once.
GAME_BSS2 s8 frontend_lastResultsStickX;

namespace {

// Bits of a mode row's feature word. Apart from FEATURE_NO_OWN_END, a bit lets one set-up value
// through; without it the value is ignored or a default is used.
enum : u32 {
    FEATURE_NO_OWN_END = 0x4,
    FEATURE_TIMED = 0x8,
    FEATURE_GOAL = 0x10000,
    FEATURE_OPTION_20 = 0x20000,
    FEATURE_MODE_VALUE = 0x80000,
};

// The first group are indices into frontend_setupValues; the rest are limits, defaults,
// participant kinds and the base of the result texts.
enum : s32 {
    SETUP_GOAL_MINUTES_B = 2,
    SETUP_MINUTES = 3,
    SETUP_START_C = 4,
    SETUP_PARTNERS = 14,
    SETUP_GOAL = 16,
    SETUP_OPTION_20 = 17,
    SETUP_MODE_VALUE = 19,
    TIMED_MINUTES = 2,         // more minutes than this: the match is timed
    TICKS_A_MINUTE = 3600,
    DEFAULT_GOAL = 2,
    LEVEL_LOAD_FROM_MATCH = 2,
    LEVEL_CHANGE_MENU_MAP = 29,
    KIND_PARTNER = MATCH_PARTNER_KIND,
    KIND_COMPUTER = 11,
    KIND_OTHER_TEAM = 3,
    KIND_COMPUTER_BASE = 12,
    RESULTS_TEXT_BASE = 93,
};

// A slot's controller number is 0 or more for a pad, -1 for an empty slot and below -1 for a
// computer player, so the sign alone finds the humans.
bool match_holdsController(s32 slot) { return frontend_slotController[slot] >= 0; }

const MenuEntry* match_entry() { return menu_currentEntry(); }
// The index comes from the pointer difference, so the current entry has to lie inside
// MenuEntryTable.
s32 match_entryIndex() { return (s32)(menu_currentEntry() - MenuEntryTable); }

// Step 4's rule and option bits from the mode's row and the set-up values.
void match_rules(const MenuEntry* m, const MatchModeRow& row, bool timed) {
    // The steps build on one another: the time limit must be known before option 0x100 is
    // examined, and bit 0x80 must be settled before 0x1000 follows from it. The result is
    // collected in a local word and stored at the end.
    MatchSetup& s = frontend_matchSetup;
    s.ruleBits = (u16)(row.rules | 1);
    u16 options = row.options;
    s.teamGame = m->team < 0 ? 1 : 0;
    // Port 0 keeps its mapping. The others are cleared here and filled in again by
    // frontend_startMatch for occupied slots, so this has to run before that loop.
    for (s32 i = 1; i < PAD_PORTS; i++) pad_playerPort[i] = 0xFF;
    mode_matchValue = row.features & FEATURE_MODE_VALUE ? frontend_setupValues[SETUP_MODE_VALUE] : 0;
    // Five minutes give 5 x 3600 = 18000 ticks. Settings of 2 or less were already zeroed by
    // frontend_startMatch, so they give 0, meaning no limit.
    s.timeLimitTicks = row.features & FEATURE_TIMED ? frontend_setupValues[SETUP_MINUTES] * TICKS_A_MINUTE : 0;
    mode_goalByte = (u8)(row.features & FEATURE_GOAL ? frontend_setupValues[SETUP_GOAL] : (s32)DEFAULT_GOAL);
    // An untimed match of such a mode sets option bit 1 and drops rule bit 0, which was forced on
    // above. With a time limit both stay as they were.
    if ((row.features & FEATURE_NO_OWN_END) && !timed) {
        options |= 2;
        s.ruleBits &= (u16)~1u;
    }
    if (options & 0x80) options |= 0x1000;
    if ((row.features & FEATURE_OPTION_20) && frontend_setupValues[SETUP_OPTION_20] != 0) options |= 0x20;
    // Options 0x100 and 0x200 are exchanged when there is a time limit: 0x0100 with 18000 ticks
    // becomes 0x0200, while with 0 ticks it stays 0x0100.
    if ((options & 0x100) && s.timeLimitTicks != 0) options = (u16)((options & ~0x100) | 0x200);
    s.optionBits = options;
}

// Step 8: the participant kind of every slot.
void match_participantKinds(const MenuEntry* m) {
    s32 chosenSlots = 0;
    // Counts the unbroken run of controller slots from slot 0, at most four. With controllers in
    // slots 0, 1 and 3 the count is 2, and slot 3 falls through to the general rules below.
    if (menu_characterChosen && match_holdsController(0))
        while (chosenSlots < 4 && match_holdsController(chosenSlots)) chosenSlots++;
    const s32 entry = match_entryIndex();
    for (s32 i = 0; i < FRONTEND_SLOTS; i++) {
        if (i < chosenSlots) {
            const s32 c = menu_chosen[i];
            // The unsigned comparison also catches a negative choice, so an unset or too large
            // character gives participant 0 instead of reading outside the table.
            frontend_participantKind[i] = (u32)c < (u32)MENU_CHARACTERS ? menu_characters[c].participant : 0;
            continue;
        }
        // The entry's own kind is the default and the tests below override it in order, so the
        // last one that matches decides. They test m->kind, not the kind just chosen: entry 7's
        // computer kind does not by itself lead to the numbered computer kinds.
        s32 kind = m->kind;
        const bool computer = frontend_slotController[i] < -1;
        if (entry == 7 && computer) kind = KIND_COMPUTER;
        if (m->kind == 2 && frontend_slotTeam[i] == 0) kind = KIND_COMPUTER;
        if (m->kind == 4 && frontend_slotTeam[i] != 0) kind = KIND_OTHER_TEAM;
        // Four kinds are handed out in turn by slot number: slot 1 gets 13, and so does slot 5.
        if (m->kind == KIND_COMPUTER && computer) kind = KIND_COMPUTER_BASE + i % 4;
        frontend_participantKind[i] = (u8)kind;
    }
}

// Team games: a controller slot plays for its controller's team, every
// other slot for the lowest team number not used so far.
void match_assignTeams() {
    // Needs resultsCount to be set. Two passes are needed: the controllers' teams are all reserved
    // first, or an earlier computer slot could take the team of a later controller. With
    // controllers 0 and 2 in slots 0 and 1, and two computer slots after them, the mask starts as
    // 101 in binary and the computers get teams 1 and 3.
    const s32 n = frontend_matchSetup.resultsCount;
    u32 used = 0;
    for (s32 i = 0; i < n; i++)
        if (match_holdsController(i)) used |= 1u << frontend_slotController[i];
    for (s32 i = 0; i < n; i++) {
        if (match_holdsController(i)) {
            frontend_slotTeam[i] = frontend_slotController[i];
            continue;
        }
        s32 t = 0;
        while (used >> t & 1) t++;
        used |= 1u << t;
        frontend_slotTeam[i] = (s8)t;
    }
}

// Puts the pad mapping back to one port per player and the counts back to a single player, as the
// menus and the results page use them. Counts still needed from the match must be read before
// this.
void match_resetPlayers() {
    MatchSetup& s = frontend_matchSetup;
    for (u8 i = 0; i < PAD_PORTS; i++) pad_playerPort[i] = i;
    s.playerCount = 1;
    s.controllerCount = 1;
}

}  // namespace

s32 match_viewLayout(s32 participants) {
    // Both ends are clamped before the lookup: 12 participants become 8 and give layout 0, while
    // 2, 3 and 4 give the layouts of the same number.
    if (participants < 0) participants = 0;
    // The menus allow up to 12 participants; the layout table ends at 8.
    if (participants >= MATCH_LAYOUTS) participants = MATCH_LAYOUTS - 1;
    return match_layouts[participants];
}

// Works in two ways. With a list it writes the free controller numbers there and leaves the slots
// alone; with null it inserts the partners into the slot tables and returns how many slots it
// used. It returns 0 when the mode or setting has no partners, with three or more humans, or when
// no controller is free.
s32 frontend_addPartners(u8* list) {
    const MenuEntry* m = match_entry();
    if (m->kind != MATCH_KIND_PARTNERS || frontend_setupValues[SETUP_PARTNERS] == 0) return 0;
    s32 h = 0;
    u32 taken = 0;
    // The humans are expected in slots 0 to h - 1, because the insertion below puts partner k in
    // slot h + k and copies the team from slot k.
    for (s32 i = 0; i < 4; i++)
        if (match_holdsController(i)) {
            h++;
            taken |= 1u << (frontend_slotController[i] & 3);
        }
    if (h >= 3) return 0;
    // With one human only connected controllers can be free, with two any.
    const u32 candidates = h == 1 ? pad_connectedMask & 0x0F : 0x0F;
    u8 free[4];
    s32 nFree = 0;
    // Fills the free list in ascending order. One human on controller 0 with pads 0 and 2
    // connected leaves just 2; two humans on 0 and 1 leave 2 and 3, connected or not.
    for (s32 c = 0; c < 4; c++)
        if ((candidates >> c & 1) && !(taken >> c & 1)) free[nFree++] = (u8)c;
    if (nFree == 0) return 0;
    if (list != nullptr) {
        for (s32 k = 0; k < h && k < nFree; k++) list[k] = free[k];
        return h;
    }
    if (2 * h <= FRONTEND_SLOTS) {
        // Moves the slots behind the humans up by h to make room. It runs from the top down so
        // that a slot is read before it is overwritten; the last h slots fall off the end.
        for (s32 i = FRONTEND_SLOTS - 1; i >= 2 * h; i--) {
            frontend_slotController[i] = frontend_slotController[i - h];
            frontend_slotTeam[i] = frontend_slotTeam[i - h];
        }
    }
    for (s32 k = 0; k < h; k++) {
        const s32 slot = h + k;
        // Fewer free controllers than humans: the rest of the slots stay empty.
        frontend_slotController[slot] = k < nFree ? (s8)free[k] : (s8)-1;
        // A partner joins the team of the human h slots below: with two humans, slot 2 follows
        // slot 0 and slot 3 follows slot 1.
        frontend_slotTeam[slot] = frontend_slotTeam[slot - h];
        frontend_participantKind[slot] = KIND_PARTNER;
        frontend_partnerSlots[k] = (u8)slot;
    }
    return h;
}

// Turns the menu's choices into a running match. The order matters: old partners go before new
// ones are added, partners are added before slots are counted, and the count feeds the team
// assignment and the view layout. The level change is requested last, when the set-up is complete.
void frontend_startMatch() {
    MatchSetup& s = frontend_matchSetup;
    const MenuEntry* m = match_entry();
    const MatchModeRow& row = match_modes[m->mode < MATCH_MODES ? m->mode : 0];
    // One or two minutes count as no time limit. Zeroing the value here keeps match_rules, which
    // multiplies it directly, in step with the timed flag.
    if (frontend_setupValues[SETUP_MINUTES] <= TIMED_MINUTES) frontend_setupValues[SETUP_MINUTES] = 0;
    const bool timed = frontend_setupValues[SETUP_MINUTES] > TIMED_MINUTES;
    // A replay starts with the slot tables of the previous match, so partners left from it are
    // taken out first; otherwise they would be counted as players and partnered again.
    if (s.partnerRemoval) frontend_removePartners();
    s.partnerRemoval = 0;
    s.removeCount = 0;

    if (progress_block != nullptr) memset(progress_block, 0, PROGRESS_BYTES);
    // The save code keeps its running counter in the play-time word.
    save_playTime = 0;
    memset(frontend_modeRecord.matchBytes, 0, sizeof frontend_modeRecord.matchBytes);
    memset(frontend_modeRecord.results, 0, sizeof frontend_modeRecord.results);
    memset(frontend_scoreCorrections, 0, sizeof frontend_scoreCorrections);
    game_pauseRequest = 0;
    game_pausePictureState = 0;
    frontendPage = FRONTEND_PAGE_IN_GAME;

    match_rules(m, row, timed);
    mode_startValues[2] = frontend_setupValues[SETUP_START_C];
    mode_startValues[1] = 0;
    mode_startValues[0] = timed ? 99 : frontend_setupValues[SETUP_GOAL_MINUTES_B];
    game_playerSpawnByte = 3;
    game_playerSpawnWord = 0;

    if (m->kind == MATCH_KIND_PARTNERS) {
        // The whole table gets the base kind first, because frontend_addPartners then overwrites
        // the entries of the partner slots.
        memset(frontend_participantKind, MATCH_KIND_PARTNERS, sizeof frontend_participantKind);
        s.removeCount = (s8)frontend_addPartners(nullptr);
    }
    // Slot 0 is counted without a test, so there is at least one participant. Computer slots count
    // too, since just -1 means empty. The loops that follow walk slots 0 to count - 1 and so rely
    // on the occupied slots lying together.
    s8 count = 1;
    for (s32 i = 1; i < FRONTEND_SLOTS; i++) {
        if (frontend_slotController[i] == -1) continue;
        if (i < PAD_PORTS) pad_playerPort[i] = (u8)frontend_slotController[i];
        count++;
    }
    s.resultsCount = count;
    if (m->kind != MATCH_KIND_PARTNERS) match_participantKinds(m);

    s.playerCount = count;
    fade_mode = LEVEL_LOAD_FROM_MATCH;
    s8 controllers = 0;
    u8 teamMask = 0;
    for (s32 i = 0; i < count; i++)
        if (match_holdsController(i)) {
            controllers++;
            // One bit per team with a human: humans on teams 0 and 2 give 5.
            teamMask |= (u8)(1u << (frontend_slotTeam[i] & 7));
        }
    s.controllerCount = controllers;
    // The end check's human count.
    s.matchControllers = controllers;
    frontend_matchTeamMask = teamMask;
    game_matchParticipants = count;
    memset(frontend_lastAttackers, 0, sizeof frontend_lastAttackers);
    frontend_winnerSlot = -1;
    frontend_nextPlace = 4;
    // Filling the bytes with -1 marks the places as not yet given.
    memset(frontend_eliminationPlaces, -1, sizeof frontend_eliminationPlaces);
    memset(frontend_teamWon, 0, sizeof frontend_teamWon);
    frontend_matchOver = 0;
    if (s.teamGame) {
        // Places count down from the number of players in a team game; other matches keep the 4
        // set above.
        frontend_nextPlace = s.playerCount;
        match_assignTeams();
    }
    frontend_bestTimes[0] = frontend_bestTimes[1] = -1;
    frontend_lapTimes[0] = frontend_lapTimes[1] = -1;
    frontend_lapCounter = 0;
    frontend_applySoundMode();
    mode_spawnCounter = 0;
    game_levelEntryByte = 0;
    // Read after the participant kinds are decided, as slot 0's kind is passed on here.
    s.matchParam = frontend_participantKind[0];
    game_requestLevelChange(GAME_CHANGE_NEW_GAME_FRONTEND, m->map, 0, match_viewLayout(count),
                            frontend_setupValues[SETUP_START_C]);
}

// Chooses what follows the game and leaves it as a pending action behind the transition page. The
// entry's results value decides: -1 leads to frontend_reset, other values to frontend_afterMatch,
// and -2 depends on the reason.
void frontend_enterFromGame(s32 reason) {
    MatchSetup& s = frontend_matchSetup;
    frontend_pageTimer = 0;
    frontend_choiceToggle = 0;
    mode_endByte = 0;
    // A single-player game goes straight to the title page; the match set-up and record are left
    // untouched.
    if (!game_multiplayer) {
        frontendPage = FRONTEND_PAGE_TITLE;
        return;
    }
    frontendPage = FRONTEND_PAGE_TRANSITION;
    s.screenFadeRate = FRONTEND_FADE_RATE;
    const s32 b = match_entry()->results;
    ModeRecord* record = s.modeRecord != nullptr ? s.modeRecord : &frontend_modeRecord;
    if (b == -1) {
        frontend_pendingAction = frontend_reset;
        record->subPage = 3;
    } else {
        frontend_pendingAction = frontend_afterMatch;
        record->subPage = 4;
    }
    // Copies the values while controllerCount is still that of the match; match_resetPlayers later
    // sets it to 1.
    for (s32 i = 0; i < s.controllerCount && i < 4; i++)
        frontend_setResultCounter(i, MATCH_VALUE, frontend_matchValues[i]);
    // Has to be stored before the direct call of frontend_afterMatch below, which reads it.
    frontend_exitReason = reason;
    s.optionBits &= (u16)~0x1CA0u;
    // With reason 0 the results are entered at once, and frontend_afterMatch replaces the
    // transition page set above. Another reason cancels the results in favour of a reset.
    if (b == -2) {
        if (reason == 0) {
            frontend_afterMatch();
        } else {
            frontend_pendingAction = frontend_reset;
            record->subPage = 3;
        }
    }
}

// Picks the page, the map and the way the results page starts. A clear result loads the map of its
// record and asks for a cutscene (request 1); a tie loads the menu map and shows the results
// directly (request 4); a negative results value without a tie leads to the main page.
void frontend_afterMatch() {
    MatchSetup& s = frontend_matchSetup;
    const MenuEntry* m = match_entry();
    s.optionBits &= (u16)~0x0C96u;
    frontend_choiceToggle = 0;
    game_pauseRequest = 0;
    s.loadStep = 0;
    frontend_pageTimer = 0;
    s32 winners = 0;
    for (s32 t = 0; t < 4; t++)
        if (frontend_teamWon[t] == 1) winners++;
    // Two or more winning teams are a tie, but just for entries with a team value of 0 or more.
    const bool tied = m->team >= 0 && winners > 1;
    s32 map;
    if (tied || m->results < 0) {
        // This way out stays on the current level: no level change is requested and the player
        // counts are not reset, and request 2 brings up the results without a cutscene.
        if (m->results == -2 && frontend_exitReason == 0) {
            s.optionBits = 0;
            frontendPage = FRONTEND_PAGE_RESULTS;
            s.cutsceneRequest = 2;
            return;
        }
        frontendPage = tied ? FRONTEND_PAGE_RESULTS : FRONTEND_PAGE_MAIN;
        if (tied) s.cutsceneRequest = 4;
        map = LEVEL_CHANGE_MENU_MAP;
    } else {
        frontendPage = FRONTEND_PAGE_RESULTS;
        s.cutsceneRequest = 1;
        map = match_resultRecords[m->results < MATCH_RESULT_RECORDS ? m->results : 0].map;
    }
    game_levelEntryByte = 0;
    game_requestLevelChange(GAME_CHANGE_NEW_GAME_FRONTEND, map, 0, 0, 1);
    match_resetPlayers();
}

// ---- The results page ----

namespace {

void results_icon(s32 x, s32 y, s32 flags, s32 icon) { text_printAt(x, y, flags, "#", icon); }

// Whether any occupied controller slot's team has won.
bool results_controllerTeamWon() {
    const s32 n = frontend_matchSetup.resultsCount;
    // The team is checked as unsigned so that a negative one is skipped and does not index
    // frontend_teamWon.
    for (s32 i = 0; i < n && i < FRONTEND_SLOTS; i++)
        if (match_holdsController(i) && (u32)frontend_slotTeam[i] < 16u && frontend_teamWon[frontend_slotTeam[i]] == 1)
            return true;
    return false;
}

void results_startCutscene(const MenuEntry* m) {
    const MatchResultRecord& r = match_resultRecords[(u32)m->results < (u32)MATCH_RESULT_RECORDS ? m->results : 0];
    // Entry 0 judges by the teams of the human slots, other entries by team 0 alone. The record's
    // b cutscene is played when that side has not won, a when it has.
    const bool b = match_entryIndex() == 0 ? !results_controllerTeamWon() : frontend_teamWon[0] != 1;
    cutscene_start(r.map, b ? r.b : r.a, 0, 0, 0);
}

// Three pictures are possible: one icon for a tie, won or not won (86 or 87) for a single human,
// and otherwise the first winning team with icon 86 beside it. Team games return at once and get
// their lines from results_drawTimes.
void results_drawWinners(const MenuEntry* m) {
    if (m->team < 0) return;
    s32 winners = 0, controllers = 0, controllerSlot = -1;
    for (s32 t = 0; t < 4; t++)
        if (frontend_teamWon[t] == 1) winners++;
    for (s32 i = 0; i < frontend_matchSetup.resultsCount && i < FRONTEND_SLOTS; i++)
        if (match_holdsController(i)) {
            controllers++;
            controllerSlot = i;
        }
    if (winners > 1) {
        results_icon(148, 50, 0x81, 88);
    } else if (controllers == 1) {
        results_icon(118, 50, 0x81, 82);
        const s32 team = frontend_slotTeam[controllerSlot];
        results_icon(178, 50, 0x81, (u32)team < 16u && frontend_teamWon[team] == 1 ? 86 : 87);
    } else {
        for (s32 t = 0; t < 4; t++) {
            if (frontend_teamWon[t] != 1) continue;
            // Result 4 has its own positions: icon 80 at 125 and the second at 204. A result of 1
            // draws icon 77 at 113 and the second at 183.
            const bool wide = menu_teamResult[t] == 4;
            results_icon(wide ? 125 : 113, 50, 0x81, 76 + menu_teamResult[t]);
            results_icon(wide ? 204 : 183, 50, 0x81, 86);
            break;
        }
    }
}

// Entries 11 and 12: one line per controller slot with its result, best
// time and lap time.
void results_drawTimes() {
    // Lines are numbered by the humans found, so a computer slot in between leaves no gap and
    // takes no time entry. The first line is at 72, the next at 90.
    s32 y = 72, line = 0;
    for (s32 i = 0; i < frontend_matchSetup.resultsCount && i < FRONTEND_SLOTS; i++) {
        if (!match_holdsController(i)) continue;
        text_printAt(88, y, 0x81, "       : %s", frontend_text(RESULTS_TEXT_BASE + frontend_teamWon[i]));
        // Two times are kept; a further line shows them unset.
        hud_formatTime(138, y, line < 2 ? frontend_bestTimes[line] : -1, 0x80);
        hud_formatTime(188, y, line < 2 ? frontend_lapTimes[line] : -1, 0x80);
        line++;
        text_printAt(168, y, 0x80, "(");
        text_printAt(214, y, 0x80, ")");
        y += 18;
    }
}

void results_leave() {
    MatchSetup& s = frontend_matchSetup;
    // A replay needs choice 0 and a real press of A before the time-out. When the page times out,
    // the way leads back to the menu even if replay is marked.
    const bool again = frontend_choiceToggle == 0 && (frontendInput & PAD_BUTTON_A) != 0 &&
                       frontend_pageTimer <= MATCH_RESULTS_TIME_OUT;
    frontendPage = FRONTEND_PAGE_TRANSITION;
    if (again) {
        frontend_removePartners();
        frontend_pendingAction = frontend_startMatch;
    } else {
        frontend_choiceToggle = 1;
        if (s.modeRecord != nullptr) s.modeRecord->subPage = 4;
        // Request 3 switches to the main page directly, without a pending action. It is tested
        // here because the request is cleared below.
        if (s.cutsceneRequest == 3)
            frontendPage = FRONTEND_PAGE_MAIN;
        else
            frontend_pendingAction = frontend_returnToMenu;
    }
    s.screenFadeRate = FRONTEND_FADE_RATE;
    s.cutsceneRequest = 0;
    match_resetPlayers();
}

void results_show(const MenuEntry* m) {
    MatchSetup& s = frontend_matchSetup;
    // The overlay gains 4 per tick and stops at 255, so it is full after 64 ticks; the bubble
    // opacity falls by the same amount.
    s32 alpha = s.overlayAlpha + 4 * (s32)game_frameTicks;
    s.overlayAlpha = (s16)(alpha > 255 ? 255 : alpha);
    frontend_bubbleOpacity = (u8)(255 - s.overlayAlpha);
    text_setColour(255, 255, 0, s.overlayAlpha);
    results_icon(148, 20, 0x81, 75);
    text_printAt(148, 20, 0x81, " ");
    text_setColour(255, 255, 255, s.overlayAlpha);
    if (s.cutsceneRequest == 4 && playerRecords != nullptr) player_get(0)->modeMask[0] = CAMERA_MENU;
    results_drawWinners(m);
    if (m->team < 0 && s.resultsCount > 0) results_drawTimes();
    const s32 x = pad_players[1].stickX;
    const s32 last = frontend_lastResultsStickX;
    // Toggles when the stick crosses 30 in either direction, not while it stays there: 10 to 40
    // toggles, 40 to 45 does not. With two choices, left and right can do the same.
    if ((x > 30 && last <= 30) || (x < -30 && last >= -30)) {
        frontend_choiceToggle ^= 1;
        sound_play(MATCH_SOUND_MOVE, 18000, 64, 0, 0);
    }
    // Must follow the comparison above, which needs the previous frame's value.
    frontend_lastResultsStickX = (s8)x;
    results_icon(83, 180, 1, frontend_choiceToggle == 0 ? 34 : 33);
    results_icon(213, 180, 1, frontend_choiceToggle == 1 ? 15 : 14);
    results_icon(148, 180, 1, 26);
    if ((frontendInput & PAD_BUTTON_A) || frontend_pageTimer > MATCH_RESULTS_TIME_OUT) {
        // Silences the cutscene's sound before leaving, if it is still playing.
        if (cutscene_running && mpeg_getState() == 1) mpeg_setVolume(0, 11744);
        results_leave();
        return;
    }
    // Removes a back press from the menu input, so that B does not take effect while the results
    // are up.
    if (s.modeRecord != nullptr) s.modeRecord->menuInput &= (u16)~MENU_BACK;
}

}  // namespace

// Steps through cutsceneRequest: 1 starts the cutscene and becomes 0, 0 waits for input or the end
// of the cutscene and becomes 2, and 2 to 4 show the results until results_leave clears the
// request.
void frontend_pageResults() {
    MatchSetup& s = frontend_matchSetup;
    const MenuEntry* m = match_entry();
    const s32 entry = match_entryIndex();
    if (s.cutsceneRequest == 1) {
        results_startCutscene(m);
        s.cutsceneRequest = 0;
        return;
    }
    if (entry != 11 && entry != 12 && frontendPage != FRONTEND_PAGE_NONE) frontend_commonUpdate();
    if (s.cutsceneRequest >= 2 && s.cutsceneRequest <= 4) {
        results_show(m);
        return;
    }
    // The results appear from the next call on, so the press that ends the cutscene is not also
    // taken as an answer in this call. The overlay starts at 0 to fade in.
    if (frontendInput != 0 || cutscene_player.skipState == 2) {
        s.cutsceneRequest = 2;
        s.overlayAlpha = 0;
    }
    if (s.modeRecord != nullptr) s.modeRecord->menuInput &= (u16)~MENU_BACK;
}
