// The current level's descriptor and the level services the engine core calls.
#pragma once

#include "game/levels/level_descriptor.h"
#include "port.h"

// The loaded descriptor (native byte order once converted).
extern LevelDescriptor* level_descriptor;

enum : s32 {
    LEVEL_PALETTE_ROWS = 7,  // view palettes that descriptor byte 0x29 picks
};

// Per view: a cleared triple, colours A, B and C, a second cleared triple.
struct LevelViewColours {
    u8 cleared[3];
    u8 a[3];
    u8 b[3];
    u8 c[3];
    u8 cleared2[3];
};
static_assert(sizeof(LevelViewColours) == 15);
extern LevelViewColours level_viewColours[4];
extern u8 level_sharedColour[3];  // equal to colour C

// Fills the per-view level colours from the descriptor's palette byte; a
// byte past the palettes changes nothing (one log line).
void level_setupColours(LevelDescriptor* descriptor);

// The current environment's near and far distances (near first), which the
// environment's colour sets write.
extern u16 levelEnv_distances[2];

// Set by cutscene event 127.
extern u8 level_environmentByte;
// Per-level words of the environment, set-up, start data and collision.
extern u32 level_perLevelWords[4];
// Tables of the level's data that no piece gives (left out: 0): the
// per-level counters and the 6-byte start values.
s32 level_counter(s32 index);
s32 level_startValue(s32 index);
