// The multiplayer set-up menus: the match-type list of a station, team
// assignment, match options, last results, players with their characters and
// the computer players. Each sub-page fades in and out on its own.
#pragma once

#include <cstddef>

#include "port.h"

enum : s32 {
    MENU_ENTRIES = 13,
    MENU_MENUS = 7,
    MENU_CHARACTERS = 22,
    MENU_CHARACTER_SETS = 8,
    MENU_TEAM_RECORDS = 5,
    MENU_MODES = 10,
    MENU_SOUND_MOVE = 1581,
    MENU_SOUND_COUNT = 1279,
    MENU_SOUND_CONFIRM = 1280,
    MENU_ALPHA_STEP = 32,
};

struct MenuEntry {
    u16 icon;
    u16 map;
    u8 mode;      // 4: the match's mode index
    s8 team;      // 5: a team record, or a negative character-set code
    s8 cutscene;  // 6: the pre-match cutscene, -1 none
    s8 results;   // 7
    u16 kind;     // 8
};
static_assert(offsetof(MenuEntry, mode) == 4);
static_assert(offsetof(MenuEntry, kind) == 8);
static_assert(sizeof(MenuEntry) == 10);

struct MenuCharacter {
    float scale;
    s8 height;
    u8 kind;         // the Character kind
    u8 participant;  // the participant kind of the match
    u8 pad;
};
static_assert(sizeof(MenuCharacter) == 8);

struct MenuTeamRecord {
    s8 teams;
    s8 minFew, maxFew, capacityFew;     // with fewer than 3 humans
    s8 minMany, maxMany, capacityMany;  // with 3 or more
    s8 fixedSize;                       // 0 none
    s8 results[4];
};
static_assert(sizeof(MenuTeamRecord) == 12);

extern const MenuEntry MenuEntryTable[MENU_ENTRIES];
extern const u8 menu_runLengths[MENU_MENUS];
extern const MenuCharacter menu_characters[MENU_CHARACTERS];
extern const u32 menu_setMasks[MENU_CHARACTER_SETS];
extern const u8 menu_setDefaults[MENU_CHARACTER_SETS][4];
extern const MenuTeamRecord menu_teamRecords[MENU_TEAM_RECORDS];
extern const u8 menu_teamColours[10][3];

extern s8 menu_joinedCount;        // 1..4: controller slots at the head of slot table A
extern s8 menu_chosen[4];          // each joined player's character
extern u8 menu_characterChosen;
extern s8 menu_teamCount;
extern s8 menu_step4Size;          // the team size worked out by the team page
extern s8 menu_leaving;            // the sub-page chosen next, -1 none
extern s16 menu_subPageAlpha;
extern s8 menu_teamResult[4];
extern u8 menu_forceRespawn;

// The first entry of menu m (1..7).
s32 menu_startOf(s32 m);
const MenuEntry* menu_currentEntry();
// The settings list in the wheel layout over the chosen mode's set-up values.
void frontend_drawSettingsWheel(s32 alpha);
// The characters a negative set code allows, with the unlocked ones.
u32 menu_allowedMask(s32 code);
// The next allowed character from c in direction step (+1 or -1), wrapping
// within 0..21; c itself when none other is allowed.
s32 menu_stepCharacter(s32 c, s32 step, u32 allowed);
// The team page's size step and targets: the size, and each team's target.
s32 menu_teamSizes(const MenuTeamRecord* t, const s8* humans, s32 teams, s32 joined, s8* computers, s32 shift,
                   s8* targets);

void frontend_loadModeSettings(s32 mode);
void frontend_storeModeSettings(s32 mode);
void frontend_resetMultiplayerMenus();
// The sub-page fade (32 a tick; while leaving, confirm and back are
// ignored); true on the frame the fade out ends.
bool menu_fadeStep();

void frontend_subPageList();
void frontend_subPageTeams();
void frontend_subPageOptions();
void frontend_subPageResults();
void frontend_subPagePlayers();
void frontend_subPageComputers();
