// The interpreter's per-task cost record.
#pragma once

#include "port.h"

// Word indices into GfxTaskCosts::cost that the rasteriser adds to.
enum : int {
    GFX_COST_3D = 3,     // triangle batches of the scene, the sky layer's composition
    GFX_COST_2D = 4,     // overlay batches, 2D drawing, background copies
    GFX_COST_TEX = 5,    // stored texture uploads
    GFX_COST_COMP = 6,   // overlay composites and copy-backs
    GFX_COST_CLEAR = 7,  // the frame start's clears
    GFX_COST_WORDS = 11,
};

// Eleven cost counters in microseconds, cleared before each task and added to
// while it is drawn, followed by the count of tasks drawn so far.
struct GfxTaskCosts {
    u32 cost[GFX_COST_WORDS];
    u32 frame_index;
};
static_assert(sizeof(GfxTaskCosts) == 48);
static_assert(offsetof(GfxTaskCosts, frame_index) == 44);

extern GfxTaskCosts gfx_task_costs;
