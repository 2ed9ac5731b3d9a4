// Game-flow state and cutscene services that the characters' action codes
// and the level's entry cutscene use, whose owners are not ported yet.
#pragma once

#include "port.h"

enum : u8 {
    LEVEL_PROGRESS_MESSAGE_66 = 1 << 2,  // message 66 was read: action code 66 does nothing
};

// The level progress flag byte.
extern u8 level_progressFlag;
// Counted down by one each frame by the cutscene player while non-zero;
// while it runs the held items follow the pending animation request.
extern u8 cutscene_holdCountdown;
// Set by the character code around the entry cutscene's start.
extern u8 cutscene_entryFlag;
extern u8 cutscene_startedFlag;
// The map and entry a continue after a lost life goes back to.
extern u8 game_continueMap;
extern u8 game_continueEntry;
// The human players and the lives still in play (a lost last life lowers them).
extern u8 game_humansInPlay;
extern u8 game_livesInPlay;

// Saves the progress when the save request byte is set and the map allows it.
void game_saveProgressIfAllowed();

// Sets the cutscene camera's target point and angle (degrees).
void cutscene_setCameraTarget(float x, float y, float z, float angle);
