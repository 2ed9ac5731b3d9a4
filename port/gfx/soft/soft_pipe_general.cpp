// The general span pipeline. One routine, many inner loops: the loop is picked
// once per span from the draw's flags and the ZUL_CMSPEC, ZUL_BIL64 and
// ZUL_PSVCVT switches, and walks the span in runs of at most 16 pixels with
// one perspective division per run and fixed-point stepping inside it.
//
// Per pixel: depth test, texel fetch (and the second texture's mix), combine
// with the shade and fog, then for translucent draws the alpha choice, alpha
// compare, background key or blend, extra blends and tint; the colour write
// (alpha byte 255) and the depth write. Texel copies only fetch and write.
//
// Colours are four 16-bit lanes blue, green, red, alpha holding 0..255
// between steps; every product is of two bytes and every division by 255 is
// (x + (x >> 8) + 1) >> 8, so the lanes never leave 16 bits.
#include "gfx/soft/soft_pipe_general.h"

#include <arm_neon.h>

#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_pending.h"
#include "gfx/soft/soft_span_support.h"
#include "gfx/soft/soft_texcoord.h"

namespace {

enum : int {
    RUN_MAX = 16,
    SKIP_REFILL = 4,  // tries bought by a skipped run
};

// Texture-0 forms: addressing by mask alone or by the general axis rule,
// 16-bit or 32-bit texels, and for masked 32-bit bilinear fetches the paired
// 64-bit row loads.
enum : int {
    FORM_MASK16 = 0,
    FORM_MASK32_PAIRED = 1,
    FORM_MASK32 = 2,
    FORM_GENERAL16 = 3,
    FORM_GENERAL32 = 4,
};

// Constant-alpha loops: none, with the background key off, with it on.
enum : int { CONST_NONE = 0, CONST_NO_KEY = 1, CONST_KEY = 2 };

struct TexUnit {
    const void* texels;
    s32 width;
    s32 height;
    s32 clamp_s;
    s32 clamp_t;
    s32 mask_s;
    s32 mask_t;
};

// Everything a loop reads, gathered once per span.
struct SpanContext {
    const SpanSetup* s;
    TexUnit tex0;
    TexUnit tex1;           // always 32-bit, always masked
    s32 tex1_shl_s, tex1_shr_s, tex1_shl_t, tex1_shr_t;
    u32 tex1_wrap_s, tex1_wrap_t;
    u32 tex1_off_s, tex1_off_t;
    u8 tex1_bilinear;
    u8 tex1_paired;
    uint16x4_t tex0_weight;
    uint16x4_t tex1_weight;
    uint16x4_t fog_colour;
    uint16x4_t tint_colour;
    s32 tint_k;
    u8 tint_multiply;
    u8 persp;
    u8 shade_persp;
    u8 psvcvt;
    u8 z_write;
    u8 key_on;
    u8 edge_record;
    s32 z_bias;
    s32 z_step_fx;
    s32 alpha_source;
    s32 alpha_ref;
    s32 const_alpha;
    u32 key_colour;
    u32 key_mask;
    s32 extra_blends;
    s32 zskip_start;
};

// --- Lane helpers ----------------------------------------------------------

inline uint16x4_t word_lanes(u32 word) {
    return vget_low_u16(vmovl_u8(vreinterpret_u8_u32(vdup_n_u32(word))));
}

inline u32 lanes_word(uint16x4_t v) {
    return vget_lane_u32(vreinterpret_u32_u8(vmovn_u16(vcombine_u16(v, v))), 0);
}

// The written word: alpha lane ORed with 255, each lane's low byte.
inline u32 lanes_pixel(uint16x4_t v) {
    const uint16x4_t alpha = vcreate_u16(0x00FF000000000000ull);
    return lanes_word(vand_u16(vorr_u16(v, alpha), vdup_n_u16(0xFF)));
}

inline uint16x4_t div255(uint16x4_t x) { return gfx_soft_div255x4(x); }

// c toward k by f (0..255): div255(c * (255 - f) + k * f).
inline uint16x4_t lerp255(uint16x4_t c, uint16x4_t k, u16 f) {
    return div255(vmla_n_u16(vmul_n_u16(c, (u16)(255 - f)), k, f));
}

// Lanes 0-2 toward the fog colour by f, lane 3 kept.
inline uint16x4_t fog_lanes(uint16x4_t c, uint16x4_t fog, u16 f) {
    const uint16x4_t fogged = lerp255(c, fog, f);
    return vset_lane_u16(vget_lane_u16(c, 3), fogged, 3);
}

// --- Texel fetch -----------------------------------------------------------

template <int FORM>
inline u32 texel_word(const TexUnit& t, s32 index) {
    if constexpr (FORM == FORM_MASK16 || FORM == FORM_GENERAL16) {
        const u16 v = ((const u16*)t.texels)[index];
        return gfx_soft_texel16_high[v >> 8] | gfx_soft_texel16_low[v & 0xFF];
    } else {
        return ((const u32*)t.texels)[index];
    }
}

template <int FORM>
inline s32 axis_s(const TexUnit& t, s32 i) {
    if constexpr (FORM == FORM_GENERAL16 || FORM == FORM_GENERAL32)
        return gfx_soft_texel_wrap(i, t.width, t.clamp_s, t.mask_s);
    else
        return i & t.mask_s;
}

template <int FORM>
inline s32 axis_t(const TexUnit& t, s32 i) {
    if constexpr (FORM == FORM_GENERAL16 || FORM == FORM_GENERAL32)
        return gfx_soft_texel_wrap(i, t.height, t.clamp_t, t.mask_t);
    else
        return i & t.mask_t;
}

template <int FORM>
inline uint16x4_t texel_point(const TexUnit& t, s32 s, s32 tc) {
    const s32 col = axis_s<FORM>(t, s >> 16);
    const s32 row = axis_t<FORM>(t, tc >> 16);
    return word_lanes(texel_word<FORM>(t, row * t.width + col));
}

// Bilinear filter of four taps with 8-bit fractions, rows first:
// top = (A * 256 + fs * (B - A)) >> 8 and so on. The true intermediates lie
// in 0..65280, so the lanes' wrapping arithmetic is exact.
inline uint16x4_t filter4(uint16x8_t upper, uint16x8_t lower, u16 fs, u16 ft) {
    // upper = A | C, lower = B | D.
    const uint16x8_t rows =
        vshrq_n_u16(vmlaq_n_u16(vshlq_n_u16(upper, 8), vsubq_u16(lower, upper), fs), 8);
    const uint16x4_t top = vget_low_u16(rows);
    const uint16x4_t bottom = vget_high_u16(rows);
    return vshr_n_u16(vmla_n_u16(vshl_n_u16(top, 8), vsub_u16(bottom, top), ft), 8);
}

template <int FORM>
inline uint16x4_t texel_bilinear(const TexUnit& t, s32 s, s32 tc) {
    const s32 sp = (s32)((u32)s - 0x8000u);
    const s32 tp = (s32)((u32)tc - 0x8000u);
    const s32 c0 = sp >> 16;
    const s32 r0 = tp >> 16;
    const u16 fs = (u16)((sp >> 8) & 255);
    const u16 ft = (u16)((tp >> 8) & 255);
    const s32 row0 = axis_t<FORM>(t, r0) * t.width;
    const s32 row1 = axis_t<FORM>(t, r0 + 1) * t.width;
    if constexpr (FORM == FORM_MASK32_PAIRED) {
        const s32 col = c0 & t.mask_s;
        const u32* texels = (const u32*)t.texels;
        uint32x2_t ab, cd;
        if (col < t.mask_s) {
            ab = vld1_u32(texels + row0 + col);
            cd = vld1_u32(texels + row1 + col);
        } else {
            ab = vset_lane_u32(texels[row0], vdup_n_u32(texels[row0 + col]), 1);
            cd = vset_lane_u32(texels[row1], vdup_n_u32(texels[row1 + col]), 1);
        }
        const uint16x8_t ab16 = vmovl_u8(vreinterpret_u8_u32(ab));  // A | B
        const uint16x8_t cd16 = vmovl_u8(vreinterpret_u8_u32(cd));  // C | D
        const uint16x8_t upper = vcombine_u16(vget_low_u16(ab16), vget_low_u16(cd16));
        const uint16x8_t lower = vcombine_u16(vget_high_u16(ab16), vget_high_u16(cd16));
        return filter4(upper, lower, fs, ft);
    } else {
        const s32 col0 = axis_s<FORM>(t, c0);
        const s32 col1 = axis_s<FORM>(t, c0 + 1);
        const uint32x2_t ac = vset_lane_u32(texel_word<FORM>(t, row1 + col0),
                                            vdup_n_u32(texel_word<FORM>(t, row0 + col0)), 1);
        const uint32x2_t bd = vset_lane_u32(texel_word<FORM>(t, row1 + col1),
                                            vdup_n_u32(texel_word<FORM>(t, row0 + col1)), 1);
        return filter4(vmovl_u8(vreinterpret_u8_u32(ac)), vmovl_u8(vreinterpret_u8_u32(bd)), fs,
                       ft);
    }
}

template <bool BIL, int FORM>
inline uint16x4_t texel0(const SpanContext& c, s32 s, s32 t) {
    if constexpr (BIL)
        return texel_bilinear<FORM>(c.tex0, s, t);
    else
        return texel_point<FORM>(c.tex0, s, t);
}

// Texture 1 at texture 0's coordinates shifted, offset and wrapped, mixed
// into texture 0's texel by the per-lane weights: (t0 * W0 + t1 * W1 + 128) >> 8.
inline uint16x4_t texel_mix(const SpanContext& c, uint16x4_t t0, s32 s, s32 t) {
    const s32 s1 = (s32)((((u32)(s >> c.tex1_shr_s) << c.tex1_shl_s) + c.tex1_off_s) & c.tex1_wrap_s);
    const s32 t1 = (s32)((((u32)(t >> c.tex1_shr_t) << c.tex1_shl_t) + c.tex1_off_t) & c.tex1_wrap_t);
    uint16x4_t second;
    if (!c.tex1_bilinear)
        second = texel_point<FORM_MASK32>(c.tex1, s1, t1);
    else if (c.tex1_paired)
        second = texel_bilinear<FORM_MASK32_PAIRED>(c.tex1, s1, t1);
    else
        second = texel_bilinear<FORM_MASK32>(c.tex1, s1, t1);
    const uint16x4_t sum = vmla_u16(vmul_u16(t0, c.tex0_weight), second, c.tex1_weight);
    return vshr_n_u16(vadd_u16(sum, vdup_n_u16(128)), 8);
}

// --- Conversions and depth -------------------------------------------------

inline s32 trunc_saturate(float x) {
    if (x != x) return 0;
    if (x >= 2147483648.0f) return 0x7FFFFFFF;
    if (x <= -2147483648.0f) return (s32)0x80000000;
    return (s32)x;
}

// A coordinate in texel units as 16.16, limited to +-16000 texels.
inline s32 texel_fixed(float x) {
    if (x != x) return 0;
    if (x < -16000.0f) x = -16000.0f;
    if (x > 16000.0f) x = 16000.0f;
    return (s32)(x * 65536.0f);
}

// Fixed-point depth at a run start from the float depth limited to [-8, 2].
inline s32 depth_start(float z) {
    if (z != z) return 0;
    if (z < -8.0f) z = -8.0f;
    if (z > 2.0f) z = 2.0f;
    return (s32)(z * (float)GFX_SOFT_DEPTH_ONE);
}

inline s32 depth16(s32 z24) {
    if (z24 < 0) return 0;
    const s32 d = z24 >> 8;
    return d > 0xFFFF ? 0xFFFF : d;
}

// Maximum of the stored depths under a run of r pixels (r >= 4), read as two
// blocks at its start and end that together cover the run.
inline s32 run_depth_max(const u16* depth, s32 r, s32 remaining) {
    uint16x4_t m;
    if (remaining >= 8) {
        const uint16x8_t m8 = vmaxq_u16(vld1q_u16(depth), vld1q_u16(depth + r - 8));
        m = vmax_u16(vget_low_u16(m8), vget_high_u16(m8));
    } else {
        m = vmax_u16(vld1_u16(depth), vld1_u16(depth + r - 4));
    }
    m = vpmax_u16(m, m);
    m = vpmax_u16(m, m);
    return vget_lane_u16(m, 0);
}

// --- The inner loop --------------------------------------------------------

template <bool TWO, bool COPY, bool BIL, int FORM, bool TRANS, bool FOG, int CA>
void span_loop(const SpanContext& c, u32* colour, u16* depth, s32 n, float z, float red,
               float green, float blue, float alpha, float sq, float tq, float q, float w) {
    const SpanSetup* s = c.s;
    // Shade in lane order blue, green, red, alpha.
    float shade[4] = {blue, green, red, alpha};
    const float shade_step[4] = {s->db_dx, s->dg_dx, s->dr_dx, s->da_dx};
    const int32x4_t shade_step_fixed = vld1q_s32(s->dcolour_dx_fixed);
    s32 counter = c.zskip_start;

    while (n > 0) {
        const s32 r = n < RUN_MAX ? n : RUN_MAX;
        const float rf = (float)r;

        s32 z24 = 0;
        if constexpr (!COPY) z24 = depth_start(z);
        const float q_end = q + rf * s->dq_dx;
        if constexpr (!COPY) {
            if ((z < -1.0f || z > 2.0f) && gfx_soft_nearw_enabled())
                z24 = gfx_soft_clamp_step(r, c.z_step_fx, z, s->dz_dx);
        }
        float w_end = 0.0f;
        if (c.persp) w_end = q_end > 1e-12f ? 1.0f / q_end : 0.0f;

        bool skip = false;
        if constexpr (!COPY) {
            if (counter > 0 && n >= 4) {
                const s32 za = depth16(z24);
                const s32 zb = depth16((s32)((u32)z24 + (u32)(r - 1) * (u32)c.z_step_fx));
                const s32 zmin = za < zb ? za : zb;
                const s32 zmax = run_depth_max(depth, r, n);
                if (zmin > (s32)((u32)zmax + (u32)c.z_bias)) {
                    skip = true;
                    counter = SKIP_REFILL;
                } else {
                    counter--;
                }
            }
        }

        if (!skip) {
            // Texture coordinates of the run.
            float s0, ds, t0, dt;
            if (c.persp) {
                s0 = w * sq;
                t0 = w * tq;
                const float s_end = (sq + rf * s->dsq_dx) * w_end;
                const float t_end = (tq + rf * s->dtq_dx) * w_end;
                ds = (s_end - s0) / rf;
                dt = (t_end - t0) / rf;
            } else {
                s0 = sq;
                t0 = tq;
                ds = s->dsq_dx;
                dt = s->dtq_dx;
            }
            s32 S = texel_fixed(s0 * s->tex_width_f);
            const s32 dS = texel_fixed(ds * s->tex_width_f);
            s32 T = texel_fixed(t0 * s->tex_height_f);
            const s32 dT = texel_fixed(dt * s->tex_height_f);

            // Shade of the run in 16.16.
            int32x4_t acc = vdupq_n_s32(0), acc_step = shade_step_fixed;
            if constexpr (!COPY) {
                if (c.shade_persp && c.persp) {
                    const float inv = 1.0f / rf;
                    float first[4], step[4];
                    for (int i = 0; i < 4; i++) {
                        first[i] = w * shade[i];
                        const float last = (shade[i] + rf * shade_step[i]) * w_end;
                        step[i] = (last - first[i]) * inv;
                    }
                    if (c.psvcvt) {
                        acc = vcvtq_s32_f32(vmulq_n_f32(vld1q_f32(first), 65536.0f));
                        acc_step = vcvtq_s32_f32(vmulq_n_f32(vld1q_f32(step), 65536.0f));
                    } else {
                        s32 a[4], b[4];
                        for (int i = 0; i < 4; i++) {
                            a[i] = trunc_saturate(first[i] * 65536.0f);
                            b[i] = trunc_saturate(step[i] * 65536.0f);
                        }
                        acc = vld1q_s32(a);
                        acc_step = vld1q_s32(b);
                    }
                } else {
                    s32 a[4];
                    for (int i = 0; i < 4; i++) a[i] = trunc_saturate(shade[i] * 65536.0f);
                    acc = vld1q_s32(a);
                }
            }

            for (s32 i = 0; i < r; i++) {
                if constexpr (COPY) {
                    colour[i] = lanes_pixel(texel0<BIL, FORM>(c, S, T));
                } else {
                    const s32 new_depth = depth16(z24);
                    const s32 old_depth = depth[i];
                    if ((s32)((u32)old_depth + (u32)c.z_bias) >= new_depth) {
                        uint16x4_t tex = texel0<BIL, FORM>(c, S, T);
                        if constexpr (TWO) tex = texel_mix(c, tex, S, T);
                        const uint16x4_t sh =
                            vmin_u16(vqmovun_s32(vshrq_n_s32(acc, 16)), vdup_n_u16(255));
                        const u16 shade_alpha = vget_lane_u16(sh, 3);
                        const uint16x4_t combined = div255(vmul_u16(tex, sh));
                        uint16x4_t f = combined;
                        if constexpr (FOG) f = fog_lanes(combined, c.fog_colour, shade_alpha);
                        uint16x4_t out = f;
                        bool drawn = true;
                        if constexpr (TRANS) {
                            s32 a;
                            if constexpr (CA != CONST_NONE) {
                                a = c.const_alpha;
                            } else {
                                switch (c.alpha_source) {
                                case 0: a = vget_lane_u16(f, 3); break;
                                case 1: a = vget_lane_u16(tex, 3); break;
                                case 3: a = FOG ? c.const_alpha : shade_alpha; break;
                                case 4:
                                    a = FOG ? gfx_soft_div255(vget_lane_u16(tex, 3) * c.const_alpha)
                                            : shade_alpha;
                                    break;
                                default: a = shade_alpha; break;
                                }
                            }
                            if (c.alpha_ref > a) {
                                drawn = false;
                            } else {
                                const bool key_on = CA == CONST_NONE ? c.key_on != 0 : CA == CONST_KEY;
                                const bool background = key_on && old_depth == 0xFFFF;
                                if (a >= 255) {
                                    out = f;
                                } else if (background && (colour[i] & c.key_mask) == c.key_colour) {
                                    if (c.edge_record)
                                        gfx_soft_record_edge_pixel(
                                            colour + i, (u8)a,
                                            c.z_write ? (u16)new_depth : (u16)0xFFFF);
                                    out = f;
                                } else {
                                    out = lerp255(word_lanes(colour[i]), f, (u16)a);
                                }
                                for (s32 e = 0; e < c.extra_blends; e++) {
                                    const u32 previous = lanes_pixel(out);
                                    if (a >= 255)
                                        out = f;
                                    else if (background && (previous & 0x00FFFFFFu) == c.key_colour)
                                        out = f;
                                    else
                                        out = lerp255(word_lanes(previous), f, (u16)a);
                                }
                                if (c.tint_k != 0) {
                                    uint16x4_t target;
                                    if (c.tint_multiply) {
                                        target = div255(vmul_u16(c.tint_colour, out));
                                    } else {
                                        target = div255(vmul_u16(c.tint_colour, sh));
                                        if constexpr (FOG)
                                            target = fog_lanes(target, c.fog_colour, shade_alpha);
                                    }
                                    out = lerp255(out, target, (u16)c.tint_k);
                                }
                            }
                        }
                        if (drawn) {
                            colour[i] = lanes_pixel(out);
                            if (c.z_write) depth[i] = (u16)new_depth;
                        }
                    }
                }
                S = (s32)((u32)S + (u32)dS);
                T = (s32)((u32)T + (u32)dT);
                if constexpr (!COPY) {
                    acc = vaddq_s32(acc, acc_step);
                    z24 = (s32)((u32)z24 + (u32)c.z_step_fx);
                }
            }
        }

        z += rf * s->dz_dx;
        sq += rf * s->dsq_dx;
        tq += rf * s->dtq_dx;
        for (int i = 0; i < 4; i++) shade[i] += rf * shade_step[i];
        q = q_end;
        w = w_end;
        colour += r;
        depth += r;
        n -= r;
    }
}

typedef void (*SpanLoop)(const SpanContext& c, u32* colour, u16* depth, s32 n, float z,
                         float red, float green, float blue, float alpha, float sq, float tq,
                         float q, float w);

template <bool TWO, bool COPY, bool BIL, int FORM, bool TRANS>
SpanLoop pick_fog(bool fog) {
    if constexpr (COPY)
        return &span_loop<TWO, COPY, BIL, FORM, false, false, CONST_NONE>;
    else
        return fog ? &span_loop<TWO, COPY, BIL, FORM, TRANS, true, CONST_NONE>
                   : &span_loop<TWO, COPY, BIL, FORM, TRANS, false, CONST_NONE>;
}

template <bool TWO, bool COPY, bool BIL, int FORM>
SpanLoop pick_translucent(bool translucent, bool fog) {
    if constexpr (COPY)
        return pick_fog<TWO, COPY, BIL, FORM, false>(false);
    else
        return translucent ? pick_fog<TWO, COPY, BIL, FORM, true>(fog)
                           : pick_fog<TWO, COPY, BIL, FORM, false>(fog);
}

template <bool TWO, bool COPY, bool BIL>
SpanLoop pick_form(int form, bool translucent, bool fog) {
    switch (form) {
    case FORM_MASK16: return pick_translucent<TWO, COPY, BIL, FORM_MASK16>(translucent, fog);
    case FORM_MASK32_PAIRED:
        // Point sampling reads single texels: the paired form is the same loop.
        if constexpr (BIL)
            return pick_translucent<TWO, COPY, BIL, FORM_MASK32_PAIRED>(translucent, fog);
        else
            return pick_translucent<TWO, COPY, BIL, FORM_MASK32>(translucent, fog);
    case FORM_MASK32: return pick_translucent<TWO, COPY, BIL, FORM_MASK32>(translucent, fog);
    case FORM_GENERAL16: return pick_translucent<TWO, COPY, BIL, FORM_GENERAL16>(translucent, fog);
    default: return pick_translucent<TWO, COPY, BIL, FORM_GENERAL32>(translucent, fog);
    }
}

template <bool TWO, bool COPY>
SpanLoop pick_filter(bool bilinear, int form, bool translucent, bool fog) {
    return bilinear ? pick_form<TWO, COPY, true>(form, translucent, fog)
                    : pick_form<TWO, COPY, false>(form, translucent, fog);
}

inline bool switch_on(int option) { return gfx_soft_switches.option[option] != 0; }

}  // namespace

void gfx_soft_span_general(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z,
                           float red, float green, float blue, float alpha, float sq, float tq,
                           float q, float w) {
    if (n <= 0) return;
    const bool cmspec = switch_on(GFX_SOFT_OPT_CMSPEC);
    const bool bil64 = switch_on(GFX_SOFT_OPT_BIL64);

    SpanContext c;
    c.s = s;
    c.tex0 = {s->texels, s->tex_width, s->tex_height, s->clamp_s, s->clamp_t, s->mask_s, s->mask_t};
    c.tex1 = {s->detail_texels, s->detail_width, 0, 0, 0, s->detail_mask_s, s->detail_mask_t};
    c.tex1_shl_s = s->detail_shift[0];
    c.tex1_shr_s = s->detail_shift[1];
    c.tex1_shl_t = s->detail_shift[2];
    c.tex1_shr_t = s->detail_shift[3];
    c.tex1_wrap_s = (u32)s->detail_limit[0];
    c.tex1_wrap_t = (u32)s->detail_limit[1];
    c.tex1_off_s = (u32)s->detail_offset[0];
    c.tex1_off_t = (u32)s->detail_offset[1];
    c.tex1_bilinear = s->second_bilinear_copy;
    c.tex1_paired = bil64;
    c.tex0_weight = vld1_u16(s->detail_factor_inv);
    c.tex1_weight = vld1_u16(s->detail_factor);
    c.fog_colour = vld1_u16(s->fog_colour);
    c.tint_colour = vld1_u16(s->tint_colour);
    c.tint_k = (s16)(s->tint_factor & 0xFFFF);
    c.tint_multiply = s->tint_multiply;
    c.persp = s->perspective;
    c.shade_persp = s->shade_perspective;
    c.psvcvt = switch_on(GFX_SOFT_OPT_PSVCVT);
    c.z_write = s->depth_write;
    c.key_on = s->edge_flags == 0;
    c.edge_record = s->edge_record;
    c.z_bias = s->decal_mode;
    c.z_step_fx = s->dz_dx_fixed;
    c.alpha_source = s->cycle_mode;
    c.alpha_ref = s->coverage_level;
    c.const_alpha = s->fog_mode;
    c.key_colour = (u32)s->backdrop;
    c.key_mask = (u32)s->backdrop_mask;
    c.extra_blends = s->fog_blend;
    c.zskip_start = s->zskip_step;

    const bool bilinear = s->bilinear != 0;
    const bool translucent = s->use_alpha != 0;
    const bool fog = s->fog_on != 0;
    const bool tex16 = s->texels16 != 0;
    const bool masks = s->mask_s >= 0 && s->mask_t >= 0;
    const int masked32 = (bilinear && bil64) ? FORM_MASK32_PAIRED : FORM_MASK32;

    SpanLoop loop;
    if (s->detail_on) {
        // Texture 0 of a mixed draw wraps by its masks and is not clamped. A
        // size without a mask wraps by remainder, and 16-bit storage is read
        // as such, so every fetch stays inside the stored texels.
        c.tex0.clamp_s = 0;
        c.tex0.clamp_t = 0;
        const int form = masks ? (tex16 ? FORM_MASK16 : masked32)
                               : (tex16 ? FORM_GENERAL16 : FORM_GENERAL32);
        const bool constant = cmspec && bil64 && bilinear && translucent && fog &&
                              c.tex1_bilinear && c.alpha_source == 3 && form == FORM_MASK32_PAIRED;
        if (constant)
            loop = s->edge_flags != 0
                       ? &span_loop<true, false, true, FORM_MASK32_PAIRED, true, true, CONST_NO_KEY>
                       : &span_loop<true, false, true, FORM_MASK32_PAIRED, true, true, CONST_KEY>;
        else
            loop = pick_filter<true, false>(bilinear, form, translucent, fog);
    } else {
        const bool mask_addressing = s->clamp_s == 0 && s->clamp_t == 0 && masks;
        const int form = mask_addressing ? (tex16 ? FORM_MASK16 : masked32)
                                         : (tex16 ? FORM_GENERAL16 : FORM_GENERAL32);
        if (s->second_bilinear) {
            loop = pick_filter<false, true>(bilinear, form, false, false);
        } else if (cmspec && bilinear && translucent && fog && c.alpha_source == 3 &&
                   mask_addressing && bil64 && !tex16) {
            loop = s->edge_flags != 0
                       ? &span_loop<false, false, true, FORM_MASK32_PAIRED, true, true, CONST_NO_KEY>
                       : &span_loop<false, false, true, FORM_MASK32_PAIRED, true, true, CONST_KEY>;
        } else {
            loop = pick_filter<false, false>(bilinear, form, translucent, fog);
        }
    }
    loop(c, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, w);
}
