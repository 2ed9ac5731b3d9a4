// Effect services that the level callbacks call.
#pragma once

#include "port.h"

struct Character;

// The shock death: kills the character with death kind 5 and starts the
// shock emitter on it.
void charShock_killCharacter(Character* ch);
// The mass effect's per-frame update; track is the cutscene track whose
// running flag pauses its timers (0 from the level hook).
void massfx_update(s32 track);

struct Player;
// Level rules of the effect files (rows of levelRuleTable).
void levelRule_ownerAndCarry(Player* player, s32 map, u32* state);
void player_levelRule12(Player* player, s32 map, u32* state);
void levelRule26(Player* player, s32 map, u32* state);
void levelRule_twoZoneFlags(Player* player, s32 map, u32* state);
void levelRule_zoneFlag(Player* player, s32 map, u32* state);
