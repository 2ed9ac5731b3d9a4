// The draw states of the span pipeline tests: the first texture in each of
// its forms, the second texture and the gradients every state starts from.
// Each test keeps its own texels (own seeds, own opaque and clear corners).
#pragma once

#include <cstring>

#include "gfx/soft/soft_setup.h"

enum Tex { TEX8, TEX8_CLAMP, TEX_ODD, TEX16, TEX16_CLAMP, TEX16_ODD, TEX_WIDE, TEX_WIDE_CLAMP_T };

struct SpanTextures {
    u32 tex8[8 * 8];
    u32 tex_odd[6 * 5];  // no masks: the sizes are not powers of two
    u16 tex16[8 * 8];
    u16 tex16_odd[6 * 5];
    u32 tex_wide[16 * 2];  // 16 x 2: the masks differ per axis
    u32 second[4 * 4];
};

// Every texel from a linear congruential sequence started at `seed`, the
// second and wide textures last.
inline void span_fill_textures(SpanTextures& x, u32 seed) {
    u32 state = seed;
    auto rnd = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (u32& t : x.tex8) t = rnd() ^ (rnd() << 8);
    for (u32& t : x.tex_odd) t = rnd() ^ (rnd() << 8);
    for (u16& t : x.tex16) t = (u16)rnd();
    for (u16& t : x.tex16_odd) t = (u16)rnd();
    for (u32& t : x.second) t = rnd() ^ (rnd() << 8);
    for (u32& t : x.tex_wide) t = rnd() ^ (rnd() << 8);
}

inline void span_set_texture(SpanSetup& s, const SpanTextures& x, Tex t) {
    const bool odd = t == TEX_ODD || t == TEX16_ODD;
    const bool wide = t == TEX_WIDE || t == TEX_WIDE_CLAMP_T;
    s.texels16 = t == TEX16 || t == TEX16_CLAMP || t == TEX16_ODD;
    s.texels = wide          ? (const void*)x.tex_wide
               : s.texels16 ? (odd ? (const void*)x.tex16_odd : x.tex16)
                            : (odd ? (const void*)x.tex_odd : x.tex8);
    s.tex_width = wide ? 16 : odd ? 6 : 8;
    s.tex_height = wide ? 2 : odd ? 5 : 8;
    s.mask_s = odd ? -1 : s.tex_width - 1;
    s.mask_t = odd ? -1 : s.tex_height - 1;
    s.clamp_s = (t == TEX8_CLAMP || t == TEX16_CLAMP);
    s.clamp_t = (t == TEX8_CLAMP || t == TEX16_CLAMP || t == TEX_WIDE_CLAMP_T);
    s.tex_width_f = (float)s.tex_width;
    s.tex_height_f = (float)s.tex_height;
}

// The 4 x 4 second texture, its position from the first one's: s doubled,
// t shifted right by t_shift, both moved by the offsets; lane i weighs
// weight + i x step (at most 256).
inline void span_set_second(SpanSetup& s, const SpanTextures& x, u16 weight, s32 step, u8 t_shift, s32 t_offset) {
    s.detail_on = 1;
    s.detail_texels = x.second;
    s.detail_width = 4;
    s.detail_mask_s = s.detail_mask_t = 3;
    s.detail_shift[0] = 1;  // s left
    s.detail_shift[3] = t_shift;  // t right
    s.detail_limit[0] = s.detail_limit[1] = (4 << 16) - 1;
    s.detail_offset[0] = 0x18000;
    s.detail_offset[1] = t_offset;
    for (int i = 0; i < 4; i++) {
        s.detail_factor[i] = (u16)(weight + step * i > 256 ? 256 : weight + step * i);
        s.detail_factor_inv[i] = (u16)(256 - s.detail_factor[i]);
    }
}

// A state over texture t whose gradients carry the texture position across
// the texture's edges and the shade through its limits (alpha by da_dx),
// depth written, no edge blend, the key colour as the backdrop.
inline SpanSetup span_base_state(const SpanTextures& x, Tex t, bool persp, float da_dx, u32 key) {
    SpanSetup s;
    memset(&s, 0, sizeof(s));
    span_set_texture(s, x, t);
    s.perspective = persp;
    s.dq_dx = persp ? -0.015f : 0.0f;
    s.dsq_dx = 0.061f;
    s.dtq_dx = -0.043f;
    s.dz_dx = 0.004f;
    s.dz_dx_fixed = (s32)(s.dz_dx * 16776960.0f);
    s.dr_dx = 9.5f;
    s.dg_dx = -6.25f;
    s.db_dx = 3.0f;
    s.da_dx = da_dx;
    s.dcolour_dx_fixed[0] = (s32)(s.db_dx * 65536.0f);
    s.dcolour_dx_fixed[1] = (s32)(s.dg_dx * 65536.0f);
    s.dcolour_dx_fixed[2] = (s32)(s.dr_dx * 65536.0f);
    s.dcolour_dx_fixed[3] = (s32)(s.da_dx * 65536.0f);
    s.edge_flags = 1;
    s.backdrop = (s32)key;
    s.backdrop_mask = 0xFFFFFF;
    s.depth_write = 1;
    s.fog_colour[0] = 30;
    s.fog_colour[1] = 200;
    s.fog_colour[2] = 90;
    s.zskip_step = 4;
    return s;
}

// Stored colour and depth for n pixels: untouched background (the key colour
// with a stray alpha byte, far depth) every 7th pixel from 3, far depth
// every 11th from 5, pixels [hidden_from, hidden_to) behind depth 0, the rest
// random colours at depths depth_base .. depth_base + depth_range - 1.
inline void span_prepare_strip(u32* colour, u16* depth, s32 n, u32 key, s32 depth_base, s32 depth_range,
                               s32 hidden_from, s32 hidden_to) {
    u32 state = 99;
    for (s32 i = 0; i < n; i++) {
        state = state * 1664525u + 1013904223u;
        colour[i] = (state >> 3) | 0xFF000000u;
        depth[i] = (u16)(depth_base + (s32)((state >> 16) % (u32)depth_range));
        if (i % 7 == 3) {
            colour[i] = key | 0x12000000u;  // the stored alpha byte is ignored
            depth[i] = 0xFFFF;
        }
        if (i % 11 == 5) depth[i] = 0xFFFF;
        if (i >= hidden_from && i < hidden_to) depth[i] = 0;
    }
}
