// Triangle setup: one screen-space triangle of a batch becomes the per-draw
// constants every span pipeline takes (SpanSetup) and the triangle record a
// walker consumes, the float-edge SoftTriangle or the fixed-point
// SoftFixedTriangle.
//
// Interpolants travel in one order everywhere: z, red, green, blue, alpha,
// s/w, t/w, 1/w, then w. Colour lanes inside the records are stored blue,
// green, red, alpha.
#pragma once

#include <cstddef>

#include "gfx/gfx_batch.h"
#include "gfx/soft/soft_arena.h"
#include "port.h"

struct SpanSetup;

// The span call shared by all walkers and pipelines: the draw's SpanSetup, the
// run's first colour pixel and depth value, the pixel count (at least 1) and
// the nine start values z, red, green, blue, alpha, s/w, t/w, 1/w, w.
typedef void (*SpanFunction)(const SpanSetup* setup, u32* colour, u16* depth, s32 n, float z,
                             float red, float green, float blue, float alpha, float sw, float tw,
                             float q, float w);

// Per-draw constants, built once per triangle.
struct SpanSetup {
    const void* texels;      // slot-0 texel storage, null when untextured
    s32 tex_width;
    s32 tex_height;
    s32 clamp_s;             // non-zero: clamp in s
    s32 clamp_t;
    s32 mask_s;              // width - 1 for a power-of-two width, else -1
    s32 mask_t;
    u8 texels16;             // 1: 16-bit RGBA5551 texels, 0: 32-bit
    float dq_dx;             // per-pixel x-gradients
    float dsq_dx;
    float dtq_dx;
    float dz_dx;
    float dr_dx;
    float dg_dx;
    float db_dx;
    float da_dx;
    float tex_width_f;
    float tex_height_f;
    s32 dcolour_dx_fixed[4]; // 16.16 colour gradients blue, green, red, alpha (saturated)
    u8 shade_perspective;    // 1: the colour planes carry 1/w
    s32 tint_factor;         // tint weight (low 16 bits, signed); 0: no tint
    u16 tint_colour[4];      // tint colour blue, green, red, alpha
    u8 tint_multiply;        // 1: the tint target is the colour times tint_colour
    s32 dz_dx_fixed;         // dz/dx in fixed depth units
    s32 decal_mode;          // 0: decal depth off; else the decal depth tolerance
    s32 cycle_mode;          // alpha source of the draw (0..3)
    s32 coverage_level;      // alpha threshold: 8 or 85
    s32 fog_mode;            // -1: none
    s32 edge_flags;          // 1 normally, 0 with the backdrop test and edge recording
    s32 backdrop;            // colour of untouched pixels
    s32 backdrop_mask;
    u8 edge_record;          // 1: record partly covered edge pixels
    u8 perspective;          // 1: texture coordinates (and shade) divided by 1/w
    u8 depth_write;
    u8 use_alpha;
    u8 bilinear;
    u8 second_bilinear;
    s32 fog_blend;           // 1: blend a second time (blend-twice taken by the setup)
    const void* detail_texels;
    s32 detail_width;
    s32 detail_mask_s;
    s32 detail_mask_t;
    s32 detail_shift[4];     // s left, s right, t left, t right
    s32 detail_limit[2];     // (width << 16) - 1, (height << 16) - 1
    s32 detail_offset[2];
    u16 detail_factor[4];
    u16 detail_factor_inv[4];
    u8 detail_on;
    u8 second_bilinear_copy;
    u8 fog_on;
    u16 fog_colour[4];       // blue, green, red, 0
    u8 lean;
    u8 lean_kind;            // 0 general, 1 alpha, 2 sky, 3 lerp, 4 z, 5 lerp-z
    u16 lerp_colour[4];      // blue, green, red, 0
    s32 zskip_step;
};
static_assert(sizeof(SpanSetup) == 244);
static_assert(offsetof(SpanSetup, texels16) == 28);
static_assert(offsetof(SpanSetup, dq_dx) == 32);
static_assert(offsetof(SpanSetup, tex_height_f) == 68);
static_assert(offsetof(SpanSetup, dcolour_dx_fixed) == 72);
static_assert(offsetof(SpanSetup, shade_perspective) == 88);
static_assert(offsetof(SpanSetup, tint_factor) == 92);
static_assert(offsetof(SpanSetup, tint_colour) == 96);
static_assert(offsetof(SpanSetup, tint_multiply) == 104);
static_assert(offsetof(SpanSetup, dz_dx_fixed) == 108);
static_assert(offsetof(SpanSetup, backdrop_mask) == 136);
static_assert(offsetof(SpanSetup, edge_record) == 140);
static_assert(offsetof(SpanSetup, second_bilinear) == 145);
static_assert(offsetof(SpanSetup, fog_blend) == 148);
static_assert(offsetof(SpanSetup, detail_texels) == 152);
static_assert(offsetof(SpanSetup, detail_shift) == 168);
static_assert(offsetof(SpanSetup, detail_factor) == 200);
static_assert(offsetof(SpanSetup, detail_on) == 216);
static_assert(offsetof(SpanSetup, fog_colour) == 220);
static_assert(offsetof(SpanSetup, lean) == 228);
static_assert(offsetof(SpanSetup, lerp_colour) == 230);
static_assert(offsetof(SpanSetup, zskip_step) == 240);

// The float-edge triangle, walked row by row. Edge i runs from vertex a to
// vertex b with (a, b) = (P1, P2), (P2, P0), (P0, P1); its value at the centre
// of column x, row y is sign * (c - (y + 0.5 - y0) * b) + edge_step * (x - x_min).
// An attribute at a pixel is the sum of its three coefficients times the three
// edge values there.
struct SoftTriangle {
    float colour_k0[4];   // colour coefficients of edge 0: blue, green, red, alpha
    float colour_k1[4];
    float colour_k2[4];
    float tex_k0[4];      // s/w, t/w, 1/w, z coefficients of edge 0
    float tex_k1[4];
    float tex_k2[4];
    float flat_colour[4]; // blue, green, red, alpha when flat
    float edge0[3];       // c, b, y0
    float edge1[3];
    float edge2[3];
    float sign;           // +1 when the doubled signed area is positive, else -1
    float edge_step[3];   // per-pixel x change of each signed edge value
    s32 x_min;            // first column (the reference column)
    s32 x_end;            // one past the last column
    s32 stride;           // pixels per target row
    s32 fill_mode[3];     // 0: step > 0, 1: step < 0, 2: step 0
    u8 flat;
    u8 perspective;
    u8* coverage;         // byte per target pixel marked over every span, or null
    u32* colour;
    u16* depth;
    SpanFunction span_fn;
    const SpanSetup* setup;
};
static_assert(sizeof(SoftTriangle) == 212);
static_assert(offsetof(SoftTriangle, tex_k0) == 48);
static_assert(offsetof(SoftTriangle, flat_colour) == 96);
static_assert(offsetof(SoftTriangle, edge0) == 112);
static_assert(offsetof(SoftTriangle, sign) == 148);
static_assert(offsetof(SoftTriangle, edge_step) == 152);
static_assert(offsetof(SoftTriangle, x_min) == 164);
static_assert(offsetof(SoftTriangle, fill_mode) == 176);
static_assert(offsetof(SoftTriangle, flat) == 188);
static_assert(offsetof(SoftTriangle, coverage) == 192);
static_assert(offsetof(SoftTriangle, span_fn) == 204);
static_assert(offsetof(SoftTriangle, setup) == 208);

// One edge of the fixed-point record for the exact top-left fill rule, stored
// from its upper vertex (ties: the smaller x), so dy >= 0.
struct SoftFillEdge {
    float start_x;
    float start_y;
    float dx;
    float dy;
    float direction;  // sign of the doubled area, negated when the edge was reversed
    u8 top_left;      // a top or left edge
    u8 reserved[3];
};
static_assert(sizeof(SoftFillEdge) == 24);

// The fixed-point triangle record walked by the band walker: a header, a copy
// of the SpanSetup and a trailer. Vertex colours are times the colour factor
// (1/w when the shade is perspective-correct, else 1).
struct SoftFixedTriangle {
    float vert_alpha[3];      // P0, P1, P2 (alpha after the fog replacement)
    float vert_blue[3];
    float vert_red[3];
    float vert_green[3];
    float vert_z[3];
    float vert_q[3];
    float vert_sq[3];         // s * q (s when not perspective)
    float vert_tq[3];
    float colour_dx[4];       // alpha, blue, green, red
    float edge0[3];           // c, b, y0 as in SoftTriangle
    float edge1[3];
    float edge2[3];
    float inv_area;           // 1 / doubled signed area
    float dq_dx;
    float dsq_dx;
    float dtq_dx;
    float weight_dx[3];       // x-gradients of the three barycentric weights
    float dz_dx;
    s32 colour_dx_fixed[4];   // alpha, blue, green, red in 16.16
    s32 dz_dx_fixed;
    s32 coverage_level;
    s32 edge_flags;
    s32 fog_mode;
    s32 fog_rgb[3];           // blue, green, red
    s32 flat_argb[4];         // P0's alpha, blue, green, red, 0..255
    s32 lerp_colour[3];       // shade-lerp blue, green, red
    s32 x_end;
    s32 x_min;
    s32 tex_height;
    s32 tex_width;
    s32 clamp_s;
    s32 clamp_t;
    s32 mask_s;
    s32 mask_t;
    s32 decal_mode;
    s32 backdrop;
    s32 backdrop_mask;
    u8 alpha_modulate;        // the alpha uses a constant input, or two-cycle
    u8 alpha_from_texel;
    u8 modulate_fast;         // neither the combiner hint nor input 6 involved
    u8 use_pipeline;          // runs go to the span pipeline of setup_copy
    u8 second_bilinear;
    u8 depth_write;
    u8 edge_record;
    u8 flat;
    u8 fog_on;
    u8 fill_rule;
    u8 perspective;
    u8 shade_perspective;
    u8 colour_combine;        // the colour uses a constant input, or two-cycle
    u8 texel_colour;          // the colour uses the texel
    u8 alpha_as_colour;       // the colour uses the texel's alpha
    u8 texels16;
    u8 colour_add;            // the combiner hint
    u8 lerp_to_shade;         // shade-lerp on, texel-lerp off
    u8 lerp_to_constant;      // texel-lerp on
    u8 bilinear;
    u8 depth_test;
    const TextureArenaEntry* tex_entry;     // slot-0 entry, null: untextured
    const TextureArenaEntry* second_entry;  // &second_entry_copy, null: none
    const void* texels;
    u32* colour;
    u16* depth;
    u8* coverage;
    SpanSetup setup_copy;
    SoftFillEdge fill_edges[3];
    u8 use_alpha;
    u8 hud_filter;
    u8 alpha_inverse;         // the texel's alpha enters inverted (255 - alpha)
    DetailTextureSelection detail_copy;
    TextureArenaEntry second_entry_copy;
};
static_assert(offsetof(SoftFixedTriangle, colour_dx) == 96);
static_assert(offsetof(SoftFixedTriangle, inv_area) == 148);
static_assert(offsetof(SoftFixedTriangle, weight_dx) == 164);
static_assert(offsetof(SoftFixedTriangle, colour_dx_fixed) == 180);
static_assert(offsetof(SoftFixedTriangle, flat_argb) == 224);
static_assert(offsetof(SoftFixedTriangle, x_end) == 252);
static_assert(offsetof(SoftFixedTriangle, backdrop_mask) == 292);
static_assert(offsetof(SoftFixedTriangle, alpha_modulate) == 296);
static_assert(offsetof(SoftFixedTriangle, depth_test) == 316);
static_assert(offsetof(SoftFixedTriangle, tex_entry) == 320);
static_assert(offsetof(SoftFixedTriangle, coverage) == 340);
static_assert(offsetof(SoftFixedTriangle, setup_copy) == 344);
static_assert(offsetof(SoftFixedTriangle, fill_edges) == 588);
static_assert(offsetof(SoftFixedTriangle, use_alpha) == 660);
static_assert(offsetof(SoftFixedTriangle, detail_copy) == 664);
static_assert(offsetof(SoftFixedTriangle, second_entry_copy) == 732);
static_assert(sizeof(SoftFixedTriangle) == 756);

// Everything the setup works out for one triangle before the pipeline choice
// and the route: the SpanSetup, the float-edge record (whose setup pointer
// aims at the SpanSetup here, so the record is not moved), the pixel box, the
// per-vertex plane values and the draw's flags. Lives in the batch's
// draw-state record (or with the caller of gfx_soft_setup_prepare).
struct SoftSetupWork {
    SpanSetup setup;
    SoftTriangle tri;
    s32 y_min;                // first row
    s32 y_end;                // one past the last row
    float area;               // A, the doubled signed area
    float inv_area;           // 1 / A
    float weight_dx[3];       // g0, g1, g2
    float vert_x[3];          // screen position
    float vert_y[3];
    float vert_red[3];        // colour times the colour factor
    float vert_green[3];
    float vert_blue[3];
    float vert_alpha[3];
    float vert_z[3];
    float vert_q[3];
    float vert_sq[3];
    float vert_tq[3];
    const TextureArenaEntry* tex_entry;     // null: untextured
    const TextureArenaEntry* detail_entry;  // null: no detail texture
    // textured .. alpha_inverse in SoftSetupDraw's order: one copy of the eleven.
    u8 textured;              // a valid slot-0 texture is sampled
    u8 hud;                   // HUD drawing flag at set-up time
    u8 depth_test;
    u8 fill_rule;
    u8 colour_texel;          // shader flags (defaults without a record)
    u8 colour_const;
    u8 alpha_texel;
    u8 alpha_const;
    u8 colour_texel1;
    u8 edge_option;           // option bit 26 of the combiner id
    u8 alpha_inverse;         // the alpha is the shade's times the inverted texel alpha
    u8 blend_twice_taken;     // the setup applies the double blend itself
    const BatchVertex* vertex[3];  // P0, P1, P2 as the setup was given them
};

// A row walk of a triangle: rows [first_row, end_row), the pixels drawn.
typedef s32 (*SoftRowsFunction)(const SoftTriangle* tri, s32 first_row, s32 end_row);

// The pipeline choice of one draw state for one value of the triangle's own
// inputs the choice reads (see SoftSetupDraw), kept once worked out.
struct SoftChoiceKept {
    u8 known;                 // 0: not worked out yet
    u8 may;                   // gfx_soft_choose_pipeline's result
    u8 lean;
    u8 lean_kind;
    u16 lerp_colour[4];
    SpanFunction span_fn;
    u8 row_walker;            // drawn by the row walker (else the band walker)
    // The row walk of a row-walker triangle drawn whole at once: the
    // pipeline's own row loop for the draw (what gfx_soft_walk_rows picks
    // for it), for a non-empty range of rows.
    SoftRowsFunction rows;
};
static_assert(sizeof(SoftChoiceKept) == 24);
static_assert(offsetof(SoftChoiceKept, rows) == 20);

// The part of the setup that the draw state alone decides (target, shader,
// textures, switches), worked out once for all triangles drawn with one state
// (a batch) and read by the setup of each of them. The state must not change
// while the record is used: drawing a triangle leaves it as it was (but for
// the work record and the kept choices).
struct SoftSetupDraw {
    SpanSetup setup;          // the state's fields; the triangle's own fields 0
    s32 box[4];               // viewport, target and scissor: x0, y0, x1, y1
    s32 target_width;
    u32* target_colour;
    u16* target_depth;
    u8* crack_map;            // the map the target's draws mark, or null
    const TextureArenaEntry* tex_entry;     // null: untextured
    const TextureArenaEntry* detail_entry;  // null: no detail texture
    u32 bound_id;             // slot-0 id (for the untextured message)
    u8 untextured;            // the shader samples, but the bound id names no valid entry
    u8 textured;              // as SoftSetupWork
    u8 hud;
    u8 depth_test;
    u8 fill_rule;
    u8 colour_texel;
    u8 colour_const;
    u8 alpha_texel;
    u8 alpha_const;
    u8 colour_texel1;
    u8 edge_option;
    u8 alpha_inverse;         // a textured draw whose alpha is (1 - texel 0) x C
    u8 shade_perspective;     // shade planes carry 1/w for a triangle not flat, all 1/w > 0
    u8 blend_twice;           // a blend-twice triangle's second blend may be taken here
    u8 depth_write;
    u8 cycle_mode;            // the alpha source unless the triangle is fogged by a mode
    u8 fog_on;                // the draw state's fog flags
    u8 fog_from_z;
    u8 decal;
    s32 fog_mode;
    float fog_multiplier;
    float fog_offset;
    float depth_slope_limit;  // 6 (ZUL_NEARW) or 1
    // The choice by the triangle's inputs it reads: fog_on + 2 * the
    // blend-twice mark taken (the decal tolerance, the other, is 0 exactly
    // when the state has no decal).
    SoftChoiceKept choice[4];
    // The kept choice whose fields (lean, lean_kind, lerp_colour, span_fn)
    // the work record holds; null (as filled) when none.
    const SoftChoiceKept* work_choice;
    // Set by the batch while nothing besides the drawing itself lies on a
    // triangle's route (gfx_soft_route_quiet); cleared (as filled) it is
    // taken in full.
    u8 route_quiet;
    // The kept choice of every triangle of a draw without fog or blend-twice
    // mark while its whole route is its row loop (the batch quiet, the work
    // record holding that choice, a row-walker choice); else null. Kept by
    // gfx_soft_setup_row_choice wherever its inputs change.
    const SoftChoiceKept* row_choice;
    // Pixels drawn by the record's triangles at once, not yet added to
    // gfx_soft_fragments (the record's user adds them when it is done).
    u32 fragments;
    // The work record of the batch's triangles, one after another: its draw
    // part is filled with the fields above once, each triangle writes the rest.
    SoftSetupWork work;
};

// Works out the record's row_choice again (after a change of route_quiet,
// work_choice or a kept choice).
static inline void gfx_soft_setup_row_choice(SoftSetupDraw* d) {
    const SoftChoiceKept* k = &d->choice[0];
    d->row_choice = d->route_quiet && !d->fog_on && !d->blend_twice && d->work_choice == k &&
                            k->row_walker
                        ? k
                        : nullptr;
}

// Fills the draw-state record from the current state.
void gfx_soft_setup_draw(SoftSetupDraw* draw);

// Steps of the setup up to the pipeline choice: rejects (-1) a degenerate,
// non-finite or clipped-out triangle; otherwise fills `work` from the three
// vertices and the draw-state record and returns 0.
s32 gfx_soft_setup_prepare_drawn(const SoftSetupDraw* draw, const BatchVertex* p0,
                                 const BatchVertex* p1, const BatchVertex* p2, SoftSetupWork* work);

// The same from the current draw state.
s32 gfx_soft_setup_prepare(const BatchVertex* p0, const BatchVertex* p1, const BatchVertex* p2,
                           SoftSetupWork* work);

// Fills the fixed-point record of a prepared triangle (span function and kind
// bytes as the SpanSetup holds them). Its second_entry points into itself.
void gfx_soft_setup_fill_fixed(const SoftSetupWork* work, u8 use_pipeline, SoftFixedTriangle* out);

// Pixels handed to span code by the triangles drawn at once and by the
// queued ones (a benchmark's figure; the render thread alone adds to it, the
// worker's share after the join).
extern u64 gfx_soft_fragments;

// Set up one triangle: -1 nothing drawn, 0 queued or deferred, else the number
// of pixels drawn.
s32 gfx_soft_setup_triangle(const BatchVertex* p0, const BatchVertex* p1, const BatchVertex* p2);

// The same with the draw-state record of its batch (whose choices it keeps),
// the pixels drawn at once counted in its fragments.
s32 gfx_soft_setup_triangle_drawn(SoftSetupDraw* draw, const BatchVertex* p0,
                                  const BatchVertex* p1, const BatchVertex* p2);

// The same for a record whose row_choice is set: the triangle goes
// straight to that row loop.
s32 gfx_soft_setup_triangle_row(SoftSetupDraw* draw, const BatchVertex* p0,
                                const BatchVertex* p1, const BatchVertex* p2);
