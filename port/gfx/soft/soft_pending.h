// Routines of the software rasteriser that are not ported yet, declared with
// their real names and signatures; each body stops with port_not_ported.
#pragma once

#include "port.h"

struct BatchVertex;

// Triangle batches and the drain.
void gfx_soft_draw_triangles(const BatchVertex* vertices, u32 bytes, u32 count);
void gfx_soft_drain(s32 reason);
// Runs the queued bands when any are queued or streaming, timed under the
// reason by the drain statistics.
void gfx_soft_run_queued(s32 reason);

// Row bands and streaming.
void gfx_soft_run_bands();

// Drain statistics.
void gfx_soft_drain_report();

// Sky pass.
void gfx_soft_sky_pass(int on);

// Overlay composite.
void gfx_soft_composite_overlay();

// End-of-scene filters.
void gfx_soft_vi_edge_filter();
void gfx_soft_fill_cracks();

// 2D drawer's box cache.
void gfx_soft_clear_box_cache();

// Triangle setup: the pipeline choice of a prepared triangle (kind bytes, span
// function, lerp colour), the restart of the frame's edge list for a draw that
// records edge pixels into another colour buffer, and the triangle's routes:
// the half-resolution layer, the deferred sky list, the band queue or drawing
// at once with the worker. Returns the setup's result.
struct SoftSetupWork;
s32 gfx_soft_route_triangle(SoftSetupWork* work);

// The 2D drawer's HUD drawing flag (gfx_soft_set_hud_filter), read by the
// triangle setup.
extern u8 gfx_soft_hud_flag;

// Batch state: the blend-twice byte of the triangle being set up, and the byte
// the setup raises when it has applied the double blend itself.
extern u8 gfx_soft_blend_twice;
extern u8 gfx_soft_blend_twice_taken;
