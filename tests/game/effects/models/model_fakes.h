#pragma once

#include "port.h"

struct ModelFakes {
    u8* asset;
    u32 assetSize;
    s32 assetLoads;
    u32 lists[2];
    u8 segment[16];
    u8 joints[2][64];
    s32 animated, released, freed;
};
extern ModelFakes model_fakes;

// A model asset in a heap block: the 40-byte header whose first word is the
// address listOffset bytes into the block, the vertices (byte b of vertex v
// is 16 v + b + 1), then listWords zero words; handed out by the next load.
u8* model_fakes_asset(u32 vertices, s32 listOffset, u32 listWords);
// The heap tag of a block.
u32 model_fakes_tag(const void* payload);
