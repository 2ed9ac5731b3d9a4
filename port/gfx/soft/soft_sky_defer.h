// Deferred sky: the sky bracket's lean-sky and lean-lerp-z triangles are kept
// in a list instead of being drawn, and drawn when the list is flushed, only
// into the pixels the scene left uncovered. Sky hidden behind the scene then
// costs no texel work, and the sky never overwrites what was drawn after it
// was queued.
//
// A pixel counts as covered by the sky-cover map (YK_SKYZ "0": one byte per
// pixel of the list's target, set by the lean pipeline's depth-writing loops
// while the list is pending) or by the depth buffer (YK_SKYZ on: any depth
// but 0xFFFF).
#pragma once

#include "gfx/soft/soft_effect.h"
#include "gfx/soft/soft_setup.h"
#include "port.h"

enum { GFX_SOFT_DEFERRED_MAX = 192 };

// One deferred triangle: its SpanSetup, its effect record over the target,
// and the crack map to mark over every run handed over (or null).
struct SoftDeferredRecord {
    SpanSetup setup;
    SoftEffectTriangle tri;
    u8* coverage;
};
static_assert(offsetof(SoftDeferredRecord, tri) == sizeof(SpanSetup));
static_assert(sizeof(SoftDeferredRecord) == sizeof(SpanSetup) + sizeof(SoftEffectTriangle) + 4);

// The list. Every record belongs to `target`; `cover` is the sky-cover map
// (grown, never shrunk) used while a list made with YK_SKYZ "0" is pending.
struct SoftDeferredList {
    SoftDeferredRecord records[GFX_SOFT_DEFERRED_MAX];
    u32* target;
    u8 interrupted;   // a scene triangle was drawn ahead of the pending list
    u8 uses_cover;    // the pending list tests the sky-cover map
    u8* cover;
    u32 cover_size;   // bytes
};
extern SoftDeferredList gfx_soft_deferred;

// The route's part: defers a chosen triangle and returns 0, or returns -1
// when it is drawn at once (not a deferred kind, or no sky-cover map). A
// triangle that is drawn at once while the list is pending first either
// marks the list interrupted or flushes it (gfx_soft_deferred_before_draw).
s32 gfx_soft_deferred_append(SoftSetupWork* work);
void gfx_soft_deferred_before_draw(const SoftSetupWork* work);

// Whether a chosen triangle belongs to the list (ZUL_SKYDEFER, the bracket
// open, a deferred kind, no sky layer, no pick).
bool gfx_soft_deferred_candidate(const SoftSetupWork* work);

// Draws every record (the worker sharing a record's rows) and empties the
// list; the sky-cover map is released from the lean pipeline.
void gfx_soft_deferred_draw_all();

// Whether any record samples these texels.
bool gfx_soft_deferred_uses(const void* texels);

// The deferred sky row walker: the pixels handed to the run rasterisers over
// rows [first_row, end_row) of a record, covered or not.
s32 gfx_soft_raster_special_b(const SpanSetup* setup, const SoftEffectTriangle* tri,
                              s32 first_row, s32 end_row);

// Worker jobs over a record's rows: `a`, `b` are the first and end rows
// (gfx_soft_job_deferred) or a RowClaimWord and the rows per claim
// (gfx_soft_job_deferred_claimed, which claims from the back).
struct DeferredJob {
    const SpanSetup* setup;
    const SoftEffectTriangle* triangle;
    u32 a;
    s32 b;
    s32 pixels;
};
void gfx_soft_job_deferred(void* job);
void gfx_soft_job_deferred_claimed(void* job);

// The run rasterisers: sky colour into the uncovered pixels of a run of n >= 1
// pixels; copy: the filtered texel, lerp: the constant moved toward the shade
// by the texel. Covered by the sky-cover bytes, or (_z) by depth != 0xFFFF.
void gfx_soft_sky_copy_run(const SpanSetup* s, u32* colour, s32 n, const u8* cover, float z,
                           float red, float green, float blue, float alpha, float sq, float tq,
                           float q, float w);
void gfx_soft_sky_lerp_run(const SpanSetup* s, u32* colour, s32 n, const u8* cover, float z,
                           float red, float green, float blue, float alpha, float sq, float tq,
                           float q, float w);
void gfx_soft_sky_copy_run_z(const SpanSetup* s, u32* colour, const u16* depth, s32 n, float z,
                             float red, float green, float blue, float alpha, float sq, float tq,
                             float q, float w);
void gfx_soft_sky_lerp_run_z(const SpanSetup* s, u32* colour, const u16* depth, s32 n, float z,
                             float red, float green, float blue, float alpha, float sq, float tq,
                             float q, float w);

// True when all n bytes (1 to 16) are non-zero.
bool gfx_soft_all_bytes_set(const u8* bytes, s32 n);
