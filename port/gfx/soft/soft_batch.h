// Triangle batches from the interpreter, the drain that finishes queued and
// deferred drawing before anyone reads or rewrites the picture, and the two
// pick diagnostics (ZUL_PICK, ZUL_DUMP).
#pragma once

#include "gfx/gfx_batch.h"
#include "port.h"

enum { GFX_SOFT_BATCH_MAX = 1024 };

// Draws a batch of at most 1024 triangles, three vertices each (operations
// slot 16). bytes is not used.
void gfx_soft_draw_triangles(const BatchVertex* vertices, u32 bytes, u32 count);

// Finishes queued bands, the deferred effect list and the half-resolution
// layer, in that order; reason names the caller for the drain statistics.
void gfx_soft_drain(s32 reason);

// Runs the queued bands when any are queued or streaming.
void gfx_soft_run_queued(s32 reason);

// Queued bands, then every deferred effect record.
void gfx_soft_flush_queued();
// Queued bands, then the deferred list when a record samples these texels.
void gfx_soft_flush_effects_using(const void* texels);
// Queued bands, then the half-resolution layer when it has pending content.
void gfx_soft_flush_half_res();

// Batch state: the blend-twice byte of the triangle being set up, the byte
// the setup raises when it has applied the double blend itself, and whether
// the current batch queues its draws for the row bands.
extern u8 gfx_soft_blend_twice;
extern u8 gfx_soft_blend_twice_taken;
extern u8 gfx_soft_batch_queues;
// Whether the current batch streams its queued draws to the worker, and the
// YK_BATCHBAND cache (rows per claim in a shared band; 0 off, 1000
// automatic; -1 until read).
extern u8 gfx_soft_batch_streams;
extern s32 gfx_soft_band_chunk_rows;

// The interpreter's blend-twice bytes of the batch being drawn (one per
// triangle), or null.
extern const u8* gfx_soft_blend_twice_bytes;

// Records in the deferred effect list (the deferred sky, soft_sky_defer.h).
extern s32 gfx_soft_deferred_count;

// Pick diagnostics: ZUL_PICK ("%d,%d") read once; -1 until then, 0 off, 1 on.
struct SoftPickState {
    s32 on;
    s32 x;
    s32 y;
    u8 bilinear;  // the bilinear byte of the last set-up triangle while picking
};
extern SoftPickState gfx_soft_pick;
bool gfx_soft_pick_active();

// Marks textures already written by ZUL_DUMP, one byte per id.
extern u8 gfx_soft_pick_dumped[4096];

// Writes a texture of the arena as a binary PPM; 0 when the file cannot be
// opened.
int gfx_soft_write_texture_ppm(const char* path, u32 id);
