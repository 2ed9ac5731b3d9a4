// The current level's descriptor and the level services the engine core calls.
#pragma once

#include "game/levels/level_descriptor.h"
#include "port.h"

// Where the views take their default distances from (their first
// halfword is the far distance, the second the near one).
enum : u32 {
    LEVEL_DESC_DEFAULT_FAR = 0x00,
    LEVEL_DESC_DEFAULT_NEAR = 0x02,
};

// The loaded descriptor (native byte order once converted).
extern LevelDescriptor* level_descriptor;

// Fills the level's colour tables from the descriptor's colour index.
void level_setupColours(LevelDescriptor* descriptor);

// The current environment's near and far distances (near first), which the
// environment's colour sets write.
extern u16 levelEnv_distances[2];
