// Operations that read or rewrite the picture outside the triangle path: the
// overlay composite, the screen saved to and drawn back from a 16-bit RAM
// image, the monochrome tint, the background copy, the crack-map marking and
// the picture files (screenshots and texture dumps).
#pragma once

#include "port.h"

// N64 16-bit pixel: red 15-11, green 10-6, blue 5-1, alpha bit 0 (1 opaque).
// A 5-bit channel widened to 8 bits, and an 8-bit colour narrowed to it.
static inline u32 gfx_soft_widen5(u32 c) { return (c << 3) | (c >> 2); }
static inline u16 gfx_soft_rgba16_from_colour(u32 c) {
    return (u16)((((c >> 19) & 31) << 11) | (((c >> 11) & 31) << 6) | (((c >> 3) & 31) << 1) | 1);
}
// 0xFFRRGGBB of an N64 16-bit pixel (its alpha bit is not used).
static inline u32 gfx_soft_colour_from_rgba16(u32 p) {
    return 0xFF000000u | gfx_soft_widen5(p >> 11) << 16 | gfx_soft_widen5((p >> 6) & 31) << 8 |
           gfx_soft_widen5((p >> 1) & 31);
}

// The second target put over the main one (pixels whose alpha byte is not 0),
// scaled when their sizes differ; the second target is cleared after.
void gfx_soft_composite_overlay();

// The picture scaled into a w x h image of big-endian N64 16-bit pixels.
void gfx_soft_save_screen_rgba16(u16* dst, s32 w, s32 h);

// A big-endian 16-bit RGBA image drawn over the picture through one cycle of
// the colour combiner (selectors: colour A, B, C, D, alpha A, B, C, D in the
// N64 numbering), blended by the combined alpha when blend is non-zero. The
// frame rectangle is in 320 x 240 units, the image start and steps in texels.
void gfx_soft_draw_image_over(const u16* image, s32 iw, s32 ih, const u8* selectors, float frame_x0,
                              float frame_y0, float frame_x1, float frame_y1, float image_x,
                              float image_y, float step_x, float step_y, const u8* prim,
                              const u8* env, u8 lod_fraction, s32 blend);

// One combiner input of the image-over pass (slot 0 A, 1 B, 2 C, 3 D); the
// image stands for both texels and the combined colour, shade is white.
s32 gfx_soft_cc_input_value(s32 selector, s32 slot, s32 texel, s32 texel_alpha, s32 prim,
                            s32 prim_alpha, s32 env, s32 env_alpha, s32 lod_fraction);

// The picture turned into a monochrome tinted from env (black) to prim
// (white), mixed over the picture by prim's alpha. Colours are R, G, B, A.
void gfx_soft_mono_filter(const u8* prim, const u8* env);

// The background copy: the image (native-order 16-bit pixels, or with
// palette_mode 1 8-bit indices into 256 big-endian palette entries) scaled
// into the target rectangle [x0, x1) x [y0, y1), clipped to the scissor
// without moving the image.
void gfx_soft_draw_bg(const void* image, s32 iw, s32 ih, s32 palette_mode, float image_x,
                      float image_y, float step_x, float step_y, const u8* palette, s32 x0, s32 y0,
                      s32 x1, s32 y1);

// Marks [x0, x1) x [y0, y1) as drawn in the crack map when the map is
// attached to the current draw target.
void gfx_soft_mark_covered(s32 x0, s32 y0, s32 x1, s32 y1);

// The picture as a binary PPM. Returns false, after a log line, when the file
// cannot be opened, written or closed.
bool gfx_soft_write_ppm(const char* path);

// Picture files: a binary PPM ("P6") of the colour channels or a PGM ("P5")
// of the alpha channel of width x height pixels, 0xAARRGGBB words or 16-bit
// arena texels (texels16). Opened without following a symbolic link. Returns
// false when the file cannot be opened, written or closed; errno tells why.
enum SoftPictureFile { GFX_SOFT_PPM_RGB, GFX_SOFT_PGM_ALPHA };
bool gfx_soft_write_picture_file(const char* path, SoftPictureFile kind, const void* pixels,
                                 u8 texels16, s32 width, s32 height);

// i scaled from a side of `from` to a side of `to` pixels: i * to / from.
static inline s32 gfx_soft_scale_index(s32 i, s32 from, s32 to) {
    return (s32)((s64)i * to / from);
}
