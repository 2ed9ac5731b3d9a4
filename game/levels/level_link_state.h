// The players' level links: a player who enters a level-exit zone fades out
// and is then moved to another map or to another start point of this one.
#pragma once

#include "port.h"

struct Character;

enum : u8 {
    LEVEL_LINK_NONE = 255,  // no map pending
};

// Per player 0..15: the map a pending link goes to, and its start index.
extern u8 levelLink_targetMaps[16];
extern u8 levelLink_startIndexes[16];

// No link pending for any player; player 0's start index = startIndex.
void player_resetViewStates(s32 startIndex);
// A living player's character starts a link to (map, start index); another
// character is put back at that start point when the map is this one. The
// level-exit zones and the message system's scene command call it.
void player_enterLevelLink(Character* ch, s32 map, s32 startIndex);
inline void player_moveToEntrance(Character* ch, s32 map, s32 startIndex) { player_enterLevelLink(ch, map, startIndex); }
// Per frame for a player: once its fade-out is done, the pending link respawns
// it here or asks for the level change; a character without health drops it.
void player_updateLevelLink(s32 player);
// The same for every player of the game, once a frame from the game logic.
void player_updateLevelLinks();
// Drops the player's pending link and fades the view back in.
void player_cancelLevelLink(s32 player);
