// The S2DEX background commands G_BG_COPY and G_BG_1CYC: a full-screen
// picture placed on the target by the crop mode, drawn by the rasteriser's
// background drawer, or over the screen through the combiner as a
// frame-buffer effect.
#pragma once

#include <cstddef>

#include "port.h"

// The background record (the S2DEX uObjBg / uObjScaleBg layout, host byte
// order). Frames in 10.2 pixels of the 288 x 216 picture; image positions
// in 10.5 texels, image sizes in 10.2; scales in 5.10.
struct GfxBgRecord {
    u16 image_x;
    u16 image_w;
    s16 frame_x;
    u16 frame_w;
    u16 image_y;
    u16 image_h;
    s16 frame_y;
    u16 frame_h;
    u32 image_address;   // segmented
    u16 image_load;
    u8 image_format;
    u8 image_size;       // 2: 16-bit
    u16 image_palette;
    u16 image_flip;
    u16 scale_x;         // G_BG_1CYC only
    u16 scale_y;
};
static_assert(sizeof(GfxBgRecord) == 32);
static_assert(offsetof(GfxBgRecord, image_address) == 16);
static_assert(offsetof(GfxBgRecord, image_format) == 22);
static_assert(offsetof(GfxBgRecord, scale_x) == 28);

// Where a background lands: the target rectangle [x0, x1) x [y0, y1), the
// texel at its upper-left corner and the texels per target pixel.
struct GfxBgPlacement {
    s32 x0, y0, x1, y1;
    float image_x, image_y;
    float step_x, step_y;
};

// The placement of a background on a width x height target in a crop mode
// (0 stretched, 1 and 2 keeping the picture's shape).
void gfx_bg_place(const GfxBgRecord& r, int copy, s32 crop, s32 width, s32 height, GfxBgPlacement* out);
// G_BG_COPY (copy 1) and G_BG_1CYC (copy 0) over the record at `address`
// (resolved and translated).
void gfx_draw_bg(int copy, u32 address);
