// The lean span pipelines (sky, lean, lean alpha, lean lerp, lean z, lean
// lerp-z) against a scalar reference of their per-lane formulas: a table of
// draw states, each drawn at several pixel phases and lengths over a fenced
// strip of colour and depth, with the speed switches on and off.
// The reference repeats the pipelines' float steps, so it must not fuse them
// into multiply-adds either.
#pragma GCC optimize("fp-contract=off")

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_edge.h"
#include "gfx/soft/soft_pipe_lean.h"
#include "gfx/soft/soft_pipe_lean_frame.h"
#include "gfx/soft/soft_span_support.h"
#include "pixel_reference.h"
#include "port/convert_fixture.h"
#include "soft_state.h"
#include "span_states.h"

namespace {

// --- Scalar reference ---------------------------------------------------------

RefTex first_texture(const SpanSetup& s) {
    return {s.texels, s.texels16 != 0, s.tex_width, s.tex_height, s.clamp_s, s.clamp_t, s.mask_s, s.mask_t};
}

// The per-pixel reference: (colour, depth, S, T unbiased 16.16, shade lanes, z24).
using RefPixel = std::function<void(u32*, u16*, s32, s32, const Lanes&, s32)>;

// The frame's run walk, literally.
void ref_walk(const SpanSetup& s, bool with_depth, u32* colour, u16* depth, s32 n, float z, float c0,
              float c1, float c2, float c3, float sq, float tq, float q, float iq, const RefPixel& pixel) {
    if (n <= 0) return;
    float c[4] = {c0, c1, c2, c3};  // start-value order red, green, blue, alpha
    const float dc[4] = {s.dr_dx, s.dg_dx, s.db_dx, s.da_dx};
    const int lane_of[4] = {2, 1, 0, 3};
    s32 budget = s.zskip_step;
    if (!s.perspective) iq = 0.0f;
    while (n > 0) {
        s32 r = n < 16 ? n : 16;
        float nf = (float)r;
        float q_end = q + nf * s.dq_dx;
        float iq_end = 0.0f;
        if (s.perspective) iq_end = q_end > 1e-12f ? 1.0f / q_end : 0.0f;
        s32 zf = 0;
        bool rejected = false;
        if (with_depth) {
            float zc = std::isnan(z) ? 0.0f : std::fmin(std::fmax(z, -8.0f), 2.0f);
            zf = (s32)(zc * 16776960.0f);
            if ((z < -1.0f || z > 2.0f) && gfx_soft_nearw_enabled())
                zf = gfx_soft_clamp_step(r, s.dz_dx_fixed, z, s.dz_dx);
            if (budget > 0 && n > 3) {
                s32 za = z16_of(zf), zb = z16_of((s32)((u32)zf + (u32)(r - 1) * (u32)s.dz_dx_fixed));
                s32 zmin = za < zb ? za : zb;
                s32 m = 0;
                for (s32 i = 0; i < r; i++) m = depth[i] > m ? depth[i] : m;
                if (zmin > m + s.decal_mode) {
                    rejected = true;
                    budget = 4;
                } else {
                    budget--;
                }
            }
        }
        if (!rejected) {
            float s_a = sq, ds = s.dsq_dx, t_a = tq, dt = s.dtq_dx;
            if (s.perspective) {
                s_a = sq * iq;
                float s_b = (sq + nf * s.dsq_dx) * iq_end;
                t_a = tq * iq;
                float t_b = (tq + nf * s.dtq_dx) * iq_end;
                ds = r == 16 ? (s_b - s_a) * 0.0625f : (s_b - s_a) / nf;
                dt = r == 16 ? (t_b - t_a) * 0.0625f : (t_b - t_a) / nf;
            }
            s32 S = fixed16(s_a * s.tex_width_f), dS = fixed16(ds * s.tex_width_f);
            s32 T = fixed16(t_a * s.tex_height_f), dT = fixed16(dt * s.tex_height_f);
            s32 acc[4], step[4];
            for (int i = 0; i < 4; i++) {
                const int lane = lane_of[i];
                if (s.perspective && s.shade_perspective) {
                    float a = c[i] * iq, b = (c[i] + nf * dc[i]) * iq_end;
                    float k = r == 16 ? 0.0625f : 1.0f / nf;
                    acc[lane] = sat_trunc(a * 65536.0f);
                    step[lane] = sat_trunc((b - a) * k * 65536.0f);
                } else {
                    acc[lane] = sat_trunc(c[i] * 65536.0f);
                    step[lane] = s.dcolour_dx_fixed[lane];
                }
            }
            for (s32 p = 0; p < r; p++) {
                Lanes sh;
                for (int i = 0; i < 4; i++) {
                    s32 v = acc[i] >> 16;
                    v = v < 0 ? 0 : (v > 65535 ? 65535 : v);
                    sh.v[i] = v > 255 ? 255 : v;
                }
                pixel(colour + p, depth + p, S, T, sh, zf);
                S = (s32)((u32)S + (u32)dS);
                T = (s32)((u32)T + (u32)dT);
                for (int i = 0; i < 4; i++) acc[i] = (s32)((u32)acc[i] + (u32)step[i]);
                zf = (s32)((u32)zf + (u32)s.dz_dx_fixed);
            }
        }
        z += nf * s.dz_dx;
        for (int i = 0; i < 4; i++) c[i] += nf * dc[i];
        sq += nf * s.dsq_dx;
        tq += nf * s.dtq_dx;
        q = q_end;
        iq = iq_end;
        colour += r;
        depth += r;
        n -= r;
    }
}

Lanes modulate(const Lanes& t, const Lanes& sh) {
    Lanes m;
    for (int i = 0; i < 4; i++) m.v[i] = d255(t.v[i] * sh.v[i]);
    return m;
}

// x over d by weight a: div255(a * x + (255 - a) * d).
Lanes mix(const Lanes& x, const Lanes& d, s32 a) {
    Lanes m;
    for (int i = 0; i < 4; i++) m.v[i] = d255(a * x.v[i] + (255 - a) * d.v[i]);
    return m;
}

struct Call {
    const SpanSetup* s;
    u32* colour;
    u16* depth;
    s32 n;
    float z, c0, c1, c2, c3, sq, tq, q, iq;
};

// lerp_colour moved toward the shade by the texel, per lane.
Lanes ref_lerp(const SpanSetup& s, const Lanes& tx, const Lanes& sh) {
    Lanes x;
    for (int i = 0; i < 4; i++) {
        const s32 k = s.lerp_colour[i];
        const s32 up = sh.v[i] > k ? sh.v[i] - k : 0, down = k > sh.v[i] ? k - sh.v[i] : 0;
        x.v[i] = k + d255(up * tx.v[i]) - d255(down * tx.v[i]);
    }
    return x;
}

void ref_sky(const Call& a) {
    const RefTex t = first_texture(*a.s);
    ref_walk(*a.s, false, a.colour, a.depth, a.n, a.z, a.c0, a.c1, a.c2, a.c3, a.sq, a.tq, a.q, a.iq,
             [&](u32* c, u16*, s32 S, s32 T, const Lanes&, s32) { *c = to_pixel(ref_bilinear(t, S, T)); });
}

void ref_lerp_z(const Call& a) {
    const RefTex t = first_texture(*a.s);
    const SpanSetup& s = *a.s;
    ref_walk(s, false, a.colour, a.depth, a.n, a.z, a.c0, a.c1, a.c2, a.c3, a.sq, a.tq, a.q, a.iq,
             [&](u32* c, u16*, s32 S, s32 T, const Lanes& sh, s32) {
                 *c = to_pixel(ref_lerp(s, ref_bilinear(t, S, T), sh));
             });
}

// Edge pixels the reference records: (colour pointer, coverage, depth).
struct RefEdge {
    const u32* pixel;
    s32 coverage;
    s32 depth;
};
std::vector<RefEdge> ref_edges;
s32 edges_seen = 0;

void ref_lean_z(const Call& a) {
    const SpanSetup& s = *a.s;
    const RefTex t = first_texture(s);
    const bool general = !lean_wrap_form(&s);
    const bool skip_on = gfx_soft_switches.option[GFX_SOFT_OPT_ALPHASKIP] != 0;
    ref_walk(s, true, a.colour, a.depth, a.n, a.z, a.c0, a.c1, a.c2, a.c3, a.sq, a.tq, a.q, a.iq,
             [&](u32* c, u16* d, s32 S, s32 T, const Lanes& sh, s32) {
                 u32 taps[4];
                 ref_taps(t, S, T, taps);
                 if (general && skip_on && (s.cycle_mode == 0 || s.cycle_mode == 1) &&
                     (taps[0] | taps[1] | taps[2] | taps[3]) < ((u32)s.coverage_level << 24))
                     return;
                 Lanes tx = ref_filter(taps, S, T), m = modulate(tx, sh);
                 s32 al = s.cycle_mode == 0 ? m.v[3] : s.cycle_mode == 1 ? tx.v[3] : sh.v[3];
                 if (al < s.coverage_level) return;
                 if (al > 254) {
                     *c = to_pixel(m);
                 } else if (s.edge_flags == 0 && *d == 0xFFFF && (*c & (u32)s.backdrop_mask) == (u32)s.backdrop) {
                     if (s.edge_record) ref_edges.push_back({c, al, 0xFFFF});
                     *c = to_pixel(m);
                 } else {
                     *c = to_pixel(mix(m, from_word(*c), al));
                 }
             });
}

// The second texture's texel at the first texture's unbiased position, mixed
// into tx by the lane weights.
Lanes ref_second_mix(const SpanSetup& s, Lanes tx, s32 S, s32 T) {
    const RefTex t2 = {s.detail_texels, false, s.detail_width, 1 << 20, 0, 0, s.detail_mask_s, s.detail_mask_t};
    s32 S2 = (s32)(((u32)s.detail_offset[0] + ((u32)(S >> s.detail_shift[1]) << s.detail_shift[0])) &
                   (u32)s.detail_limit[0]);
    s32 T2 = (s32)(((u32)s.detail_offset[1] + ((u32)(T >> s.detail_shift[3]) << s.detail_shift[2])) &
                   (u32)s.detail_limit[1]);
    Lanes b = ref_bilinear(t2, S2, T2);
    for (int i = 0; i < 4; i++) tx.v[i] = (tx.v[i] * s.detail_factor_inv[i] + b.v[i] * s.detail_factor[i] + 128) >> 8;
    return tx;
}

// Lean alpha (texel times shade) and lean lerp (lerp_colour moved toward the
// shade by the texel): with a second texture the first is read as 32-bit
// texels. The alpha skip is left out: wherever a pipeline skips, the alpha
// test fails.
void ref_shaded(const Call& a, bool lerp) {
    const SpanSetup& s = *a.s;
    RefTex t = first_texture(s);
    if (s.detail_on) t.is16 = false;
    const bool blend = s.use_alpha != 0, fog = s.fog_on != 0;
    s32 source = s.cycle_mode;
    if (!fog && (source < 0 || source > 1)) source = 2;
    if (fog && (source < 0 || source > 3)) source = 4;
    ref_walk(s, true, a.colour, a.depth, a.n, a.z, a.c0, a.c1, a.c2, a.c3, a.sq, a.tq, a.q, a.iq,
             [&](u32* c, u16* d, s32 S, s32 T, const Lanes& sh, s32 zf) {
                 const s32 z16 = z16_of(zf);
                 if (*d + s.decal_mode < z16) return;
                 Lanes tx = ref_bilinear(t, S, T);
                 if (s.detail_on) tx = ref_second_mix(s, tx, S, T);
                 Lanes m = modulate(tx, sh);
                 if (lerp) m = ref_lerp(s, tx, sh);
                 const s32 al = source == 0 ? m.v[3] : source == 1 ? tx.v[3] : source == 2 ? sh.v[3]
                                : source == 3 ? s.fog_mode : d255(s.fog_mode * tx.v[3]);
                 if (blend && al < s.coverage_level) return;
                 if (fog) {
                     Lanes fc = {{s.fog_colour[0], s.fog_colour[1], s.fog_colour[2], s.fog_colour[3]}};
                     m = mix(fc, m, sh.v[3]);
                 }
                 if (!blend || al > 254) {
                     *c = to_pixel(m);
                 } else if (s.edge_flags == 0 && *d == 0xFFFF && (*c & (u32)s.backdrop_mask) == (u32)s.backdrop) {
                     if (s.edge_record) ref_edges.push_back({c, al, s.depth_write ? z16 : 0xFFFF});
                     *c = to_pixel(m);
                 } else {
                     *c = to_pixel(mix(m, from_word(*c), al));
                 }
                 if (s.depth_write) *d = (u16)z16;
             });
}
void ref_lean_alpha(const Call& a) { ref_shaded(a, false); }
void ref_lean_lerp(const Call& a) { ref_shaded(a, true); }

// The map the lean reference marks: byte index of a colour pointer.
u8* ref_map_bytes = nullptr;
const u32* ref_map_target = nullptr;
bool ref_map_marks = false;

void ref_lean(const Call& a) {
    const SpanSetup& s = *a.s;
    const RefTex t = first_texture(s);
    const bool blend = s.use_alpha != 0;
    const bool fast = !blend && gfx_soft_switches.option[GFX_SOFT_OPT_LEANZ] != 0 && s.decal_mode == 0 &&
                      (s.depth_write & 1);
    ref_walk(s, true, a.colour, a.depth, a.n, a.z, a.c0, a.c1, a.c2, a.c3, a.sq, a.tq, a.q, a.iq,
             [&](u32* c, u16* d, s32 S, s32 T, const Lanes& sh, s32 zf) {
                 s32 z16 = z16_of(zf);
                 s32 bias = fast || blend ? 0 : s.decal_mode;
                 if (!(z16 <= *d + bias)) return;
                 Lanes tx = ref_bilinear(t, S, T);
                 if (s.detail_on) tx = ref_second_mix(s, tx, S, T);
                 Lanes x = modulate(tx, sh);
                 if (s.fog_on || blend) {
                     Lanes fog = {{s.fog_colour[0], s.fog_colour[1], s.fog_colour[2], s.fog_colour[3]}};
                     x = mix(fog, x, sh.v[3]);
                 }
                 if (blend) {
                     Lanes b = mix(x, from_word(*c), s.fog_mode);
                     if (s.fog_blend) b = mix(x, b, s.fog_mode);
                     *c = to_pixel(b);
                     return;
                 }
                 *c = to_pixel(x);
                 if (fast || s.depth_write) *d = (u16)z16;
                 if (fast && ref_map_marks) ref_map_bytes[c - ref_map_target] = 1;
             });
}

// --- Fixtures -----------------------------------------------------------------

SpanTextures textures;
const u32 KEY = 0x00204060;

void fill_textures() {
    static bool done = false;
    if (done) return;
    done = true;
    gfx_soft_build_texel16_tables();
    span_fill_textures(textures, 777);
    // Opaque and fully transparent corners for the alpha stage and the skip.
    for (int i = 0; i < 4; i++) textures.tex8[i] |= 0xFF000000u;
    for (int i = 0; i < 6; i++) textures.tex_odd[i] &= 0x00FFFFFFu;
    for (int i = 0; i < 6; i++) textures.tex16_odd[i] &= 0x7FFF;
    for (int i = 0; i < 8; i++) textures.tex16[i] &= 0x7FFF;
}

void set_second(SpanSetup& s, u16 weight) { span_set_second(s, textures, weight, 50, 2, 0x2C000); }

// Bilinear, alpha falling steeply, fog alpha 140 and a lerp colour.
SpanSetup base_state(Tex t, bool persp) {
    SpanSetup s = span_base_state(textures, t, persp, -7.5f, KEY);
    s.bilinear = 1;
    s.fog_mode = 140;
    s.lerp_colour[0] = 200;
    s.lerp_colour[1] = 17;
    s.lerp_colour[2] = 128;
    return s;
}

struct Case {
    std::string name;
    SpanSetup setup;
};

const Tex all_tex[] = {TEX8, TEX8_CLAMP, TEX_ODD, TEX16, TEX16_CLAMP, TEX16_ODD, TEX_WIDE, TEX_WIDE_CLAMP_T};
const char* const tex_names[] = {"tex8", "tex8clamp", "texodd", "tex16", "tex16clamp", "tex16odd", "wide", "wideclampt"};

// Variations every pipeline meets: perspective with shade correction, affine,
// no run rejection, q falling through 0 within the span, a steep depth.
void add_common(std::vector<Case>& out, const std::string& name, SpanSetup s) {
    out.push_back({name + "_persp", s});
    SpanSetup a = s;
    a.perspective = 0;
    a.dq_dx = 0.0f;
    out.push_back({name + "_affine", a});
    SpanSetup p = s;
    p.shade_perspective = 1;
    p.zskip_step = 0;
    out.push_back({name + "_shadepersp_noreject", p});
    SpanSetup z = s;
    z.dq_dx = -0.06f;
    z.dz_dx = 0.5f;
    z.dz_dx_fixed = (s32)(0.5f * 16776960.0f);
    out.push_back({name + "_q_to_zero_steep", z});
}

std::vector<Case> sky_states() {
    fill_textures();
    std::vector<Case> out;
    for (int ti = 0; ti < 8; ti++) add_common(out, tex_names[ti], base_state(all_tex[ti], true));
    return out;
}

std::vector<Case> lean_z_states() {
    fill_textures();
    std::vector<Case> out;
    for (int ti = 0; ti < 8; ti++) {
        for (int source = 0; source < 4; source++) {
            SpanSetup s = base_state(all_tex[ti], true);
            s.use_alpha = 1;
            s.depth_write = 0;
            s.cycle_mode = source;
            s.coverage_level = ti % 2 ? 1 : 70;
            s.edge_flags = source % 2;  // the background key on and off
            s.edge_record = ti % 3 != 1;
            s.decal_mode = ti == 2 ? 300 : 0;
            add_common(out, std::string(tex_names[ti]) + "_alpha" + std::to_string(source), s);
        }
    }
    // The pair loops: the background key on and off without edge records,
    // both texel widths of the wrap form and the general form, each alpha
    // source, so that pairs meet one pixel below the threshold and one above.
    const Tex pair_tex[] = {TEX8, TEX16, TEX8_CLAMP};
    for (int key = 0; key < 2; key++) {
        for (int ti = 0; ti < 3; ti++) {
            for (int source = 0; source < 3; source++) {
                SpanSetup s = base_state(pair_tex[ti], true);
                s.use_alpha = 1;
                s.depth_write = 0;
                s.cycle_mode = source;
                s.coverage_level = 70;
                s.edge_flags = key ? 0 : 1;
                s.edge_record = 0;
                std::vector<Case> variants;
                add_common(variants, "pairkey" + std::to_string(key) + "_" + tex_names[pair_tex[ti]] +
                                         "_alpha" + std::to_string(source), s);
                out.push_back(variants[(key + ti + source) % variants.size()]);
            }
        }
    }
    return out;
}

std::vector<Case> lean_states() {
    fill_textures();
    std::vector<Case> out;
    // Opaque: 16- and 32-bit, fog on and off, fast depth or bias / no write.
    const Tex opaque_tex[] = {TEX8, TEX16, TEX_WIDE};
    for (Tex t : opaque_tex) {
        for (int fog = 0; fog < 2; fog++) {
            for (int depth_mode = 0; depth_mode < 3; depth_mode++) {
                SpanSetup s = base_state(t, true);
                s.fog_on = fog;
                if (depth_mode == 1) s.decal_mode = 2;
                if (depth_mode == 2) s.depth_write = 0;
                add_common(out, std::string(tex_names[t]) + "_fog" + std::to_string(fog) + "_depth" +
                                    std::to_string(depth_mode), s);
            }
        }
    }
    // Runs clear of the texture's last column (a sixth of a texel a pixel)
    // over the mixed stored depths: the four-pixel loops meet runs whose
    // passing pixels make several stretches, of every length.
    for (int depth_mode = 0; depth_mode < 3; depth_mode++) {
        SpanSetup s = base_state(TEX_WIDE, true);
        s.dsq_dx = 0.01f;
        if (depth_mode == 1) s.decal_mode = 2;
        if (depth_mode == 2) s.depth_write = 0;
        add_common(out, "gentle_wide_depth" + std::to_string(depth_mode), s);
    }
    // Two textures, opaque and blended.
    for (int fog = 0; fog < 2; fog++) {
        for (int depth_mode = 0; depth_mode < 2; depth_mode++) {
            SpanSetup s = base_state(TEX8, true);
            set_second(s, fog ? 0 : 96);
            s.fog_on = fog;
            if (depth_mode) s.decal_mode = 300;
            add_common(out, "two_fog" + std::to_string(fog) + "_depth" + std::to_string(depth_mode), s);
        }
    }
    for (int two = 0; two < 2; two++) {
        for (int twice = 0; twice < 2; twice++) {
            SpanSetup s = base_state(TEX_WIDE, true);
            if (two) set_second(s, 200);
            s.use_alpha = 1;
            s.fog_on = 1;
            s.cycle_mode = 3;
            s.depth_write = 0;
            s.fog_blend = twice;
            s.fog_colour[3] = (u16)twice;
            s.coverage_level = 8;
            s.fog_mode = 100;
            add_common(out, std::string("water_two") + std::to_string(two) + "_twice" + std::to_string(twice), s);
        }
    }
    return out;
}

// Lean alpha and lean lerp: every texture form with each alpha source, fog
// on and off;
// two textures over a first texture of each form (its 16-bit flag set to show
// it is not read); the loops without alpha. The common variations, the alpha
// stage's fields and the depth fields rotate over the cases.
std::vector<Case> shaded_states() {
    fill_textures();
    std::vector<Case> out;
    const s32 sources[] = {0, 1, 2, 3, 4, -1};
    const Tex two_tex[] = {TEX8, TEX8_CLAMP, TEX_ODD, TEX_WIDE_CLAMP_T};
    s32 k = 0;
    auto add = [&](const std::string& name, SpanSetup s) {
        s.coverage_level = k % 3 == 0 ? 1 : 70;
        s.fog_mode = k % 4 == 1 ? 255 : 140;
        s.edge_flags = k % 2;
        s.edge_record = k % 5 != 2;
        s.decal_mode = k % 7 == 3 ? 300 : 0;
        s.depth_write = k % 3 != 1;
        std::vector<Case> variants;
        add_common(variants, name, s);
        out.push_back(variants[k % 4]);
        k++;
    };
    for (int use_alpha = 1; use_alpha >= 0; use_alpha--) {
        for (int fog = 0; fog < 2; fog++) {
            for (s32 source : sources) {
                if (!use_alpha && source != 0) continue;
                for (int ti = 0; ti < 8; ti++) {
                    SpanSetup s = base_state(all_tex[ti], true);
                    s.use_alpha = use_alpha;
                    s.fog_on = fog;
                    s.cycle_mode = source;
                    add(std::string(tex_names[ti]) + "_alpha" + std::to_string(use_alpha) + "_fog" +
                            std::to_string(fog) + "_source" + std::to_string(source), s);
                }
                for (int ti = 0; ti < 4; ti++) {
                    SpanSetup s = base_state(two_tex[ti], true);
                    set_second(s, (u16)(40 * ti));
                    s.texels16 = 1;
                    s.use_alpha = use_alpha;
                    s.fog_on = fog;
                    s.cycle_mode = source;
                    add("two_" + std::string(tex_names[two_tex[ti]]) + "_alpha" + std::to_string(use_alpha) +
                            "_fog" + std::to_string(fog) + "_source" + std::to_string(source), s);
                }
            }
        }
    }
    // The pair loops' forms by the draw's flags: the depth write and the
    // background key (without edge records, so that the pairs serve the
    // draw), each with both addressing forms and an alpha from the texel and
    // from the combined colour, so that pairs meet one pixel below the
    // threshold and one above.
    for (int flags = 0; flags < 4; flags++) {
        for (int ti = 0; ti < 2; ti++) {
            for (s32 source = 0; source < 2; source++) {
                SpanSetup s = base_state(ti ? TEX8_CLAMP : TEX8, true);
                s.use_alpha = 1;
                s.cycle_mode = source;
                s.coverage_level = 70;
                s.depth_write = flags & 1;
                s.edge_flags = (flags & 2) ? 0 : 1;
                s.edge_record = 0;
                std::vector<Case> variants;
                add_common(variants,
                           "pairflags" + std::to_string(flags) + "_" + tex_names[ti ? TEX8_CLAMP : TEX8] +
                               "_source" + std::to_string(source),
                           s);
                out.push_back(variants[(flags + ti + source) % variants.size()]);
            }
        }
    }
    return out;
}

std::vector<Case> lerp_z_states() {
    fill_textures();
    std::vector<Case> out;
    for (int ti = 0; ti < 8; ti++) add_common(out, tex_names[ti], base_state(all_tex[ti], true));
    return out;
}

const s32 FENCE = 8;
const s32 LONGEST = 40;
const s32 STRIP = LONGEST + 2 * FENCE + 4;

// Stored colour and depth: untouched background (key colour, far depth),
// nearer and farther surfaces, a stretch hidden behind depth 0.
void prepare(u32* colour, u16* depth) {
    span_prepare_strip(colour, depth, STRIP, KEY, 0x5000, 0x6000, FENCE + 18, FENCE + 36);
}

struct Start {
    float z, r, g, b, a, sq, tq, q;
};

// Depth inside, below and above [-1, 2]; shade beyond both ends; positions
// far outside the texture (20000 texels on a wide axis).
const Start starts[] = {
    {0.45f, 40.0f, 250.0f, -30.0f, 180.0f, -0.31f, 0.77f, 1.0f},
    {-3.0f, 300.0f, 128.0f, 128.0f, 60.0f, 1.95f, -1.4f, 0.8f},
    {2.5f, 0.0f, 255.0f, 255.0f, 255.0f, 0.02f, 0.02f, 0.5f},
    {0.2f, 255.0f, 255.0f, 255.0f, 255.0f, 2500.0f, -0.6f, 1.0f},
    {-1.5f, 128.0f, 64.0f, 200.0f, 128.0f, 0.5f, 0.5f, 1.0f},
};

// (phase, length): spans starting at several pixel phases, runs of 16 and
// shorter last runs, and the three-pixel case that makes no run test. Loops
// that go two pixels at a time meet odd lengths from odd pixels, and (the
// stored depths and texel alphas being mixed) pairs whose one pixel fails
// the depth or alpha test; loops that go four at a time meet runs that end
// 0, 1, 2 and 3 pixels past their last four.
const s32 spans[][2] = {{0, 1}, {1, 3}, {2, 4}, {3, 7},  {0, 8},  {1, 9},  {2, 6},
                        {1, 15}, {2, 16}, {3, 17}, {3, 21}, {1, 33}, {0, 40}};

typedef void (*RefFunction)(const Call&);

// Draws one state with every start and span through the pipeline and the
// reference and compares the whole fenced strip.
void compare_all(const std::string& name, const SpanSetup& s, SpanFunction fn, RefFunction ref, s32* changed) {
    for (size_t si = 0; si < sizeof(starts) / sizeof(starts[0]); si++) {
        for (const auto& span : spans) {
            const Start& st = starts[si];
            u32 gc[STRIP], wc[STRIP], pc[STRIP];
            u16 gd[STRIP], wd[STRIP], pd[STRIP];
            prepare(gc, gd);
            prepare(wc, wd);
            prepare(pc, pd);
            const float q = s.perspective ? st.q : 1.0f;
            const float iq = s.perspective ? 1.0f / q : 0.0f;
            const float f = s.shade_perspective && s.perspective ? q : 1.0f;
            const s32 at = FENCE + span[0];
            gfx_soft_edge_list_base = gc;
            gfx_soft_frame_edges.count = 0;
            ref_edges.clear();
            fn(&s, gc + at, gd + at, span[1], st.z, st.r * f, st.g * f, st.b * f, st.a * f, st.sq * q, st.tq * q,
               q, iq);
            ref({&s, wc + at, wd + at, span[1], st.z, st.r * f, st.g * f, st.b * f, st.a * f, st.sq * q,
                 st.tq * q, q, iq});
            // The same edge pixels, in the same order.
            edges_seen += gfx_soft_frame_edges.count;
            ASSERT_EQ((size_t)gfx_soft_frame_edges.count, ref_edges.size()) << name << " start " << si;
            for (size_t k = 0; k < ref_edges.size(); k++) {
                ASSERT_EQ(gfx_soft_frame_edges.pixel_index[k], ref_edges[k].pixel - wc) << name;
                ASSERT_EQ(gfx_soft_frame_edges.coverage[k], ref_edges[k].coverage) << name;
                ASSERT_EQ(gfx_soft_frame_edges.depth[k], ref_edges[k].depth) << name;
            }
            for (s32 i = 0; i < STRIP; i++) {
                ASSERT_EQ(wc[i], gc[i]) << name << " start " << si << " span " << span[0] << "+" << span[1]
                                        << " pixel " << i - at;
                ASSERT_EQ(wd[i], gd[i]) << name << " start " << si << " span " << span[0] << "+" << span[1]
                                        << " depth " << i - at;
                *changed += pc[i] != gc[i];
            }
        }
    }
}

// The hand-worked states: a 1 x 1 texture at one texel a texture width.
SpanSetup one_texel_state(const u32* texel) {
    SpanSetup s;
    memset(&s, 0, sizeof(s));
    s.texels = texel;
    s.tex_width = s.tex_height = 1;
    s.tex_width_f = s.tex_height_f = 1.0f;
    return s;
}

// A 1 x 1 second texture mixed in by `weight` in every lane.
void mix_one_texel(SpanSetup& s, const u32* second, u16 weight) {
    s.detail_on = 1;
    s.detail_texels = second;
    s.detail_width = 1;
    s.detail_limit[0] = s.detail_limit[1] = 0xFFFF;
    for (int i = 0; i < 4; i++) {
        s.detail_factor[i] = weight;
        s.detail_factor_inv[i] = (u16)(256 - weight);
    }
}

class PipeLean : public ::testing::Test {
protected:
    SoftStateSaver saver;
    void SetUp() override {
        fill_textures();
        for (int i = 0; i < GFX_SOFT_OPTIONS; i++) gfx_soft_switches.option[i] = 1;
        gfx_soft_overdraw_map = {0, nullptr, nullptr, 0};
    }
    void TearDown() override {
        gfx_soft_overdraw_map = {0, nullptr, nullptr, 0};
        gfx_soft_frame_edges.count = 0;
        gfx_soft_edge_list_base = nullptr;
    }

    // Every state with the two speed switches in all four settings, which
    // change no pixel.
    void check_table(const std::vector<Case>& cases, SpanFunction fn, RefFunction ref) {
        for (const Case& c : cases) {
            s32 changed = 0;
            for (int sw = 0; sw < 4; sw++) {
                gfx_soft_switches.option[GFX_SOFT_OPT_CLAMPTAP] = sw & 1;
                gfx_soft_switches.option[GFX_SOFT_OPT_ALPHASKIP] = sw >> 1;
                compare_all(c.name + " switches " + std::to_string(sw), c.setup, fn, ref, &changed);
                if (HasFatalFailure()) return;
            }
            EXPECT_GT(changed, 0) << c.name;
        }
    }
};

TEST_F(PipeLean, SkyMatchesTheReference) { check_table(sky_states(), gfx_soft_span_lean_sky, ref_sky); }

TEST_F(PipeLean, LerpZMatchesTheReference) {
    check_table(lerp_z_states(), gfx_soft_span_lean_lerp_z, ref_lerp_z);
}

TEST_F(PipeLean, LeanZMatchesTheReference) {
    edges_seen = 0;
    check_table(lean_z_states(), gfx_soft_span_lean_z, ref_lean_z);
    EXPECT_GT(edges_seen, 100);  // partial pixels over the key colour were recorded
}

TEST_F(PipeLean, LeanMatchesTheReferenceWithLeanZOnAndOff) {
    for (int leanz = 1; leanz >= 0; leanz--) {
        gfx_soft_switches.option[GFX_SOFT_OPT_LEANZ] = leanz;
        check_table(lean_states(), gfx_soft_span_lean, ref_lean);
        if (HasFatalFailure()) return;
    }
}

TEST_F(PipeLean, LeanAlphaMatchesTheReference) {
    edges_seen = 0;
    check_table(shaded_states(), gfx_soft_span_lean_alpha, ref_lean_alpha);
    EXPECT_GT(edges_seen, 100);
}

TEST_F(PipeLean, LeanLerpMatchesTheReference) {
    edges_seen = 0;
    check_table(shaded_states(), gfx_soft_span_lean_lerp, ref_lean_lerp);
    EXPECT_GT(edges_seen, 100);
}

// Without alpha the lean alpha and lean lerp loops read no field of the
// alpha stage: any values, and ZUL_ALPHASKIP "0", give the same pixels and
// depth, and no edge pixel is recorded.
TEST_F(PipeLean, OpaqueShadedLoopsIgnoreTheAlphaFields) {
    s32 compared = 0;
    for (SpanFunction fn : {gfx_soft_span_lean_alpha, gfx_soft_span_lean_lerp}) {
        for (const Case& c : shaded_states()) {
            if (c.setup.use_alpha) continue;
            SpanSetup other = c.setup;
            other.cycle_mode = 3;
            other.coverage_level = 255;
            other.fog_mode = 0;
            other.edge_flags = 0;
            other.edge_record = 1;
            other.backdrop = 0;
            other.backdrop_mask = 0;
            for (const Start& st : starts) {
                u32 want_c[STRIP], got_c[STRIP];
                u16 want_d[STRIP], got_d[STRIP];
                prepare(want_c, want_d);
                prepare(got_c, got_d);
                const float iq = c.setup.perspective ? 1.0f / st.q : 0.0f;
                gfx_soft_edge_list_base = got_c;
                gfx_soft_frame_edges.count = 0;
                fn(&c.setup, want_c + FENCE, want_d + FENCE, LONGEST, st.z, st.r, st.g, st.b, st.a, st.sq, st.tq,
                   st.q, iq);
                gfx_soft_switches.option[GFX_SOFT_OPT_ALPHASKIP] = 0;
                fn(&other, got_c + FENCE, got_d + FENCE, LONGEST, st.z, st.r, st.g, st.b, st.a, st.sq, st.tq, st.q,
                   iq);
                gfx_soft_switches.option[GFX_SOFT_OPT_ALPHASKIP] = 1;
                ASSERT_EQ(0, memcmp(want_c, got_c, sizeof(want_c))) << c.name;
                ASSERT_EQ(0, memcmp(want_d, got_d, sizeof(want_d))) << c.name;
                ASSERT_EQ(gfx_soft_frame_edges.count, 0) << c.name;
                compared++;
            }
        }
    }
    EXPECT_GT(compared, 100);
}

// The two-texture mix at weights 0, 128 and 256 over 1 x 1 textures, opaque,
// white shade: T1, (T1 + T2 + 1) >> 1 and T2 exactly.
TEST_F(PipeLean, LeanAlphaMixesTwoTexturesExactlyAtTheEndsAndHalfway) {
    u32 first = 0xFF10F0FFu, second_texel = 0xFF2101FEu;
    SpanSetup s = one_texel_state(&first);
    s.depth_write = 1;
    const struct {
        u16 weight;
        u32 want;
    } cases[] = {{0, 0xFF10F0FFu}, {128, 0xFF1979FFu}, {256, 0xFF2101FEu}};
    for (const auto& k : cases) {
        mix_one_texel(s, &second_texel, k.weight);
        u32 c = 0x12345678u;
        u16 d = 0x8000;
        gfx_soft_span_lean_alpha(&s, &c, &d, 1, 0.25f, 255, 255, 255, 255, 0.3f, 0.6f, 1, 0);
        EXPECT_EQ(c, k.want) << k.weight;
        EXPECT_EQ(d, 0x3FFF) << k.weight;
    }
}

// The near-w guard on and off, for the pipelines with depth.
TEST_F(PipeLean, DepthPipelinesFollowTheNearwSwitch) {
    for (const char* value : {"0", "1"}) {
        setenv("ZUL_NEARW", value, 1);
        gfx_soft_read_nearw();
        s32 changed = 0;
        for (const Case& c : lean_states()) compare_all(c.name, c.setup, gfx_soft_span_lean, ref_lean, &changed);
        for (const Case& c : lean_z_states())
            compare_all(c.name, c.setup, gfx_soft_span_lean_z, ref_lean_z, &changed);
        for (const Case& c : shaded_states()) {
            compare_all(c.name, c.setup, gfx_soft_span_lean_alpha, ref_lean_alpha, &changed);
            compare_all(c.name, c.setup, gfx_soft_span_lean_lerp, ref_lean_lerp, &changed);
        }
        EXPECT_GT(changed, 0);
    }
    unsetenv("ZUL_NEARW");
    gfx_soft_read_nearw();
}

// A hand-made 4 x 4 texture drawn by the sky pipeline, affine, one pixel per
// texel step: the pixels are worked out by hand from the filter's formula.
TEST_F(PipeLean, SkyFiltersAHandMadeTexture) {
    // Row 0: black, white, red, blue; row 1: all 0x80 grey; rows 2-3 mirror.
    u32 texels[16] = {0x00000000, 0x00FFFFFF, 0xFFFF0000, 0x800000FF,
                      0x80808080, 0x80808080, 0x80808080, 0x80808080,
                      0x80808080, 0x80808080, 0x80808080, 0x80808080,
                      0x00000000, 0x00FFFFFF, 0xFFFF0000, 0x800000FF};
    SpanSetup s;
    memset(&s, 0, sizeof(s));
    s.texels = texels;
    s.tex_width = s.tex_height = 4;
    s.mask_s = s.mask_t = 3;
    s.tex_width_f = s.tex_height_f = 4.0f;
    s.dsq_dx = 0.125f;  // half a texel per pixel
    u32 out[6] = {0};
    u16 depth[6] = {1, 2, 3, 4, 5, 6};
    // Start at texel centre (0.5, 0.5) of row 0: s = 0.5 / 4, t = 0.5 / 4.
    gfx_soft_span_lean_sky(&s, out, depth, 5, 0.7f, 0, 0, 0, 0, 0.125f, 0.125f, 1.0f, 0.0f);
    // Pixel 0: exactly texel (0, 0), black, alpha forced.
    EXPECT_EQ(out[0], 0xFF000000u);
    // Pixel 1: halfway black to white: (0 * 256 + 255 * 128) >> 8 = 127.
    EXPECT_EQ(out[1], 0xFF7F7F7Fu);
    // Pixel 2: white.
    EXPECT_EQ(out[2], 0xFFFFFFFFu);
    // Pixel 3: halfway white (ff,ff,ff) to red (ff,00,00): green and blue
    // (255 * 256 - 255 * 128) >> 8 = 127, red 255.
    EXPECT_EQ(out[3], 0xFFFF7F7Fu);
    // Pixel 4: red.
    EXPECT_EQ(out[4], 0xFFFF0000u);
    EXPECT_EQ(out[5], 0u);
    // Half a texel down, pixel 0 lies between black and grey rows: 0x80 / 2.
    u32 mid[1] = {0};
    gfx_soft_span_lean_sky(&s, mid, depth, 1, 0.7f, 0, 0, 0, 0, 0.125f, 0.25f, 1.0f, 0.0f);
    EXPECT_EQ(mid[0], 0xFF404040u);
    // The last column's right-hand neighbour is column 0: halfway from
    // blue (0,0,ff) to black gives blue 127.
    gfx_soft_span_lean_sky(&s, mid, depth, 1, 0.7f, 0, 0, 0, 0, 1.0f, 0.125f, 1.0f, 0.0f);
    EXPECT_EQ(mid[0], 0xFF00007Fu);
    // A 255/256 fraction does not quite reach the right-hand texel.
    gfx_soft_span_lean_sky(&s, mid, depth, 1, 0.7f, 0, 0, 0, 0, (0.5f + 255.0f / 256.0f) / 4.0f, 0.125f, 1.0f, 0.0f);
    EXPECT_EQ(mid[0], 0xFFFEFEFEu);
    for (int i = 0; i < 6; i++) EXPECT_EQ(depth[i], i + 1);
}

// Kind 4 reads depth for its run test and the background key, never writes it.
TEST_F(PipeLean, LeanZNeverChangesTheDepthImage) {
    for (const Case& c : lean_z_states()) {
        for (const Start& st : starts) {
            u32 colour[STRIP];
            u16 depth[STRIP], before[STRIP];
            prepare(colour, depth);
            memcpy(before, depth, sizeof(depth));
            gfx_soft_span_lean_z(&c.setup, colour + FENCE, depth + FENCE, LONGEST, st.z, st.r, st.g, st.b, st.a,
                                 st.sq, st.tq, st.q, c.setup.perspective ? 1.0f / st.q : 0.0f);
            ASSERT_EQ(0, memcmp(before, depth, sizeof(depth))) << c.name;
        }
    }
}

// ZUL_LEANZ "0" takes the general opaque loops: the same pixels and depth.
TEST_F(PipeLean, LeanZSwitchChangesNoPixel) {
    s32 compared = 0;
    for (const Case& c : lean_states()) {
        if (c.setup.use_alpha || c.setup.decal_mode != 0 || !c.setup.depth_write) continue;
        for (const Start& st : starts) {
            u32 on_c[STRIP], off_c[STRIP];
            u16 on_d[STRIP], off_d[STRIP];
            prepare(on_c, on_d);
            prepare(off_c, off_d);
            const float iq = c.setup.perspective ? 1.0f / st.q : 0.0f;
            gfx_soft_switches.option[GFX_SOFT_OPT_LEANZ] = 1;
            gfx_soft_span_lean(&c.setup, on_c + FENCE, on_d + FENCE, LONGEST, st.z, st.r, st.g, st.b, st.a, st.sq,
                               st.tq, st.q, iq);
            gfx_soft_switches.option[GFX_SOFT_OPT_LEANZ] = 0;
            gfx_soft_span_lean(&c.setup, off_c + FENCE, off_d + FENCE, LONGEST, st.z, st.r, st.g, st.b, st.a,
                               st.sq, st.tq, st.q, iq);
            ASSERT_EQ(0, memcmp(on_c, off_c, sizeof(on_c))) << c.name;
            ASSERT_EQ(0, memcmp(on_d, off_d, sizeof(on_d))) << c.name;
            compared++;
        }
    }
    EXPECT_GT(compared, 20);
}

// With the overdraw map active, the fast-depth loops mark exactly the pixels
// they write; a span outside the map's target marks nothing and draws the same.
TEST_F(PipeLean, FastDepthLoopsMarkTheOverdrawMapInsideItsTarget) {
    s32 marked = 0;
    for (const Case& c : lean_states()) {
        if (c.setup.use_alpha || c.setup.decal_mode != 0 || !c.setup.depth_write) continue;
        for (const Start& st : starts) {
            u32 gc[STRIP], wc[STRIP];
            u16 gd[STRIP], wd[STRIP];
            u8 map[STRIP + 8], want[STRIP + 8];
            memset(map, 0, sizeof(map));
            memset(want, 0, sizeof(want));
            prepare(gc, gd);
            prepare(wc, wd);
            gfx_soft_overdraw_map = {1, gc, map, STRIP};
            ref_map_bytes = want;
            ref_map_target = wc;
            ref_map_marks = true;
            const float iq = c.setup.perspective ? 1.0f / st.q : 0.0f;
            gfx_soft_span_lean(&c.setup, gc + FENCE, gd + FENCE, LONGEST, st.z, st.r, st.g, st.b, st.a, st.sq,
                               st.tq, st.q, iq);
            ref_lean({&c.setup, wc + FENCE, wd + FENCE, LONGEST, st.z, st.r, st.g, st.b, st.a, st.sq, st.tq, st.q,
                      iq});
            ref_map_marks = false;
            ASSERT_EQ(0, memcmp(gc, wc, sizeof(gc))) << c.name;
            ASSERT_EQ(0, memcmp(map, want, sizeof(map))) << c.name;
            for (u8 b : map) marked += b;

            // The map covers another target (and one too small for the
            // span): nothing is marked, the pixels are those drawn above.
            static u32 other[4];
            for (const OverdrawMap& m : {OverdrawMap{1, other, map, STRIP}, OverdrawMap{1, gc, map, FENCE + 10}}) {
                u32 oc[STRIP];
                u16 od[STRIP];
                prepare(oc, od);
                memset(map, 0, sizeof(map));
                gfx_soft_overdraw_map = m;
                gfx_soft_span_lean(&c.setup, oc + FENCE, od + FENCE, LONGEST, st.z, st.r, st.g, st.b, st.a,
                                   st.sq, st.tq, st.q, iq);
                ASSERT_EQ(0, memcmp(oc, gc, sizeof(oc))) << c.name;
                for (u8 b : map) ASSERT_EQ(b, 0) << c.name;
            }
        }
    }
    EXPECT_GT(marked, 100);
}

// Hand-worked lean pixels: the double blend and the two-texture weights.
TEST_F(PipeLean, LeanBlendsAndMixesAsWorkedByHand) {
    u32 white = 0xFFFFFFFFu, black_second = 0xFF000000u;
    SpanSetup s = one_texel_state(&white);
    s.use_alpha = 1;
    s.fog_on = 1;
    s.fog_mode = 128;  // f
    s.zskip_step = 4;
    u32 c = 0xFF000000u;
    u16 d = 0xFFFF;
    // Shade 255 with alpha 0: X = 255, no fog; once: div255(128 * 255) = 128.
    gfx_soft_span_lean(&s, &c, &d, 1, 1.0f, 255, 255, 255, 0, 0, 0, 1, 0);
    EXPECT_EQ(c, 0xFF808080u);
    c = 0xFF000000u;
    s.fog_blend = 1;
    // Twice: 128, then div255(128 * 255 + 127 * 128) = 191.
    gfx_soft_span_lean(&s, &c, &d, 1, 1.0f, 255, 255, 255, 0, 0, 0, 1, 0);
    EXPECT_EQ(c, 0xFFBFBFBFu);
    EXPECT_EQ(d, 0xFFFF);  // blended loops store no depth; z16 65535 passes

    // Weights 0 and 256 give exactly the first and the second texture.
    SpanSetup o = one_texel_state(&white);
    o.depth_write = 1;
    for (u16 w : {(u16)0, (u16)256}) {
        mix_one_texel(o, &black_second, w);
        c = 0x12345678u;
        d = 0x8000;
        gfx_soft_span_lean(&o, &c, &d, 1, 0.25f, 255, 255, 255, 255, 0.3f, 0.6f, 1, 0);
        EXPECT_EQ(c, w == 0 ? 0xFFFFFFFFu : 0xFF000000u) << w;
        EXPECT_EQ(d, 0x3FFF) << w;
    }
    // Equal depth passes; the general loop with bias 2 draws a pixel 2 behind.
    c = 0;
    d = 0x3FFF;
    gfx_soft_span_lean(&o, &c, &d, 1, 0.25f, 255, 255, 255, 255, 0.3f, 0.6f, 1, 0);
    EXPECT_EQ(c, 0xFF000000u);
    o.decal_mode = 2;
    c = 0;
    d = 0x3FFD;
    gfx_soft_span_lean(&o, &c, &d, 1, 0.25f, 255, 255, 255, 255, 0.3f, 0.6f, 1, 0);
    EXPECT_EQ(c, 0xFF000000u);
    c = 0;
    d = 0x3FFC;
    gfx_soft_span_lean(&o, &c, &d, 1, 0.25f, 255, 255, 255, 255, 0.3f, 0.6f, 1, 0);
    EXPECT_EQ(c, 0u);
}

// The pair loops read the texels of the pixel one past a run (the second of
// a pair whose first is the run's last pixel). A mixed run's pairs start at
// its first pixel that passes the depth test, so in an even run whose first
// pixel fails, the last pixel leads such a pair: there the wrap form must
// not take that pixel's right-hand texel unchecked. The texels end where an
// inaccessible page begins; the pixel past the run has its left column at
// the last one in the last row, whose right-hand texel would lie beyond
// them. Even runs of 4 (a texel a pixel) and 16 (a quarter texel a pixel),
// fast depth and the general loops: no fault, and the reference's pixels.
TEST_F(PipeLean, PairPastAnEvenRunReadsNoTexelBeyondTheTexture) {
    GuardedAsset texels(8 * 8 * sizeof(u32));
    u32* t = (u32*)texels.base;
    u32 state = 4242;
    for (int i = 0; i < 64; i++) t[i] = (state = state * 1664525u + 1013904223u) >> 4;
    SpanSetup s;
    memset(&s, 0, sizeof(s));
    s.texels = t;
    s.tex_width = s.tex_height = 8;
    s.mask_s = s.mask_t = 7;
    s.tex_width_f = s.tex_height_f = 8.0f;
    s.depth_write = 1;
    const struct {
        s32 n;
        float ds;  // texels a pixel
    } cases[] = {{4, 1.0f}, {16, 0.25f}};
    for (const auto& k : cases) {
        s.dsq_dx = k.ds / 8.0f;
        // Biased u 7.125 texels at pixel n (its column the last), 3.125 at
        // pixel 0; biased v 7.25 (the last row) throughout.
        const float sq = (7.625f - k.n * k.ds) / 8.0f, tq = 7.75f / 8.0f;
        for (int leanz = 1; leanz >= 0; leanz--) {
            gfx_soft_switches.option[GFX_SOFT_OPT_LEANZ] = leanz;
            u32 gc[STRIP], wc[STRIP];
            u16 gd[STRIP], wd[STRIP];
            for (s32 i = 0; i < STRIP; i++) {
                gc[i] = wc[i] = 0x11000000u + (u32)i;
                gd[i] = wd[i] = i == FENCE ? 0 : 0xFFFF;  // the run's first pixel fails
            }
            gfx_soft_span_lean(&s, gc + FENCE, gd + FENCE, k.n, 0.25f, 200, 150, 255, 255, sq, tq, 1, 0);
            ref_lean({&s, wc + FENCE, wd + FENCE, k.n, 0.25f, 200, 150, 255, 255, sq, tq, 1, 0});
            EXPECT_EQ(gc[FENCE], 0x11000000u + FENCE) << k.n;
            EXPECT_NE(gc[FENCE + 1], 0x11000000u + FENCE + 1) << k.n;
            ASSERT_EQ(0, memcmp(gc, wc, sizeof(gc))) << k.n << " leanz " << leanz;
            ASSERT_EQ(0, memcmp(gd, wd, sizeof(gd))) << k.n << " leanz " << leanz;
        }
    }
}

// A count of 0 or less draws nothing in any pipeline.
TEST_F(PipeLean, EmptySpansDrawNothing) {
    SpanSetup s = base_state(TEX8, true);
    u32 c[4] = {1, 2, 3, 4};
    u16 d[4] = {5, 6, 7, 8};
    for (SpanFunction fn : {gfx_soft_span_lean, gfx_soft_span_lean_alpha, gfx_soft_span_lean_lerp,
                            gfx_soft_span_lean_sky, gfx_soft_span_lean_z, gfx_soft_span_lean_lerp_z}) {
        for (s32 n : {0, -1, -100}) fn(&s, c, d, n, 0.5f, 1, 2, 3, 4, 0.1f, 0.2f, 1.0f, 1.0f);
    }
    EXPECT_EQ(c[0], 1u);
    EXPECT_EQ(c[3], 4u);
    EXPECT_EQ(d[0], 5);
    EXPECT_EQ(d[3], 8);
}

}  // namespace

// Every 16-bit texel widened four at a time gives the tables' colour in its
// tap slot: A and C in the upper lanes, B and D in the lower, whatever the
// neighbours hold (the neighbours walk other values).
TEST(PipeLeanTaps, SixteenBitTapsWidenAsTheTables) {
    gfx_soft_build_texel16_tables();
    for (u32 v = 0; v < 65536; v++) {
        const u16 a = (u16)v, b = (u16)(v * 7 + 1), c = (u16)~v, d = (u16)(v ^ 0x8421);
        const LeanTaps k = lean_taps16(lean_pair16(a, c), lean_pair16(b, d));
        const u64 upper = vget_lane_u64(vreinterpret_u64_u8(k.upper), 0);
        const u64 lower = vget_lane_u64(vreinterpret_u64_u8(k.lower), 0);
        ASSERT_EQ((u32)upper, gfx_soft_texel16_to_rgba(&a, 0)) << std::hex << v;
        ASSERT_EQ((u32)(upper >> 32), gfx_soft_texel16_to_rgba(&c, 0)) << std::hex << v;
        ASSERT_EQ((u32)lower, gfx_soft_texel16_to_rgba(&b, 0)) << std::hex << v;
        ASSERT_EQ((u32)(lower >> 32), gfx_soft_texel16_to_rgba(&d, 0)) << std::hex << v;
    }
}

// A run is "inside" only when none of its pixels has its left texel column at
// the last one (stepping each pixel in wrapping arithmetic decides it), and
// with at most a texel a pixel, whose pixels meet every column between the
// first and the last, always then. Steps either way, at the edges of the
// 16.16 range and beyond the followed range, from positions on, before and
// after the last column.
TEST(PipeLeanTaps, RunInsideOnlyWhereNoPixelReachesTheLastColumn) {
    const s32 masks[] = {0, 1, 7, 63};
    const s32 steps[] = {0, 1, 0x3FFF, 0x8000, 0xFFFF, 0x10000, 0x10001, 0x2A000, 0x3FFFFF, 0x400000, 0x40000000};
    const s32 starts[] = {0, 0x8000, 0xFFFF, 0x10000, 0x5FFFF, 0x60000, 0x3F0000, 0x3FFFFF, (s32)0x80000000u, 0x7FFFFFFF};
    int inside = 0;
    for (s32 mask : masks)
        for (s32 step : steps)
            for (int sign : {1, -1})
                for (s32 start : starts)
                    for (s32 nudge : {0, -0x8000, 0x10000 * 5 + 3})
                        for (s32 r = 1; r <= LEAN_RUN; r++) {
                            const s32 du = (s32)((u32)step * (u32)sign);
                            const s32 u = (s32)((u32)start + (u32)nudge);
                            bool reaches = false;
                            for (s32 i = 0; i < r; i++)
                                reaches |= ((s32)((u32)u + (u32)i * (u32)du) >> 16 & mask) == mask;
                            const bool got = lean_run_inside(mask, u, du, r);
                            if (reaches) ASSERT_FALSE(got) << mask << " " << u << " " << du << " " << r;
                            if (step <= 0x10000) ASSERT_EQ(got, !reaches) << mask << " " << u << " " << du << " " << r;
                            inside += got;
                        }
    EXPECT_GT(inside, 1000);
}
