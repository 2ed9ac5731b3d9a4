// Bringing a level in: the start of a new game or map (players, views, game
// mode), the load of game_nextMap with everything that belongs to it, and the
// per-level set-up once the level's data is in memory.
#pragma once

#include "port.h"

enum : s32 {
    LEVEL_PAGES_DEFAULT = 235,       // plus the descriptor's signed adjustment
    LEVEL_PAGES_MAP36 = 243,
    LEVEL_PAGES_MAP51_63 = 251,
    LEVEL_PAGES_MAP52 = 267,
    LEVEL_PAGES_MULTIPLAYER = 259,   // maps 26, 43, 45, 48
    LEVEL_PROGRESS_MAP19_PAGES = 138,  // map 19 keeps the default pages while this bit is set
    LEVEL_PROGRESS_START_VALUES = 192,
    LEVEL_PROGRESS_LIGHTS_OFF = 39,
    LEVEL_START_VALUE = 3,
    LEVEL_STAT_START = 5,            // player_setStat kind of the start value
    LEVEL_CHARACTER_RECORDS = 25,
    LEVEL_NO_ZONE = 255,             // a Character's zone byte: no zone pass
    LEVEL_MAP_NO_DEATH_EFFECT = 34,
    LEVEL_MAP_CLEAR_PLAYER_OBJECTS = 29,
    LEVEL_MAP_CUTSCENES_ANYWHERE = 37,
};

// Prepares the players, views and game mode of a new game or map; returns 1.
s32 level_start(u16 playerMode, u16 presenceMask, u16 map);
// Loads the level of game_nextMap.
void level_load();
// The per-level set-up once the level's data is in memory.
void level_init(s32 map);

// The page-pool size of a map's level, in 4 KB pages.
s32 level_pagesForMap(u32 map, s32 descriptorAdjust);
// 1 when the map's level-load autosave may write.
s32 level_mapAllowsSaving(u32 map);
// The autosave (at level load, and when the last life is lost): with a save
// requested, the save lock clear and a map that allows saving, records the
// next map in the save slot, requests the write of the current slot (unless a
// cutscene is queued) and clears the request.
void game_saveProgressIfAllowed();
