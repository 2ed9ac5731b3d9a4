// Per-level camera tuning, chosen by two bytes of the level descriptor: a
// setting run once when the player is set up (the first mode, profile and
// options) and a rule run every frame (zones, characters and progress bits
// switch modes, distances and options as the player moves through the level).
#pragma once

#include "port.h"

struct Player;

enum : s32 {
    LEVEL_SETTING_ROWS = 27,  // row 0 empty; the descriptor's setting byte 1..26
    LEVEL_RULE_ROWS = 36,     // row 0 stands for the rules' state word; rule byte 1..35
};

typedef void (*LevelSettingFn)(Player* player, s32 level, const void* table);
typedef void (*LevelRuleFn)(Player* player, s32 map, u32* state);

extern const LevelSettingFn levelSettingTable[LEVEL_SETTING_ROWS];
extern const LevelRuleFn levelRuleTable[LEVEL_RULE_ROWS];
// Passed to every rule; 0 at level load.
extern u32 levelRuleState;

// Runs the level's setting row (player set-up).
void player_applyLevelSettings(Player* player, s32 level);
// Runs the level's rule row for the player (each frame).
void level_runEnvironmentHook(Player* player, s32 map);
// Level load: the rules' shared switches and fades.
void player_resetLevelRules();
