// Row walker of the float-edge triangle record.
#include "gfx/soft/soft_walk_rows.h"

#include "gfx/soft/soft_pending.h"
#include "gfx/soft/soft_pipe_lean_frame.h"

s32 gfx_soft_row_find(const SoftTriangle* tri, s32 y, s32 pass_end, GfxRowFound& rows) {
    // The constants in locals (the coverage stores could alias a record),
    // the divisors in lanes.
    GfxRowEdges edges;
    const float32x4_t divisor = gfx_soft_row_edges_lanes(edges, tri);
    return gfx_soft_row_find_with(edges, tri->coverage, tri->stride, y, pass_end, rows, &divisor);
}

s32 gfx_soft_row_find(const GfxRowWalk& w, s32 y, s32 pass_end, GfxRowFound& rows) {
    // The constants in locals: the coverage stores could alias the record.
    const GfxRowEdges edges = w.edges;
    return gfx_soft_row_find_with(edges, w.coverage, w.stride, y, pass_end, rows, nullptr);
}

// The rows of a triangle, each span handed to span_fn.
static s32 walk_rows_through(const SoftTriangle* tri, s32 first_row, s32 end_row,
                             SpanFunction span_fn) {
    const SpanSetup* setup = tri->setup;
    return gfx_soft_walk_rows_with(
        tri, first_row, end_row,
        [=](u32* colour, u16* depth, s32 n, float32x4_t start, float32x4_t shade, float w) {
            span_fn(setup, colour, depth, n, vgetq_lane_f32(start, 3), vgetq_lane_f32(shade, 2),
                    vgetq_lane_f32(shade, 1), vgetq_lane_f32(shade, 0), vgetq_lane_f32(shade, 3),
                    vgetq_lane_f32(start, 0), vgetq_lane_f32(start, 1), vgetq_lane_f32(start, 2), w);
        });
}

SoftRowsFunction gfx_soft_own_row_loop(SpanFunction span_fn) {
    if (span_fn == &gfx_soft_span_general) return gfx_soft_draw_batch_general;
    if (span_fn == &gfx_soft_span_lean) return gfx_soft_draw_batch_lean;
    if (span_fn == &gfx_soft_span_lean_alpha) return gfx_soft_draw_batch_lean_alpha;
    if (span_fn == &gfx_soft_span_lean_z) return gfx_soft_draw_batch_lean_z;
    if (span_fn == &gfx_soft_span_lean_sky) return gfx_soft_draw_batch_lean_sky;
    return nullptr;
}

s32 gfx_soft_walk_rows(const SoftTriangle* tri, s32 first_row, s32 end_row) {
    // The most frequent pipelines walk their rows themselves.
    if (const SoftRowsFunction own = gfx_soft_own_row_loop(tri->span_fn))
        return own(tri, first_row, end_row);
    return walk_rows_through(tri, first_row, end_row, tri->span_fn);
}

// The pass's groups of four runs with the draw's form fixed (see
// lean_rows_setup).
template <int USES, bool SHADED, int REJECT = -1>
__attribute__((always_inline)) static inline void setup_groups(const LeanRun& k,
                                                               const GfxRowWalk& walk,
                                                               uint32x4_t iq0_lanes,
                                                               const GfxRowFound& rows, s32 found,
                                                               LeanRowRuns& runs) {
    for (s32 i = 0; i < found; i += 4)
        lean_rows_group<USES, SHADED, REJECT>(k, walk, iq0_lanes, rows, i, runs);
}

template <int USES, bool ZMIN>
void lean_rows_setup_pass(const LeanRun& k, const GfxRowWalk& walk, uint32x4_t iq0_lanes,
                          const GfxRowFound& rows, s32 found, LeanRowRuns& runs) {
    // The most frequent form of a draw with a shade has its own loop.
    // (with its whole-run rejection tried or not, decided once).
    if ((USES & LEAN_USES_SHADE) != 0 && k.persp && k.persp_shade && !walk.flat &&
        walk.perspective) {
        if (ZMIN && k.budget > 0)
            setup_groups<USES, true, 1>(k, walk, iq0_lanes, rows, found, runs);
        else
            setup_groups<USES, true, 0>(k, walk, iq0_lanes, rows, found, runs);
    } else
        setup_groups<USES, false, ZMIN ? -1 : 0>(k, walk, iq0_lanes, rows, found, runs);
}

template void lean_rows_setup_pass<LEAN_USES_DEPTH | LEAN_USES_SHADE, true>(
    const LeanRun&, const GfxRowWalk&, uint32x4_t, const GfxRowFound&, s32, LeanRowRuns&);
template void lean_rows_setup_pass<LEAN_USES_DEPTH | LEAN_USES_SHADE, false>(
    const LeanRun&, const GfxRowWalk&, uint32x4_t, const GfxRowFound&, s32, LeanRowRuns&);
