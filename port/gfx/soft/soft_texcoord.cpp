// Texel coordinate rules and the depth-image textured rectangle.
#include "gfx/soft/soft_texcoord.h"

#include <cstdlib>
#include <cstring>

#include "gfx/gfx_log.h"
#include "gfx/soft/soft_arena.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_span_support.h"

// Draws alpha-tested rectangles of one constant depth straight into the depth target, and later
// undoes them. gfx_soft_texrect drains queued drawing, saves the depth on the first rectangle,
// works out the texel columns once, then filters, combines and tests alpha pixel by pixel.
// gfx_soft_restore_depth copies the saved depth back. The two share gfx_soft_saved_depth and the
// flag gfx_soft_frame.depth_copy_saved, so a restore has an effect only after a rectangle has
// saved a copy.
SoftSavedDepth gfx_soft_saved_depth;

enum { TEXRECT_MAX_COLUMNS = 1024, TEXRECT_DRAIN_REASON = 4300, RESTORE_DRAIN_REASON = 4281 };

// The masks are ANDs, so mask_size has to be a power of two. Mirroring flips every odd repeat:
// with mask_size 32 and a stored size of 32, index 33 has bit 32 set and gives 31 - 1 = 30, and -1
// gives 0. With 64 stored texels, 33 stays 33.
s32 gfx_soft_texel_mirror(s32 i, s32 clamp_size, s32 mask_size, s32 mirror, s32 texture_size) {
    if (clamp_size > 0) {
        if (i < 0) i = 0;
        else if (i >= clamp_size) i = clamp_size - 1;
    }
    if (mask_size > 0) {
        const s32 m = mask_size - 1;
        if (!mirror) {
            i &= m;
        } else if (2 * mask_size <= texture_size) {
            // The stored texture already holds the mirrored copy.
            i &= 2 * mask_size - 1;
        } else {
            i = (i & mask_size) ? m - (i & m) : (i & m);
        }
    }
    if (texture_size == 0) return i;
    // % keeps the sign of the dividend, so -1 % 48 is -1 and has to be lifted to 47.
    s32 r = i % texture_size;
    return r < 0 ? r + texture_size : r;
}

// Fraction 0..255 of u above its floor i; out-of-range values (huge u) are
// kept inside the byte.
static s32 texrect_fraction(float u, s32 i) {
    float f = (u - (float)i) * 255.0f;
    // Written as a negation so that a NaN also ends here, before the cast.
    if (!(f > 0.0f)) return 0;
    if (f >= 255.0f) return 255;
    return (s32)f;
}

static s32 texrect_alpha(const void* texels, u8 texels16, s32 index) {
    if (texels16) return (s32)(gfx_soft_texel16_to_rgba((const u16*)texels, index) >> 24);
    return (s32)(((const u32*)texels)[index] >> 24);
}

// The buffer only grows and is reused between saves. The flag is set last, so it never announces a
// copy that was not made.
static void texrect_save(const u16* depth, s32 w, s32 h) {
    SoftSavedDepth& sd = gfx_soft_saved_depth;
    const u32 pixels = (u32)w * (u32)h;
    if (sd.capacity < pixels) {
        u16* grown = (u16*)realloc(sd.buffer, (size_t)pixels * sizeof(u16));
        if (grown == nullptr) return;
        sd.buffer = grown;
        sd.capacity = pixels;
    }
    memcpy(sd.buffer, depth, (size_t)pixels * sizeof(u16));
    sd.width = w;
    sd.height = h;
    gfx_soft_frame.depth_copy_saved = 1;
}

s32 gfx_soft_texrect(const s16* alpha_inputs, s32 threshold, u16 depth_value, const s32* sampler,
                     float x0, float y0, float x1, float y1, float s0, float ds, float t0,
                     float dt) {
    gfx_soft_drain(TEXRECT_DRAIN_REASON);

    s32 w = 0, h = 0;
    u16* depth = gfx_soft_depth_target(&w, &h);
    // The negated comparisons also reject corners that are NaN.
    if (depth == nullptr || w < 1 || h < 1 || !(x1 > x0) || !(y1 > y0)) return 0;

    const TextureArenaEntry* tex = nullptr;
    // Four constant inputs need no texture: tex stays null and slot 0 is not looked at.
    if (alpha_inputs[0] < 0 || alpha_inputs[1] < 0 || alpha_inputs[2] < 0 ||
        alpha_inputs[3] < 0) {
        const u32 id = gfx_soft_texture_slots.id[0];
        if (id >= GFX_SOFT_TEXTURE_IDS || !gfx_soft_textures[id].valid) return 0;
        tex = &gfx_soft_textures[id];
    }
    if (w > TEXRECT_MAX_COLUMNS) return 0;

    // Later rectangles must not save again, or the copy would hold the depth written by earlier
    // ones.
    if (!(gfx_soft_frame.depth_copy_saved & 1)) texrect_save(depth, w, h);

    s32 first_col[TEXRECT_MAX_COLUMNS];
    s32 second_col[TEXRECT_MAX_COLUMNS];
    u8 col_frac[TEXRECT_MAX_COLUMNS];
    for (s32 x = 0; x < w; x++) {
        const float px = gfx_target_point(w, h, (float)x + 0.5f);
        first_col[x] = second_col[x] = 0;
        col_frac[x] = 0;
        // The column is marked -1 so that the row loop skips it. The right edge is exclusive, so
        // adjoining rectangles do not share a column.
        if (!(px >= x0 && px < x1)) {
            first_col[x] = -1;
            continue;
        }
        if (tex == nullptr) continue;
        // The half-texel shift puts whole numbers on texel centres: a coordinate of 1.0 gives u =
        // 0.5, which blends texels 0 and 1 about equally.
        const float u = s0 + px * ds - 0.5f;
        const s32 i = gfx_soft_floor(u);
        first_col[x] = gfx_soft_texel_mirror(i, sampler[GFX_SOFT_TEXRECT_CLAMP_S],
                                             sampler[GFX_SOFT_TEXRECT_MASK_S],
                                             sampler[GFX_SOFT_TEXRECT_MIRROR_S], tex->width);
        second_col[x] = gfx_soft_texel_mirror(i + 1, sampler[GFX_SOFT_TEXRECT_CLAMP_S],
                                              sampler[GFX_SOFT_TEXRECT_MASK_S],
                                              sampler[GFX_SOFT_TEXRECT_MIRROR_S], tex->width);
        col_frac[x] = (u8)texrect_fraction(u, i);
    }

    for (s32 y = 0; y < h; y++) {
        // Pixel centre in 240-line units: with h = 480, row 0 lies at 0.25.
        const float py = ((float)y + 0.5f) * 240.0f / (float)h;
        if (!(py >= y0 && py < y1)) continue;
        s32 row0 = 0, row1 = 0, fy = 0;
        if (tex != nullptr) {
            const float v = t0 + py * dt - 0.5f;
            const s32 j = gfx_soft_floor(v);
            // Row indices are multiplied by the texture width here, so the pixel loop only adds a
            // column.
            row0 = gfx_soft_texel_mirror(j, sampler[GFX_SOFT_TEXRECT_CLAMP_T],
                                         sampler[GFX_SOFT_TEXRECT_MASK_T],
                                         sampler[GFX_SOFT_TEXRECT_MIRROR_T], tex->height) *
                   tex->width;
            row1 = gfx_soft_texel_mirror(j + 1, sampler[GFX_SOFT_TEXRECT_CLAMP_T],
                                         sampler[GFX_SOFT_TEXRECT_MASK_T],
                                         sampler[GFX_SOFT_TEXRECT_MIRROR_T], tex->height) *
                   tex->width;
            fy = texrect_fraction(v, j);
        }
        u16* out = depth + (size_t)y * (size_t)w;
        for (s32 x = 0; x < w; x++) {
            if (first_col[x] < 0) continue;
            s32 texel_alpha = 0;
            if (tex != nullptr) {
                const s32 fx = col_frac[x];
                const s32 a00 = texrect_alpha(tex->texels, tex->texels16, row0 + first_col[x]);
                const s32 a01 = texrect_alpha(tex->texels, tex->texels16, row0 + second_col[x]);
                const s32 a10 = texrect_alpha(tex->texels, tex->texels16, row1 + first_col[x]);
                const s32 a11 = texrect_alpha(tex->texels, tex->texels16, row1 + second_col[x]);
                const s32 top = 255 * a00 + fx * (a01 - a00);
                const s32 bottom = 255 * a10 + fx * (a11 - a10);
                // Both filter steps scale by 255, hence the division by 65025; 0x7F00 is about
                // half of that and rounds to nearest. The largest sum, near 16.6 million, fits 32
                // bits.
                texel_alpha = (255 * top + fy * (bottom - top) + 0x7F00) / 65025;
            }
            s32 in[4];
            for (int k = 0; k < 4; k++) in[k] = alpha_inputs[k] < 0 ? texel_alpha : alpha_inputs[k];
            // C and D are in 1/256 units before the shift, with 128 for rounding: A = 255, B = 0,
            // C = 255, D = 0 gives 65153 >> 8 = 254, while C = 256 gives 255.
            s32 a = ((in[0] - in[1]) * in[2] + 128 + 256 * in[3]) >> 8;
            if (a < 0) a = 0;
            if (a > 255) a = 255;
            // The stored depth is not compared: a pixel that reaches the threshold is overwritten,
            // whether nearer or farther.
            if (a >= threshold) out[x] = depth_value;
        }
    }
    return 0;
}

void gfx_soft_restore_depth() {
    SoftSavedDepth& sd = gfx_soft_saved_depth;
    if (gfx_soft_frame.depth_copy_saved & 1) {
        s32 w = 0, h = 0;
        u16* depth = gfx_soft_depth_target(&w, &h);
        // What was drawn before the restore was tested against the depth the
        // rectangles wrote: queued, deferred and half-resolution drawing
        // lands first, and no worker writes the depth during the copy.
        gfx_soft_drain(RESTORE_DRAIN_REASON);
        // A copy of another size has a different row length, so it is dropped rather than copied.
        if (depth != nullptr && w == sd.width && h == sd.height && sd.buffer != nullptr)
            memcpy(depth, sd.buffer, (size_t)w * (size_t)h * sizeof(u16));
    }
    // Only the flag is cleared; the buffer stays allocated for the next save.
    gfx_soft_frame.depth_copy_saved = 0;
}
