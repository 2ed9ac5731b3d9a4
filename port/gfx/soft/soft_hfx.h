// The half-resolution effect layer and its water rasteriser.
//
// Blended water is drawn into an off-screen layer of half the target's size
// in each direction (a quarter of the pixels) and composed onto the picture
// later, upsampled 2x with a depth test, when something needs the picture
// underneath to be final: a full-resolution triangle over a used part of the
// layer, another target, or any drain. The layer is tracked in cells of
// 8 x 8 layer pixels (16 x 16 target pixels).
//
// Layer pixels are premultiplied: the colour bytes are already times the
// coverage and the alpha byte is the coverage, so a cleared pixel (0) adds
// nothing. Every free cell holds colour 0 and layer depth 0xFFFF.
#pragma once

#include "gfx/gfx_batch.h"
#include "gfx/soft/soft_effect.h"
#include "gfx/soft/soft_setup.h"
#include "port.h"

struct HalfResLayer {
    u8 active;              // holds content for the captured target not yet composed
    u8 drawing;             // a triangle is being set up into the layer
    u32* target_colour;     // the captured full-resolution target
    s32 box_x0, box_x1;     // dirty box in cells, half-open; all 0 when empty
    s32 box_y0, box_y1;
    s32 cells_per_row;
    u8* cell_map;           // 1: the cell is used
    u32* colour;            // half_width x half_height
    s32 half_width;
    s32 half_height;
    u16* scene_depth;       // farthest of the four target depths under each layer pixel
    u16* layer_depth;       // depth of what was drawn into the layer; 0xFFFF: nothing
    s32 target_width;
    s32 target_height;
    u16* target_depth;
    u8* coverage;           // the crack map the current draw marks, or null
};
static_assert(offsetof(HalfResLayer, target_colour) == 4);
static_assert(offsetof(HalfResLayer, cell_map) == 28);
static_assert(offsetof(HalfResLayer, scene_depth) == 44);
static_assert(sizeof(HalfResLayer) == 68);

extern HalfResLayer gfx_soft_hfx;
// The layer's two flag bytes under the names the setup and the drain use.
extern u8& gfx_soft_hfx_active;
extern u8& gfx_soft_hfx_drawing;

// Draws a water triangle (target box [x0, x1) x [y0, y1)) into the layer:
// the re-entered setup's result, or -2 when the buffers cannot be had.
s32 gfx_soft_hfx_draw_triangle(const BatchVertex* p0, const BatchVertex* p1, const BatchVertex* p2,
                               s32 x0, s32 y0, s32 x1, s32 y1);
// 1 when a used cell lies under the target box.
int gfx_soft_hfx_box_used(s32 x0, s32 y0, s32 x1, s32 y1);
void gfx_soft_hfx_mark_box(s32 x0, s32 y0, s32 x1, s32 y1);
void gfx_soft_hfx_downsample_depth(s32 cx, s32 cy);
int gfx_soft_hfx_alloc(s32 width, s32 height);
void gfx_soft_hfx_compose_rows(s32 cy0, s32 cy1);
void gfx_soft_hfx_compose_pixel(u32* colour_row, const u16* depth_row, s32 x, const u32* layer_r0,
                                const u32* layer_r1, const u16* depth_r0, const u16* depth_r1,
                                s32 half_width);
// Composes the dirty box and clears the used cells; gfx_soft_flush_half_res
// calls it after clearing `active`.
void gfx_soft_hfx_resolve();
void gfx_soft_hfx_job_compose(void* claim_word);

// --- The water rasteriser ---

// The SpanSetup of a layer draw with the water's own fields.
struct SpanSetupWater {
    SpanSetup base;
    u16 hfx_lerp_colour[4];  // shade-lerp blue, green, red, 0
    u8 hfx_combine;          // 0 S*T, 1 T from K to S, 2 T, 3 S, 4+ T+S
    u8 hfx_texel_mode;       // 0/1 wrap, 2/3 general, 4/5 nearest; odd: 16-bit texels
};
static_assert(offsetof(SpanSetupWater, hfx_lerp_colour) == sizeof(SpanSetup));

// The setup's route inside the layer's drawing: builds the water record and
// draws it; returns the pixels handed to the span function.
s32 gfx_soft_hfx_setup_draw(SoftSetupWork* work);

// The water row walker: fast selects gfx_soft_span_hfx_water_fast.
s32 gfx_soft_raster_special_a(const SpanSetupWater* setup, const SoftEffectTriangle* tri, int fast);
void gfx_soft_span_hfx_water(const SpanSetup* setup, u32* colour, u16* depth, s32 n, float z,
                             float red, float green, float blue, float alpha, float sq, float tq,
                             float q, float w);
void gfx_soft_span_hfx_water_fast(const SpanSetup* setup, u32* colour, u16* depth, s32 n, float z,
                                  float red, float green, float blue, float alpha, float sq,
                                  float tq, float q, float w);
