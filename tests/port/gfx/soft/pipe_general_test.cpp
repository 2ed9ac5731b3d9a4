// The general span pipeline against a scalar reference of its per-lane
// formulas: a table of draw states, each drawn over a prepared strip of colour
// and depth with every setting of the three loop switches.
// The reference repeats the pipeline's float steps, so it must not fuse them
// into multiply-adds either.
#pragma GCC optimize("fp-contract=off")

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_pipe_general.h"
#include "gfx/soft/soft_span_support.h"
#include "pixel_reference.h"
#include "span_states.h"

namespace {

// --- Scalar reference -------------------------------------------------------

Lanes lerp(const Lanes& c, const Lanes& k, s32 f) {
    Lanes r;
    // f is the weight of k out of 255: 0 returns c and 255 returns k. The quotient is rounded
    // down, as in the blend_200_over_100 case, where 200 over 100 at weight 128 gives (100 * 127 +
    // 200 * 128) / 255 = 150.
    for (int i = 0; i < 4; i++) r.v[i] = d255(c.v[i] * (255 - f) + k.v[i] * f);
    return r;
}
// Moves the three colour lanes toward k and puts the alpha lane of c back. The alpha test in
// ref_span runs after the fog and, in cycle mode 0, reads that lane, so a fogged alpha would
// change which pixels are drawn.
Lanes fog(const Lanes& c, const Lanes& k, s32 f) {
    Lanes r = lerp(c, k, f);
    r.v[3] = c.v[3];
    return r;
}
// Point sampling drops the fraction with an arithmetic shift, which rounds down, so a position of
// -0.5 texels reads column -1 and not column 0. The bilinear filter gets the whole 16.16 position
// because it needs the fraction for its weights.
Lanes ref_sample(const RefTex& t, bool bil, s32 S, s32 T) {
    return bil ? ref_bilinear(t, S, T) : from_word(ref_word(t, S >> 16, T >> 16));
}

// Draws n pixels in runs of at most 16. Position, shade and depth are worked out in float at the
// start of a run and stepped in fixed point within it, so the rounding error of the steps ends
// with the run. A pixel then goes through depth test, texture, shade, fog, alpha test, blend,
// extra blends and tint, in that order. A count of 0 or less draws nothing.
void ref_span(const SpanSetup& s, u32* colour, u16* depth, s32 n, float z, float red, float green,
              float blue, float alpha, float sq, float tq, float q, float w) {
    RefTex t0 = {s.texels, s.texels16 != 0, s.tex_width, s.tex_height, s.clamp_s, s.clamp_t, s.mask_s, s.mask_t};
    // With a second texture the first one is addressed without clamping, whatever the setup asks
    // for.
    if (s.detail_on) t0.clamp_s = t0.clamp_t = 0;
    // The second texture is read as 32-bit texels even when the first has 16-bit ones, and its
    // clamps are off.
    RefTex t1 = {s.detail_texels, false, s.detail_width, 1 << 20, 0, 0, s.detail_mask_s, s.detail_mask_t};
    // second_bilinear asks for a texel copy only when there is no second texture. set_detail sets
    // the same field on two-texture draws, which must still be shaded and depth tested.
    const bool copy = !s.detail_on && s.second_bilinear;
    // Lanes run from the low byte of a colour word upwards: blue, green, red, alpha. The arguments
    // come red first, so the order changes here, and step has to follow the same order.
    float shade[4] = {blue, green, red, alpha};
    const float step[4] = {s.db_dx, s.dg_dx, s.dr_dx, s.da_dx};
    // Only the low 16 bits count, read as a signed number. Zero turns the tint stage off.
    const s32 k = (s16)(s.tint_factor & 0xFFFF);
    while (n > 0) {
        s32 r = n < 16 ? n : 16;
        float rf = (float)r;
        // 16776960 is 65535 * 256, so z24 is a 16-bit depth with 8 fraction bits: 0.25 gives
        // 4194240, which is depth 16383 (0x3FFF). Limiting z to -8..2 first keeps the product
        // inside 32 bits. NaN needs its own branch, because fmax would turn it into -8 instead of
        // 0.
        s32 z24 = std::isnan(z) ? 0 : (s32)(std::fmin(std::fmax(z, -8.0f), 2.0f) * 16776960.0f);
        float q_end = q + rf * s.dq_dx;
        // For a run that starts outside [-1, 2] the start depth comes from the backend's own
        // gfx_soft_clamp_step, when the near-w guard is on. NaN fails both comparisons and keeps
        // the 0 from above.
        if ((z < -1.0f || z > 2.0f) && gfx_soft_nearw_enabled())
            z24 = gfx_soft_clamp_step(r, s.dz_dx_fixed, z, s.dz_dx);
        // These are the affine values: the position and its step are used as given, without a
        // division.
        float w_end = 0.0f, s0 = sq, t0f = tq, ds = s.dsq_dx, dt = s.dtq_dx;
        if (s.perspective) {
            // A q that has fallen to zero or below gives a reciprocal of 0, not an infinite or
            // negative one, so the run heads for texture position 0. In the q_to_zero case a q of
            // 1 drops by 0.96 over the first run to 0.04 and is negative at the end of the second.
            w_end = q_end > 1e-12f ? 1.0f / q_end : 0.0f;
            s0 = w * sq;
            t0f = w * tq;
            // The true position is found only at the two ends of the run and the pixels between
            // are spaced evenly. The division is by the real run length, so a last run of 5 pixels
            // also ends at its own end point.
            ds = ((sq + rf * s.dsq_dx) * w_end - s0) / rf;
            dt = ((tq + rf * s.dtq_dx) * w_end - t0f) / rf;
        }
        // Positions become 16.16 texels here. Start and step are converted separately, each with
        // its own rounding, and the pipeline has to match both.
        s32 S = fixed16(s0 * s.tex_width_f), dS = fixed16(ds * s.tex_width_f);
        s32 T = fixed16(t0f * s.tex_height_f), dT = fixed16(dt * s.tex_height_f);
        s32 acc[4], acc_step[4];
        for (int i = 0; i < 4; i++) {
            // Perspective shade needs both flags. The shade arguments are then already multiplied
            // by q, and w takes that factor out again at each end of the run.
            if (s.shade_perspective && s.perspective) {
                float first = w * shade[i];
                float last = (shade[i] + rf * step[i]) * w_end;
                acc[i] = sat_trunc(first * 65536.0f);
                // The multiplication by 1 / rf is deliberate: dividing by rf can round differently
                // in the last bit, and the comparison with the pipeline is exact.
                acc_step[i] = sat_trunc((last - first) * (1.0f / rf) * 65536.0f);
            } else {
                // Without shade perspective the start still comes from the float value in each
                // run, but the step is the setup's ready-made fixed-point one, not a conversion of
                // step[i].
                acc[i] = sat_trunc(shade[i] * 65536.0f);
                acc_step[i] = s.dcolour_dx_fixed[i];
            }
        }
        for (s32 p = 0; p < r; p++) {
            // A texel copy skips the whole pixel stage: no depth test, no depth write, no shade,
            // fog or alpha.
            if (copy) {
                colour[p] = to_pixel(ref_sample(t0, s.bilinear, S, T));
            } else {
                s32 nd = z16_of(z24), od = depth[p];
                // Smaller depths are nearer, and equal depths pass. The sum is made in 32 bits, so
                // a stored 0xFFFF with a bias of 300 is 65835 and does not wrap round to a near
                // depth.
                if (od + s.decal_mode >= nd) {
                    Lanes tex = ref_sample(t0, s.bilinear, S, T);
                    if (s.detail_on) {
                        // The second position is derived from the first: shift right, shift left,
                        // add the offset, then mask with the limit. The right shift works on the
                        // signed value and keeps its sign; the rest is unsigned so that it can
                        // wrap without undefined behaviour.
                        s32 S1 = (s32)((((u32)(S >> s.detail_shift[1]) << s.detail_shift[0]) + (u32)s.detail_offset[0]) & (u32)s.detail_limit[0]);
                        s32 T1 = (s32)((((u32)(T >> s.detail_shift[3]) << s.detail_shift[2]) + (u32)s.detail_offset[1]) & (u32)s.detail_limit[1]);
                        Lanes b = ref_sample(t1, s.second_bilinear_copy, S1, T1);
                        // The weights count in 256ths and the 128 rounds to nearest, unlike the
                        // rounding down of d255. Lanes 16 and 33 at weights of 128 each give (2048
                        // + 4224 + 128) >> 8 = 25.
                        for (int i = 0; i < 4; i++)
                            tex.v[i] = (tex.v[i] * s.detail_factor_inv[i] + b.v[i] * s.detail_factor[i] + 128) >> 8;
                    }
                    Lanes sh, f;
                    for (int i = 0; i < 4; i++) {
                        // Only the value used for this pixel is limited; the accumulator runs on
                        // unlimited. A shade that starts at 300 and falls therefore stays at 255
                        // until it has really dropped below that, and one that starts at -30 stays
                        // at 0 until it has climbed above it.
                        s32 v = acc[i] >> 16;
                        v = v < 0 ? 0 : (v > 65535 ? 65535 : v);
                        sh.v[i] = v > 255 ? 255 : v;
                        f.v[i] = d255(tex.v[i] * sh.v[i]);
                    }
                    Lanes fc = {{s.fog_colour[0], s.fog_colour[1], s.fog_colour[2], s.fog_colour[3]}};
                    // The shade's alpha is the amount of fog: 0 leaves the colour alone and 255
                    // gives the pure fog colour. A lane of 200 at alpha 128 toward fog 0 becomes
                    // 200 * 127 / 255 = 99.
                    if (s.fog_on) f = fog(f, fc, sh.v[3]);
                    Lanes out = f;
                    bool drawn = true;
                    if (s.use_alpha) {
                        // Shade alpha is the default source. It serves mode 2, and also modes 3
                        // and 4 when fog is off, since the constant alpha is read only with fog
                        // on.
                        s32 a = sh.v[3];
                        if (s.cycle_mode == 0) a = f.v[3];
                        else if (s.cycle_mode == 1) a = tex.v[3];
                        else if (s.cycle_mode == 3 && s.fog_on) a = s.fog_mode;
                        else if (s.cycle_mode == 4 && s.fog_on) a = d255(tex.v[3] * s.fog_mode);
                        // An alpha equal to the reference passes. A rejected pixel keeps both its
                        // colour and its depth.
                        if (s.coverage_level > a) {
                            drawn = false;
                        } else {
                            // A pixel may count as untouched background only while its stored
                            // depth is the farthest value and edge_flags is 0. The colour is
                            // compared separately, because it is tested again after each blend.
                            bool bg = s.edge_flags == 0 && od == 0xFFFF;
                            // A full alpha, or a pixel still holding the key colour, takes the
                            // source as it is, so a partly transparent pixel does not mix with the
                            // key. With mask and key both 0 each stored colour matches, and the
                            // depth alone decides.
                            if (a >= 255 || (bg && (colour[p] & (u32)s.backdrop_mask) == (u32)s.backdrop))
                                out = f;
                            else
                                out = lerp(from_word(colour[p]), f, a);
                            // Each extra blend lays the same source over the previous result. In
                            // the extra_blend case 200 over 100 at alpha 128 gives 150 first, and
                            // then (150 * 127 + 200 * 128) / 255 = 175.
                            for (s32 e = 0; e < s.fog_blend; e++) {
                                // The result goes through a packed word between blends, as if it
                                // had been stored and read back. The key test that follows
                                // compares the lower 24 bits and does not use backdrop_mask.
                                u32 prev = to_pixel(out);
                                if (a >= 255 || (bg && (prev & 0xFFFFFF) == (u32)s.backdrop)) out = f;
                                else out = lerp(from_word(prev), f, a);
                            }
                            // The tint comes after all the blends and works on their result.
                            // Opaque draws never get here, since the stage belongs to the alpha
                            // branch.
                            if (k != 0) {
                                Lanes x;
                                // The tint target is the tint colour times the shade, or times the
                                // blended pixel when tint_multiply is set. For a pixel of 150, a
                                // tint colour of 128 and full weight, the second form gives 128 *
                                // 150 / 255 = 75.
                                for (int i = 0; i < 4; i++)
                                    x.v[i] = d255(s.tint_colour[i] * (s.tint_multiply ? out.v[i] : sh.v[i]));
                                // A target made from the shade has had no fog yet and gets it
                                // here. One made from the blended pixel already carries the fog of
                                // its source.
                                if (!s.tint_multiply && s.fog_on) x = fog(x, fc, sh.v[3]);
                                out = lerp(out, x, k);
                            }
                        }
                    }
                    if (drawn) {
                        colour[p] = to_pixel(out);
                        if (s.depth_write) depth[p] = (u16)nd;
                    }
                }
            }
            // The steps are taken for hidden and rejected pixels too, or the pixels after them
            // would shift. The additions are unsigned because far positions and steep slopes may
            // wrap, which is undefined for signed integers.
            S = (s32)((u32)S + (u32)dS);
            T = (s32)((u32)T + (u32)dT);
            for (int i = 0; i < 4; i++) acc[i] = (s32)((u32)acc[i] + (u32)acc_step[i]);
            z24 = (s32)((u32)z24 + (u32)s.dz_dx_fixed);
        }
        // The float values advance by whole runs, whatever the fixed-point steps added up to.
        // Updating pixel by pixel in float would round differently from the pipeline.
        z += rf * s.dz_dx;
        sq += rf * s.dsq_dx;
        tq += rf * s.dtq_dx;
        for (int i = 0; i < 4; i++) shade[i] += rf * step[i];
        // The reciprocal at the end of this run is reused as the start of the next, so
        // neighbouring runs meet at the same position and q is divided only once a run.
        q = q_end;
        w = w_end;
        colour += r;
        depth += r;
        n -= r;
    }
}

// --- Fixtures ---------------------------------------------------------------

SpanTextures textures;
// Used both as the background key of the states and as the untouched colour of the strip, so the
// key test has pixels to match. Its top byte is 0 because the extra blends compare it with a word
// cut to 24 bits.
const u32 KEY = 0x00204060;

// Fills the shared textures once per process. Each test that needs them calls this itself, so any
// test can be run alone. The 16-bit texel tables are built before anything is drawn.
void fill_textures() {
    static bool done = false;
    if (done) return;
    done = true;
    gfx_soft_build_texel16_tables();
    span_fill_textures(textures, 12345);
    textures.tex8[5] |= 0xFF000000u;  // some opaque texels
    textures.tex8[6] |= 0xFF000000u;
}

// Adds a second texture with the given weight. The bilinear argument is the filter of the second
// texture only; the first keeps the filter chosen in base_state.
void set_detail(SpanSetup& s, u16 factor, u8 bilinear) {
    span_set_second(s, textures, factor, 40, 1, 0x04000);
    s.second_bilinear = s.bilinear;
    s.second_bilinear_copy = bilinear;
}

// A draw state: no fog, alpha falling gently.
SpanSetup base_state(Tex t, bool bilinear, bool persp) {
    SpanSetup s = span_base_state(textures, t, persp, -4.5f, KEY);
    s.bilinear = bilinear;
    // An alpha of -1 lies outside 0..255. ref_span reads the field only in cycle modes 3 and 4
    // with fog on, and the states that use those set their own value.
    s.fog_mode = -1;
    return s;
}

struct Case {
    const char* name;
    SpanSetup setup;
};

// Builds the table by changing a setup step by step and adding a copy after each step. In the
// blocks that reuse one setup, a case inherits what the earlier lines set, so moving or removing a
// line changes the cases after it too.
std::vector<Case> state_table() {
    fill_textures();
    std::vector<Case> cases;
    auto add = [&](std::string name, const SpanSetup& s) {
        static std::vector<std::string> names;
        names.push_back(name);
        // The name is copied because Case keeps only a pointer, while the string passed in is gone
        // when add returns.
        cases.push_back({strdup(name.c_str()), s});
    };
    const Tex texes[] = {TEX8, TEX8_CLAMP, TEX_ODD, TEX16, TEX16_CLAMP, TEX16_ODD};
    const char* tex_names[] = {"tex8", "tex8clamp", "texodd", "tex16", "tex16clamp", "tex16odd"};
    for (int ti = 0; ti < 6; ti++) {
        for (int bil = 0; bil < 2; bil++) {
            std::string base = std::string(tex_names[ti]) + (bil ? "_bilinear" : "_point");
            SpanSetup s = base_state(texes[ti], bil, true);
            add(base + "_opaque", s);
            // The copy state gets its own setup so that its flag does not reach the translucent
            // and fog states, which are derived from s.
            SpanSetup c = s;
            c.second_bilinear = 1;  // texel copy
            add(base + "_copy", c);
            SpanSetup tr = s;
            tr.use_alpha = 1;
            tr.cycle_mode = ti % 3;  // combined, texel, shade alpha
            add(base + "_translucent", tr);
            SpanSetup fg = tr;
            fg.fog_on = 1;
            fg.cycle_mode = 4;
            fg.fog_mode = 170;
            fg.perspective = 0;
            add(base + "_fog_affine", fg);
        }
    }
    // Constant alpha with fog (the constant-alpha loops), key on and off.
    for (int key = 0; key < 2; key++) {
        SpanSetup s = base_state(TEX8, true, true);
        s.use_alpha = 1;
        s.fog_on = 1;
        s.cycle_mode = 3;
        s.fog_mode = 120;
        s.edge_flags = key ? 0 : 1;
        add(key ? "const_alpha_key" : "const_alpha", s);
        s.fog_mode = 7;  // below the reference: nothing drawn
        s.coverage_level = 8;
        // The word "rejected" in the name matters: the test looks for it to excuse these states
        // from having to change a pixel.
        add(key ? "const_alpha_key_rejected" : "const_alpha_rejected", s);
    }
    // Two textures.
    for (int bil = 0; bil < 2; bil++) {
        for (int bil1 = 0; bil1 < 2; bil1++) {
            for (int mode = 0; mode < 3; mode++) {
                SpanSetup s = base_state(TEX8, bil, true);
                // Mode 0 is opaque with weight 0, mode 1 blends by the combined alpha with the key
                // on, and mode 2 adds fog and a constant alpha. With two filters for each texture
                // that makes 12 states.
                set_detail(s, mode == 0 ? 0 : 96, bil1);
                s.clamp_s = 1;  // not looked at by the mixed draw
                if (mode >= 1) {
                    s.use_alpha = 1;
                    s.cycle_mode = 0;
                    s.edge_flags = 0;
                }
                if (mode == 2) {
                    s.fog_on = 1;
                    s.cycle_mode = 3;
                    s.fog_mode = 200;
                }
                add("detail_b" + std::to_string(bil) + std::to_string(bil1) + "_m" + std::to_string(mode), s);
            }
        }
    }
    {
        SpanSetup s = base_state(TEX_ODD, true, true);  // mixed draw over a size without masks
        set_detail(s, 128, 1);
        add("detail_odd", s);
        SpanSetup h = base_state(TEX16, true, false);
        set_detail(h, 64, 0);
        add("detail_tex16", h);
    }
    // Translucent details: key, extra blends, tint, alpha reference, bias.
    {
        SpanSetup s = base_state(TEX8, true, true);
        s.use_alpha = 1;
        s.cycle_mode = 2;
        s.edge_flags = 0;
        add("key", s);
        s.fog_blend = 2;
        add("key_extra_blends", s);
        s.edge_flags = 1;
        s.fog_blend = 1;
        s.tint_factor = 64;
        s.tint_colour[0] = 255;
        s.tint_colour[1] = 128;
        s.tint_colour[2] = 10;
        add("tint", s);
        s.tint_multiply = 1;
        add("tint_multiply", s);
        s.tint_multiply = 0;
        s.fog_on = 1;
        s.fog_mode = 90;
        s.cycle_mode = 3;
        add("tint_fog", s);
        // The tint, its fog and the one extra blend from the states above stay on here, so this
        // case runs them together with an alpha reference, a depth bias and no depth write.
        s.coverage_level = 85;
        s.cycle_mode = 0;
        s.decal_mode = 300;
        s.depth_write = 0;
        add("reference_bias_no_write", s);
        s.backdrop = 0;
        s.backdrop_mask = 0;
        s.edge_flags = 0;
        add("key_mask_zero", s);
    }
    // Depth: outside [-1, 2] (the caller chooses z), no run skip, shade
    // perspective, q falling to 0 within the span.
    {
        SpanSetup s = base_state(TEX8, false, true);
        // The reference has no run skip at all and never reads this field. States with the skip
        // and without it must therefore both match it: skipping may save work but not change a
        // pixel.
        s.zskip_step = 0;
        add("no_zskip", s);
        s.shade_perspective = 1;
        add("shade_perspective", s);
        s.dq_dx = -0.06f;
        add("q_to_zero", s);
        SpanSetup d = base_state(TEX8, true, false);
        d.dz_dx = 0.5f;
        // The same slope as dz_dx: 6 / 12 is 0.5 of the depth range a pixel. Float and fixed-point
        // slope have to agree, since the first places the start of each run and the second steps
        // inside it.
        d.dz_dx_fixed = (s32)(6.0f * 16776960.0f / 12.0f);
        add("steep_depth", d);
    }
    return cases;
}

const s32 SPAN = 37;  // runs of 16, 16 and 5
// Two spare pixels lie on each side of the span. They are compared as well, so a write before or
// past the span shows up as a difference.
const s32 STRIP = SPAN + 4;

// Stored colour and depth: untouched background (key colour, far depth),
// nearer and farther surfaces, a block hidden behind depth 0.
// The second run is hidden.
void prepare(u32* colour, u16* depth) { span_prepare_strip(colour, depth, STRIP, KEY, 0x7000, 0x4000, 16, 32); }

// Start values as they should appear at the first pixel. draw_both multiplies them by q where the
// pipeline expects that.
struct Start {
    float z, r, g, b, a, sq, tq, q;
};

// The starts cover a depth inside [-1, 2], below it and above it, shades under 0 and over 255, and
// a position thousands of texture widths away.
const Start starts[] = {
    {0.45f, 40.0f, 250.0f, -30.0f, 180.0f, -0.31f, 0.77f, 1.0f},
    {-3.0f, 300.0f, 128.0f, 128.0f, 60.0f, 1.95f, -1.4f, 0.8f},
    {2.5f, 0.0f, 255.0f, 255.0f, 255.0f, 0.02f, 0.02f, 0.5f},
    {0.2f, 255.0f, 255.0f, 255.0f, 255.0f, 3000.0f, -0.6f, 1.0f},
};

// Draws the same span with the pipeline and with the reference, each over its own freshly prepared
// strip. An affine draw gets q = 1 and w = 0, which leaves the texture position unscaled.
void draw_both(const SpanSetup& s, const Start& st, u32* got_c, u16* got_d, u32* want_c, u16* want_d) {
    prepare(got_c, got_d);
    prepare(want_c, want_d);
    float q = s.perspective ? st.q : 1.0f;
    float w = s.perspective ? 1.0f / q : 0.0f;
    // The shade is multiplied by q only when the draw divides it out again; otherwise the scaled
    // shade would be drawn as it is.
    float f = s.shade_perspective && s.perspective ? q : 1.0f;
    gfx_soft_span_general(&s, got_c + 2, got_d + 2, SPAN, st.z, st.r * f, st.g * f, st.b * f, st.a * f,
                          st.sq * q, st.tq * q, q, w);
    ref_span(s, want_c + 2, want_d + 2, SPAN, st.z, st.r * f, st.g * f, st.b * f, st.a * f,
             st.sq * q, st.tq * q, q, w);
}

TEST(PipeGeneral, EveryStateMatchesTheReferenceWithEverySwitchSetting) {
    const std::vector<Case> cases = state_table();
    // The switches are global and shared with the other tests in the program, so their values are
    // kept here and put back at the end.
    s32 saved[3] = {gfx_soft_switches.option[GFX_SOFT_OPT_CMSPEC],
                    gfx_soft_switches.option[GFX_SOFT_OPT_BIL64],
                    gfx_soft_switches.option[GFX_SOFT_OPT_PSVCVT]};
    for (const Case& cs : cases) {
        s32 changed = 0;
        // The three low bits of sw are the three switches, which gives all eight settings. One
        // expected result serves them all, because a switch may choose another loop but not
        // another pixel.
        for (int sw = 0; sw < 8; sw++) {
            gfx_soft_switches.option[GFX_SOFT_OPT_CMSPEC] = sw & 1;
            gfx_soft_switches.option[GFX_SOFT_OPT_BIL64] = sw >> 1 & 1;
            gfx_soft_switches.option[GFX_SOFT_OPT_PSVCVT] = sw >> 2 & 1;
            for (size_t si = 0; si < sizeof(starts) / sizeof(starts[0]); si++) {
                u32 gc[STRIP], wc[STRIP];
                u16 gd[STRIP], wd[STRIP];
                draw_both(cs.setup, starts[si], gc, gd, wc, wd);
                for (s32 i = 0; i < STRIP; i++) {
                    ASSERT_EQ(wc[i], gc[i]) << cs.name << " switches " << sw << " start " << si << " pixel " << i - 2;
                    ASSERT_EQ(wd[i], gd[i]) << cs.name << " switches " << sw << " start " << si << " pixel " << i - 2;
                }
                u32 pc[STRIP];
                u16 pd[STRIP];
                prepare(pc, pd);
                // Counts the pixels that differ from the untouched strip. Without it a state that
                // draws nothing on either side would pass unnoticed.
                for (s32 i = 0; i < STRIP; i++) changed += pc[i] != gc[i];
            }
        }
        // Every state but the rejected ones draws something.
        if (strstr(cs.name, "rejected") == nullptr) EXPECT_GT(changed, 0) << cs.name;
    }
    gfx_soft_switches.option[GFX_SOFT_OPT_CMSPEC] = saved[0];
    gfx_soft_switches.option[GFX_SOFT_OPT_BIL64] = saved[1];
    gfx_soft_switches.option[GFX_SOFT_OPT_PSVCVT] = saved[2];
}

// A uniform stored depth swept through a span's depth range, with and
// without a depth bias: runs lie wholly in front of it (where the pixels are
// not tested one by one), exactly at its edge, across it and behind it, for
// an opaque draw with depth writes and a blend without them (alpha reference
// 85, so that some pixels keep their stored word).
TEST(PipeGeneral, RunsAroundAUniformStoredDepthMatchTheReference) {
    fill_textures();
    SpanSetup opaque = base_state(TEX8, true, true);
    opaque.dz_dx = 0.00005f;  // about 3.3 depth steps a pixel
    opaque.dz_dx_fixed = (s32)(opaque.dz_dx * 16776960.0f);
    SpanSetup blend = opaque;
    blend.use_alpha = 1;
    blend.depth_write = 0;
    blend.coverage_level = 85;
    const float z = 0.45f;
    const s32 first = z16_of((s32)(z * 16776960.0f));
    // Four steps a pixel is more than the real slope of about 3.3, so the sweep runs past the
    // depth of the last pixel and also covers spans that lie wholly in front.
    const s32 last = first + SPAN * 4;
    for (SpanSetup s : {opaque, blend}) {
        for (s32 bias : {0, 300}) {
            s.decal_mode = bias;
            for (s32 stored = first - 4; stored <= last + 4; stored++) {
                u32 gc[STRIP], wc[STRIP];
                u16 gd[STRIP], wd[STRIP];
                prepare(gc, gd);
                prepare(wc, wd);
                // The bias is taken off the stored value because the depth test adds it back, so
                // both biases meet the edge at the same values of stored.
                for (s32 i = 0; i < STRIP; i++) gd[i] = wd[i] = (u16)(stored - bias);
                gfx_soft_span_general(&s, gc + 2, gd + 2, SPAN, z, 200, 90, 40, 150, 0.3f, 0.6f,
                                      1, 1);
                ref_span(s, wc + 2, wd + 2, SPAN, z, 200, 90, 40, 150, 0.3f, 0.6f, 1, 1);
                for (s32 i = 0; i < STRIP; i++) {
                    ASSERT_EQ(wc[i], gc[i]) << (s.use_alpha ? "blend" : "opaque") << " bias "
                                            << bias << " stored " << stored << " pixel " << i - 2;
                    ASSERT_EQ(wd[i], gd[i]) << (s.use_alpha ? "blend" : "opaque") << " bias "
                                            << bias << " stored " << stored << " pixel " << i - 2;
                }
            }
        }
    }
}

// Spans of every length up to two full runs and one pixel over stored depths
// that follow the span's depth with some noise, so that the pixels passing
// the depth test come in every pattern (runs whose pixels are tested one by
// one from a mask: every run length, gaps, a pixel of a pair alone), with
// biases small, large and negative, and depths limited at 0 and 0xffff.
TEST(PipeGeneral, RunsOfEveryLengthOverARoughDepthMatchTheReference) {
    fill_textures();
    SpanSetup opaque = base_state(TEX8, true, true);
    opaque.zskip_step = 0;
    SpanSetup blend = opaque;
    blend.use_alpha = 1;
    blend.depth_write = 0;
    blend.coverage_level = 85;
    struct Slope {
        float z, dz;
    };
    // Gentle slopes, and steep ones, whose runs are never taken as wholly in
    // front without a test.
    const Slope slopes[] = {{0.45f, 0.00005f}, {0.0002f, -0.00005f}, {0.9998f, 0.00005f},
                            {0.3f, 4.5f}, {0.7f, -4.5f}};
    for (SpanSetup s : {opaque, blend}) {
        for (const Slope& sl : slopes) {
            s.dz_dx = sl.dz;
            s.dz_dx_fixed = (s32)(sl.dz * 16776960.0f);
            const s32 first = z16_of((s32)(sl.z * 16776960.0f));
            // The slope in whole 16-bit depth steps: 838 / 256 gives 3 for the gentle one. The
            // lost fraction only lets the stored depths drift slowly away from the span's.
            const s32 per_pixel = s.dz_dx_fixed / 256;
            // From 65535 on, even a stored depth of 0 passes for each 16-bit depth. A negative
            // bias asks for a stored depth that is farther by that much.
            for (s32 bias : {0, 4, 300, 65535, 131072, -3, -300}) {
                s.decal_mode = bias;
                for (s32 n = 1; n <= 33; n++) {
                    u32 gc[STRIP], wc[STRIP];
                    u16 gd[STRIP], wd[STRIP];
                    prepare(gc, gd);
                    prepare(wc, wd);
                    // The seed depends only on the length and the bias, so a failing case gives
                    // the same depths when it is run again.
                    u32 noise = (u32)(n * 7919 + bias);
                    for (s32 i = 0; i < STRIP; i++) {
                        noise = noise * 1664525u + 1013904223u;
                        // The top four bits give 0..15, so the noise is -8..7 steps around the
                        // depth at which the test turns. The i - 2 lines the strip up with the
                        // span, which starts at the third element.
                        const s32 d = first + (i - 2) * per_pixel - bias + (s32)(noise >> 28) - 8;
                        // Limited before the cast: a depth of -5 would otherwise wrap to 65531 and
                        // turn a near surface into a far one.
                        gd[i] = wd[i] = (u16)(d < 0 ? 0 : d > 0xFFFF ? 0xFFFF : d);
                    }
                    gfx_soft_span_general(&s, gc + 2, gd + 2, n, sl.z, 200, 90, 40, 150, 0.3f,
                                          0.6f, 1, 1);
                    ref_span(s, wc + 2, wd + 2, n, sl.z, 200, 90, 40, 150, 0.3f, 0.6f, 1, 1);
                    for (s32 i = 0; i < STRIP; i++) {
                        ASSERT_EQ(wc[i], gc[i]) << (s.use_alpha ? "blend" : "opaque") << " z "
                                                << sl.z << " bias " << bias << " n " << n
                                                << " pixel " << i - 2;
                        ASSERT_EQ(wd[i], gd[i]) << (s.use_alpha ? "blend" : "opaque") << " z "
                                                << sl.z << " bias " << bias << " n " << n
                                                << " pixel " << i - 2;
                    }
                }
            }
        }
    }
}

// One flat-shaded pixel of a one-texel texture over a stored pixel.
struct PixelCase {
    const char* name;
    // Colour words hold alpha in the top byte, then red, green and blue.
    u32 texel;
    s32 shade;        // the three colour lanes of the shade
    s32 shade_alpha;
    u8 translucent;
    s32 alpha_source; // 2: shade alpha
    // Number of extra blends after the first.
    s32 extra;
    // Tint weight out of 255; 0 leaves the tint out.
    s32 tint;
    u8 tint_multiply;
    u16 tint_colour;
    u8 fog;
    u16 fog_colour;
    u32 stored;
    u32 want;
};

// In tint_white a pixel of 150 moves toward 255 by 64: (150 * 191 + 255 * 64) / 255 = 176, which
// is 0xB0. The wanted words have a top byte of 0xFF whatever alpha was stored or drawn.
const PixelCase pixel_cases[] = {
    {"modulate_full", 0xFFFFFFFF, 255, 255, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF},
    {"modulate_half", 0x00808080, 255, 255, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0xFF808080},
    {"modulate_floor", 0x00010101, 254, 254, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0xFF000000},
    {"shade_zero", 0xFFFFFFFF, 0, 255, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0xFF000000},
    {"fog_half_toward_zero", 0x00C8C8C8, 255, 128, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0xFF636363},
    {"fog_full_gives_fog_colour", 0x00C8C8C8, 255, 255, 0, 2, 0, 0, 0, 0, 1, 77, 0, 0xFF4D4D4D},
    {"opaque_alpha_zero_drawn", 0x00C8C8C8, 255, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0x11223344, 0xFFC8C8C8},
    {"full_alpha_writes_source", 0x00C8C8C8, 255, 255, 1, 2, 0, 0, 0, 0, 0, 0, 0x00646464, 0xFFC8C8C8},
    {"blend_200_over_100", 0x80C8C8C8, 255, 255, 1, 1, 0, 0, 0, 0, 0, 0, 0x00646464, 0xFF969696},
    {"extra_blend", 0x80C8C8C8, 255, 255, 1, 1, 1, 0, 0, 0, 0, 0, 0x00646464, 0xFFAFAFAF},
    {"alpha_zero_keeps_stored", 0x00C8C8C8, 255, 255, 1, 1, 3, 0, 0, 0, 0, 0, 0x7B646464, 0xFF646464},
    {"tint_white", 0xFF969696, 255, 255, 1, 1, 0, 64, 0, 255, 0, 0, 0, 0xFFB0B0B0},
    {"tint_glass", 0xFF969696, 255, 255, 1, 1, 0, 255, 1, 128, 0, 0, 0, 0xFF4B4B4B},
};

TEST(PipeGeneral, SinglePixelsGiveTheWorkedValues) {
    fill_textures();
    for (const PixelCase& pc : pixel_cases) {
        SpanSetup s;
        // The zeroed fields choose an affine, point-sampled draw with one texture, no depth bias
        // and an alpha reference of 0, so a case depends only on what is set below.
        memset(&s, 0, sizeof(s));
        u32 texel = pc.texel;
        s.texels = &texel;
        s.tex_width = s.tex_height = 1;
        s.tex_width_f = s.tex_height_f = 1.0f;
        s.use_alpha = pc.translucent;
        s.cycle_mode = pc.alpha_source;
        s.fog_blend = pc.extra;
        s.tint_factor = pc.tint;
        s.tint_multiply = pc.tint_multiply;
        for (int i = 0; i < 4; i++) s.tint_colour[i] = pc.tint_colour;
        s.fog_on = pc.fog;
        for (int i = 0; i < 3; i++) s.fog_colour[i] = pc.fog_colour;
        s.fog_mode = -1;
        s.edge_flags = 1;
        s.depth_write = 1;
        u32 colour = pc.stored;
        // Farther than the drawn depth of 0x3FFF, so the pixel passes the test, and not 0xFFFF, so
        // it cannot count as background.
        u16 depth = 0x8000;
        // The half keeps the value clear of a whole-number edge: 255.5 is cut to 255, and a small
        // error in the conversion could not turn it into 254.
        const float sh = (float)pc.shade + 0.5f;
        gfx_soft_span_general(&s, &colour, &depth, 1, 0.25f, sh, sh, sh, (float)pc.shade_alpha + 0.5f,
                              0.5f, 0.5f, 1.0f, 0.0f);
        EXPECT_EQ(pc.want, colour) << pc.name;
        EXPECT_EQ(0x3FFF, depth) << pc.name;  // 0.25 of the range
    }
}

TEST(PipeGeneral, EmptySpansAndTexelCopiesLeaveTheDepthAlone) {
    fill_textures();
    SpanSetup s = base_state(TEX8, true, true);
    u32 colour[STRIP], before_c[STRIP];
    u16 depth[STRIP], before_d[STRIP];
    prepare(colour, depth);
    memcpy(before_c, colour, sizeof(colour));
    memcpy(before_d, depth, sizeof(depth));
    // Counts of 0 and below must return before anything is read as a run length; the whole strip
    // is compared, not only its first pixels.
    for (s32 n : {0, -1, -100}) {
        gfx_soft_span_general(&s, colour, depth, n, 0.0f, 255, 255, 255, 255, 0, 0, 1, 1);
        EXPECT_EQ(0, memcmp(colour, before_c, sizeof(colour)));
        EXPECT_EQ(0, memcmp(depth, before_d, sizeof(depth)));
    }
    s.second_bilinear = 1;  // texel copy, with depth writes asked for
    s.depth_write = 1;
    gfx_soft_span_general(&s, colour + 1, depth + 1, SPAN, 0.0f, 0, 0, 0, 0, 0.1f, 0.2f, 1, 1);
    EXPECT_EQ(0, memcmp(depth, before_d, sizeof(depth)));
    // The copied texels come out with a full alpha byte, whatever alpha the texture holds.
    for (s32 i = 1; i <= SPAN; i++) EXPECT_EQ(0xFF000000u, colour[i] & 0xFF000000u) << i;
    // The pixels just before and just after the copied span keep their stored colour.
    EXPECT_EQ(before_c[0], colour[0]);
    EXPECT_EQ(before_c[SPAN + 1], colour[SPAN + 1]);
}

}  // namespace
