// The players' level-load set-up and the per-player hold counters.
#pragma once

#include "game/player/camera_points.h"
#include "port.h"

enum : u32 {
    PLAYER_MAX = 4,
    PLAYER_EVENT_RING_SIZE = 176,  // one event ring per player
};

// Per-player blocks made at level load (one each, indexed by player number).
extern u8* playerEventRings;       // PLAYER_EVENT_RING_SIZE bytes a player
extern u8* playerBackups;          // one saved record a player
extern u16* rowBuffers[PLAYER_MAX];  // one screen row of depth values
// One byte a player: above zero holds some camera behaviour for that many frames.
extern u8 holdCounters[PLAYER_MAX];
// The level's camera start points (asset 3/12/level/8).
extern CameraStartPoint* startPoints;
extern s32 startPointCount;
// Cleared at level load, one more per update of all players.
extern u32 playerFrameCounter;

// Level load: start points, player records, event rings, view matrices, row
// buffers and backups, and each player's own set-up.
void player_initAll(s32 level, s32 option);
// Raises the player's hold counter to n if it is lower.
void player_setHoldCounter(s32 player, s32 n);
// Counts the four hold counters down by one (once a frame) to zero.
void player_tickHoldCounters();

struct CharacterBrain;
// Points player n's behaviour-record link at a behaviour record (nothing for
// a player number past the players).
void player_linkBrain(s32 player, CharacterBrain* brain);
// The Player record's bounds height and radius (the size of class 45).
void player_bounds(const u8* player, float* height, float* radius);
// The Player record's wide-bounds value: non-zero widens a humanoid to 120.
s32 player_wideBounds(const u8* player);
