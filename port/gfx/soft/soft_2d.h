// The 2D drawer: screen-aligned fill and texture rectangles (the HUD among
// them) written straight into the current colour target, with its 2D
// combiner program, the rectangle-blend override, the HUD drawing flag and
// the box cache of minified HUD rows.
#pragma once

#include <cstddef>

#include "port.h"

// One corner of a 2D rectangle.
struct Soft2DVertex {
    s16 s;      // texel coordinate: whole texels, or 1/32 texel with mode 5
    s16 t;
    u8 r, g, b, a;
    u16 x;      // target column
    u16 y;      // target row
    u16 mode;   // 5: s and t in 10.5 fixed point, sampled bilinearly
};
static_assert(sizeof(Soft2DVertex) == 14);
static_assert(offsetof(Soft2DVertex, r) == 4);
static_assert(offsetof(Soft2DVertex, x) == 8);
static_assert(offsetof(Soft2DVertex, mode) == 12);

// The rectangle covers columns [min x, max x) and rows [min y, max y); its
// colour is corner 1's, its mode corner 0's.
struct Soft2DRect {
    Soft2DVertex corner[2];
};
static_assert(sizeof(Soft2DRect) == 28);

// A constant-input combiner program for the next 2D draws. Selectors: a for
// R, G, B; b for R, G, B; c; d; then a, b, c, d for alpha. -1 is the texel's
// channel (its alpha for the alpha selectors), -2 the texel's alpha, any
// other value a constant.
enum { GFX_SOFT_2D_SELECTORS = 16 };
struct Soft2DProgram {
    s32 active;
    s16 selector[GFX_SOFT_2D_SELECTORS];
    s32 alpha_compare;  // pixels whose program alpha is below it stay
};
static_assert(sizeof(Soft2DProgram) == 40);
static_assert(offsetof(Soft2DProgram, alpha_compare) == 36);

extern Soft2DProgram gfx_soft_2d_program;
// Non-zero: the software textured rectangle draws the rectangle; the 2D
// drawer stands aside.
extern u8 gfx_soft_rect_blend;
// 1 between the display list's UI begin and end markers; read by the
// triangle batch and setup.
extern u8 gfx_soft_hud_flag;
// ZUL_HUDFILTER, -1 until the first HUD-flag call reads it; the band walker
// box-filters HUD runs only while it is above 0.
extern s32 gfx_soft_hud_filter_switch;
// ZUL_2DSKIP: -1 until the first fill or textured record reads it.
extern s32 gfx_soft_2d_skip_switch;
// ZUL_NEON2D: -1 until read; on, blended fills go eight pixels at a time.
extern s32 gfx_soft_neon2d_switch;

void gfx_soft_draw_2d(const Soft2DRect* rects, s32 unused, s32 count);
void gfx_soft_set_2d_program(const s16* selectors, s32 alpha_compare);
void gfx_soft_set_rect_blend(u8 on);
void gfx_soft_set_hud_filter(u8 on);

// Box cache: filtered rows keyed by texture, row, mapping and run, kept
// across frames.
enum {
    GFX_SOFT_BOX_PIXELS = 196608,
    GFX_SOFT_BOX_ENTRIES = 4096,
    GFX_SOFT_BOX_SLOTS = 8192,
    GFX_SOFT_BOX_RUN = 512,  // longest cached run
};

struct BoxCacheEntry {
    u32 texels;        // the texture's texel address (key)
    u32 row_offset;    // texel index of the row's first texel
    s32 start;         // 16.16 centre of the first output pixel
    s32 step;          // 16.16 texels per output pixel
    u32 run;           // length | clamp s << 10 | blending << 12 | 16-bit << 13 | width << 16
    u32 generation;    // of the texture bound to slot 0
    u32 pixel_offset;  // first colour in the store (payload)
    u32 last_used;     // frame number of the last hit
};
static_assert(sizeof(BoxCacheEntry) == 32);

struct BoxCache {
    s32 state;              // 0 not set up, 1 ready, -1 off
    u32* pixels;            // GFX_SOFT_BOX_PIXELS colours
    u32 used;
    BoxCacheEntry* entries; // GFX_SOFT_BOX_ENTRIES
    u32 count;
    u16* hash;              // GFX_SOFT_BOX_SLOTS; 0 empty, else 1 + entry index
};

extern BoxCache gfx_soft_box_cache;

void gfx_soft_clear_box_cache();
void gfx_soft_compact_box_cache(u32 frame, u32 max_age);

// n consecutive box-filtered colours of one texture row: output k is the
// filtered texel row at centre start + k * w16, footprint w16.
void gfx_soft_box_filter_row(u32* out, s32 n, const void* texels, u8 texels16, s32 row_offset,
                             s32 start, s32 w16, s32 width, s32 clamp, s32 mask, u8 alpha_weighted);
