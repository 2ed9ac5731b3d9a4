// The multiplayer set-up menus.
#include "game/frontend/multiplayer_menus.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_slots.h"
#include "game/core/save.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/msg_state.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/match_panels.h"
#include "game/frontend/match_start.h"
#include "game/frontend/setup_list.h"
#include "game/frontend/pause_screen.h"
#include "game/frontend/ingame_page.h"
#include "game/frontend/menu_overlay.h"
#include "game/frontend/simple_pages.h"
#include "game/frontend/single_player.h"
#include "game/frontend/main_page.h"
#include "game/frontend/setup.h"
#include "game/frontend/text.h"
#include "game/particles/pad_state.h"
#include "game/sound/sound_effects.h"
#include "port_ram.h"

// Runs the multiplayer set-up as a chain of sub-pages, with the mode record's subPage as the
// current state. The list picks a match entry, the players page joins pads and picks characters,
// and then either the team page or the computer page fills the remaining slots and hands over to
// the transition page with a pending action. A sub-page that fades leaves by putting its target in
// menu_leaving; the switch happens when menu_fadeStep reports the fade out done. The pages share
// the slot arrays, where a controller of 0 to 3 is a pad, -2 a computer player and -1 an empty
// slot.
const MenuEntry MenuEntryTable[MENU_ENTRIES] = {
    {22, 26, 0, 0, 0, 0, 1},    {22, 36, 1, -8, 1, 1, 8},   {22, 63, 3, 4, 5, 5, 9},    {43, 45, 4, -1, -1, -1, 3},
    {47, 52, 4, -2, -1, -1, 3}, {45, 48, 4, -3, -1, -1, 3}, {41, 26, 4, -4, -1, -1, 1}, {39, 63, 4, -5, -1, -1, 3},
    {22, 43, 5, 2, 3, 4, 4},    {43, 45, 6, 3, 2, 3, 4},    {45, 48, 7, 3, 4, 2, 4},    {35, 51, 8, -6, -1, -2, 11},
    {37, 51, 9, -6, -1, -2, 11},
};

// Entries of each menu, in the order of MenuEntryTable. The sum must stay 13, the number of rows
// there, or menu_startOf points at the wrong rows.
const u8 menu_runLengths[MENU_MENUS] = {1, 1, 1, 5, 1, 2, 2};

// The position in this table is the character number held in menu_chosen, and also the bit number
// in the character masks.
const MenuCharacter menu_characters[MENU_CHARACTERS] = {
    {0.07f, 0, 128, 4, 0},   {0.08f, 0, 176, 37, 0},  {0.07f, 0, 117, 3, 0},   {0.08f, 0, 177, 38, 0},
    {0.07f, 0, 59, 1, 0},    {0.07f, 0, 152, 2, 0},   {0.07f, 0, 136, 11, 0},  {0.055f, 0, 144, 12, 0},
    {0.055f, 0, 144, 13, 0}, {0.055f, 0, 144, 14, 0}, {0.046f, -1, 83, 9, 0},  {0.07f, 0, 156, 24, 0},
    {0.055f, 3, 155, 35, 0}, {0.055f, 3, 154, 36, 0}, {0.055f, 0, 144, 15, 0}, {0.07f, 0, 0, 0, 0},
    {0.07f, 0, 150, 16, 0},  {0.07f, 0, 157, 32, 0},  {0.07f, 0, 159, 33, 0},  {0.07f, 0, 160, 34, 0},
    {0.07f, 0, 178, 39, 0},  {0.07f, 0, 180, 40, 0},
};

// Set i belongs to the team code -(i + 1). 0x815 allows characters 0, 2, 4 and 11. The last set is
// empty, so it offers only what the unlocks add.
const u32 menu_setMasks[MENU_CHARACTER_SETS] = {0x815, 0x815, 0x815, 0x831, 0x5C0, 0x4380, 0x23800, 0};
// Starting character by pad number. Except for the empty last set, each value is also in the mask
// of its set, so a player starts on an allowed character.
const u8 menu_setDefaults[MENU_CHARACTER_SETS][4] = {
    {0, 2, 11, 4}, {0, 2, 11, 4}, {0, 2, 11, 4}, {4, 5, 0, 11}, {6, 7, 8, 10}, {7, 8, 9, 14}, {13, 12, 11, 11}, {0, 0, 0, 0},
};

// Indexed by a team value of 0 or more. The number of teams has to be a power of two, because the
// team page wraps with a mask.
const MenuTeamRecord menu_teamRecords[MENU_TEAM_RECORDS] = {
    {4, 0, 8, 2, 0, 4, 1, 0, {0, 1, 2, 3}}, {2, 4, 8, 2, 4, 4, 2, 0, {0, 1, 0, 0}}, {2, 0, 12, 8, 0, 12, 8, 2, {9, 5, 0, 0}},
    {2, 0, 12, 8, 0, 4, 2, 0, {4, 5, 0, 0}}, {2, 0, 12, 8, 0, 8, 2, 2, {7, 8, 0, 0}},
};

// Indexed by result code, like menu_teamIcons; the team page falls back to row 4 for a code
// outside the table.
const u8 menu_teamColours[10][3] = {
    {255, 55, 55}, {32, 85, 255}, {120, 255, 22}, {255, 177, 30}, {255, 255, 255},
    {64, 64, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255},
};

// The team icons by result code.
static const u8 menu_teamIcons[10] = {89, 90, 91, 92, 9, 8, 82, 10, 11, 52};

// Unlock bits of the code word and the characters each adds.
struct MenuUnlock {
    u32 bit;
    u32 characters;
};
static const MenuUnlock menu_unlocks[] = {
    {0x20, 1u << 15},
    {0x10, 1u << 16},
    {0x40, 1u << 4 | 1u << 5},
    {0x80, 1u << 6 | 1u << 7 | 1u << 8 | 1u << 9 | 1u << 14},
    {0x100, 1u << 11 | 1u << 17 | 1u << 18 | 1u << 19},
    {0x10000, 1u << 1 | 1u << 3},
    {0x20000, 1u << 20 | 1u << 21},
};

// Slots 0 to menu_joinedCount - 1 hold the human players, sorted by pad number.
GAME_DATA2 s8 menu_joinedCount = 1;
// Character by slot, not by pad, so it has to be shifted along with frontend_slotController.
GAME_BSS2 s8 menu_chosen[4];
GAME_BSS2 u8 menu_characterChosen;
GAME_BSS2 s8 menu_computerCount;
GAME_BSS2 s8 menu_teamCount;
GAME_BSS2 s8 menu_step4Size;
// Sub-page to go to once the fade out ends; -1 while the page stays.
GAME_DATA2 s8 menu_leaving = -1;
GAME_DATA2 s16 menu_subPageAlpha = 255;
GAME_BSS2 s8 menu_teamResult[4];
// One bit for each pad whose character must be built again even though the choice did not change.
GAME_BSS2 u8 menu_forceRespawn;
GAME_BSS2 u8 menu_settingsCursor;

// Menus count from 1. Menu 4 starts at row 3 (1 + 1 + 1) and menu 5 at row 8.
s32 menu_startOf(s32 m) {
    s32 start = 0;
    for (s32 i = 1; i < m && i <= MENU_MENUS; i++) start += menu_runLengths[i - 1];
    return start;
}

// The match set-up's mode record wins over the front end's own. An entry out of range gives row 0,
// so the result is never null.
const MenuEntry* menu_currentEntry() {
    s32 e = frontend_modeRecord.entry;
    if (frontend_matchSetup.modeRecord != nullptr) e = frontend_matchSetup.modeRecord->entry;
    return &MenuEntryTable[(u32)e < (u32)MENU_ENTRIES ? e : 0];
}

u32 menu_allowedMask(s32 code) {
    // Code -1 is set 0. With game flag 0x40 its 0x815 becomes 0x835, as characters 4 and 5 are
    // added.
    s32 i = -code - 1;
    u32 mask = (u32)i < (u32)MENU_CHARACTER_SETS ? menu_setMasks[i] : 0;
    for (const MenuUnlock& u : menu_unlocks)
        if (game_flags & u.bit) mask |= u.characters;
    return mask;
}

s32 menu_stepCharacter(s32 c, s32 step, u32 allowed) {
    s32 n = c;
    // Tries each number once and ends back at c, so an empty mask returns c instead of looping for
    // ever. With 0x815, a step up from 4 gives 11, and a step up from 11 wraps to 0.
    for (s32 i = 0; i < MENU_CHARACTERS; i++) {
        n += step;
        if (n > MENU_CHARACTERS - 1) n = 0;
        if (n < 0) n = MENU_CHARACTERS - 1;
        if (allowed & (1u << n)) return n;
    }
    return c;
}

static void menu_sound(s32 id, s32 volume) { sound_play(id, volume, 64, 0, 0); }

static ModeRecord* menu_record() { return frontend_matchSetup.modeRecord; }

// The sub-page fade; while leaving, confirm and back are ignored. True on
// the frame the fade out ends.
bool menu_fadeStep() {
    ModeRecord* m = menu_record();
    // Scaled by the frame's ticks, so the fade takes the same time at different frame rates.
    s32 step = MENU_ALPHA_STEP * (s32)game_frameTicks;
    if (menu_leaving < 0) {
        s32 a = menu_subPageAlpha + step;
        menu_subPageAlpha = (s16)(a > 255 ? 255 : a);
        return false;
    }
    // Keeps the target in menu_leaving from being replaced halfway through the fade out. Pages
    // must read menuInput after this call to see the bits gone.
    m->menuInput &= (u16) ~(MENU_CONFIRM | MENU_BACK);
    s32 a = menu_subPageAlpha - step;
    menu_subPageAlpha = (s16)(a < 0 ? 0 : a);
    // The caller has to set menu_leaving back to -1 when this is true; the next page then fades in
    // from 0.
    return menu_subPageAlpha == 0;
}

static void menu_icon(s32 x, s32 y, s32 flags, s32 icon) { text_printAt(x, y, flags, "#", icon); }

void frontend_resetMultiplayerMenus() {
    menu_leaving = -1;
    menu_subPageAlpha = 255;
}

// ---- Mode settings ----

// A mode's record in the saved mode settings: a flag, set-up values 2, 3, 16
// and 17, the mode's own bytes A and B, a spare byte, set-up values 22 and 6.
enum : s32 {
    MODE_RECORD_FLAG = 0,
    MODE_RECORD_GOAL_MINUTES_B = 1,  // kept at least 1
    MODE_RECORD_MINUTES = 2,
    MODE_RECORD_GOAL = 3,            // kept at most 4
    MODE_RECORD_OPTION_20 = 4,
    MODE_RECORD_BYTE_A = 5,
    MODE_RECORD_BYTE_B = 6,
    MODE_RECORD_VALUE_22 = 8,
    MODE_RECORD_SCORE_LIMIT = 9,
    MODE_RECORD_NONE = -1,
    SETUP_KEPT_VALUES = 6,
    // The set-up values named as the match start and the match scores read them.
    SETUP_GOAL_MINUTES_B = 2,
    SETUP_MINUTES = 3,
    SETUP_SCORE_LIMIT = 6,
    SETUP_GOAL = 16,
    SETUP_OPTION_20 = 17,
};

// The record byte of each set-up value every mode keeps.
struct ModeKeptValue {
    u8 recordByte;
    u8 setupValue;
};
// Load and store both walk this table, so a pair added here is kept in both directions.
static const ModeKeptValue kModeKeptValues[SETUP_KEPT_VALUES] = {
    {MODE_RECORD_GOAL_MINUTES_B, SETUP_GOAL_MINUTES_B},
    {MODE_RECORD_MINUTES, SETUP_MINUTES},
    {MODE_RECORD_GOAL, SETUP_GOAL},
    {MODE_RECORD_OPTION_20, SETUP_OPTION_20},
    {MODE_RECORD_VALUE_22, 22},
    {MODE_RECORD_SCORE_LIMIT, SETUP_SCORE_LIMIT},
};

// By mode: the set-up values kept in bytes A and B (-1: none), and the values
// loading the mode forces on the option and the minutes (-1: none).
struct ModeSettingsRow {
    s8 valueA, valueB;
    s8 forcedOption, forcedMinutes;
};
// Mode 8, for example, keeps set-up values 7 and 19 in bytes A and B, and loading it forces the
// option to 1 and the minutes to 2.
static const ModeSettingsRow kModeSettingsRows[MENU_MODES] = {
    /* 0 */ {4, -1, -1, -1},
    /* 1 */ {13, 14, -1, -1},
    /* 2 */ {13, 14, -1, -1},
    /* 3 */ {-1, -1, -1, -1},
    /* 4 */ {-1, -1, -1, -1},
    /* 5 */ {18, -1, 0, -1},
    /* 6 */ {-1, -1, -1, -1},
    /* 7 */ {18, -1, -1, -1},
    /* 8 */ {7, 19, 1, 2},
    /* 9 */ {7, 19, 1, 2},
};

void frontend_loadModeSettings(s32 mode) {
    if ((u32)mode >= (u32)MENU_MODES) return;
    u8* r = save_modeSettings.modes[mode];
    s8* v = frontend_setupValues;
    const ModeSettingsRow& row = kModeSettingsRows[mode];
    // The two limits are written back into the settings in memory, not just to the values taken
    // from them. Bytes are read as signed, so a goal minutes byte of 200 counts as -56 and becomes
    // 1.
    if ((s8)r[MODE_RECORD_GOAL] > 4) r[MODE_RECORD_GOAL] = 4;
    if ((s8)r[MODE_RECORD_GOAL_MINUTES_B] < 1) r[MODE_RECORD_GOAL_MINUTES_B] = 1;
    v[FRONTEND_SETUP_MATCH_COUNT] = 0;
    for (const ModeKeptValue& k : kModeKeptValues) v[k.setupValue] = (s8)r[k.recordByte];
    if (row.valueA != MODE_RECORD_NONE) v[row.valueA] = (s8)r[MODE_RECORD_BYTE_A];
    if (row.valueB != MODE_RECORD_NONE) v[row.valueB] = (s8)r[MODE_RECORD_BYTE_B];
    // Has to follow the loop over the kept values, which would otherwise put the stored option and
    // minutes back.
    if (row.forcedOption != MODE_RECORD_NONE) v[SETUP_OPTION_20] = row.forcedOption;
    if (row.forcedMinutes != MODE_RECORD_NONE) v[SETUP_MINUTES] = row.forcedMinutes;
    frontend_clampSetup();
}

// Reverse of frontend_loadModeSettings, except that a forced option or minutes is stored like any
// other current value. Bytes A and B stay untouched for a mode that does not use them.
void frontend_storeModeSettings(s32 mode) {
    if ((u32)mode >= (u32)MENU_MODES) return;
    u8* r = save_modeSettings.modes[mode];
    const s8* v = frontend_setupValues;
    const ModeSettingsRow& row = kModeSettingsRows[mode];
    r[MODE_RECORD_FLAG] = 0;
    for (const ModeKeptValue& k : kModeKeptValues) r[k.recordByte] = (u8)v[k.setupValue];
    if (row.valueA != MODE_RECORD_NONE) r[MODE_RECORD_BYTE_A] = (u8)v[row.valueA];
    if (row.valueB != MODE_RECORD_NONE) r[MODE_RECORD_BYTE_B] = (u8)v[row.valueB];
    save_requestWriteModeSettings();
}

// ---- Sub-page 0: the station's match types ----

void frontend_subPageList() {
    ModeRecord* m = menu_record();
    MatchSetup& s = frontend_matchSetup;
    s32 menu = m->menuNumber;
    if (menu < 1 || menu > MENU_MENUS) return;
    s32 n = menu_runLengths[menu - 1], start = menu_startOf(menu);
    bool left = menu_fadeStep();
    // A copy taken after menu_fadeStep, so confirm and back are already gone while the page is
    // leaving.
    u16 in = m->menuInput;
    // Left and right both flip the focus: 0 is the list, 1 the options icon.
    if (in & (MENU_LEFT | MENU_RIGHT)) {
        frontend_optionToggle ^= 1;
        menu_sound(MENU_SOUND_MOVE, 18000);
    }
    text_setColour(255, 255, 255, frontend_panelAlpha);
    menu_icon(148, 126, 1, 26);
    text_setColour(255, 255, 255, menu_subPageAlpha);
    menu_icon(213, 126, 1, frontend_optionToggle ? 28 : 27);
    bool listFocus = frontend_optionToggle == 0, full = menu_subPageAlpha == 255;
    bool carousel = menu == 4;
    if (listFocus && full && (in & (MENU_UP | MENU_DOWN))) {
        s32 step = (in & MENU_UP) ? -1 : 1;
        // The carousel takes a new step only when the last one has come to rest; the cursor itself
        // jumps at once and the scroll catches up.
        if (!carousel || s.menuScroll == 0.0f) {
            if (carousel) s.menuScroll = step < 0 ? 1.0f : -1.0f;
            s32 c = m->cursor + step;
            // Wraps at both ends: with 5 entries, down from 4 gives 0. The entry is kept in step
            // because menu_currentEntry reads it rather than the cursor.
            m->cursor = (s8)(c < 0 ? n - 1 : c >= n ? 0 : c);
            m->entry = (s8)(start + m->cursor);
            menu_sound(MENU_SOUND_MOVE, 18000);
        }
    }
    if (carousel) {
        float v = s.menuScroll;
        float d = 0.05f * (float)game_frameTicks;
        // Moves towards 0 from either side and stops there without overshooting. At 0.05 a tick, a
        // full step takes about 20 ticks.
        s.menuScroll = v > 0.0f ? (v - d < 0.0f ? 0.0f : v - d) : (v + d > 0.0f ? 0.0f : v + d);
        // No entry can be confirmed while the wheel still turns. Only the local copy loses the
        // bit.
        if (s.menuScroll != 0.0f && listFocus) in &= (u16)~MENU_CONFIRM;
    } else {
        for (s32 i = 0; i < n; i++) {
            s32 icon = MenuEntryTable[start + i].icon + (listFocus && i == m->cursor ? 1 : 0);
            // Centres the column on y 126: one entry sits at 126, two at 112 and 140.
            menu_icon(83, 140 - 14 * n + 28 * i, 1, icon);
        }
    }
    if ((in & MENU_CONFIRM) && full) {
        if (!listFocus) {
            menu_leaving = 2;
        } else {
            frontend_setupValues[0] = m->cursor;
            menu_leaving = 4;
            const MenuEntry* e = &MenuEntryTable[start + m->cursor];
            // A negative team means that characters are chosen, so pad 0 starts on its default:
            // team -6 reads set 5 and gives character 7.
            menu_chosen[0] = e->team < 0 ? (s8)menu_setDefaults[(-e->team - 1) & 7][0] : 0;
            // Players who joined on an earlier visit have to join again.
            menu_joinedCount = 1;
        }
    }
    if (left) {
        if (menu_leaving == 2) {
            s.optionsChanged = 0;
            s.stickHoldMask = 1;
            menu_settingsCursor = 0;
        }
        // Done on both ways out, so the options page and the players page find the values of the
        // chosen entry's mode.
        frontend_loadModeSettings(menu_currentEntry()->mode);
        m->subPage = menu_leaving;
        menu_leaving = -1;
    }
}

// ---- Sub-page 2: match options ----

// The settings list as a wheel over the set-up values the chosen entry's mode
// uses (its feature word's bits are set-up value numbers).
void frontend_drawSettingsWheel(s32 alpha) {
    const MenuEntry* e = menu_currentEntry();
    if (e == nullptr || e->mode >= MATCH_MODES) return;
    frontend_drawSetupList(match_modes[e->mode].features, SETUP_LAYOUT_WHEEL, 0, alpha, 1);
}

void frontend_subPageOptions() {
    ModeRecord* m = menu_record();
    MatchSetup& s = frontend_matchSetup;
    bool left = menu_fadeStep();
    text_setColour(255, 255, 255, 255);
    menu_icon(148, 126, 1, 26);
    text_setFlags(0x81);
    frontend_drawSettingsWheel(menu_subPageAlpha);
    if (m->menuInput & MENU_BACK) menu_leaving = 0;
    if (left) {
        // Written once, after the fade out, and only if something changed, so looking at the
        // options requests no save.
        if (s.optionsChanged) {
            frontend_storeModeSettings(menu_currentEntry()->mode);
            s.optionsChanged = 0;
        }
        m->subPage = menu_leaving;
        menu_leaving = -1;
    }
}

// ---- Sub-page 3: the last results ----

void frontend_subPageResults() {
    MatchSetup& s = frontend_matchSetup;
    // Set just for the two calls below and cleared again after them.
    s.cutsceneRequest = 3;
    frontend_commonUpdate();
    frontend_pageResults();
    s.cutsceneRequest = 0;
}

// ---- Sub-page 4: players and characters ----

static void menu_releaseSlotCharacters() {
    // Clearing the pointers matters as much as freeing: frontend_subPagePlayers builds pad 0's
    // character again when it finds null.
    for (Character*& ch : frontend_slotCharacters) {
        if (ch != nullptr) character_free(ch, 1);
        ch = nullptr;
    }
}


void frontend_subPagePlayers() {
    ModeRecord* m = menu_record();
    MatchSetup& s = frontend_matchSetup;
    const MenuEntry* e = menu_currentEntry();
    // Characters are freed only when the fade out has ended, so they stay loaded while the page is
    // still visible.
    if (menu_fadeStep()) {
        menu_releaseSlotCharacters();
        m->subPage = menu_leaving;
        menu_leaving = -1;
        return;
    }
    // One bit for each of the 22 characters. It stays this wide only for team matches, where
    // characters are not stepped here.
    u32 allowed = 0x3FFFFF;
    s32 maxPlayers = 4, next = 1;
    if (e->team < 0) {
        allowed = menu_allowedMask(e->team);
        if (m->menuNumber == 7) maxPlayers = 2;
        // Slot characters are indexed by pad, and pad 0 is always slot 0, so its character can be
        // built here before any input.
        if (e->kind != 8 && frontend_slotCharacters[0] == nullptr) frontend_spawnSlotCharacter(0, menu_chosen[0]);
        text_setColour(255, 255, 255, menu_subPageAlpha);
        menu_icon(148, 155, 1, 26);
        menu_characterChosen = 1;
        // Matches with a character choice go on to the computer players; the others go to the
        // teams.
        next = 5;
    } else {
        menu_characterChosen = 0;
    }
    if (menu_subPageAlpha == 255) {
        // Starts at 1, so pad 0 can neither join nor leave. For the other pads the same button
        // does both.
        for (s32 j = 1; j < maxPlayers; j++) {
            if (!(pad_pressed[j] & 0x1000)) continue;
            s32 at = -1;
            for (s32 i = 0; i < menu_joinedCount; i++)
                if (frontend_slotController[i] == j) at = i;
            if (at >= 0) {
                // Closes the gap so that the human slots stay contiguous; each character moves
                // with its controller.
                for (s32 i = at; i + 1 < menu_joinedCount; i++) {
                    frontend_slotController[i] = frontend_slotController[i + 1];
                    menu_chosen[i] = menu_chosen[i + 1];
                }
                menu_joinedCount--;
            } else if (menu_joinedCount < 4) {
                s32 i = menu_joinedCount;
                // Inserts by pad number: when pad 1 joins pads 0 and 3, pad 3 moves to slot 2 and
                // pad 1 takes slot 1.
                while (i > 0 && frontend_slotController[i - 1] > j) {
                    frontend_slotController[i] = frontend_slotController[i - 1];
                    menu_chosen[i] = menu_chosen[i - 1];
                    i--;
                }
                frontend_slotController[i] = (s8)j;
                menu_chosen[i] = e->team < 0 ? (s8)menu_setDefaults[(-e->team - 1) & 7][j] : (s8)j;
                menu_joinedCount++;
            }
            // A character left over from before may not match the new choice; the bit makes the
            // loop below build it again.
            if (frontend_slotCharacters[j] != nullptr) menu_forceRespawn |= (u8)(1u << j);
        }
    }
    for (s32 i = 0; i < menu_joinedCount; i++) {
        s32 c = frontend_slotController[i] & 3;
        frontend_slotTeam[i] = (s8)i;
        if (!menu_characterChosen) continue;
        u16 in = m->playerInput[c];
        s32 was = menu_chosen[i];
        if (in & MENU_RIGHT) menu_chosen[i] = (s8)menu_stepCharacter(menu_chosen[i], 1, allowed);
        if (in & MENU_LEFT) menu_chosen[i] = (s8)menu_stepCharacter(menu_chosen[i], -1, allowed);
        // Left and right can cancel out, so the choice is compared with its old value instead of
        // testing the keys. The bit is cleared by pad number, since slots move.
        if (menu_chosen[i] != was || (menu_forceRespawn & (1u << c))) {
            menu_forceRespawn &= (u8) ~(1u << c);
            frontend_spawnSlotCharacter(c, menu_chosen[i]);
        }
    }
    // Also clears slots just vacated and computer players left from a later page.
    for (s32 i = menu_joinedCount; i < FRONTEND_SLOTS; i++) frontend_slotController[i] = -1;
    if (m->menuInput & MENU_CONFIRM) {
        s.screenFadeRate = FRONTEND_FADE_RATE;
        menu_sound(MENU_SOUND_CONFIRM, 32000);
        menu_leaving = (s8)next;
    } else if (m->menuInput & MENU_BACK) {
        menu_leaving = 0;
        // Puts the focus back on the list for sub-page 0.
        frontend_optionToggle = 0;
    }
}

// ---- Sub-page 5: computer players ----

void frontend_subPageComputers() {
    ModeRecord* m = menu_record();
    MatchSetup& s = frontend_matchSetup;
    const MenuEntry* e = menu_currentEntry();
    if (menu_fadeStep()) {
        m->subPage = menu_leaving;
        menu_leaving = -1;
        return;
    }
    // Largest number of players in total, by joined humans. Taking off the humans leaves, for the
    // normal table, 9, 6, 1 or 0 computer players.
    static const s8 maxNormal[4] = {10, 8, 4, 4}, maxSmall[4] = {8, 4, 4, 4};
    s32 joined = menu_joinedCount < 1 ? 1 : menu_joinedCount > 4 ? 4 : menu_joinedCount;
    s32 most = (e->team == -6 || e->team == -8 ? maxSmall : maxNormal)[joined - 1] - joined;
    s32 c = s.computerCount;
    // A match needs two players, so a single human gets at least one computer player.
    if (joined + c < 2) c = 2 - joined;
    // Each joined pad may change the count, so several steps can happen in one frame.
    for (s32 i = 0; i < joined; i++) {
        u16 in = m->playerInput[frontend_slotController[i] & 3];
        if (in & (MENU_UP | MENU_RIGHT)) {
            if (c < most) c++, menu_sound(MENU_SOUND_COUNT, 18000);
        } else if (in & (MENU_DOWN | MENU_LEFT)) {
            if (c > 0 && joined + c > 2) c--, menu_sound(MENU_SOUND_COUNT, 18000);
        }
    }
    s.computerCount = (s8)c;
    // Rebuilds the slots behind the humans on each pass, so lowering the count also empties its
    // slot.
    for (s32 i = joined; i < FRONTEND_SLOTS; i++) {
        bool computer = i < joined + c;
        frontend_slotController[i] = computer ? -2 : -1;
        if (computer) frontend_slotTeam[i] = 0;
    }
    text_setColour(255, 255, 255, menu_subPageAlpha);
    menu_icon(148, 85, 1, 26);
    // Centres the row on x 148, with 26 for a human icon and 20 for a computer: one of each gives
    // 138 and 164.
    s32 x = 161 - 10 * c - 13 * joined;
    for (s32 i = 0; i < joined + c; i++) {
        if (i < joined) {
            menu_icon(x, 130, 1, (frontend_slotController[i] & 3) + 1);
            x += 26;
        } else {
            menu_icon(x, 130, 1, 5);
            x += 20;
        }
    }
    if ((m->menuInput & MENU_CONFIRM) && menu_subPageAlpha == 255) {
        frontendPage = FRONTEND_PAGE_TRANSITION;
        s.screenFadeRate = FRONTEND_FADE_RATE;
        menu_sound(MENU_SOUND_CONFIRM, 32000);
        // An entry with a negative cutscene goes straight to the match.
        frontend_pendingAction = e->cutscene < 0 ? frontend_startMatch : frontend_startMenuCutscene;
    } else if (m->menuInput & MENU_BACK) {
        menu_leaving = 4;
    }
}

// ---- Sub-page 1: teams ----

s32 menu_teamSizes(const MenuTeamRecord* t, const s8* humans, s32 teams, s32 joined, s8* computers, s32 shift,
                   s8* targets) {
    // The computer count is given per team, on top of the largest human team: humans 2 and 1 with
    // 1 computer give a size of 3. A minimum total of 8 raises that to 4 with 2 computers. A
    // maximum of 4 lowers it to 2 with none, but the size is never cut below the largest human
    // team. The caller gets the count used through computers.
    s32 minTotal = joined <= 2 ? t->minFew : t->minMany, maxTotal = joined <= 2 ? t->maxFew : t->maxMany;
    s32 largest = 1;
    for (s32 i = 0; i < teams; i++)
        if (humans[i] > largest) largest = humans[i];
    s32 c = *computers, size = largest + c;
    if (teams * size < minTotal) {
        while (teams * size < minTotal) size++;
        c = size - largest;
    }
    while (teams * size > maxTotal && c > 0) size--, c--;
    *computers = (s8)c;
    for (s32 i = 0; i < teams; i++) targets[i] = (s8)size;
    // Only team 1 has the fixed size, and it still shrinks to 1 when the common size is 1.
    if (t->fixedSize != 0) targets[1] = (s8)(size == 1 ? 1 : t->fixedSize);
    if (teams == 2) {
        // Moves places from team 1 to team 0: size 3 with shift 1 gives 4 and 2. Each side keeps
        // at least one place.
        s32 a = targets[0] + shift, b = targets[1] - shift;
        s32 bMost = t->fixedSize != 0 ? t->fixedSize : 8;
        targets[0] = (s8)(a < 1 ? 1 : a > 8 ? 8 : a);
        targets[1] = (s8)(b < 1 ? 1 : b > bMost ? bMost : b);
    }
    // The size before the shift, which the team page uses to limit the shift.
    return size;
}

void frontend_subPageTeams() {
    ModeRecord* m = menu_record();
    MatchSetup& s = frontend_matchSetup;
    const MenuEntry* e = menu_currentEntry();
    if (menu_fadeStep()) {
        m->subPage = menu_leaving;
        menu_leaving = -1;
        return;
    }
    if (e->team < 0 || e->team >= MENU_TEAM_RECORDS) return;
    const MenuTeamRecord* t = &menu_teamRecords[e->team];
    s32 teams = t->teams, joined = menu_joinedCount;
    menu_teamCount = (s8)teams;
    for (s32 i = 0; i < 4; i++) menu_teamResult[i] = t->results[i];
    s32 capacity = joined <= 2 ? t->capacityFew : t->capacityMany;
    s8 caps[4];
    // A fixed size replaces the capacity for the teams after the first.
    for (s32 i = 0; i < 4; i++) caps[i] = (s8)(i > 0 && t->fixedSize != 0 ? t->fixedSize : capacity);
    for (s32 i = joined; i < FRONTEND_SLOTS; i++) frontend_slotController[i] = -1;
    s32 sound = 0;
    s32 c = s.computerCount;
    for (s32 i = 0; i < joined; i++) {
        u16 in = m->playerInput[frontend_slotController[i] & 3];
        s32 team = frontend_slotTeam[i];
        if (in & (MENU_LEFT | MENU_RIGHT)) {
            // The mask wraps both ways: with 4 teams, left from 0 gives 3.
            s32 to = (team + ((in & MENU_RIGHT) ? 1 : -1)) & (teams - 1);
            s32 members = 0;
            for (s32 k = 0; k < joined; k++)
                if (frontend_slotTeam[k] == to) members++;
            // A full team refuses the player, though the sound is still played.
            if (members < caps[to]) frontend_slotTeam[i] = (s8)to;
            sound = MENU_SOUND_COUNT;
        }
        // There is no upper limit here; menu_teamSizes cuts the count to what the totals allow.
        if (in & MENU_DOWN) c++, sound = MENU_SOUND_COUNT;
        if (in & MENU_UP) {
            if (c > 0) c--, sound = MENU_SOUND_COUNT;
        }
    }
    s8 humans[4] = {};
    for (s32 i = 0; i < joined; i++) humans[frontend_slotTeam[i] & 3]++;
    // With three or more humans, or four teams, the balance returns to 0 and stays there.
    if (teams == 2 && joined < 3) {
        if (m->menuInput & MENU_C_LEFT) s.balanceShift++, sound = MENU_SOUND_COUNT;
        if (m->menuInput & MENU_C_RIGHT) s.balanceShift--, sound = MENU_SOUND_COUNT;
    } else {
        s.balanceShift = 0;
    }
    s8 computers = (s8)c, targets[4] = {};
    // The first call runs without a shift just to get the size that limits the shift, and the
    // second gives the real targets. The count is set again in between because the call writes to
    // it.
    s32 size = menu_teamSizes(t, humans, teams, joined, &computers, 0, targets);
    if (s.balanceShift > size) s.balanceShift = (s8)size;
    if (s.balanceShift < -size) s.balanceShift = (s8)-size;
    computers = (s8)c;
    size = menu_teamSizes(t, humans, teams, joined, &computers, s.balanceShift, targets);
    menu_step4Size = (s8)size;
    s.computerCount = computers;
    s32 slot = joined;
    for (s32 team = 0; team < teams; team++) {
        // Fills each team up to its target, as far as slots remain. One human on team 0 and
        // targets of 2 and 2 put a computer in slot 1 for team 0 and in slots 2 and 3 for team 1.
        for (s32 have = humans[team]; have < targets[team] && slot < FRONTEND_SLOTS; have++, slot++) {
            frontend_slotController[slot] = -2;
            frontend_slotTeam[slot] = (s8)team;
        }
    }
    for (; slot < FRONTEND_SLOTS; slot++) frontend_slotController[slot] = -1;
    if (sound != 0) menu_sound(sound, 18000);

    // Drawing.
    text_setColour(255, 255, 0, menu_subPageAlpha);
    menu_icon(148, teams == 4 ? 152 : 120, 1, 26);
    // Each team gets an equal column of the 296 wide area: two teams are centred at 74 and 222.
    s32 step = 296 / teams;
    for (s32 team = 0; team < teams; team++) {
        s32 x = step / 2 + team * step, code = menu_teamResult[team];
        const u8* rgb = menu_teamColours[(u32)code < 10u ? code : 4];
        text_setColour(rgb[0], rgb[1], rgb[2], menu_subPageAlpha);
        menu_icon(x, 80, 1, menu_teamIcons[(u32)code < 10u ? code : 4]);
        s32 row = 0;
        for (s32 k = 0; k < slot; k++) {
            if (frontend_slotTeam[k] != team || frontend_slotController[k] == -1) continue;
            // Members stand in pairs, 12 to either side of the column's centre, and the third
            // starts a new row at 134. When there are as many members as teams, each icon is
            // centred instead.
            s32 px = teams == slot ? x : (row & 1 ? x + 12 : x - 12), py = teams == slot ? 110 : 110 + 24 * (row / 2);
            text_setColour(255, 255, 255, menu_subPageAlpha);
            menu_icon(px, py, 1, frontend_slotController[k] >= 0 ? frontend_slotController[k] + 1 : 5);
            row++;
        }
    }
    if (teams == 2) {
        text_setColour(255, 255, 255, menu_subPageAlpha);
        menu_icon(148, 180, 0x81, 58);
        menu_icon(123, 180, 0x81, 59);
        menu_icon(173, 180, 0x81, 60);
    }
    // Waits for the full fade in, so a confirm held over from the page before does not start the
    // match.
    if ((m->menuInput & MENU_CONFIRM) && menu_subPageAlpha == 255) {
        frontendPage = FRONTEND_PAGE_TRANSITION;
        frontend_pendingAction = frontend_startMenuCutscene;
        s.screenFadeRate = FRONTEND_FADE_RATE;
        menu_sound(MENU_SOUND_CONFIRM, 32000);
    } else if (m->menuInput & MENU_BACK) {
        menu_leaving = 4;
    } else {
        m->menuInput &= (u16)~MENU_BACK;
    }
}
