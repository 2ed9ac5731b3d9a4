// Texel coordinate rules (clamp, wrap by mask or by remainder, mirror) and the
// textured rectangle drawn into the depth target while the game's colour image
// is its depth image, with the saved copy of the depth target it restores.
#pragma once

#include <cstddef>

#include "port.h"

// The texel that index i of an axis of `size` texels reads: clamp non-zero
// clamps to [0, size - 1]; else a mask of 0 or more (size - 1 of a
// power-of-two size) wraps by AND; else the non-negative remainder by size
// (size 0 leaves i unchanged).
static inline s32 gfx_soft_texel_wrap(s32 i, s32 size, s32 clamp, s32 mask) {
    if (clamp != 0) {
        if (i < 0) return 0;
        if (i >= size) return size - 1;
        return i;
    }
    if (mask >= 0) return i & mask;
    if (size == 0) return i;
    s32 r = i % size;
    return r < 0 ? r + size : r;
}

// The tile rule of the textured rectangle: clamp to clamp_size (when above 0),
// then the mask of mask_size texels (when above 0) with or without mirroring,
// then the non-negative remainder by the stored texture size (0: unchanged).
s32 gfx_soft_texel_mirror(s32 i, s32 clamp_size, s32 mask_size, s32 mirror, s32 texture_size);

// The depth target as it was before the first depth-image rectangle since the
// last restore or frame start. gfx_soft_frame.depth_copy_saved is its flag.
struct SoftSavedDepth {
    u16* buffer;
    u32 capacity;   // pixels the buffer holds
    s32 width;      // size of the saved copy
    s32 height;
};
static_assert(sizeof(SoftSavedDepth) == 16);
static_assert(offsetof(SoftSavedDepth, width) == 8);

extern SoftSavedDepth gfx_soft_saved_depth;

// Sampler of the rectangle, six words in this order.
enum {
    GFX_SOFT_TEXRECT_CLAMP_S, GFX_SOFT_TEXRECT_MASK_S, GFX_SOFT_TEXRECT_MIRROR_S,
    GFX_SOFT_TEXRECT_CLAMP_T, GFX_SOFT_TEXRECT_MASK_T, GFX_SOFT_TEXRECT_MIRROR_T,
    GFX_SOFT_TEXRECT_SAMPLER_WORDS
};

// Draws the rectangle [x0, x1) x [y0, y1) of the 320x240 picture into the
// depth target: where the alpha combine (A - B) * C + D of the four inputs
// (a negative input stands for the filtered texel alpha of slot 0's texture at
// s = s0 + X * ds, t = t0 + Y * dt) reaches `threshold`, the depth pixel
// becomes `depth_value`. Saves the depth target first unless a copy is saved.
// Returns 0.
s32 gfx_soft_texrect(const s16* alpha_inputs, s32 threshold, u16 depth_value, const s32* sampler,
                     float x0, float y0, float x1, float y1, float s0, float ds, float t0,
                     float dt);

// Puts the saved depth target back when a copy is saved and its size is the
// depth target's; the copy counts as used either way.
void gfx_soft_restore_depth();
