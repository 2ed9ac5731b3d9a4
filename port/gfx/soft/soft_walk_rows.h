// The row walker of the float-edge triangle record: per row it finds the run
// of covered pixels from the three edge functions, evaluates the interpolants
// at the run's first pixel and hands the run to the triangle's span pipeline.
#pragma once

#include "gfx/soft/soft_setup.h"
#include "port.h"

// Draws rows [first_row, end_row) of the triangle and returns the number of
// pixels handed to the span function (0 for an empty range). Triangles of the
// lean and lean-alpha pipelines are passed on whole to their fused row loops.
s32 gfx_soft_walk_rows(const SoftTriangle* tri, s32 first_row, s32 end_row);

// Rows [first_row, end_row) of a triangle of the lean pipeline, with the same
// pixels and result as the row walk calling gfx_soft_span_lean per span.
s32 gfx_soft_draw_batch_lean(const SoftTriangle* tri, s32 first_row, s32 end_row);
