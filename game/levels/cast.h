// The level's cast: the spawn records of the players and of the level's
// characters, their spawn paths and the per-kind assets they need, built at
// every level load; the fixed records are spawned right away.
#pragma once

#include "port.h"

enum : u32 {
    CAST_PLAYER_RECORDS_ROM = 0x1A33F0,       // 5 records on most maps
    CAST_PLAYER_RECORDS_SIZE = 240,
    CAST_PLAYER_RECORDS_WIDE_ROM = 0x1A34E0,  // 16 records on the maps with many players
    CAST_PLAYER_RECORDS_WIDE_SIZE = 768,
    CAST_RECORD_SIZE = 48,
    CAST_PATH_ENTRY_SIZE = 8,
    CAST_PLAYER_PATH_SIZE = 16,
    CAST_PLAYER_PATH_POINTS = 2,
};

// The kind assets (path 2/18/kind) loaded for the level's records.
extern u8 cast_kindIds[];
extern void* cast_kindAssets[];
extern u8 cast_kindCount;
// Per spawn record: its path (territory header and points) and its number of points.
extern u8** cast_spawnPaths;
extern u8* cast_spawnPathCounts;

void cast_loadForLevel(s32 map);
void cast_loadKinds();
// The record of a player's character choice applied to a spawn record.
void cast_applyChoice(u8* record, s32 slot, s32 choice, s32 map);
// Loads the cast of the map (the level load's step).
void level_loadCharacterSpawns(s32 map);

// The level's per-player byte that spawning reads (-2: the player waits to
// respawn) and the player word that spawning gives a player's character:
// tables of the spawn-record loader whose contents no piece gives (left out:
// 0, a player that is present with no word).
s32 level_playerSpawnByte(s32 player);
s32 level_playerWord();
