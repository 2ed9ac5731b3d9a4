// The sky pass: the SKYB/SKYE bracket of the display list. It raises the
// sky-pass flags for the bracket and, with ZUL_FULLSKY "0", draws the bracket
// into a half-size layer that its end scales up over the picture.
#pragma once

#include "port.h"

enum { GFX_SOFT_SKY_ROWS = 512 };

struct SoftSkyLayer {
    u32* colour;              // lw x lh, 0xAARRGGBB; alpha 0 is transparent
    u16* depth;               // lw x lh
    s32 lw;                   // 0 while nothing is allocated
    s32 lh;
    u32* saved_colour;        // the draw target the layer replaced
    u16* saved_depth;
    s32 saved_width;
    s32 saved_height;
    u32 row_and[GFX_SOFT_SKY_ROWS];  // AND and OR of each layer row's pixels
    u32 row_or[GFX_SOFT_SKY_ROWS];
};

extern SoftSkyLayer gfx_soft_sky_layer;

// Both set to the argument of every sky-pass call; the setup and the pipeline
// choice treat the bracket's draws by them.
extern u8 gfx_soft_sky_flags[2];

// ZUL_FULLSKY: -1 until read, 1 for half resolution (value starting "0").
extern s32 gfx_soft_fullsky_switch;
// ZUL_SKYNEON: 1 (vector filter form) unless read as "0" at the first end.
extern s32 gfx_soft_skyneon_switch;
extern u8 gfx_soft_skyneon_read;

// 1 at "SKYB", 0 at "SKYE" and at a frame end with the layer active.
void gfx_soft_sky_pass(int on);

// Target row j (width pixels at row) written from the lw x lh layer by the
// composition rule.
void gfx_soft_upsample_half_row(u32* row, s32 width, s32 j, s32 lw, s32 lh);
