// Two-texture passes, texel by texel. Integer arithmetic throughout; "/ 255"
// truncates toward zero, so a lerp from a to b and the one from b to a are
// symmetric. Only the render thread bakes (the bake drains first whatever
// still reads the texels it rewrites), so no scratch is shared.
#include "gfx/soft/soft_bake.h"

#include <cmath>

#include "gfx/soft/soft_arena.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_span_support.h"

// Both words are filled together by the first gfx_soft_blend_pass call that gets past its argument
// checks. They stay as read from then on, so changing the environment later has no effect.
s32 gfx_soft_blendfast_switch = -1;
s32 gfx_soft_blendbil_switch = -1;

// A missing variable counts as on. Only the first character is looked at, so "0" and "01" both
// switch off and "1" or "no" leave it on.
static s32 bake_switch(const char* name) {
    const char* v = port_getenv(name);
    return (v != nullptr && v[0] == '0') ? 0 : 1;
}

// The non-negative remainder of i by size.
static inline s32 bake_wrap(s32 i, s32 size) {
    // The C++ remainder takes the sign of i, so -3 with size 64 gives -3 and is moved to 61. Size
    // must be above zero; the passes check the texture sides before any call gets here.
    const s32 r = i % size;
    return r < 0 ? r + size : r;
}

// A tile-0 coordinate in tile 1's texel space.
static inline s32 bake_shift(s32 x, s32 code) {
    // The right shift of a negative coordinate rounds down (-3 by code 1 gives -2), which keeps
    // texel steps even across zero.
    if (code >= 1 && code <= 10) return x >> code;
    // The shift goes through u32 so that a negative coordinate is not shifted left as a signed
    // value. Code 15 doubles x and code 11 multiplies it by 32.
    if (code >= 11 && code <= 15) return (s32)((u32)x << (16 - code));
    return x;
}

static inline u32 bake_texel(const TextureArenaEntry& e, s32 col, s32 row) {
    const s32 i = row * e.width + col;
    // 16-bit texels are converted here, so everything above this function sees one 32-bit layout
    // whatever the source format. Neither col nor row is checked; callers wrap them first.
    if (e.texels16) return gfx_soft_texel16_to_rgba((const u16*)e.texels, i);
    return ((const u32*)e.texels)[i];
}

static inline s32 bake_lane(u32 texel, int shift) { return (s32)((texel >> shift) & 255); }

static inline s32 bake_clamp255(s32 v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Id 0 is refused here. The tpe pass relies on that id meaning "no second texture", and neither
// pass may write to it.
static inline bool bake_valid_id(u32 id) { return id >= 1 && id < GFX_SOFT_TEXTURE_IDS; }

// The common start: checks, the generation, and dst's texels (reused when
// the size is the same, after draining what still reads them). Null: refused.
static u32* bake_start(u32 dst, s32 width, s32 height) {
    // The generation moves before the allocation is tried, so it changes even when the bake is
    // then refused for lack of space.
    gfx_soft_texture_generation[dst]++;
    TextureArenaEntry& e = gfx_soft_textures[dst];
    // Only a 32-bit block of exactly this size can be written in place. A 16-bit entry of the same
    // sides holds half the bytes, so it needs a new block.
    if (e.valid && !e.texels16 && e.width == width && e.height == height && e.texels != nullptr) {
        gfx_soft_flush_effects_using(e.texels);
        return (u32*)e.texels;
    }
    // The arena refuses a block that would pass its 12 MB.
    u32* texels = (u32*)gfx_soft_arena_alloc((u64)width * (u64)height * 4);
    if (texels == nullptr) return nullptr;
    // The entry is changed only once the allocation has succeeded; after a refusal it still
    // describes its earlier texels.
    e.texels = texels;
    e.width = width;
    e.height = height;
    e.valid = 1;
    e.texels16 = 0;
    return texels;
}

// Sizes are checked per side before their product, in 64 bits, so no pair of
// sides can wrap into a size that passes.
static bool bake_size_ok(s32 width, s32 height) {
    // The sign tests come first because a negative side cast to u64 would become huge. 256 x 256
    // is exactly the limit and passes; 1024 x 65 does not.
    return width > 0 && height > 0 && (u64)width * (u64)height <= GFX_SOFT_BAKE_MAX_TEXELS;
}

// ---------------------------------------------------------------------------
// Blend pass

void gfx_soft_blend_coord(s32 x, s32 fx, s32 shift, s32 org, s32 forg, s32 size, s32* index0,
                          s32* index1, s32* weight) {
    // Worked example: x 5, fx 2, shift 1, org 3, forg 0, size 4 gives (1280 + 128) >> 1 = 704,
    // less 768, so p is -64. The weight is then 192 and p >> 8 is -1, so index0 wraps to 3 and
    // index1 to 0. Masking and shifting agree below zero because both work from the rounded-down
    // texel. Other shift codes take the nearest texel, ignore the fractions and return weight 0.
    if (shift >= 1 && shift <= 8) {
        // 8.8 fixed point: the fractions are quarter texels.
        const s32 p = ((x * 256 + fx * 64) >> shift) - (org * 256 + forg * 64);
        *weight = p & 255;
        *index0 = bake_wrap(p >> 8, size);
        *index1 = bake_wrap((p >> 8) + 1, size);
        return;
    }
    *index0 = *index1 = bake_wrap(bake_shift(x, shift) - org, size);
    *weight = 0;
}

static inline s32 blend_factor(s32 source, s32 constant, u32 texel0, u32 texel1) {
    if (source == GFX_SOFT_FACTOR_T0_ALPHA) return bake_lane(texel0, 24);
    if (source == GFX_SOFT_FACTOR_T1_ALPHA) return bake_lane(texel1, 24);
    return constant;
}

static u32 blend_combine(u32 texel0, u32 texel1, s32 colour_form, s32 alpha_form,
                         s32 colour_source, const u8* constant, s32 alpha_source, u8 alpha_constant) {
    // The colour starts from base and, for the two lerp forms, moves toward other. Forms 2 and 3
    // differ only in which texel is the start, so the factor always counts toward the opposite
    // texel.
    const bool colour_from_t1 = colour_form == GFX_SOFT_BLEND_T1 || colour_form == GFX_SOFT_BLEND_T1_TO_T0;
    const u32 base = colour_from_t1 ? texel1 : texel0, other = colour_from_t1 ? texel0 : texel1;
    const bool colour_lerp = colour_form >= GFX_SOFT_BLEND_T0_TO_T1;
    static const int shifts[3] = {16, 8, 0};  // red, green, blue
    u32 out = 0;
    for (int c = 0; c < 3; c++) {
        s32 v = bake_lane(base, shifts[c]);
        if (colour_lerp) {
            const s32 f = blend_factor(colour_source, constant[c], texel0, texel1);
            // With base 200, other 50 and factor 128 the step is -19200 / 255 = -75, giving 125.
            // Factor 0 keeps base and 255 reaches other exactly. As the factor is a byte, the
            // result stays between the two and needs no clamp before it is packed.
            v += (bake_lane(other, shifts[c]) - v) * f / 255;
        }
        out |= (u32)v << shifts[c];
    }
    // Alpha has its own form and factor source, so it can come from one texel while the colour
    // comes from the other.
    const bool alpha_from_t1 = alpha_form == GFX_SOFT_BLEND_T1 || alpha_form == GFX_SOFT_BLEND_T1_TO_T0;
    s32 a = bake_lane(alpha_from_t1 ? texel1 : texel0, 24);
    if (alpha_form >= GFX_SOFT_BLEND_T0_TO_T1) {
        const s32 g = blend_factor(alpha_source, alpha_constant, texel0, texel1);
        a += (bake_lane(alpha_from_t1 ? texel0 : texel1, 24) - a) * g / 255;
    }
    return out | (u32)a << 24;
}

// Texel 1 filtered: the two rows blended by the t weight, then the two
// columns by the s weight, all four channels.
static u32 blend_filtered(const TextureArenaEntry& e, s32 c0, s32 c1, s32 ws, s32 r0, s32 r1, s32 wt) {
    u32 out = 0;
    // a and b are the two rows of column c0, c and d those of column c1. With 100 and 200 at wt
    // 64, the row step gives (192 * 100 + 64 * 200) >> 8 = 125. An axis without filtering arrives
    // with equal indices and weight 0, which returns its texel unchanged.
    const u32 a = bake_texel(e, c0, r0), b = bake_texel(e, c0, r1);
    const u32 c = bake_texel(e, c1, r0), d = bake_texel(e, c1, r1);
    for (int k = 0; k < 32; k += 8) {
        const s32 v0 = ((256 - wt) * bake_lane(a, k) + wt * bake_lane(b, k)) >> 8;
        const s32 v1 = ((256 - wt) * bake_lane(c, k) + wt * bake_lane(d, k)) >> 8;
        out |= (u32)(((256 - ws) * v0 + ws * v1) >> 8) << k;
    }
    return out;
}

int gfx_soft_blend_pass(u32 dst, u32 tex0, u32 tex1, s32 width, s32 height, s32 s0, s32 t0,
                        s32 s1, s32 t1, s32 shift_s, s32 shift_t, s32 colour_form, s32 alpha_form,
                        s32 colour_factor_source, const u8* constant, s32 alpha_factor_source,
                        u8 alpha_constant, s32 filter, s32 fraction_bits) {
    // Unlike dst, the sources are only range-checked here; whether they can be read is decided by
    // their entries below.
    if (!bake_valid_id(dst) || tex0 >= GFX_SOFT_TEXTURE_IDS || tex1 >= GFX_SOFT_TEXTURE_IDS)
        return 0;
    const TextureArenaEntry& e0 = gfx_soft_textures[tex0];
    const TextureArenaEntry& e1 = gfx_soft_textures[tex1];
    // Zero sides must be refused because the loops take remainders by these widths and heights.
    if (!e0.valid || !e1.valid || e0.width <= 0 || e0.height <= 0 || e1.width <= 0 || e1.height <= 0)
        return 0;
    if (!bake_size_ok(width, height)) return 0;

    if (gfx_soft_blendfast_switch < 0) gfx_soft_blendfast_switch = bake_switch("ZUL_BLENDFAST");
    if (gfx_soft_blendbil_switch < 0) gfx_soft_blendbil_switch = bake_switch("ZUL_BLENDBIL");
    // One axis with a shift of 1 to 8 is enough to select filtering for both. gfx_soft_blend_coord
    // then gives the other axis weight 0, so it stays nearest.
    const bool filtered = gfx_soft_blendbil_switch && (filter & 1) &&
                          width <= GFX_SOFT_BAKE_MAX_ROW &&
                          ((shift_s >= 1 && shift_s <= 8) || (shift_t >= 1 && shift_t <= 8));
    // The filtered method works on rows of tex1 of at most 1024 texels. It is
    // refused before dst's entry is given a block, so a refused bake never
    // leaves dst pointing at texels nobody wrote.
    if (filtered && e1.width > GFX_SOFT_BAKE_MAX_ROW) {
        // This early refusal still moves the generation, as a refusal inside bake_start does.
        gfx_soft_texture_generation[dst]++;
        return 0;
    }
    u32* out = bake_start(dst, width, height);
    if (out == nullptr) return 0;

    // Two bits each, lowest first: a value of 27 unpacks to fs0 3, ft0 2, fs1 1 and ft1 0.
    const s32 fs0 = fraction_bits & 3, ft0 = (fraction_bits >> 2) & 3;
    const s32 fs1 = (fraction_bits >> 4) & 3, ft1 = (fraction_bits >> 6) & 3;
    for (s32 j = 0; j < height; j++) {
        s32 r0, r1, wt;
        // The row indices and the t weight depend only on j, so they are worked out once per
        // output row. The nearest path sets r0 as well, and its texel fetch uses only that.
        if (filtered)
            gfx_soft_blend_coord(t0 + j, ft0, shift_t, t1, ft1, e1.height, &r0, &r1, &wt);
        else
            r0 = r1 = bake_wrap(bake_shift(t0 + j, shift_t) - t1, e1.height), wt = 0;
        for (s32 i = 0; i < width; i++) {
            // tex0 repeats from the output's own corner, without adding s0 or t0: with a
            // 32-texel-wide tex0, output column 40 reads column 8. The tile origin matters only
            // for finding texel 1.
            const u32 texel0 = bake_texel(e0, i % e0.width, j % e0.height);
            u32 texel1;
            if (filtered) {
                s32 c0, c1, ws;
                gfx_soft_blend_coord(s0 + i, fs0, shift_s, s1, fs1, e1.width, &c0, &c1, &ws);
                texel1 = blend_filtered(e1, c0, c1, ws, r0, r1, wt);
            } else {
                texel1 = bake_texel(e1, bake_wrap(bake_shift(s0 + i, shift_s) - s1, e1.width), r0);
            }
            out[(size_t)j * width + i] =
                blend_combine(texel0, texel1, colour_form, alpha_form, colour_factor_source,
                              constant, alpha_factor_source, alpha_constant);
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Tpe pass

enum { TPE_SLOT_A = 0, TPE_SLOT_B = 1, TPE_SLOT_C = 2, TPE_SLOT_D = 3 };
// Byte offsets into colours: four for the primitive, four for the environment, then the LOD
// fraction, so the caller must supply nine bytes.
enum { TPE_PRIM = 0, TPE_ENV = 4, TPE_PRIM_LOD = 8 };

// Selectors 1, 2, 3 and 5 mean the same in every slot and are settled first. What remains depends
// on the slot, and a selector with no meaning there reads 0.
s32 gfx_soft_tpe_input(s32 selector, s32 slot, u32 texel0, u32 texel1, const u8* colours,
                       s32 channel) {
    const int shift = 16 - 8 * channel;  // red, green, blue
    switch (selector) {
    case 1: return bake_lane(texel0, shift);
    case 2: return bake_lane(texel1, shift);
    case 3: return colours[TPE_PRIM + channel];
    case 5: return colours[TPE_ENV + channel];
    default: break;
    }
    // The alpha values and the LOD fraction can act as colour factors only in slot C; selector 8
    // in slot A, for example, reads 0.
    if (slot == TPE_SLOT_C) {
        switch (selector) {
        case 8: return bake_lane(texel0, 24);
        case 9: return bake_lane(texel1, 24);
        case 10: return colours[TPE_PRIM + 3];
        case 12: return colours[TPE_ENV + 3];
        case 14: return colours[TPE_PRIM_LOD];
        default: return 0;
        }
    }
    if ((slot == TPE_SLOT_A || slot == TPE_SLOT_D) && selector == 6) return 255;
    return 0;
}

static s32 tpe_alpha_input(s32 selector, s32 slot, u32 texel0, u32 texel1, const u8* colours) {
    switch (selector) {
    case 1: return bake_lane(texel0, 24);
    case 2: return bake_lane(texel1, 24);
    case 3: return colours[TPE_PRIM + 3];
    case 5: return colours[TPE_ENV + 3];
    // Selector 6 is the LOD fraction in slot C and full scale in the other three, slot B included,
    // where the colour version reads 0.
    case 6: return slot == TPE_SLOT_C ? colours[TPE_PRIM_LOD] : 255;
    default: return 0;
    }
}

// The float counterpart of bake_shift, keeping the fraction that the integer shift drops: code 2
// gives 0.25 and code 15 gives 2.
static float tpe_scale(s32 code) {
    if (code >= 1 && code <= 10) return 1.0f / (float)(1 << code);
    if (code >= 11 && code <= 15) return (float)(1 << (16 - code));
    return 1.0f;
}

// Texel 1 by bilinear filtering at tile-0 texel centre (x, y).
static u32 tpe_filtered(const TextureArenaEntry& e, s32 x, s32 y, float scale_s, float scale_t,
                        s32 s1, s32 t1) {
    // Halves are added and removed so that texel centres are mapped, not corners. With scale 0.5
    // and s1 0, x 5 gives 2.25: texels 2 and 3, with weight 64 on the second.
    const float u = ((float)x + 0.5f) * scale_s - 0.5f - (float)s1;
    const float v = ((float)y + 0.5f) * scale_t - 0.5f - (float)t1;
    // Flooring matters below zero, where a plain cast would round up. A u of -0.25 must give texel
    // -1, wrapped to the last column, with weight 192.
    const float fu_floor = floorf(u), fv_floor = floorf(v);
    const s32 x0 = bake_wrap((s32)fu_floor, e.width), x1 = bake_wrap((s32)fu_floor + 1, e.width);
    const s32 y0 = bake_wrap((s32)fv_floor, e.height), y1 = bake_wrap((s32)fv_floor + 1, e.height);
    const s32 fu = (s32)((u - fu_floor) * 256.0f), fv = (s32)((v - fv_floor) * 256.0f);
    const u32 a = bake_texel(e, x0, y0), b = bake_texel(e, x1, y0);
    const u32 c = bake_texel(e, x0, y1), d = bake_texel(e, x1, y1);
    u32 out = 0;
    for (int k = 0; k < 32; k += 8) {
        // Columns are blended before rows here, the reverse of blend_filtered. Each step drops its
        // low bits, so swapping the order can change a result slightly.
        const s32 top = ((256 - fu) * bake_lane(a, k) + fu * bake_lane(b, k)) >> 8;
        const s32 bottom = ((256 - fu) * bake_lane(c, k) + fu * bake_lane(d, k)) >> 8;
        out |= (u32)(((256 - fv) * top + fv * bottom) >> 8) << k;
    }
    return out;
}

int gfx_soft_tpe_pass(u32 dst, u32 tex0, u32 tex1, s32 width, s32 height, s32 s0, s32 t0, s32 s1,
                      s32 t1, s32 shift_s, s32 shift_t, const u8* selectors, const u8* colours,
                      s32 keep_alpha, s32 filter) {
    // tex0 is required, while a tex1 of 0 is accepted and leaves e1 null for the rest of the pass.
    if (!bake_valid_id(dst) || !bake_valid_id(tex0) || tex1 >= GFX_SOFT_TEXTURE_IDS) return 0;
    const TextureArenaEntry& e0 = gfx_soft_textures[tex0];
    if (!e0.valid || e0.width <= 0 || e0.height <= 0) return 0;
    const TextureArenaEntry* e1 = tex1 != 0 ? &gfx_soft_textures[tex1] : nullptr;
    if (e1 != nullptr && (!e1->valid || e1->width <= 0 || e1->height <= 0)) return 0;
    // The row limit applies to every bake of this pass, filtered or not.
    if (!bake_size_ok(width, height) || width > GFX_SOFT_BAKE_MAX_ROW) return 0;
    u32* out = bake_start(dst, width, height);
    if (out == nullptr) return 0;

    const float scale_s = tpe_scale(shift_s), scale_t = tpe_scale(shift_t);
    // Filtering is used only when tile 1 is stretched along at least one axis, that is, when
    // several output texels fall within one of its texels.
    const bool filtered = filter && e1 != nullptr && (scale_s < 1.0f || scale_t < 1.0f);
    for (s32 j = 0; j < height; j++)
        for (s32 i = 0; i < width; i++) {
            const u32 texel0 = bake_texel(e0, i % e0.width, j % e0.height);
            u32 texel1 = 0;
            if (filtered)
                texel1 = tpe_filtered(*e1, s0 + i, t0 + j, scale_s, scale_t, s1, t1);
            else if (e1 != nullptr)
                texel1 = bake_texel(*e1, bake_wrap(bake_shift(s0 + i, shift_s) - s1, e1->width),
                                    bake_wrap(bake_shift(t0 + j, shift_t) - t1, e1->height));
            u32 texel = 0;
            for (int c = 0; c < 3; c++) {
                const s32 a = gfx_soft_tpe_input(selectors[0], TPE_SLOT_A, texel0, texel1, colours, c);
                const s32 b = gfx_soft_tpe_input(selectors[1], TPE_SLOT_B, texel0, texel1, colours, c);
                const s32 cc = gfx_soft_tpe_input(selectors[2], TPE_SLOT_C, texel0, texel1, colours, c);
                const s32 d = gfx_soft_tpe_input(selectors[3], TPE_SLOT_D, texel0, texel1, colours, c);
                // The sum can leave the byte range, so it is clamped before packing: A 0, B 200, C
                // 128, D 50 gives 50 - 100 = -50, stored as 0.
                texel |= (u32)bake_clamp255(d + (a - b) * cc / 255) << (16 - 8 * c);
            }
            s32 alpha;
            // With keep_alpha set, texel 0's alpha passes through and selectors 4 to 7 are not
            // read.
            if (keep_alpha) {
                alpha = bake_lane(texel0, 24);
            } else {
                const s32 a = tpe_alpha_input(selectors[4], TPE_SLOT_A, texel0, texel1, colours);
                const s32 b = tpe_alpha_input(selectors[5], TPE_SLOT_B, texel0, texel1, colours);
                const s32 c = tpe_alpha_input(selectors[6], TPE_SLOT_C, texel0, texel1, colours);
                const s32 d = tpe_alpha_input(selectors[7], TPE_SLOT_D, texel0, texel1, colours);
                alpha = bake_clamp255(d + (a - b) * c / 255);
            }
            out[(size_t)j * width + i] = texel | (u32)alpha << 24;
        }
    return 1;
}
