// Pipeline choice: which span pipeline shades a set-up triangle (the kind
// bytes lean and lean_kind of its SpanSetup and the float record's span
// function), whether it may use a span pipeline at all, the per-signature
// pipeline statistics, and the route of the triangle to its walker.
#pragma once

#include "gfx/soft/soft_setup.h"
#include "port.h"

// The kind as one 16-bit value: low byte lean, high byte lean_kind.
enum : u16 {
    GFX_SOFT_KIND_GENERAL = 0x0000,
    GFX_SOFT_KIND_LEAN = 0x0001,
    GFX_SOFT_KIND_LEAN_ALPHA = 0x0100,
    GFX_SOFT_KIND_LEAN_SKY = 0x0200,
    GFX_SOFT_KIND_LEAN_LERP = 0x0300,
    GFX_SOFT_KIND_LEAN_Z = 0x0400,
    GFX_SOFT_KIND_LEAN_LERP_Z = 0x0500,
};

// Pixel counters of the statistics.
enum { GFX_SOFT_STAT_FAST = 0, GFX_SOFT_STAT_ROWS_NEON = 1, GFX_SOFT_STAT_SCALAR = 2 };

// Signature bit of draws walked by the fixed-point walker.
enum : u32 { GFX_SOFT_SIG_FIXED = 1u << 23 };

// The span pipeline of a pair of kind bytes: lean set gives the lean
// pipeline, else lean_kind 1-5 its pipeline, anything else the general one.
SpanFunction gfx_soft_span_for_kind(u8 lean, u8 lean_kind);

// Whether a prepared draw may use a span pipeline at all (1) or is shaded by
// the band walker's own pixel code (0).
u8 gfx_soft_may_use_pipeline(const SoftSetupWork* work);

// Chooses the kind of a prepared draw: sets lean, lean_kind, lerp_colour (for
// the lerp kinds) and the float record's span function. Returns what
// gfx_soft_may_use_pipeline says; a draw that may not keeps kind 0.
u8 gfx_soft_choose_pipeline(SoftSetupWork* work);

// The statistics signature of a chosen draw; walker is the counter it falls
// under (GFX_SOFT_STAT_...).
u32 gfx_soft_draw_signature(const SoftSetupWork* work, s32 walker);

// Counts a chosen draw into the pipeline statistics (while YK_SCALARSTAT is
// positive and HUD drawing is off).
void gfx_soft_count_draw(const SoftSetupWork* work, s32 walker);

// Whether a chosen draw is blended water for the half-resolution layer:
// ZUL_HALFWATER on (read on the first candidate), outside the layer's own
// drawing, per-pixel fog with a fog mode, blended, no pick, sky layer, HUD,
// lean kind, clamp or detail texture, and untextured or 32-bit texels of
// power-of-two sizes.
bool gfx_soft_halfwater_candidate(const SoftSetupWork* work);

// The crack map a draw into the current target marks (the scene target's,
// when it is large enough and the sky layer is not active), or null.
u8* gfx_soft_draw_crack_map();

// ZUL_CMFGA, read once by the choice; -1 until then.
extern s32 gfx_soft_cmfga_switch;

// A band-walker triangle drawn at once: its fixed-point record filled (may:
// the kept choice's) and walked.
s32 gfx_soft_route_band(SoftSetupWork* work, u8 may);

// The route of a prepared triangle: pipeline choice, then the
// half-resolution layer or drawing with the walkers; the choice is kept in
// the draw-state record for the triangles after it. Returns the setup's result.
s32 gfx_soft_route_triangle(SoftSetupWork* work, SoftSetupDraw* draw);

// Whether the route of a triangle drawn now has nothing to do besides the
// drawing: no worker, no queue, no picking or statistics, no half-resolution
// layer, no deferred sky. Only a triangle routed otherwise than to its row
// loop changes that (the draw-state record's route_quiet).
bool gfx_soft_route_quiet();
