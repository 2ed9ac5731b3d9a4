// The float triangle record of the special-purpose walkers (the water walker
// of the half-resolution layer and the deferred sky walker) and the row walk
// they share: each row's covered run and the nine start values at its first
// pixel, from barycentric weights.
//
// The weights: edge i's row value at x_min is scale * (c_i - (y + 0.5 - y0_i)
// * b_i), stepping by edge_step[i] per pixel; scale is 1/A, so the three
// values are the barycentric weights of P0, P1, P2 and an attribute is
// (w1 * k1 + w0 * k0) + w2 * k2 from its triple.
#pragma once

#include <cstddef>

#include "gfx/soft/soft_setup.h"
#include "port.h"

struct SoftEffectTriangle {
    float edge0[3];      // c, b, y0 as in SoftTriangle
    float edge1[3];
    float edge2[3];
    float scale;         // 1 / A, A the doubled signed area
    float edge_step[3];  // change of each weight per pixel in x
    float z_k[3];        // z of P0, P1, P2
    float red_k[3];      // colour times the colour factor; flat: the first slot
    float green_k[3];
    float blue_k[3];
    float alpha_k[3];
    float sq_k[3];       // s/w
    float tq_k[3];       // t/w
    float q_k[3];        // 1/w
    s32 x_min;           // first column (the reference column)
    s32 x_end;           // column after the last
    s32 y_min;           // first row
    s32 y_end;           // row after the last
    s32 stride;          // pixels per target row
    u8 flat;
    u8 perspective;      // the walker passes w = 1/(1/w)
    u16* depth;
};
static_assert(offsetof(SoftEffectTriangle, scale) == 36);
static_assert(offsetof(SoftEffectTriangle, z_k) == 52);
static_assert(offsetof(SoftEffectTriangle, q_k) == 136);
static_assert(offsetof(SoftEffectTriangle, x_min) == 148);
static_assert(offsetof(SoftEffectTriangle, flat) == 168);
static_assert(offsetof(SoftEffectTriangle, depth) == 172);
static_assert(sizeof(SoftEffectTriangle) == 176);

// The record of a prepared triangle (its box, planes, target width and depth).
void gfx_soft_effect_fill(const SoftSetupWork* work, SoftEffectTriangle* out);

// One row's covered run: first column x and pixel count n, and the nine start
// values z, red, green, blue, alpha, s/w, t/w, 1/w, w at x.
struct SoftEffectRun {
    s32 x;
    s32 n;
    float start[9];
};

// Finds row y's run; false when the row is empty.
bool gfx_soft_effect_row(const SoftEffectTriangle* tri, s32 y, SoftEffectRun* run);

// The start of one piece of m <= 16 pixels of a special rasteriser's run, with
// one perspective divide: the texture position and its per-pixel step in
// 16.16 texels (not biased; clamped to +-16000 texels before the
// conversion) and, when asked, the shade of the four lanes blue, green, red,
// alpha in 16.16 with their steps. w and w1 are 1/q at the piece's start and
// after its end (0 when not perspective); shade holds the lanes' float values
// at the start.
struct SoftPieceStart {
    s32 s, ds, t, dt;
    s32 shade[4];
    s32 shade_step[4];
};
void gfx_soft_piece_start(const SpanSetup* setup, s32 m, float sq, float tq, float w, float w1,
                          const float* shade, bool with_shade, SoftPieceStart* out);
