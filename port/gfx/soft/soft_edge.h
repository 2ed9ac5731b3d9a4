// The end-of-scene filters: the edge filter over the pixels the pipelines
// drew partly covered, the crack filler of one-pixel holes, and the switch
// between the scene and the overlay drawn over it.
#pragma once

#include <cstddef>

#include "port.h"

enum { GFX_SOFT_EDGE_PIXELS = 8192, GFX_SOFT_CRACKS = 2048 };

// Partly covered pixels in the order they were drawn. pixel_index counts
// pixels from the list's colour buffer (gfx_soft_edge_list_base).
struct EdgePixelList {
    s32 count;
    s32 pixel_index[GFX_SOFT_EDGE_PIXELS];
    u16 depth[GFX_SOFT_EDGE_PIXELS];
    u8 coverage[GFX_SOFT_EDGE_PIXELS];
};
static_assert(offsetof(EdgePixelList, pixel_index) == 4);
static_assert(offsetof(EdgePixelList, depth) == 4 + 4 * GFX_SOFT_EDGE_PIXELS);
static_assert(offsetof(EdgePixelList, coverage) == 4 + 6 * GFX_SOFT_EDGE_PIXELS);

// The frame's list (the drawing thread's) and the worker's, which the
// drawing thread appends to the frame's after joining the worker.
extern EdgePixelList gfx_soft_frame_edges;
extern EdgePixelList gfx_soft_worker_edges;
// The list this thread records into; null means the frame's.
extern thread_local EdgePixelList* gfx_soft_thread_edges;
// The colour buffer the frame's list belongs to; kept across frames.
extern u32* gfx_soft_edge_list_base;

// Appends (pixel's index, depth, coverage) to the thread's list; a full list
// drops it. Never blocks or allocates.
void gfx_soft_record_edge_pixel(u32* pixel, u8 coverage, u16 depth);

// A draw that records edge pixels into `colour`: a list made for another
// buffer is emptied and the list moves to this one.
void gfx_soft_edge_list_use(u32* colour);

// Appends the worker's entries to the frame's list, as many as fit.
void gfx_soft_merge_worker_edges();

// The edge filter over the frame's list; the list is emptied.
void gfx_soft_vi_edge_filter();

// One crack of the crack filler: the hole and the step to the two pixels it
// is filled from (1: left and right, the width: above and below).
struct CrackEntry {
    s32 pixel_index;
    s32 step;
};
static_assert(sizeof(CrackEntry) == 8);

void gfx_soft_fill_cracks();
s32 gfx_soft_crack_gap_test(const u16* depth, const u8* map, s32 i, s32 step, s32 low, s32 high);
s32 gfx_soft_crack_side_test(const u16* depth, const u8* map, s32 i, s32 step, s32 across);

// The interpreter's switch between the scene (non-zero) and the overlay.
void gfx_soft_set_scene_phase(s32 scene);
