// The routines that the rasteriser's modules call across each other, in one
// header: the batch and drain, the passes over the picture, the 2D drawer,
// the worker, the route of a prepared triangle, the half-resolution layer and
// the span pipelines.
#pragma once

#include "port.h"

struct BatchVertex;

// Triangle batches and the drain (soft_batch.h), used by the back end.
#include "gfx/soft/soft_batch.h"

// Sky pass, overlay composite and the end-of-scene filters.
#include "gfx/soft/soft_edge.h"
#include "gfx/soft/soft_fbfx.h"
#include "gfx/soft/soft_sky.h"

// The 2D drawer: its box cache, HUD flag and HUD filter switch.
#include "gfx/soft/soft_2d.h"

// The renderer worker.
#include "gfx/soft/soft_worker.h"

// The route of a prepared triangle (soft_choice.h): pipeline choice, then the
// half-resolution layer or drawing with the walkers; the choice is kept in
// the draw-state record for the triangles after it. Returns the setup's result.
struct SoftSetupWork;
struct SoftSetupDraw;
s32 gfx_soft_route_triangle(SoftSetupWork* work, SoftSetupDraw* draw);
// Whether the route of a triangle drawn now has nothing to do besides the
// drawing: no worker, no queue, no picking or statistics, no half-resolution
// layer, no deferred sky. Only a triangle routed otherwise than to its row
// loop changes that (the draw-state record's route_quiet).
bool gfx_soft_route_quiet();

// The half-resolution effect layer and its water rasteriser.
#include "gfx/soft/soft_hfx.h"

// Span pipelines (span calls with the SpanFunction signature of soft_setup.h).
// The general one is built in soft_pipe_general.cpp, the lean ones of
// soft_pipe_lean.h in soft_pipe_lean*.cpp.
#include "gfx/soft/soft_pipe_lean.h"
struct SpanSetup;
void gfx_soft_span_general(const SpanSetup* setup, u32* colour, u16* depth, s32 n, float z,
                           float red, float green, float blue, float alpha, float sw, float tw,
                           float q, float w);

