// Band walker of the fixed-point triangle record and its inline pixel code.
//
// The inline pixel code works in pieces of at most 16 pixels: texture
// coordinates, depth and colour are recomputed from the float interpolants at
// each piece's start and stepped inside the piece as fixed-point integers
// (texture coordinates 16.16 texels, depth with 1.0 = 0xFFFF00, colours 16.16
// byte values).
#include "gfx/soft/soft_walk_bands.h"

#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_pending.h"
#include "gfx/soft/soft_span_support.h"

static const float BAND_QUOTIENT_LIMIT = 1000000.0f;
static const float BAND_EPSILON = 0.00001f;
static const s32 BAND_PIECE = 16;

// Truncation towards zero, saturated to the 32-bit range; NaN gives 0.
static inline s32 band_trunc(float x) {
    if (x != x) return 0;
    if (x >= 2147483648.0f) return 0x7FFFFFFF;
    if (x < -2147483648.0f) return (s32)0x80000000;
    return (s32)x;
}

static inline s32 band_clamp(s32 v, s32 lo, s32 hi) { return v < lo ? lo : v > hi ? hi : v; }

// A texel coordinate brought into [0, size) by the axis's rule.
static inline s32 band_address(s32 k, s32 size, s32 clamp, s32 mask) {
    if (clamp) return band_clamp(k, 0, size - 1);
    if (mask >= 0) return k & mask;
    s32 r = k % size;
    return r < 0 ? r + size : r;
}

static inline u32 band_texel(const void* texels, u8 texels16, s32 index) {
    if (texels16) return gfx_soft_texel16_to_rgba((const u16*)texels, index);
    return ((const u32*)texels)[index];
}

// Per byte lane: (a * (256 - f) + b * f) >> 8.
static inline u32 band_mix(u32 a, u32 b, s32 f) {
    u32 out = 0;
    for (int k = 0; k < 32; k += 8) {
        const s32 ca = (s32)((a >> k) & 255), cb = (s32)((b >> k) & 255);
        out |= (u32)(((ca * (256 - f) + cb * f) >> 8) & 255) << k;
    }
    return out;
}

// Bilinear sample at 16.16 (u, v), the half-texel shift included; each
// coordinate is addressed by `address` per axis.
struct BandAxis {
    s32 size;
    s32 clamp;
    s32 mask;
};

static inline u32 band_bilinear(const void* texels, u8 texels16, s32 pitch, s32 u, s32 v,
                                const BandAxis& as, const BandAxis& at) {
    const s32 u1 = u - 32768, v1 = v - 32768;
    const s32 s = u1 >> 16, t = v1 >> 16;
    const s32 fu = (u1 >> 8) & 255, fv = (v1 >> 8) & 255;
    const s32 s0 = band_address(s, as.size, as.clamp, as.mask);
    const s32 s1 = band_address(s + 1, as.size, as.clamp, as.mask);
    const s32 t0 = band_address(t, at.size, at.clamp, at.mask);
    const s32 t1 = band_address(t + 1, at.size, at.clamp, at.mask);
    const u32 top = band_mix(band_texel(texels, texels16, t0 * pitch + s0),
                             band_texel(texels, texels16, t0 * pitch + s1), fu);
    const u32 bottom = band_mix(band_texel(texels, texels16, t1 * pitch + s0),
                                band_texel(texels, texels16, t1 * pitch + s1), fu);
    return band_mix(top, bottom, fv);
}

u32 gfx_soft_filter_texel_row(const void* texels, u8 texels16, s32 row_base, s32 centre, s32 width,
                              s32 size, s32 clamp, s32 mask, u8 alpha_weighted) {
    s32 x = centre - width / 2;
    const s32 end = x + width;
    u32 total_l = 0, total_la = 0, sum_b = 0, sum_g = 0, sum_r = 0;
    while (x < end) {
        const s32 i = x >> 16;
        s32 next = (s32)((u32)(i + 1) << 16);
        if (next > end) next = end;
        const u32 l = (u32)(next - x) >> 8;
        const u32 texel = band_texel(texels, texels16, row_base + band_address(i, size, clamp, mask));
        const u32 a = texel >> 24;
        const u32 weight = alpha_weighted ? l * a : l * 255;
        total_l += l;
        total_la += l * a;
        sum_b += weight * (texel & 255);
        sum_g += weight * ((texel >> 8) & 255);
        sum_r += weight * ((texel >> 16) & 255);
        x = next;
    }
    if (total_l == 0) return 0;
    const u32 d = alpha_weighted ? total_la : total_l * 255;
    if (d == 0) return 0;
    const u32 alpha = total_la / total_l;
    return (alpha << 24) | ((sum_r / d) << 16) | ((sum_g / d) << 8) | (sum_b / d);
}

u32 gfx_soft_color_modulate(u32 a, u32 b, const u16* factors) {
    u32 out = 0;
    for (int k = 0; k < 24; k += 8) {
        const u32 p = ((a >> k) & 255) * ((b >> k) & 255) + 128;
        out |= ((p + (p >> 8)) >> 8) << k;
    }
    const u32 w = factors[3];
    const u32 alpha = ((a >> 24) * (256 - w) + (b >> 24) * w + 128) >> 8;
    return out | (alpha << 24);
}

static inline u32 band_div255(u32 x) { return (x + (x >> 8) + 1) >> 8; }

void gfx_soft_sample_row_scaled(u32* colour, u16* depth, s32 count, const void* texels,
                                const s32* shade, const s32* shade_step, const u16* constant,
                                u8 texels16, s32 pitch, s32 s, s32 s_step, s32 t, s32 t_step,
                                s32 alpha_mode, u8 blend, s32 alpha_threshold,
                                u8 skip_backdrop_test, s32 backdrop) {
    u32 lane[4] = {(u32)shade[0], (u32)shade[1], (u32)shade[2], (u32)shade[3]};
    for (s32 i = 0; i < count; i++) {
        const u32 texel = band_texel(texels, texels16, (t >> 16) * pitch + (s >> 16));
        u32 c[4], g[4];
        for (int k = 0; k < 4; k++) {
            const s32 part = (s32)lane[k] >> 16;
            const u32 sat = (u32)band_clamp(part, 0, 65535);
            c[k] = sat > 255 ? 255 : sat;
            const u32 tk = (texel >> (8 * k)) & 255;
            const u32 e = constant[k];
            const u32 up = c[k] > e ? c[k] - e : 0;
            const u32 down = e > c[k] ? e - c[k] : 0;
            g[k] = (e + band_div255((up * tk) & 0xFFFF) - band_div255((down * tk) & 0xFFFF)) & 0xFFFF;
        }
        bool write = true;
        if (blend) {
            const u32 ta = texel >> 24;
            const u32 h = alpha_mode == 2 ? c[3]
                          : alpha_mode == 1 ? ta
                                            : (ta * c[3] + 1 + ((ta * c[3]) >> 8)) >> 8;
            if ((s32)h < alpha_threshold) {
                write = false;
            } else if (h <= 254) {
                const bool untouched = !skip_backdrop_test && depth[i] == 0xFFFF &&
                                       (colour[i] & 0xFFFFFF) == (u32)backdrop;
                if (!untouched) {
                    const u32 stored = colour[i];
                    for (int k = 0; k < 3; k++) {
                        const u32 x = h * (g[k] & 255) + (255 - h) * ((stored >> (8 * k)) & 255);
                        g[k] = band_div255(x);
                    }
                }
            }
        }
        if (write)
            colour[i] = 0xFF000000u | ((g[2] & 255) << 16) | ((g[1] & 255) << 8) | (g[0] & 255);
        for (int k = 0; k < 4; k++) lane[k] += (u32)shade_step[k];
        s += s_step;
        t += t_step;
    }
}

// The span pipeline of a record's SpanSetup, by its kind bytes.
static SpanFunction band_pipeline(const SpanSetup* s) {
    if (s->lean) return &gfx_soft_span_lean;
    switch (s->lean_kind) {
    case 1: return &gfx_soft_span_lean_alpha;
    case 2: return &gfx_soft_span_lean_sky;
    case 3: return &gfx_soft_span_lean_lerp;
    case 4: return &gfx_soft_span_lean_z;
    case 5: return &gfx_soft_span_lean_lerp_z;
    default: return &gfx_soft_span_general;
    }
}

// Exact fill rule: the centre of column px on the row whose centre is yc lies
// inside edge e, or on it when the edge is a top or left edge.
static inline bool band_edge_inside(const SoftFillEdge* e, s32 px, float yc) {
    const float across = (yc - e->start_y) * e->dx;
    const float v = e->direction * (((float)px + 0.5f - e->start_x) * e->dy - across);
    return v > 0.0f || (v == 0.0f && e->top_left);
}

static inline bool band_inside(const SoftFixedTriangle* tri, s32 px, float yc) {
    return band_edge_inside(&tri->fill_edges[0], px, yc) &&
           band_edge_inside(&tri->fill_edges[1], px, yc) &&
           band_edge_inside(&tri->fill_edges[2], px, yc);
}

static inline bool band_switch_on(s32 word) { return word > 0; }

// Float interpolants at the start of a piece.
struct BandFloats {
    float z, q, sq, tq;
    float c[4];  // alpha, blue, green, red
    float w;
};

// Draws the run [x, x + n) of row y with the inline pixel code.
static void band_draw_run(const SoftFixedTriangle* tri, u32* colour_row, u16* depth_row, s32 n,
                          BandFloats f) {
    const bool textured = tri->tex_entry != nullptr;
    const bool second = textured && tri->second_entry != nullptr;
    const BandAxis axis_s = {tri->tex_width, tri->clamp_s, tri->mask_s};
    const BandAxis axis_t = {tri->tex_height, tri->clamp_t, tri->mask_t};
    const bool nearin = band_switch_on(gfx_soft_switches.option[GFX_SOFT_OPT_NEARIN]);
    const bool uiloop = band_switch_on(gfx_soft_switches.option[GFX_SOFT_OPT_UILOOP]) &&
                        band_switch_on(gfx_soft_switches.option[GFX_SOFT_OPT_UINEON]);
    const bool perspective_shade = tri->shade_perspective && tri->perspective;
    const DetailTextureSelection* d = &tri->detail_copy;
    const TextureArenaEntry* e2 = tri->second_entry;

    s32 done = 0;
    while (done < n) {
        const s32 len = n - done < BAND_PIECE ? n - done : BAND_PIECE;
        const float flen = (float)len;
        const float q_end = f.q + flen * tri->dq_dx;
        float w_end = 0.0f;
        if (tri->perspective) w_end = q_end > 1e-12f ? 1.0f / q_end : 0.0f;

        // Texture coordinates of the piece.
        s32 u = 0, v = 0, du = 0, dv = 0;
        if (textured) {
            float us, vs, dus, dvs;
            if (tri->perspective) {
                us = f.w * f.sq;
                vs = f.w * f.tq;
                const float ue = (f.sq + flen * tri->dsq_dx) * w_end;
                const float ve = (f.tq + flen * tri->dtq_dx) * w_end;
                if (len == BAND_PIECE) {
                    dus = (ue - us) * 0.0625f;
                    dvs = (ve - vs) * 0.0625f;
                } else {
                    dus = (ue - us) / flen;
                    dvs = (ve - vs) / flen;
                }
            } else {
                us = f.sq;
                vs = f.tq;
                dus = tri->dsq_dx;
                dvs = tri->dtq_dx;
            }
            const float tw = (float)tri->tex_width, th = (float)tri->tex_height;
            auto fixed = [](float x) {
                if (x < -16000.0f) x = -16000.0f;
                if (x > 16000.0f) x = 16000.0f;
                return band_trunc(x * 65536.0f);
            };
            u = fixed(us * tw);
            du = fixed(dus * tw);
            v = fixed(vs * th);
            dv = fixed(dvs * th);
        }

        // Depth start.
        s32 zf;
        if (gfx_soft_is_outside_wrap_range(f.z)) {
            zf = gfx_soft_clamp_step(len, tri->dz_dx_fixed, f.z, tri->dz_dx);
        } else {
            float z = f.z;
            if (z < -8.0f) z = -8.0f;
            if (z > 2.0f) z = 2.0f;
            zf = band_trunc(z * (float)GFX_SOFT_DEPTH_ONE);
        }

        // Colour starts and steps: alpha, blue, green, red.
        s32 cf[4], cstep[4];
        for (int k = 0; k < 4; k++) {
            if (perspective_shade) {
                const float inv = len == BAND_PIECE ? 0.0625f : 1.0f / flen;
                cf[k] = band_trunc(f.c[k] * f.w * 65536.0f);
                cstep[k] = band_trunc(
                    ((f.c[k] + flen * tri->colour_dx[k]) * w_end - f.c[k] * f.w) * inv * 65536.0f);
            } else {
                cf[k] = band_trunc(f.c[k] * 65536.0f);
                cstep[k] = tri->colour_dx_fixed[k];
            }
        }

        // Decisions of the piece.
        const bool box = textured && tri->hud_filter && !tri->bilinear &&
                         band_switch_on(gfx_soft_hud_filter_switch) && du >= 66847 && du <= 196608;
        bool inside = false;
        if (textured && !tri->bilinear && nearin) {
            const s64 ue = (s64)u + (s64)du * (len - 1), ve = (s64)v + (s64)dv * (len - 1);
            const s64 wl = (s64)tri->tex_width * 65536, hl = (s64)tri->tex_height * 65536;
            inside = u >= 0 && u < wl && ue >= 0 && ue < wl && v >= 0 && v < hl && ve >= 0 && ve < hl;
        }
        u32* cp = colour_row + done;
        u16* dp = depth_row + done;

        if (uiloop && textured && inside && tri->colour_combine && tri->texel_colour &&
            tri->lerp_to_shade && !tri->alpha_as_colour && !tri->bilinear && !tri->fog_on &&
            !second && !box && !tri->depth_test) {
            const s32 shade[4] = {cf[1], cf[2], cf[3], cf[0]};
            const s32 step[4] = {cstep[1], cstep[2], cstep[3], cstep[0]};
            const u16 constant[4] = {(u16)tri->lerp_colour[0], (u16)tri->lerp_colour[1],
                                     (u16)tri->lerp_colour[2], 0};
            const s32 mode = !tri->alpha_from_texel ? 2 : !tri->alpha_modulate ? 1 : 0;
            gfx_soft_sample_row_scaled(cp, dp, len, tri->texels, shade, step, constant,
                                       tri->texels16, tri->tex_width, u, du, v, dv, mode,
                                       tri->use_alpha, tri->coverage_level, tri->edge_flags != 0,
                                       tri->backdrop);
        } else {
            u32 zq_fixed = (u32)zf;
            u32 c16[4] = {(u32)cf[0], (u32)cf[1], (u32)cf[2], (u32)cf[3]};
            for (s32 i = 0; i < len; i++, zq_fixed += (u32)tri->dz_dx_fixed, u += du, v += dv) {
                s32 sa, sb, sg, sr;
                if (tri->flat) {
                    sa = tri->flat_argb[0];
                    sb = tri->flat_argb[1];
                    sg = tri->flat_argb[2];
                    sr = tri->flat_argb[3];
                } else {
                    sa = band_clamp((s32)c16[0] >> 16, 0, 255);
                    sb = band_clamp((s32)c16[1] >> 16, 0, 255);
                    sg = band_clamp((s32)c16[2] >> 16, 0, 255);
                    sr = band_clamp((s32)c16[3] >> 16, 0, 255);
                }
                for (int k = 0; k < 4; k++) c16[k] += (u32)cstep[k];

                // Depth test.
                const s32 zq = band_clamp((s32)zq_fixed >> 8, 0, 65535);
                if (tri->depth_test && (s32)dp[i] + tri->decal_mode < zq) continue;

                // Texel.
                u32 texel = 0;
                if (textured) {
                    if (tri->bilinear) {
                        texel = band_bilinear(tri->texels, tri->texels16, tri->tex_width, u, v,
                                              axis_s, axis_t);
                    } else if (box) {
                        const s32 t = band_address(v >> 16, axis_t.size, axis_t.clamp, axis_t.mask);
                        texel = gfx_soft_filter_texel_row(tri->texels, tri->texels16,
                                                          t * tri->tex_width, u, du, tri->tex_width,
                                                          tri->clamp_s, tri->mask_s, tri->use_alpha);
                    } else if (inside) {
                        texel = band_texel(tri->texels, tri->texels16,
                                           (v >> 16) * tri->tex_width + (u >> 16));
                    } else {
                        const s32 s = band_address(u >> 16, axis_s.size, axis_s.clamp, axis_s.mask);
                        const s32 t = band_address(v >> 16, axis_t.size, axis_t.clamp, axis_t.mask);
                        texel = band_texel(tri->texels, tri->texels16, t * tri->tex_width + s);
                    }
                    if (second) {
                        s32 u2, v2;
                        if (d->clamp_s_on)
                            u2 = band_clamp(((u >> d->s_right_shift) << d->s_left_shift) + d->raw_s_offset,
                                            0, d->s_limit);
                        else
                            u2 = (((u >> d->s_right_shift) << d->s_left_shift) + d->s_offset) &
                                 (s32)(((u32)e2->width << 16) - 1);
                        if (d->clamp_t_on)
                            v2 = band_clamp(((v >> d->t_right_shift) << d->t_left_shift) + d->raw_t_offset,
                                            0, d->t_limit);
                        else
                            v2 = (((v >> d->t_right_shift) << d->t_left_shift) + d->t_offset) &
                                 (s32)(((u32)e2->height << 16) - 1);
                        u32 t1;
                        if (tri->second_bilinear) {
                            const BandAxis a2s = {e2->width, 0, e2->width - 1};
                            const BandAxis a2t = {e2->height, 0, e2->height - 1};
                            t1 = band_bilinear(e2->texels, e2->texels16, e2->width, u2, v2, a2s, a2t);
                        } else {
                            t1 = band_texel(e2->texels, e2->texels16, (v2 >> 16) * e2->width + (u2 >> 16));
                        }
                        if (d->enable != 0) {
                            texel = gfx_soft_color_modulate(texel, t1, d->factors);
                        } else {
                            u32 mixed = 0;
                            for (int k = 0; k < 4; k++) {
                                const u32 fk = d->factors[k];
                                const u32 a0 = (texel >> (8 * k)) & 255, a1 = (t1 >> (8 * k)) & 255;
                                mixed |= (((a1 * fk + a0 * (256 - fk) + 128) >> 8) & 255) << (8 * k);
                            }
                            texel = mixed;
                        }
                    }
                }

                // Colour combine.
                const s32 ta = (s32)(texel >> 24);
                s32 tb = (s32)(texel & 255), tg = (s32)((texel >> 8) & 255), tr = (s32)((texel >> 16) & 255);
                s32 rb, rg, rr;
                if (!textured) {
                    rb = sb;
                    rg = sg;
                    rr = sr;
                } else if (tri->modulate_fast && tri->depth_test && !second && !box) {
                    rb = (tb * sb + 1 + ((tb * sb) >> 8)) >> 8;
                    rg = (tg * sg + 1 + ((tg * sg) >> 8)) >> 8;
                    rr = (tr * sr + 1 + ((tr * sr) >> 8)) >> 8;
                } else {
                    if (tri->alpha_as_colour) tb = tg = tr = ta;
                    const s32 lb = tri->lerp_colour[0], lg = tri->lerp_colour[1], lr = tri->lerp_colour[2];
                    if (!tri->texel_colour) {
                        rb = sb;
                        rg = sg;
                        rr = sr;
                    } else if (!tri->colour_combine) {
                        rb = tb;
                        rg = tg;
                        rr = tr;
                    } else if (tri->lerp_to_shade) {
                        rb = lb + tb * (sb - lb) / 255;
                        rg = lg + tg * (sg - lg) / 255;
                        rr = lr + tr * (sr - lr) / 255;
                    } else if (tri->lerp_to_constant) {
                        rb = sb + tb * (lb - sb) / 255;
                        rg = sg + tg * (lg - sg) / 255;
                        rr = sr + tr * (lr - sr) / 255;
                    } else if (tri->colour_add) {
                        rb = sb + tb > 255 ? 255 : sb + tb;
                        rg = sg + tg > 255 ? 255 : sg + tg;
                        rr = sr + tr > 255 ? 255 : sr + tr;
                    } else {
                        rb = (tb * sb + 1 + ((tb * sb) >> 8)) >> 8;
                        rg = (tg * sg + 1 + ((tg * sg) >> 8)) >> 8;
                        rr = (tr * sr + 1 + ((tr * sr) >> 8)) >> 8;
                    }
                }

                // Alpha.
                const bool texel_alpha = textured && tri->alpha_from_texel;
                s32 alpha;
                if (!texel_alpha)
                    alpha = sa;
                else if (!tri->alpha_modulate)
                    alpha = ta;
                else
                    alpha = (ta * sa + 1 + ((ta * sa) >> 8)) >> 8;

                // Fog: the shade's alpha carries the fog factor.
                if (tri->fog_on) {
                    const s32 fa = sa;
                    s32 x = rb * (255 - fa) + tri->fog_rgb[0] * fa;
                    rb = (x + 1 + (x >> 8)) >> 8;
                    x = rg * (255 - fa) + tri->fog_rgb[1] * fa;
                    rg = (x + 1 + (x >> 8)) >> 8;
                    x = rr * (255 - fa) + tri->fog_rgb[2] * fa;
                    rr = (x + 1 + (x >> 8)) >> 8;
                    const s32 fm = tri->fog_mode;
                    if (fm >= 0) {
                        if (!texel_alpha || ta == 255)
                            alpha = fm;
                        else
                            alpha = (ta * fm + 1 + ((ta * fm) >> 8)) >> 8;
                    }
                }

                // Alpha stage.
                if (tri->use_alpha) {
                    if (tri->coverage_level > alpha) continue;
                    if (alpha < 255) {
                        const u32 stored = cp[i];
                        if (tri->edge_flags == 0 && dp[i] == 0xFFFF &&
                            (stored & (u32)tri->backdrop_mask) == (u32)tri->backdrop) {
                            if (tri->edge_record) {
                                const u16 written =
                                    (tri->depth_write && tri->depth_test) ? (u16)zq : (u16)0xFFFF;
                                gfx_soft_record_edge_pixel(&cp[i], (u8)alpha, written);
                            }
                        } else {
                            s32 x = rb * alpha + (s32)(stored & 255) * (255 - alpha);
                            rb = (x + 1 + (x >> 8)) >> 8;
                            x = rg * alpha + (s32)((stored >> 8) & 255) * (255 - alpha);
                            rg = (x + 1 + (x >> 8)) >> 8;
                            x = rr * alpha + (s32)((stored >> 16) & 255) * (255 - alpha);
                            rr = (x + 1 + (x >> 8)) >> 8;
                        }
                    }
                }

                cp[i] = 0xFF000000u | ((u32)rr << 16) | ((u32)rg << 8) | (u32)rb;
                if (tri->depth_test && tri->depth_write) dp[i] = (u16)zq;
            }
        }

        // Advance the float interpolants past the piece.
        f.z += flen * tri->dz_dx;
        f.q = q_end;
        f.sq += flen * tri->dsq_dx;
        f.tq += flen * tri->dtq_dx;
        for (int k = 0; k < 4; k++) f.c[k] += flen * tri->colour_dx[k];
        f.w = w_end;
        done += len;
    }
}

s32 gfx_soft_walk_band(const SoftFixedTriangle* tri, s32 first_row, s32 end_row) {
    const float* edge[3] = {tri->edge0, tri->edge1, tri->edge2};
    const s32 x_min = tri->x_min;
    const s32 pitch = gfx_soft_current.width;
    const bool prefetch = gfx_soft_switches.pld > 0;
    const SpanFunction pipeline = tri->use_pipeline ? band_pipeline(&tri->setup_copy) : nullptr;
    s32 drawn = 0;

    for (s32 y = first_row; y < end_row; y++) {
        const float yc = (float)y + 0.5f;
        float m[3], g[3];
        for (int i = 0; i < 3; i++) {
            m[i] = (edge[i][0] - (yc - edge[i][2]) * edge[i][1]) * tri->inv_area;
            g[i] = tri->weight_dx[i];
        }

        s32 x0 = x_min, x1 = tri->x_end;
        bool skip = false;
        for (int i = 0; i < 3 && !skip; i++) {
            if (g[i] > 0.0f) {
                if (m[i] < 0.0f) {
                    float r = -m[i] / g[i] - BAND_EPSILON;
                    if (r > BAND_QUOTIENT_LIMIT) r = BAND_QUOTIENT_LIMIT;
                    const s32 s = x_min + gfx_soft_ceil_to_int(r);
                    if (s > x0) x0 = s;
                }
            } else if (g[i] < 0.0f) {
                float r = -m[i] / g[i] + BAND_EPSILON;
                if (r > BAND_QUOTIENT_LIMIT) r = BAND_QUOTIENT_LIMIT;
                const s32 e = x_min + gfx_soft_floor(r) + 1;
                if (e < x1) x1 = e;
            } else if (m[i] < 0.0f) {
                skip = true;
            }
        }
        if (skip || x0 >= x1) continue;

        if (!tri->fill_rule) {
            for (; x0 < x1; x0++) {
                const float dx = (float)(x0 - x_min);
                if (m[0] + g[0] * dx >= 0.0f && m[1] + g[1] * dx >= 0.0f && m[2] + g[2] * dx >= 0.0f)
                    break;
            }
            if (x0 >= x1) continue;
        } else {
            s32 x1e = x1 < tri->x_end ? x1 + 1 : x1;
            if (x0 > x_min && band_inside(tri, x0 - 1, yc)) {
                x0 = x0 - 1;
            } else {
                while (x0 < x1e && !band_inside(tri, x0, yc)) x0++;
                if (x0 >= x1e) continue;
            }
            while (x1e > x0 && !band_inside(tri, x1e - 1, yc)) x1e--;
            if (x1e <= x0) continue;
            x1 = x1e;
        }

        // Interpolants at the first pixel.
        const float dx = (float)(x0 - x_min);
        const float l0 = m[0] + g[0] * dx, l1 = m[1] + g[1] * dx, l2 = m[2] + g[2] * dx;
        auto at = [&](const float* v) { return l0 * v[0] + l1 * v[1] + l2 * v[2]; };
        BandFloats f;
        f.z = at(tri->vert_z);
        f.q = at(tri->vert_q);
        f.sq = at(tri->vert_sq);
        f.tq = at(tri->vert_tq);
        if (tri->flat) {
            f.c[0] = tri->vert_alpha[0];
            f.c[1] = tri->vert_blue[0];
            f.c[2] = tri->vert_green[0];
            f.c[3] = tri->vert_red[0];
        } else {
            f.c[0] = at(tri->vert_alpha);
            f.c[1] = at(tri->vert_blue);
            f.c[2] = at(tri->vert_green);
            f.c[3] = at(tri->vert_red);
        }
        f.w = (tri->perspective && f.q > 1e-12f) ? 1.0f / f.q : 0.0f;

        const s32 n = x1 - x0;
        drawn += n;
        const s32 index = y * pitch + x0;
        if (tri->coverage != nullptr)
            for (s32 k = 0; k < n; k++) tri->coverage[index + k] = 1;
        if (prefetch && y + 1 < end_row) {
            const u8* c = (const u8*)(tri->colour + index + pitch);
            const u8* dz = (const u8*)(tri->depth + index + pitch);
            for (s32 b = 0; b < n * 4; b += 64) __builtin_prefetch(c + b);
            for (s32 b = 0; b < n * 2; b += 64) __builtin_prefetch(dz + b);
        }

        if (pipeline != nullptr) {
            pipeline(&tri->setup_copy, tri->colour + index, tri->depth + index, n, f.z, f.c[3],
                     f.c[2], f.c[1], f.c[0], f.sq, f.tq, f.q, f.w);
        } else {
            band_draw_run(tri, tri->colour + index, tri->depth + index, n, f);
        }
    }
    return drawn;
}
