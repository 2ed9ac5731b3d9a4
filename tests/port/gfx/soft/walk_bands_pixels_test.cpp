// The band walker's own pixel code against a scalar reference of its per-lane
// formulas: a table of draw states (texel filters, combines, fog, alpha
// sources, the alpha stage, the second texture, the box filter, the lerp row
// loop, perspective shade), each drawn over a prepared target with every
// setting of the switches that pick its special runs. The walker marks the
// coverage map, which gives the reference each row's run; from there the
// reference repeats the walker's float steps, so it must not fuse them into
// multiply-adds either.
#pragma GCC optimize("fp-contract=off")

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/soft/soft_edge.h"
#include "gfx/soft/soft_span_support.h"
#include "gfx/soft/soft_walk_bands.h"
#include "pixel_reference.h"
#include "walk_support.h"

namespace {

using namespace walk;

// --- Scalar reference -------------------------------------------------------

s32 clampi(s32 v, s32 lo, s32 hi) { return v < lo ? lo : v > hi ? hi : v; }
// A NaN compares false with both limits and comes back as it is; a limit itself is inside the
// range.
float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
// Lane k of a 32-bit pixel: lane(0x80112233, 0) is 0x33 and lane 3 is 0x80. The masking after the
// shift leaves 0 to 255, so the products below never start from a negative lane.
s32 lane(u32 word, int k) { return (s32)(word >> (8 * k) & 255); }  // 0 blue .. 3 alpha
// Floor division of a * b by 255 without a divide, exact for two bytes: 255 * 255 = 65025 gives
// (65025 + 1 + 254) >> 8 = 255, and a product of 254 gives 0 where 255 gives 1. It truncates; the
// second texture's multiply further down rounds to nearest instead, so the two are not
// interchangeable.
s32 mul255(s32 a, s32 b) { return (a * b + 1 + ((a * b) >> 8)) >> 8; }

// The index counts texels, not bytes, for either format. Sixteen-bit texels are widened here, so
// the filters and combines below handle a single 32-bit layout.
u32 texel_at(const void* texels, bool is16, s32 index) {
    return is16 ? widen16(((const u16*)texels)[index]) : ((const u32*)texels)[index];
}
// Brings a texel index into the axis: clamp wins over the mask, and the remainder is taken only
// with a negative mask. For k = -1 a clamped axis gives 0, a mask of 7 gives 7, and size 6 without
// a mask gives -1 % 6 = -1, moved up to 5. The size must not be 0 on the remainder path.
s32 address(s32 k, s32 size, s32 clamp, s32 mask) {
    if (clamp) return clampi(k, 0, size - 1);
    if (mask >= 0) return k & mask;
    const s32 r = k % size;
    return r < 0 ? r + size : r;
}

// The addressing rule of one axis, in the order address() takes it, so that bilinear() can treat s
// and t alike and the second texture can bring its own rule.
struct Axis {
    s32 size, clamp, mask;
};

// Bilinear filter over 16.16 texel positions. Half a texel is taken off first because texel
// centres lie at .5: u = 0x18000 becomes 0x10000, fraction 0, and reads column 1 alone, while u =
// 0 becomes -0x8000, which is column -1 with fraction 128, an even mix of columns -1 and 0.
u32 bilinear(const void* texels, bool is16, s32 pitch, s32 u, s32 v, Axis as, Axis at) {
    const s32 u1 = u - 32768, v1 = v - 32768;
    const s32 fu = (u1 >> 8) & 255, fv = (v1 >> 8) & 255;
    // The neighbour is addressed on its own after the + 1, not taken as s0 + 1, so it wraps or
    // clamps at the edge: from column 7 of 8 a mask of 7 leads to column 0 and a clamp stays on 7.
    const s32 s0 = address(u1 >> 16, as.size, as.clamp, as.mask), s1 = address((u1 >> 16) + 1, as.size, as.clamp, as.mask);
    const s32 t0 = address(v1 >> 16, at.size, at.clamp, at.mask), t1 = address((v1 >> 16) + 1, at.size, at.clamp, at.mask);
    const u32 a = texel_at(texels, is16, t0 * pitch + s0), b = texel_at(texels, is16, t0 * pitch + s1);
    const u32 c = texel_at(texels, is16, t1 * pitch + s0), d = texel_at(texels, is16, t1 * pitch + s1);
    u32 out = 0;
    for (int k = 0; k < 4; k++) {
        // The two weights add up to 256, so a lane cannot exceed 255. Each of the three mixes
        // truncates, hence the order counts: along s first, then along t. Swapping the axes can
        // change the lowest bit.
        const s32 top = (lane(a, k) * (256 - fu) + lane(b, k) * fu) >> 8;
        const s32 bottom = (lane(c, k) * (256 - fu) + lane(d, k) * fu) >> 8;
        out |= (u32)((top * (256 - fv) + bottom * fv) >> 8) << (8 * k);
    }
    return out;
}

// Averages the texels of one row under a window `width` wide around `centre`, both 16.16, each
// weighted by its overlap. Centre 2.0 and width 1.5 span 1.25 to 2.75: texels 1 and 2 with weight
// 192 each. Alpha is the plain average; colour is the plain average too, or with alpha_weighted
// one in which each texel also counts by its alpha, so that transparent texels add no colour.
u32 box_filter(const void* texels, bool is16, s32 row_base, s32 centre, s32 width, s32 size,
               s32 clamp, s32 mask, bool alpha_weighted) {
    s32 x = centre - width / 2;
    const s32 end = x + width;
    u32 total_l = 0, total_la = 0, sum[3] = {0, 0, 0};
    while (x < end) {
        const s32 i = x >> 16;
        // The end of texel i or of the window, whichever comes first. The shift is made unsigned
        // because i can be negative left of the texture, and `x` moves forward each time, so the
        // loop ends.
        const s32 next = (s32)((u32)(i + 1) << 16) > end ? end : (s32)((u32)(i + 1) << 16);
        // Overlap in 256ths of a texel: 256 for a whole one, 0 for a sliver below 1/256, which
        // then adds nothing. With windows of at most 3 texels the sums stay below 768 * 255 * 255,
        // about 50 million, well within 32 bits.
        const u32 l = (u32)(next - x) >> 8;
        const u32 texel = texel_at(texels, is16, row_base + address(i, size, clamp, mask));
        const u32 a = texel >> 24;
        total_l += l;
        total_la += l * a;
        // The plain average uses 255 in place of the alpha, so both kinds have the same scale and
        // an opaque row gives the same colour either way.
        for (int k = 0; k < 3; k++) sum[k] += (alpha_weighted ? l * a : l * 255) * (u32)lane(texel, k);
        x = next;
    }
    if (total_l == 0) return 0;
    const u32 d = alpha_weighted ? total_la : total_l * 255;
    // Weighted, with every texel under the window at alpha 0: there is no colour to average, and
    // the return avoids a division by zero.
    if (d == 0) return 0;
    return (total_la / total_l) << 24 | (sum[2] / d) << 16 | (sum[1] / d) << 8 | sum[0] / d;
}

// Which switch settings a draw is made with.
struct Switches {
    // In ref_run nearin gates the inside-the-texture path, uiloop and uineon must both be on for
    // the lerp row loop (which needs nearin as well, through `inside`), and hud_filter gates the
    // box filter.
    bool nearin, uiloop, uineon, hud_filter;
};

// Pixels the reference drew on each special path, so the table is known to
// reach them: box filter, lerp row loop, nearest inside the texture, second
// texture.
struct PathCounts {
    // Counted for whole pieces of a run, hidden and discarded pixels included. The paths overlap:
    // a lerp row pixel is counted under `inside` as well.
    int box, lerp_row, inside, second;
};
// ref_run adds to it in every test, so a test that wants to judge the counts must clear it first.
PathCounts g_paths;

// The edge pixels the reference records (for a draw with edge_record on):
// the pixel's index from g_ref_edge_base, its depth and coverage, in the
// order drawn.
struct RefEdge {
    // An offset in pixels into the reference's own picture. The walker's records refer to another
    // buffer, but both pictures are W x H, so equal offsets mean the same pixel.
    s32 index;
    u16 depth;
    u8 coverage;
};
std::vector<RefEdge> g_ref_edges;
// Set by draw_and_reference before the rows are run; ref_run subtracts it from its pixel pointer
// to get a record's index.
const u32* g_ref_edge_base = nullptr;

// One row's run [x0, x0 + n) of row y, as the walker's pixel code draws it.
void ref_run(const SoftFixedTriangle& t, const Switches& sw, s32 y, s32 x0, s32 n, u32* cp, u16* dp) {
    // Interpolants at the run's first pixel.
    const float yc = (float)y + 0.5f;
    // The weights of the three vertices at the run's first pixel: each edge is evaluated at the
    // row's centre (y + 0.5) and scaled by inv_area, then moved from x_min to x0 by its
    // x-gradient. The order of these float operations is part of what is compared, so a rearranged
    // but equal formula may differ in the last bit.
    const float* e[3] = {t.edge0, t.edge1, t.edge2};
    float l[3];
    for (int i = 0; i < 3; i++) {
        const float m = (e[i][0] - (yc - e[i][2]) * e[i][1]) * t.inv_area;
        l[i] = m + t.weight_dx[i] * (float)(x0 - t.x_min);
    }
    // An attribute at the run's start is the weighted sum of its three vertex values. z, q, sq, tq
    // and the colours all go through it, so they share one set of weights.
    auto at = [&](const float* v) { return l[0] * v[0] + l[1] * v[1] + l[2] * v[2]; };
    float z = at(t.vert_z), q = at(t.vert_q), sq = at(t.vert_sq), tq = at(t.vert_tq);
    float c[4];  // alpha, blue, green, red
    const float* vc[4] = {t.vert_alpha, t.vert_blue, t.vert_green, t.vert_red};
    // A flat triangle takes the first vertex's colour with no interpolation, which leaves out the
    // rounding of the weighted sum.
    for (int k = 0; k < 4; k++) c[k] = t.flat ? vc[k][0] : at(vc[k]);
    // A q that is zero, negative or tiny gives w = 0 rather than an infinity; the texture position
    // then falls to 0 and stays finite.
    float w = (t.perspective && q > 1e-12f) ? 1.0f / q : 0.0f;

    const bool textured = t.tex_entry != nullptr;
    const bool second = textured && t.second_entry != nullptr;
    const TextureArenaEntry* e2 = t.second_entry;
    const DetailTextureSelection& d = t.detail_copy;
    const Axis as = {t.tex_width, t.clamp_s, t.mask_s}, ax_t = {t.tex_height, t.clamp_t, t.mask_t};
    // The run is drawn in pieces of at most 16 pixels. The perspective divide is made at the ends
    // of a piece only and everything between them moves in fixed-point steps, so the piece length
    // is part of the picture: 49 pixels go as 16, 16, 16 and 1.
    for (s32 done = 0; done < n;) {
        const s32 len = n - done < 16 ? n - done : 16;
        const float flen = (float)len;
        // The end of a piece is the first pixel of the next one, not its own last pixel. Its q and
        // w are carried over at the bottom of the loop, so neighbouring pieces meet at the same
        // value.
        const float q_end = q + flen * t.dq_dx;
        const float w_end = t.perspective ? (q_end > 1e-12f ? 1.0f / q_end : 0.0f) : 0.0f;

        s32 u = 0, v = 0, du = 0, dv = 0;
        if (textured) {
            // The affine case: sq and tq are used as they are, with the triangle's constant steps.
            float us = sq, vs = tq, dus = t.dsq_dx, dvs = t.dtq_dx;
            if (t.perspective) {
                us = w * sq;
                vs = w * tq;
                const float ue = (sq + flen * t.dsq_dx) * w_end, ve = (tq + flen * t.dtq_dx) * w_end;
                // The step joins the divided positions at both ends of the piece. A short piece
                // divides by its length here, while the shade below multiplies by the reciprocal;
                // those can round differently, so the two forms are kept apart.
                dus = len == 16 ? (ue - us) * 0.0625f : (ue - us) / flen;
                dvs = len == 16 ? (ve - vs) * 0.0625f : (ve - vs) / flen;
            }
            // To 16.16 texels. The limit of 16000 applies to the position already scaled by the
            // texture size, and keeps the product within 32 bits: 16000 * 65536 is 1048576000,
            // below 2^31.
            auto fixed = [](float x) { return sat_trunc(clampf(x, -16000.0f, 16000.0f) * 65536.0f); };
            u = fixed(us * (float)t.tex_width);
            du = fixed(dus * (float)t.tex_width);
            v = fixed(vs * (float)t.tex_height);
            dv = fixed(dvs * (float)t.tex_height);
        }
        s32 zf;
        // Depth in fixed point: 16776960 is 65535 * 256, so a shift by 8 gives the stored 16-bit
        // depth. A start outside [-1, 2] goes through gfx_soft_clamp_step with the guard on.
        // Otherwise it is limited to [-8, 2], whose ends, -134215680 and 33553920, both fit 32
        // bits.
        if ((z < -1.0f || z > 2.0f) && gfx_soft_nearw_enabled())
            zf = gfx_soft_clamp_step(len, t.dz_dx_fixed, z, t.dz_dx);
        else
            zf = sat_trunc(clampf(z, -8.0f, 2.0f) * 16776960.0f);
        s32 cf[4], cstep[4];
        for (int k = 0; k < 4; k++) {
            if (t.shade_perspective && t.perspective) {
                // With perspective shade the colours were interpolated multiplied by q, so each is
                // multiplied by w at both ends of the piece and stepped linearly between them.
                const float inv = len == 16 ? 0.0625f : 1.0f / flen;
                cf[k] = sat_trunc(c[k] * w * 65536.0f);
                cstep[k] = sat_trunc(((c[k] + flen * t.colour_dx[k]) * w_end - c[k] * w) * inv * 65536.0f);
            } else {
                cf[k] = sat_trunc(c[k] * 65536.0f);
                // Without perspective shade the step is the triangle's own fixed-point gradient,
                // the same for each piece; only the start is taken anew from the float value.
                cstep[k] = t.colour_dx_fixed[k];
            }
        }

        // The box filter needs a HUD triangle with nearest texels and a step along s between 66847
        // / 65536, about 1.02, and 3 texels a pixel. A smaller step would average hardly more than
        // one texel. A mirrored picture, with du negative, does not qualify.
        const bool box = textured && t.hud_filter && !t.bilinear && sw.hud_filter && du >= 66847 && du <= 196608;
        // The position at the piece's last pixel. It is worked out in 64 bits because du can reach
        // about 2^30, and fifteen such steps overflow 32. The steps are linear, so if the first
        // and last pixels are inside the texture, those between them are too.
        const s64 ue = (s64)u + (s64)du * (len - 1), ve = (s64)v + (s64)dv * (len - 1);
        const s64 wl = (s64)t.tex_width << 16, hl = (s64)t.tex_height << 16;
        const bool inside = textured && !t.bilinear && sw.nearin && u >= 0 && u < wl && ue >= 0 &&
                            ue < wl && v >= 0 && v < hl && ve >= 0 && ve < hl;
        // The combine this loop draws is the constant lerped to the shade. It reads no depth to
        // hide pixels and it wraps no coordinates, so it is taken only with the depth test off and
        // the whole piece inside the texture.
        const bool lerp_row = sw.uiloop && sw.uineon && textured && inside && t.colour_combine &&
                              t.texel_colour && t.lerp_to_shade && !t.alpha_as_colour && !t.bilinear &&
                              !t.fog_on && !second && !box && !t.depth_test;

        g_paths.box += box ? len : 0;
        g_paths.lerp_row += lerp_row ? len : 0;
        g_paths.inside += inside ? len : 0;
        g_paths.second += second ? len : 0;
        for (s32 i = 0; i < len; i++) {
            u32* px = cp + done + i;
            u16* pz = dp + done + i;
            // zf may run out of range within a piece, so each pixel's depth is limited to 16 bits
            // on its own.
            const s32 zq = clampi(zf >> 8, 0, 65535);
            s32 sh[4];  // alpha, blue, green, red
            for (int k = 0; k < 4; k++)
                sh[k] = t.flat ? t.flat_argb[k] : clampi((cf[k] >> 16), 0, 255);
            // From here the colours are in the order blue, green, red, matching lanes 0 to 2 of a
            // pixel; the alpha leading in sh is split off.
            const s32 sa = sh[0], S[3] = {sh[1], sh[2], sh[3]};

            if (lerp_row) {
                // The lerp row loop: the constant lerped toward the shade.
                const u32 texel = texel_at(t.texels, t.texels16, (v >> 16) * t.tex_width + (u >> 16));
                s32 G[3];
                for (int k = 0; k < 3; k++) {
                    const s32 C = S[k], E = t.lerp_colour[k], T = lane(texel, k);
                    // The difference is split into a rise and a fall, one of them 0, so neither
                    // product is negative and 255 * 255 = 65025 still fits the 16-bit mask.
                    const s32 up = C > E ? C - E : 0, down = E > C ? E - C : 0;
                    G[k] = (E + d255((up * T) & 0xFFFF) - d255((down * T) & 0xFFFF)) & 0xFFFF;
                }
                bool write = true;
                if (t.use_alpha) {
                    const s32 ta = lane(texel, 3);
                    // The blend alpha is the shade's, the texel's or the product of the two. Below
                    // the coverage level the pixel is left alone.
                    const s32 h = !t.alpha_from_texel ? sa : !t.alpha_modulate ? ta : mul255(ta, sa);
                    if (h < t.coverage_level) {
                        write = false;
                    } else if (h <= 254 && !(t.edge_flags == 0 && *pz == 0xFFFF &&
                                             (*px & 0xFFFFFF) == (u32)t.backdrop)) {
                        for (int k = 0; k < 3; k++) G[k] = d255(h * (G[k] & 255) + (255 - h) * lane(*px, k));
                    }
                }
                if (write) *px = 0xFF000000u | (u32)(G[2] & 255) << 16 | (u32)(G[1] & 255) << 8 | (u32)(G[0] & 255);
            } else if (!(t.depth_test && *pz + t.decal_mode < zq)) {
                // Stays 0 when there is no texture; the combine and the alpha then take the shade
                // and do not look at it.
                u32 texel = 0;
                if (textured) {
                    if (t.bilinear) {
                        texel = bilinear(t.texels, t.texels16, t.tex_width, u, v, as, ax_t);
                    } else if (box) {
                        // Only s is filtered: v picks a single row, already wrapped or clamped,
                        // and the window along it is one pixel step wide. The colours are weighted
                        // by alpha just when the draw uses alpha.
                        texel = box_filter(t.texels, t.texels16, address(v >> 16, t.tex_height, t.clamp_t, t.mask_t) * t.tex_width,
                                           u, du, t.tex_width, t.clamp_s, t.mask_s, t.use_alpha);
                    } else {
                        texel = texel_at(t.texels, t.texels16,
                                         address(v >> 16, t.tex_height, t.clamp_t, t.mask_t) * t.tex_width +
                                             address(u >> 16, t.tex_width, t.clamp_s, t.mask_s));
                    }
                    if (second) {
                        // The second position is derived from the first one's fixed-point value by
                        // shifts, right before left. With s_left_shift 1, u = 0x18000 (1.5 texels)
                        // becomes 0x30000 (3.0).
                        s32 u2 = ((u >> d.s_right_shift) << d.s_left_shift);
                        s32 v2 = ((v >> d.t_right_shift) << d.t_left_shift);
                        // Clamped, the raw offset is added and the sum held to [0, s_limit].
                        // Otherwise the sum wraps by a mask, which needs a power-of-two size: for
                        // width 4, 0x60000 + 0x18000 = 0x78000 is masked with 0x3FFFF to 0x38000,
                        // column 3.
                        u2 = d.clamp_s_on ? clampi(u2 + d.raw_s_offset, 0, d.s_limit)
                                          : (u2 + d.s_offset) & (s32)(((u32)e2->width << 16) - 1);
                        v2 = d.clamp_t_on ? clampi(v2 + d.raw_t_offset, 0, d.t_limit)
                                          : (v2 + d.t_offset) & (s32)(((u32)e2->height << 16) - 1);
                        // Both readings mask the column and row once more, clamped or not, so a
                        // clamp limit beyond the texture's sides still leads to one of its own
                        // texels.
                        const u32 t1 = t.second_bilinear
                                           ? bilinear(e2->texels, e2->texels16, e2->width, u2, v2,
                                                      {e2->width, 0, e2->width - 1}, {e2->height, 0, e2->height - 1})
                                           : texel_at(e2->texels, e2->texels16,
                                                       ((v2 >> 16) & (e2->height - 1)) * e2->width + ((u2 >> 16) & (e2->width - 1)));
                        u32 mixed = 0;
                        for (int k = 0; k < 4; k++) {
                            s32 x;
                            // With enable set the colours are multiplied, rounded to nearest: 200
                            // * 150 gives 118, where mul255 would give 117. The alpha is still
                            // mixed by its factor. With enable clear all four lanes are mixed, a
                            // factor of 256 taking the second texel alone.
                            if (d.enable != 0)
                                x = k < 3 ? ((lane(texel, k) * lane(t1, k) + 128) + ((lane(texel, k) * lane(t1, k) + 128) >> 8)) >> 8
                                          : (lane(texel, 3) * (256 - d.factors[3]) + lane(t1, 3) * d.factors[3] + 128) >> 8;
                            else
                                x = (lane(t1, k) * d.factors[k] + lane(texel, k) * (256 - d.factors[k]) + 128) >> 8;
                            mixed |= (u32)(x & 255) << (8 * k);
                        }
                        // The mixed texel replaces the first one, so its alpha also counts in the
                        // combine and the alpha stage below.
                        texel = mixed;
                    }
                }

                // Combine.
                const s32 ta = lane(texel, 3);
                s32 T[3] = {lane(texel, 0), lane(texel, 1), lane(texel, 2)};
                s32 col[3];
                for (int k = 0; k < 3; k++) {
                    const s32 L = t.lerp_colour[k];
                    // The order of these tests is the order of precedence. An untextured draw has
                    // the shade's colour whatever the combine flags say, and modulate_fast hides
                    // the flags after it, but only when depth tested, without a second texture and
                    // without the box filter; otherwise the general rules decide.
                    if (!textured) col[k] = S[k];
                    else if (t.modulate_fast && t.depth_test && !second && !box) col[k] = mul255(T[k], S[k]);
                    else {
                        // With alpha_as_colour the raw texel alpha stands in for each colour
                        // channel. alpha_inverse does not enter here, only in the alpha further
                        // down.
                        const s32 tk = t.alpha_as_colour ? ta : T[k];
                        // The lerps divide by 255 with C's truncation towards zero, so a fall is
                        // rounded like a rise: from 100 to 50 with weight 128 is 100 + (-6400 /
                        // 255) = 75. An arithmetic shift would round a fall the other way.
                        if (!t.texel_colour) col[k] = S[k];
                        else if (!t.colour_combine) col[k] = tk;
                        else if (t.lerp_to_shade) col[k] = L + tk * (S[k] - L) / 255;
                        else if (t.lerp_to_constant) col[k] = S[k] + tk * (L - S[k]) / 255;
                        else if (t.colour_add) col[k] = S[k] + tk > 255 ? 255 : S[k] + tk;
                        else col[k] = mul255(tk, S[k]);
                    }
                }

                // Alpha, fog.
                // An inverted texel alpha enters as 255 - alpha.
                const bool texel_alpha = textured && t.alpha_from_texel;
                const s32 tpart = t.alpha_inverse ? 255 - ta : ta;
                s32 alpha = !texel_alpha ? sa : !t.alpha_modulate ? tpart : mul255(tpart, sa);
                // The shade's alpha is the fog amount: 0 keeps the colour and 255 gives the fog
                // colour. Fog is applied before the alpha stage, so the blend below mixes the
                // fogged colour.
                if (t.fog_on) {
                    for (int k = 0; k < 3; k++) {
                        const s32 x = col[k] * (255 - sa) + t.fog_rgb[k] * sa;
                        col[k] = (x + 1 + (x >> 8)) >> 8;
                    }
                    // The shade alpha is spent on the fog, so a fog mode of 0 or more supplies the
                    // alpha instead, scaled by the texel's part if that is used and below 255.
                    // With a negative mode the alpha worked out above stays.
                    if (t.fog_mode >= 0)
                        alpha = (!texel_alpha || tpart == 255) ? t.fog_mode : mul255(tpart, t.fog_mode);
                }

                // Alpha stage, write.
                bool write = true;
                if (t.use_alpha) {
                    // A pixel exactly at the level is kept: level 85 drops alpha 84 and takes 85.
                    // A dropped pixel writes neither colour nor depth.
                    if (t.coverage_level > alpha) {
                        write = false;
                    } else if (alpha < 255) {
                        // Nothing has been drawn where the depth is still the farthest and the
                        // colour is the backdrop's. Such a pixel takes the new colour unblended,
                        // so the key colour does not bleed into the edge. With mask and backdrop
                        // both 0 the colour test always holds and the depth alone decides.
                        const bool untouched = t.edge_flags == 0 && *pz == 0xFFFF &&
                                               (*px & (u32)t.backdrop_mask) == (u32)t.backdrop;
                        // The colour goes in at full strength, so the record keeps the coverage
                        // that was not applied. The depth is the one about to be stored, or the
                        // farthest if this draw stores none.
                        if (untouched && t.edge_record)
                            g_ref_edges.push_back({(s32)(px - g_ref_edge_base),
                                                   (u16)(t.depth_test && t.depth_write ? zq : 0xFFFF),
                                                   (u8)alpha});
                        if (!untouched)
                            for (int k = 0; k < 3; k++) {
                                const s32 x = col[k] * alpha + lane(*px, k) * (255 - alpha);
                                col[k] = (x + 1 + (x >> 8)) >> 8;
                            }
                    }
                }
                // The alpha byte is always written as 255, whatever the blend. Depth is stored
                // only if the draw both tests and writes it.
                if (write) {
                    *px = 0xFF000000u | (u32)col[2] << 16 | (u32)col[1] << 8 | (u32)col[0];
                    if (t.depth_test && t.depth_write) *pz = (u16)zq;
                }
            }
            // Stepped for each pixel, drawn or not, since a hidden pixel must still move the next
            // one along. The unsigned sum wraps where signed overflow would be undefined, and the
            // start from gfx_soft_clamp_step relies on that wrapping.
            zf = (s32)((u32)zf + (u32)t.dz_dx_fixed);
            u += du;
            v += dv;
            for (int k = 0; k < 4; k++) cf[k] = (s32)((u32)cf[k] + (u32)cstep[k]);
        }
        // The next piece starts from these float values, not from where the fixed-point ones
        // ended, so the rounding of the steps does not add up beyond one piece.
        z += flen * t.dz_dx;
        q = q_end;
        sq += flen * t.dsq_dx;
        tq += flen * t.dtq_dx;
        for (int k = 0; k < 4; k++) c[k] += flen * t.colour_dx[k];
        w = w_end;
        done += len;
    }
}

// --- Fixtures ---------------------------------------------------------------

u32 rng_state = 4321;
// One sequence feeds all the textures of this file. The shift drops the lowest bits, which repeat
// after few steps in a generator of this kind.
u32 rnd() {
    rng_state = rng_state * 1103515245u + 12345u;
    return rng_state >> 8;
}

u32 tex8[8 * 8];
u16 tex16[8 * 8];
u32 tex_odd[6 * 5];
u32 tex_shadow[8 * 8];
u32 second32[4 * 4];
u16 second16[4 * 4];
// The top byte is 0 so that the key equals a stored pixel masked with 0xFFFFFF, whatever alpha
// byte is stored.
const u32 KEY = 0x00405060;

// Fills once per process, in a fixed order from one sequence, so the texels are the same whichever
// tests run and in whichever order. Another fill placed in the middle would change the texels
// after it.
void fill_textures() {
    static bool done = false;
    if (done) return;
    done = true;
    for (u32& t : tex8) t = rnd() ^ (rnd() << 8);
    for (u16& t : tex16) t = (u16)rnd();
    for (u32& t : tex_odd) t = rnd() ^ (rnd() << 8);
    for (u32& t : second32) t = rnd() ^ (rnd() << 8);
    for (u16& t : second16) t = (u16)rnd();
    for (int i = 0; i < 64; i += 5) tex8[i] |= 0xFF000000u;  // some opaque texels
    // A shadow picture: dark inside a white border (alpha 255) one texel
    // wide.
    for (int i = 0; i < 64; i++) {
        const int x = i % 8, y = i / 8;
        // The index goes into the blue lane, at most 0x30 + 54, so it does not carry into green.
        // Inverted, the inner alpha of 48 becomes 207 and the border's 255 becomes 0.
        tex_shadow[i] = x >= 1 && x <= 6 && y >= 1 && y <= 6 ? 0x30303030u + (u32)i : 0xFFFFFFFFu;
    }
}

// TEX_SHADOW: tex_shadow clamped on both axes.
enum Tex { TEX8, TEX8_CLAMP, TEX16, TEX_ODD, NO_TEX, TEX_SHADOW };

// Puts the case's texture into an already filled triangle. The entry is static and shared: the
// triangle keeps a pointer to it, so a triangle has to be drawn before the next call changes it.
void use_texture(SoftFixedTriangle* f, Tex t) {
    static TextureArenaEntry entry;
    if (t == NO_TEX) {
        f->tex_entry = nullptr;
        return;
    }
    entry = {};
    entry.texels = t == TEX16 ? (void*)tex16 : t == TEX_ODD ? (void*)tex_odd : t == TEX_SHADOW ? (void*)tex_shadow : (void*)tex8;
    entry.width = t == TEX_ODD ? 6 : 8;
    entry.height = t == TEX_ODD ? 5 : 8;
    entry.texels16 = t == TEX16;
    entry.valid = 1;
    f->tex_entry = &entry;
    f->texels = entry.texels;
    f->tex_width = entry.width;
    f->tex_height = entry.height;
    f->texels16 = entry.texels16;
    f->clamp_s = f->clamp_t = t == TEX8_CLAMP || t == TEX_SHADOW;
    // -1 selects the remainder, as 6 and 5 are not powers of two; 7 wraps an 8-texel axis.
    f->mask_s = t == TEX_ODD ? -1 : 7;
    f->mask_t = t == TEX_ODD ? -1 : 7;
}

// Combines of the table.
enum Combine { MODULATE_FAST, MODULATE, SHADE, TEXEL, LERP_SHADE, LERP_CONST, ADD, ALPHA_AS_COLOUR };

// Sets all seven flags, so a call fully replaces the combine the setup chose. MODULATE sets none
// of the special ones and falls through to the plain product; SHADE works by clearing texel_colour
// and TEXEL by clearing colour_combine.
void use_combine(SoftFixedTriangle* f, Combine c) {
    f->modulate_fast = c == MODULATE_FAST;
    f->texel_colour = c != SHADE;
    f->colour_combine = c != TEXEL;
    f->lerp_to_shade = c == LERP_SHADE;
    f->lerp_to_constant = c == LERP_CONST;
    f->colour_add = c == ADD;
    f->alpha_as_colour = c == ALPHA_AS_COLOUR;
}

void use_second(SoftFixedTriangle* f, bool is16, bool bil, bool modulate, bool clamp) {
    // The entry lives inside the triangle itself, so a copied triangle still points at the
    // original's entry until second_entry is set again, as draw_and_reference does.
    TextureArenaEntry& e = f->second_entry_copy;
    e = {};
    e.texels = is16 ? (void*)second16 : (void*)second32;
    e.width = e.height = 4;
    e.texels16 = is16;
    e.valid = 1;
    f->second_entry = &e;
    f->second_bilinear = bil;
    DetailTextureSelection& d = f->detail_copy;
    d = {};
    d.id = 9;
    d.s_left_shift = 1;
    d.t_right_shift = 1;
    d.s_offset = 0x18000;
    d.t_offset = 0x4000;
    // In lane order blue, green, red, alpha and out of 256: a plain mix takes 40/256 of the second
    // texture's blue and all of its alpha.
    const u16 factors[4] = {40, 128, 200, 256};
    memcpy(d.factors, factors, sizeof(factors));
    d.enable = modulate;
    d.clamp_s_on = clamp;
    // Used only when s is clamped: the offset pushes the start of the row below 0 and the limit
    // stops at column 2 of 4, so both ends of the clamp can be reached. t keeps wrapping.
    d.raw_s_offset = -0x9000;
    d.s_limit = (3 << 16) - 1;
}

// No interpolant changes along a row: every x-gradient 0 (a backdrop
// quad facing the eye, as the level's gradient sky).
void without_x_gradients(SoftFixedTriangle* f) {
    // Float and fixed-point gradients must go together: the fixed ones step within a piece and the
    // float ones from piece to piece. The vertex values stay, so rows still differ from one
    // another.
    f->dz_dx = f->dq_dx = f->dsq_dx = f->dtq_dx = 0.0f;
    f->dz_dx_fixed = 0;
    for (int k = 0; k < 4; k++) {
        f->colour_dx[k] = 0.0f;
        f->colour_dx_fixed[k] = 0;
    }
}

// Texture coordinates of the triangle: across the texture's edges; inside
// it (the nearest fast path and the lerp row loop); across it three times
// over (about 1 to 3 texels a pixel, the box filter's range).
enum Coords { ACROSS, INSIDE, MINIFIED };

struct Case {
    const char* name;
    Tex tex;
    Coords coords;
    u8 hud;  // drawn as a HUD triangle: nearest texels, the box filter may apply
    // Runs last, after the common state. It is a plain function pointer, so the lambdas in the
    // tables cannot capture anything.
    void (*tweak)(SoftFixedTriangle* f);
};

// What a tweak leaves alone is what the setup and case_triangle put there. A new row must stay on
// the inline pixel code, as case_triangle asserts, and change enough pixels for the test's lower
// bound.
const Case kCases[] = {
    {"bilinear 32-bit modulate", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { use_combine(f, MODULATE_FAST); }},
    {"bilinear 16-bit", TEX16, ACROSS, 0, [](SoftFixedTriangle* f) { use_combine(f, MODULATE_FAST); }},
    {"bilinear clamped", TEX8_CLAMP, ACROSS, 0, [](SoftFixedTriangle* f) { use_combine(f, MODULATE); }},
    {"bilinear 16-bit clamped", TEX16, ACROSS, 0, [](SoftFixedTriangle* f) { f->clamp_s = f->clamp_t = 1; use_combine(f, TEXEL); }},
    {"bilinear 16-bit clamped, 8 x 5", TEX16, ACROSS, 0, [](SoftFixedTriangle* f) { f->clamp_s = f->clamp_t = 1; f->tex_height = 5; use_combine(f, MODULATE_FAST); }},
    {"bilinear clamp s, mask t", TEX8_CLAMP, ACROSS, 0, [](SoftFixedTriangle* f) { f->clamp_t = 0; use_combine(f, MODULATE_FAST); }},
    {"bilinear odd size", TEX_ODD, ACROSS, 0, [](SoftFixedTriangle* f) { use_combine(f, MODULATE); }},
    {"nearest odd size", TEX_ODD, ACROSS, 0, [](SoftFixedTriangle* f) { f->bilinear = 0; use_combine(f, MODULATE); }},
    {"nearest inside", TEX8, INSIDE, 0, [](SoftFixedTriangle* f) { f->bilinear = 0; use_combine(f, TEXEL); }},
    {"affine nearest", TEX16, ACROSS, 0, [](SoftFixedTriangle* f) { f->bilinear = 0; f->perspective = 0; f->shade_perspective = 0; }},
    {"shade only", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { use_combine(f, SHADE); f->alpha_from_texel = 0; }},
    {"untextured", NO_TEX, ACROSS, 0, [](SoftFixedTriangle* f) { f->shade_perspective = 0; }},
    {"lerp to shade", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { use_combine(f, LERP_SHADE); }},
    {"lerp to constant", TEX16, ACROSS, 0, [](SoftFixedTriangle* f) { use_combine(f, LERP_CONST); }},
    {"add", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { use_combine(f, ADD); }},
    {"alpha as colour", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { use_combine(f, ALPHA_AS_COLOUR); }},
    {"fast ignores alpha as colour", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { use_combine(f, MODULATE_FAST); f->alpha_as_colour = 1; }},
    {"flat shade", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { f->flat = 1; f->shade_perspective = 0; use_combine(f, MODULATE); }},
    {"no shade perspective", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { f->shade_perspective = 0; use_combine(f, MODULATE); }},
    {"fog keeps alpha", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { f->fog_on = 1; f->fog_mode = -1; f->use_alpha = 1; }},
    {"fog mode over texel alpha", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { f->fog_on = 1; f->fog_mode = 170; f->use_alpha = 1; f->alpha_modulate = 0; }},
    {"fog mode, shade alpha", TEX16, ACROSS, 0, [](SoftFixedTriangle* f) { f->fog_on = 1; f->fog_mode = 90; f->use_alpha = 1; f->alpha_from_texel = 0; use_combine(f, LERP_CONST); }},
    {"blend modulated alpha", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { f->use_alpha = 1; }},
    {"blend texel alpha", TEX16, ACROSS, 0, [](SoftFixedTriangle* f) { f->use_alpha = 1; f->alpha_modulate = 0; }},
    {"blend shade alpha, level 85", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { f->use_alpha = 1; f->alpha_from_texel = 0; f->coverage_level = 85; }},
    {"backdrop", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { f->use_alpha = 1; f->edge_flags = 0; }},
    {"backdrop, mask 0", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { f->use_alpha = 1; f->edge_flags = 0; f->backdrop = 0; f->backdrop_mask = 0; }},
    {"no depth test", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { f->depth_test = 0; use_combine(f, MODULATE); }},
    {"no depth write, decal", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { f->depth_write = 0; f->decal_mode = 4096; }},
    {"depth beyond 2", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { for (float& z : f->vert_z) z = z * 6.0f; f->dz_dx *= 6.0f; f->dz_dx_fixed = (s32)(f->dz_dx * 16776960.0f); }},
    // A piece's depths leave [0, 0xffff] after its first pixel; steps beyond
    // 2^26 take no whole-piece depth test.
    {"steep depth step", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { f->dz_dx_fixed = (1 << 26) + 4096; }},
    {"second texture mix", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { use_second(f, false, false, false, false); use_combine(f, MODULATE_FAST); }},
    {"second bilinear modulate", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { use_second(f, false, true, true, false); }},
    {"second 16-bit clamped", TEX16, ACROSS, 0, [](SoftFixedTriangle* f) { use_second(f, true, false, false, true); f->use_alpha = 1; }},
    {"second under nearest", TEX_ODD, ACROSS, 0, [](SoftFixedTriangle* f) { use_second(f, false, true, false, false); f->bilinear = 0; }},
    {"box filter", TEX8, MINIFIED, 1, [](SoftFixedTriangle* f) { f->depth_test = 0; use_combine(f, MODULATE); }},
    {"box filter weighted", TEX16, MINIFIED, 1, [](SoftFixedTriangle* f) { f->depth_test = 0; f->use_alpha = 1; use_combine(f, TEXEL); }},
    {"lerp row", TEX8, INSIDE, 1, [](SoftFixedTriangle* f) { f->depth_test = 0; use_combine(f, LERP_SHADE); }},
    {"lerp row blended", TEX16, INSIDE, 1, [](SoftFixedTriangle* f) { f->depth_test = 0; f->use_alpha = 1; f->edge_flags = 0; f->alpha_modulate = 0; use_combine(f, LERP_SHADE); }},
    {"lerp row shade alpha", TEX8, INSIDE, 1, [](SoftFixedTriangle* f) { f->depth_test = 0; f->use_alpha = 1; f->alpha_from_texel = 0; use_combine(f, LERP_SHADE); }},
    // A projected shadow: the shade's colour, alpha (1 - texel alpha) x
    // shade alpha. Where all of a piece's texels are white its pixels are
    // left alone when the coverage level is above 0, and blended with alpha
    // 0 when it is 0.
    {"shadow, level 8", TEX_SHADOW, ACROSS, 0, [](SoftFixedTriangle* f) { f->use_alpha = 1; f->alpha_inverse = 1; f->coverage_level = 8; f->depth_write = 0; use_combine(f, SHADE); }},
    {"shadow, level 0", TEX_SHADOW, ACROSS, 0, [](SoftFixedTriangle* f) { f->use_alpha = 1; f->alpha_inverse = 1; f->coverage_level = 0; use_combine(f, SHADE); }},
    {"shadow, texel alpha", TEX_SHADOW, ACROSS, 0, [](SoftFixedTriangle* f) { f->use_alpha = 1; f->alpha_inverse = 1; f->alpha_modulate = 0; f->coverage_level = 1; use_combine(f, MODULATE); }},
    {"shadow modulated, backdrop", TEX_SHADOW, ACROSS, 0, [](SoftFixedTriangle* f) { f->use_alpha = 1; f->alpha_inverse = 1; f->coverage_level = 8; f->edge_flags = 0; use_combine(f, MODULATE); }},
    {"shadow, texel", TEX_SHADOW, ACROSS, 0, [](SoftFixedTriangle* f) { f->use_alpha = 1; f->alpha_inverse = 1; f->coverage_level = 8; use_combine(f, TEXEL); }},
    {"blend clamped inside", TEX8_CLAMP, INSIDE, 0, [](SoftFixedTriangle* f) { f->use_alpha = 1; use_combine(f, MODULATE); }},
    {"blend clamped inside, backdrop", TEX8_CLAMP, INSIDE, 0, [](SoftFixedTriangle* f) { f->use_alpha = 1; f->edge_flags = 0; use_combine(f, TEXEL); }},
    {"shadow, nearest", TEX_SHADOW, ACROSS, 0, [](SoftFixedTriangle* f) { f->bilinear = 0; f->use_alpha = 1; f->alpha_inverse = 1; f->coverage_level = 8; use_combine(f, SHADE); }},
    {"inverted alpha, 16-bit wrap, fog", TEX16, ACROSS, 0, [](SoftFixedTriangle* f) { f->use_alpha = 1; f->alpha_inverse = 1; f->coverage_level = 8; f->fog_on = 1; f->fog_mode = 170; use_combine(f, TEXEL); }},
    {"inverted alpha, opaque", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { f->alpha_inverse = 1; use_combine(f, MODULATE); }},
    {"inverted alpha as colour", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { f->use_alpha = 1; f->alpha_inverse = 1; use_combine(f, ALPHA_AS_COLOUR); }},
    // Interpolants constant along each row (no x-gradient): a run takes one
    // colour and one depth, each pixel still tested against its own.
    {"constant along rows", TEX8_CLAMP, ACROSS, 0, [](SoftFixedTriangle* f) { use_combine(f, MODULATE); without_x_gradients(f); }},
    {"constant along rows, flat, decal", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { f->flat = 1; f->depth_write = 0; f->decal_mode = 4096; use_combine(f, MODULATE_FAST); without_x_gradients(f); }},
    {"constant along rows, 16-bit", TEX16, ACROSS, 0, [](SoftFixedTriangle* f) { f->clamp_s = f->clamp_t = 1; use_combine(f, TEXEL); without_x_gradients(f); }},
};

// Just large enough for the table's triangle, whose corners reach x = 50.7 and y = 25.4.
const s32 W = 52, H = 26;

// Draws a case twice and compares: case_triangle builds the state, draw_and_reference lets the
// walker draw into the fixture's colour and depth and the reference into its own copies, and
// compare counts the differences. The reference takes its runs from the walker's coverage map, so
// these tests judge what is drawn within a run, not where the edges fall.
class WalkBandPixels : public Scene {
protected:
    // The table's wide triangle with a case's draw state: runs of up to 49
    // pixels (pieces of 16, 16, 16, 1), texture coordinates across the
    // texture's edges, alpha from 20 up. `draw_state` is applied before the
    // case's own tweak.
    void case_triangle(const Case& c, SoftSetupWork* work, SoftFixedTriangle* base,
                       void (*draw_state)(SoftFixedTriangle*) = nullptr) {
        // Set ahead of the prepare because the setup derives the texel filter from it.
        gfx_soft_hud_flag = c.hud;
        static const float st[3][3][2] = {
            {{-0.7f, -0.4f}, {2.9f, 0.3f}, {0.2f, 2.2f}},      // across
            {{0.02f, 0.03f}, {0.97f, 0.2f}, {0.1f, 0.96f}},    // inside
            {{-2.1f, -1.2f}, {8.7f, 0.9f}, {0.6f, 6.6f}},      // minified
        };
        const float(*p)[2] = st[c.coords];
        // Depths from 0.15 to 0.85 overlap the stored ones, so that the depth test both passes and
        // fails, and the last vertex values before s and t (1, 0.55, 0.8) make the triangle a
        // perspective one.
        const BatchVertex a = vtx(0.6f, 0.3f, 0.15f, 250, 10, 90, 20, 1.0f, p[0][0], p[0][1]);
        const BatchVertex b = vtx(50.7f, 4.2f, 0.55f, 30, 240, 160, 255, 0.55f, p[1][0], p[1][1]);
        const BatchVertex d = vtx(3.1f, 25.4f, 0.85f, 120, 60, 255, 140, 0.8f, p[2][0], p[2][1]);
        // Each case is set up with the same 8 x 8 texture; use_texture then exchanges it in the
        // filled triangle. That works for the other sizes too, as the coordinates are fractions of
        // the texture and are scaled when drawn.
        bind_texture(tex8, 8, 8, 0);
        target(W, H);
        ASSERT_EQ(gfx_soft_setup_prepare(&a, &b, &d, work), 0) << c.name;
        gfx_soft_setup_fill_fixed(work, 0, base);
        base->bilinear = !c.hud;
        base->alpha_from_texel = 1;
        base->alpha_modulate = 1;
        base->fog_rgb[0] = 200;
        base->fog_rgb[1] = 30;
        base->fog_rgb[2] = 120;
        base->lerp_colour[0] = 15;
        base->lerp_colour[1] = 220;
        base->lerp_colour[2] = 100;
        base->backdrop = (s32)KEY;
        base->backdrop_mask = 0xFFFFFF;
        use_texture(base, c.tex);
        // The shared state goes in first so that a case can take part of it back, as the opaque
        // edge case does when it clears use_alpha.
        if (draw_state != nullptr) draw_state(base);
        c.tweak(base);
        // The cases are about the walker's own code, so a triangle handed to the pipeline would
        // make the comparison meaningless.
        ASSERT_EQ(base->use_pipeline, 0);
    }

    // Draws `f` over the prepared target with the switches `sw`, and the
    // reference over `want` from the coverage map the walker marked.
    // Returns the pixels the walker reports; `runs` gets the reference's.
    s32 draw_and_reference(SoftFixedTriangle f, const SoftSetupWork& work, const Switches& sw,
                           const std::vector<u32>& start, const std::vector<u16>& start_z,
                           std::vector<u32>* want, std::vector<u16>* want_z, s32* runs) {
        gfx_soft_switches.option[GFX_SOFT_OPT_NEARIN] = sw.nearin;
        gfx_soft_switches.option[GFX_SOFT_OPT_UILOOP] = sw.uiloop;
        gfx_soft_switches.option[GFX_SOFT_OPT_UINEON] = sw.uineon;
        gfx_soft_hud_filter_switch = sw.hud_filter;
        colour = start;
        depth = start_z;
        std::vector<u8> coverage((size_t)W * H, 0);
        // `f` is a copy whose pointer still leads into the caller's triangle; it is turned to the
        // entry the copy carries itself.
        if (f.second_entry != nullptr) f.second_entry = &f.second_entry_copy;
        f.colour = colour.data();
        f.depth = depth.data();
        f.coverage = coverage.data();
        const s32 drawn = gfx_soft_walk_band(&f, work.y_min, work.y_end);

        *want = start;
        *want_z = start_z;
        // Taken after the assignment above, which may move the vector's storage.
        g_ref_edge_base = want->data();
        *runs = 0;
        for (s32 y = 0; y < H; y++) {
            // Finds the row's single run: a triangle is convex, so its covered pixels in a row are
            // adjacent. Rows outside it have no marks and are skipped.
            s32 x0 = 0;
            while (x0 < W && !coverage[(size_t)y * W + x0]) x0++;
            s32 x1 = x0;
            while (x1 < W && coverage[(size_t)y * W + x1]) x1++;
            if (x1 == x0) continue;
            *runs += x1 - x0;
            ref_run(f, sw, y, x0, x1 - x0, &(*want)[(size_t)y * W + x0], &(*want_z)[(size_t)y * W + x0]);
        }
        return drawn;
    }

    // Counts the pixels that differ from the reference (and reports the
    // first) and those the draw changed.
    int compare(const std::vector<u32>& want, const std::vector<u16>& want_z,
                const std::vector<u32>& start, int* changed) {
        // Only the first difference is reported in full, to keep one wrong step from flooding the
        // output. `changed` is there for the callers: a draw that did nothing in both pictures
        // would otherwise pass.
        int bad = 0;
        *changed = 0;
        for (size_t i = 0; i < want.size(); i++) {
            const bool differs = colour[i] != want[i] || depth[i] != want_z[i];
            if (differs && bad == 0)
                ADD_FAILURE() << "first difference at (" << i % W << ", " << i / W << "): " << std::hex
                              << colour[i] << " " << depth[i] << " want " << want[i] << " " << want_z[i];
            bad += differs;
            *changed += colour[i] != start[i];
        }
        return bad;
    }
};

// The stored colour and depth of a W x H target: surfaces at random depths
// around the triangles', untouched pixels (the backdrop key at the far
// depth) and far pixels of any colour.
void prepare(u32 seed, std::vector<u32>* colour, std::vector<u16>* depth) {
    colour->assign((size_t)W * H, 0);
    depth->assign((size_t)W * H, 0);
    u32 state = seed;
    // The depths run from 0x3000 to 0xBFFF, about 0.19 to 0.75 of the range, within the triangle's
    // 0.15 to 0.85. Key pixels shift from row to row, as 52 is no multiple of 5, while the other
    // far pixels keep to columns 7, 20, 33 and 46.
    for (size_t i = 0; i < colour->size(); i++) {
        state = state * 1664525u + 1013904223u;
        (*colour)[i] = (state >> 3) | 0xFF000000u;
        (*depth)[i] = (u16)(0x3000 + (state >> 16) % 0x9000);
        if (i % 5 == 2) {
            (*colour)[i] = KEY | 0x33000000u;  // the stored alpha byte is not compared
            (*depth)[i] = 0xFFFF;
        }
        if (i % 13 == 7) (*depth)[i] = 0xFFFF;
    }
}

// Draws each case of the table under four switch settings and expects the reference's picture to
// the bit, then checks that the special paths were really taken.
TEST_F(WalkBandPixels, EveryDrawStateMatchesTheReference) {
    fill_textures();
    std::vector<u32> start;
    std::vector<u16> start_z;
    prepare(77, &start, &start_z);
    g_paths = {};
    // All on first, then nearin, uiloop and uineon off one at a time, with the HUD filter off in
    // the uiloop setting, so each special path also has its plain replacement compared.
    const Switches settings[] = {
        {true, true, true, true}, {false, true, true, true}, {true, false, true, false}, {true, true, false, true}};
    for (const Case& c : kCases) {
        SoftSetupWork work;
        SoftFixedTriangle base;
        case_triangle(c, &work, &base);
        ASSERT_EQ(base.edge_record, 0);

        for (const Switches& sw : settings) {
            SCOPED_TRACE(std::string(c.name) + " nearin " + std::to_string(sw.nearin) + " uiloop " +
                         std::to_string(sw.uiloop) + " uineon " + std::to_string(sw.uineon) +
                         " hud filter " + std::to_string(sw.hud_filter));
            std::vector<u32> want;
            std::vector<u16> want_z;
            s32 runs = 0;
            const s32 drawn = draw_and_reference(base, work, sw, start, start_z, &want, &want_z, &runs);
            // The walker's count takes in hidden and discarded pixels as well, so it equals the
            // length of the marked runs and not the number of changed pixels.
            EXPECT_EQ(drawn, runs);
            // The triangle's area is about 624 pixels.
            EXPECT_GT(runs, 500);
            int changed = 0;
            const int bad = compare(want, want_z, start, &changed);
            EXPECT_EQ(bad, 0);
            // (The shadow's dark texels cover a small part of the triangle.)
            EXPECT_GT(changed, c.tex == TEX_SHADOW ? 40 : 100);
            if (bad) break;  // the case's other settings would say the same
        }
    }
    // Totals over all cases and settings. If a changed condition kept the table off a path, the
    // comparison alone would still pass; these bounds would not.
    EXPECT_GT(g_paths.box, 200);
    EXPECT_GT(g_paths.lerp_row, 200);
    EXPECT_GT(g_paths.inside, 200);
    EXPECT_GT(g_paths.second, 200);
}

// Depth-tested opaque draws over stored depths that hide every other pixel
// of a row (nearest at even columns, farthest at odd ones): with the rows'
// runs starting on even and odd columns and of odd and even lengths, the
// pixels that pass come first and second of their neighbouring pairs.
TEST_F(WalkBandPixels, AlternateHiddenPixelsMatchTheReference) {
    fill_textures();
    std::vector<u32> start;
    std::vector<u16> start_z;
    prepare(31, &start, &start_z);
    // Depth 0 hides the triangle, even with the table's decal tolerance of 4096, as its nearest
    // depth is about 9830. The farthest depth lets it through.
    for (size_t i = 0; i < start_z.size(); i++) start_z[i] = (i % W) % 2 == 0 ? 0 : 0xFFFF;
    int cases = 0;
    for (const Case& c : kCases) {
        SoftSetupWork work;
        SoftFixedTriangle base;
        case_triangle(c, &work, &base);
        // Draws without a depth test would ignore the pattern, and blended ones may leave passing
        // pixels unchanged, which would upset the counts below.
        if (!base.depth_test || base.use_alpha) continue;
        SCOPED_TRACE(c.name);
        cases++;
        std::vector<u32> want;
        std::vector<u16> want_z;
        s32 runs = 0;
        const s32 drawn = draw_and_reference(base, work, {true, true, true, true}, start, start_z,
                                             &want, &want_z, &runs);
        EXPECT_EQ(drawn, runs);
        int changed = 0;
        EXPECT_EQ(compare(want, want_z, start, &changed), 0);
        EXPECT_GT(changed, 200);
        // Half the pixels at most, with some room: a run of odd length that starts on an odd
        // column shows one pixel more than it hides.
        EXPECT_LT(changed, runs / 2 + 30);
    }
    // Keeps the filter above from quietly skipping nearly the whole table.
    EXPECT_GE(cases, 10);
}

// With the near-w guard off, a depth start outside [-1, 2] is limited to
// [-8, 2] (the guard's forms leave that limit out): the depth-tested draws
// with depths beyond 2, textured and not, against the reference.
TEST_F(WalkBandPixels, DepthsBeyondTwoWithoutTheNearwGuardMatchTheReference) {
    fill_textures();
    std::vector<u32> start;
    std::vector<u16> start_z;
    prepare(43, &start, &start_z);
    const s32 saved = gfx_soft_nearw;
    // The walker and ref_run both follow this switch, so turning it off moves both to the other
    // limit. It is put back at the end because the variable outlives the test.
    gfx_soft_nearw = 0;
    // Scales the vertex depths to 0.9, 3.3 and 5.1, and both forms of the gradient with them, so
    // that the starts of the pieces and the steps within them still describe one plane.
    const auto beyond = [](SoftFixedTriangle* f) {
        for (float& z : f->vert_z) z = z * 6.0f;
        f->dz_dx *= 6.0f;
        f->dz_dx_fixed = (s32)(f->dz_dx * 16776960.0f);
    };
    const Case cases[] = {
        {"textured, depth beyond 2", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { use_combine(f, MODULATE_FAST); }},
        {"clamped 16-bit, depth beyond 2", TEX16, ACROSS, 0, [](SoftFixedTriangle* f) { f->clamp_s = f->clamp_t = 1; use_combine(f, TEXEL); }},
        {"untextured, depth beyond 2", NO_TEX, ACROSS, 0, [](SoftFixedTriangle* f) { f->shade_perspective = 0; }},
    };
    for (const Case& c : cases) {
        SoftSetupWork work;
        SoftFixedTriangle base;
        case_triangle(c, &work, &base, beyond);
        SCOPED_TRACE(c.name);
        std::vector<u32> want;
        std::vector<u16> want_z;
        s32 runs = 0;
        const s32 drawn = draw_and_reference(base, work, {true, true, true, true}, start, start_z,
                                             &want, &want_z, &runs);
        EXPECT_EQ(drawn, runs);
        int changed = 0;
        EXPECT_EQ(compare(want, want_z, start, &changed), 0);
        EXPECT_GT(changed, 100);
    }
    gfx_soft_nearw = saved;
}

// A clamped second texture whose clamp limits lie past its sides (a detail
// tile larger than the texture it names): the nearest second texel is still
// read from the texture's own texels, so what lies after them in memory does
// not change the picture.
TEST_F(WalkBandPixels, AClampedSecondTextureIsReadOnlyWithinItsTexels) {
    fill_textures();
    std::vector<u32> start;
    std::vector<u16> start_z;
    prepare(29, &start, &start_z);
    const Case c = {"second clamped past its sides", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) {
                        use_second(f, false, false, false, true);
                        use_combine(f, MODULATE_FAST);
                        DetailTextureSelection& d = f->detail_copy;
                        d.clamp_t_on = 1;
                        // Forty texels against four. The farthest index these limits allow, 39 * 4
                        // + 39 = 195, is still inside the 272-entry array below, so a read past
                        // the texture would show in the picture instead of leaving the array.
                        d.s_limit = d.t_limit = (40 << 16) - 1;
                    }};
    SoftSetupWork work;
    SoftFixedTriangle base;
    case_triangle(c, &work, &base);
    // The 4 x 4 texels, then what memory holds after them.
    static u32 texels[16 + 256];
    std::vector<u32> pictures[2];
    for (int k = 0; k < 2; k++) {
        memcpy(texels, second32, sizeof second32);
        // The same 16 texels are followed by white in one round and black in the other, so a pixel
        // that reads beyond them differs between the two pictures.
        for (size_t i = 16; i < sizeof texels / sizeof texels[0]; i++) texels[i] = k ? 0xFFFFFFFFu : 0xFF000000u;
        base.second_entry_copy.texels = texels;
        std::vector<u32> want;
        std::vector<u16> want_z;
        s32 runs = 0;
        draw_and_reference(base, work, {true, true, true, true}, start, start_z, &want, &want_z, &runs);
        EXPECT_GT(runs, 500);
        pictures[k] = colour;
    }
    int differ = 0;
    // The two pictures are compared with each other, not with the reference: only the filler
    // differs between the rounds.
    for (size_t i = 0; i < pictures[0].size(); i++) differ += pictures[0][i] != pictures[1][i];
    EXPECT_EQ(differ, 0);
}

// Edge-pixel recording, in the draw state a recording draw has (depth
// tested, the alpha stage at coverage level 85, every far pixel taken as
// untouched), through the specialised loops of each kind and, for the lerp
// combine, the per-pixel code: the records (pixel, depth, coverage, in
// drawing order) and the pixels against the reference.
const Case kEdgeCases[] = {
    {"opaque textured: nothing recorded", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { f->use_alpha = 0; use_combine(f, MODULATE_FAST); }},
    {"blended modulate", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { use_combine(f, MODULATE_FAST); }},
    {"blended texel, nearest 16-bit", TEX16, ACROSS, 0, [](SoftFixedTriangle* f) { f->bilinear = 0; use_combine(f, TEXEL); }},
    {"texel alpha, no depth write", TEX8_CLAMP, ACROSS, 0, [](SoftFixedTriangle* f) { f->depth_write = 0; f->alpha_modulate = 0; use_combine(f, MODULATE); }},
    {"fog mode over texel alpha", TEX8, ACROSS, 0, [](SoftFixedTriangle* f) { f->fog_on = 1; f->fog_mode = 170; use_combine(f, ADD); }},
    {"untextured", NO_TEX, ACROSS, 0, [](SoftFixedTriangle* f) { f->shade_perspective = 0; }},
    {"untextured flat", NO_TEX, ACROSS, 0, [](SoftFixedTriangle* f) { f->flat = 1; f->flat_argb[0] = 150; f->shade_perspective = 0; }},
    {"lerp to constant (per-pixel code)", TEX16, ACROSS, 0, [](SoftFixedTriangle* f) { use_combine(f, LERP_CONST); }},
};

// Draws each edge case with the inside path on and off and expects the walker's list to equal the
// reference's record by record, order included, as well as the picture.
TEST_F(WalkBandPixels, EdgeRecordsMatchTheReference) {
    fill_textures();
    std::vector<u32> start;
    std::vector<u16> start_z;
    prepare(91, &start, &start_z);
    EdgePixelList* const saved_list = gfx_soft_thread_edges;
    gfx_soft_thread_edges = nullptr;  // the frame's list
    for (const Case& c : kEdgeCases) {
        SoftSetupWork work;
        SoftFixedTriangle base;
        case_triangle(c, &work, &base, [](SoftFixedTriangle* f) {
            f->depth_test = 1;
            f->use_alpha = 1;
            f->coverage_level = 85;
            f->edge_flags = 0;
            f->edge_record = 1;
            // With mask and backdrop 0 the colour comparison holds for any pixel, which leaves the
            // farthest depth as the sign of an untouched one.
            f->backdrop = 0;
            f->backdrop_mask = 0;
        });
        for (const bool nearin : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + " nearin " + std::to_string(nearin));
            gfx_soft_edge_list_use(colour.data());
            // Both lists start empty for each draw; left-over records would shift the pairs
            // compared below.
            gfx_soft_frame_edges.count = 0;
            g_ref_edges.clear();
            std::vector<u32> want;
            std::vector<u16> want_z;
            s32 runs = 0;
            const s32 drawn = draw_and_reference(base, work, {nearin, true, true, false}, start,
                                                 start_z, &want, &want_z, &runs);
            EXPECT_EQ(drawn, runs);
            int changed = 0;
            EXPECT_EQ(compare(want, want_z, start, &changed), 0);
            EXPECT_GT(changed, 100);

            const EdgePixelList& got = gfx_soft_frame_edges;
            // Must stop the test on a mismatch, since the loop below indexes the reference's list
            // by the walker's count. For the opaque case both are 0.
            ASSERT_EQ((size_t)got.count, g_ref_edges.size());
            if (base.use_alpha) EXPECT_GT(got.count, 40);
            for (s32 k = 0; k < got.count; k++) {
                const RefEdge& r = g_ref_edges[(size_t)k];
                ASSERT_EQ(got.pixel_index[k], r.index) << "record " << k;
                ASSERT_EQ(got.depth[k], r.depth) << "record " << k;
                ASSERT_EQ(got.coverage[k], r.coverage) << "record " << k;
            }
        }
    }
    gfx_soft_frame_edges.count = 0;
    // The base refers to this test's picture, so it is cleared along with the count before later
    // tests draw into buffers of their own.
    gfx_soft_edge_list_base = nullptr;
    gfx_soft_thread_edges = saved_list;
}

// --- The general pipeline against the inline pixel code ----------------------

// Core draws may take the general pipeline or be shaded by the walker's own
// code (with every lean pipeline off, or ZUL_CMNEON "0"); where the two are
// given the same formulas they must draw the same pixels. Left out: a fog
// mode over a texel alpha below 255 (the inline code scales the fog mode by
// the texel alpha, the pipeline takes it as it is), the second blend of a
// blend-twice triangle (the pipeline's alone) and edge-pixel records.
const u32 TEXEL_CONST_ALPHA = 5 | 1 << 6 | 1 << 12;      // colour texel x constant, alpha constant
const u32 TEXEL_ALPHA_ONLY = 5 | 1 << 6 | 5 << 12;       // alpha the texel's alone
const u32 TEXEL_ONLY_ID = 5 | 5 << 12;                   // colour and alpha the texel's

// One draw described by its inputs (texture entry, combine id, draw state, vertices) rather than
// by tweaks to a filled triangle, so the same setup result can feed both ways of shading.
struct AgreeCase {
    const char* name;
    u32 cc_id;
    u8 texels16;
    // Also chooses the height: 8 x 8 or 6 x 5 texels.
    s32 width;       // 8 or 6 (no mask)
    u8 clamp;
    u8 depth, blend, depth_write, decal;
    // -1 is fog that keeps the draw's alpha, and 0 or more an alpha that replaces it.
    s32 fog_mode;    // -2: no fog
    u8 perspective;  // all three vertices with 1/w > 0
    u8 flat;
    u8 hud;          // nearest texels
    u8 backdrop;     // the alpha stage's backdrop test (coverage level 85)
    // Multiplies the vertex depths; 5 takes them to 0.75, 2.75 and 4.25, past the limit of 2.
    float z_scale;
};

const AgreeCase kAgree[] = {
    // name                  cc_id              16  w cl  D  B  Z dc fog  P fl hud bd z
    {"opaque 32-bit",        TEXEL_TIMES_CONST,  0, 8, 0, 1, 0, 1, 0, -2, 1, 0, 0, 0, 1},
    {"opaque 16-bit",        TEXEL_TIMES_CONST,  1, 8, 0, 1, 0, 1, 0, -2, 1, 0, 0, 0, 1},
    {"clamped",              TEXEL_TIMES_CONST,  0, 8, 1, 1, 0, 1, 0, -2, 1, 0, 0, 0, 1},
    {"odd width",            TEXEL_TIMES_CONST,  0, 6, 0, 1, 0, 1, 0, -2, 1, 0, 0, 0, 1},
    {"affine",               TEXEL_TIMES_CONST,  1, 6, 0, 1, 0, 1, 0, -2, 0, 0, 0, 0, 1},
    {"flat",                 TEXEL_TIMES_CONST,  0, 8, 0, 1, 0, 1, 0, -2, 1, 1, 0, 0, 1},
    {"nearest",              TEXEL_TIMES_CONST,  0, 6, 0, 1, 0, 1, 0, -2, 1, 0, 1, 0, 1},
    {"blend modulated alpha",TEXEL_TIMES_CONST,  0, 8, 0, 1, 1, 1, 0, -2, 1, 0, 0, 0, 1},
    {"blend texel alpha",    TEXEL_ALPHA_ONLY,   1, 8, 0, 1, 1, 1, 0, -2, 1, 0, 0, 0, 1},
    {"blend shade alpha",    TEXEL_CONST_ALPHA,  0, 6, 1, 1, 1, 0, 0, -2, 1, 0, 0, 0, 1},
    {"backdrop",             TEXEL_TIMES_CONST,  0, 8, 0, 1, 1, 1, 0, -2, 1, 0, 0, 1, 1},
    {"decal, no depth write",TEXEL_TIMES_CONST,  0, 8, 0, 1, 1, 0, 1, -2, 1, 0, 0, 0, 1},
    {"fog",                  TEXEL_TIMES_CONST,  0, 8, 0, 1, 1, 1, 0, -1, 1, 0, 0, 0, 1},
    {"fog mode, shade alpha",TEXEL_CONST_ALPHA,  1, 8, 0, 1, 1, 1, 0, 150, 1, 0, 0, 0, 1},
    {"depth beyond 2",       TEXEL_TIMES_CONST,  0, 8, 0, 1, 0, 1, 0, -2, 1, 0, 0, 0, 5},
    {"no depth test: copy",  TEXEL_ONLY_ID,      0, 8, 0, 0, 0, 1, 0, -2, 1, 0, 0, 0, 1},
    {"copy, 16-bit odd",     TEXEL_ONLY_ID,      1, 6, 0, 0, 0, 0, 0, -2, 0, 0, 0, 0, 1},
};

// Prepares each case once and draws it twice over the same start, with the inline code and with
// the general pipeline, expecting equal pictures, depths and pixel counts. The scalar reference
// plays no part here.
TEST_F(WalkBandPixels, GeneralPipelineAgreesWithTheInlineCode) {
    fill_textures();
    static u16 tex16_odd[6 * 8];
    for (size_t i = 0; i < 6 * 8; i++) tex16_odd[i] = tex16[i];
    std::vector<u32> start;
    std::vector<u16> start_z;
    prepare(5, &start, &start_z);
    // Off, so that the nearest-texel HUD case is not averaged by the box filter on one side only.
    gfx_soft_hud_filter_switch = 0;
    gfx_soft_cmfga_switch = 1;
    for (const AgreeCase& c : kAgree) {
        SCOPED_TRACE(c.name);
        target(W, H);
        void* texels = c.texels16 ? (c.width == 8 ? (void*)tex16 : (void*)tex16_odd)
                                  : (c.width == 8 ? (void*)tex8 : (void*)tex_odd);
        bind_texture(texels, c.width, c.width == 8 ? 8 : 5, c.texels16);
        gfx_soft_textures[7].clamp_s = gfx_soft_textures[7].clamp_t = c.clamp;
        rec = record_for(c.cc_id);
        SoftDrawState& ds = gfx_soft_draw_state;
        ds.depth_test = c.depth;
        ds.use_alpha = c.blend;
        ds.depth_write = c.depth_write;
        ds.decal = c.decal;
        ds.fog_on = c.fog_mode != -2;
        ds.fog_mode = c.fog_mode == -2 ? -1 : c.fog_mode;
        ds.fog_r = 40;
        ds.fog_g = 210;
        ds.fog_b = 120;
        gfx_soft_hud_flag = c.hud;
        // One vertex with 0 here is enough for the setup to treat the triangle as affine, which
        // the assertion below confirms.
        const float q1 = c.perspective ? 0.55f : 0.0f;
        // Flat cases give all three vertices the colour 250, 10, 90, 20, from which the setup
        // recognises them.
        const u8 r1 = c.flat ? 250 : 30, g1 = c.flat ? 10 : 240, b1 = c.flat ? 90 : 160, a1 = c.flat ? 20 : 255;
        const BatchVertex a = vtx(0.6f, 0.3f, 0.15f * c.z_scale, 250, 10, 90, 20, 1.0f, -0.7f, -0.4f);
        const BatchVertex b = vtx(50.7f, 4.2f, 0.55f * c.z_scale, r1, g1, b1, a1, q1, 2.9f, 0.3f);
        const BatchVertex d = vtx(3.1f, 25.4f, 0.85f * c.z_scale, c.flat ? 250 : 120, c.flat ? 10 : 60,
                                  c.flat ? 90 : 255, c.flat ? 20 : 140, 0.8f, 0.2f, 2.2f);
        SoftSetupWork work;
        ASSERT_EQ(gfx_soft_setup_prepare(&a, &b, &d, &work), 0);
        // If the setup refused the pipeline for a case, there would be no second way of shading to
        // compare.
        ASSERT_EQ(gfx_soft_may_use_pipeline(&work), 1);
        ASSERT_EQ(work.setup.perspective, c.perspective);
        ASSERT_EQ(work.tri.flat, c.flat);
        ASSERT_EQ(work.setup.bilinear, !c.hud);
        if (c.backdrop) {
            work.setup.edge_flags = 0;
            work.setup.coverage_level = 85;
            work.setup.backdrop = (s32)KEY;
        }
        work.setup.lean = 0;  // the general pipeline
        work.setup.lean_kind = 0;

        std::vector<u32> pictures[2];
        std::vector<u16> depths[2];
        s32 counts[2];
        for (u8 pipeline = 0; pipeline < 2; pipeline++) {
            colour = start;
            depth = start_z;
            SoftFixedTriangle f;
            // Both triangles come from the same prepared work and differ only in the pipeline
            // argument, so a difference in the pictures comes from the shading.
            gfx_soft_setup_fill_fixed(&work, pipeline, &f);
            f.colour = colour.data();
            f.depth = depth.data();
            counts[pipeline] = gfx_soft_walk_band(&f, work.y_min, work.y_end);
            pictures[pipeline] = colour;
            depths[pipeline] = depth;
        }
        EXPECT_EQ(counts[0], counts[1]);
        int bad = 0, changed = 0;
        for (size_t i = 0; i < start.size(); i++) {
            bad += pictures[0][i] != pictures[1][i] || depths[0][i] != depths[1][i];
            changed += pictures[1][i] != start[i];
        }
        EXPECT_EQ(bad, 0);
        EXPECT_GT(changed, 50);
        if (bad) dump_on_failure("walk_agree", pictures[1].data(), pictures[0].data(), W, H);
    }
}

// The inline depth test passes a pixel whose depth equals the stored depth
// plus the decal tolerance, and fails it one below.
TEST_F(WalkBandPixels, DepthTestPassesAtExactlyTheStoredDepthPlusTheTolerance) {
    // All three vertices have depth 0.5, so the depth step is 0 and a single stored depth decides
    // for the whole row.
    const BatchVertex a = vtx(0, 0, 0.5f, 200, 100, 50), b = vtx(16, 0, 0.5f, 200, 100, 50),
                      c = vtx(0, 16, 0.5f, 200, 100, 50);
    SoftSetupWork work;
    ASSERT_EQ(gfx_soft_setup_prepare(&a, &b, &c, &work), 0);
    SoftFixedTriangle f;
    gfx_soft_setup_fill_fixed(&work, 0, &f);
    ASSERT_EQ(f.dz_dx_fixed, 0);
    gfx_soft_walk_band(&f, 0, 1);
    const u16 z = depth[0];  // the triangle's own depth, written on a far buffer
    // 0.5 * 16776960 is 8388480, and shifted right by 8 that is 32767.
    ASSERT_EQ(z, (u16)((s32)(0.5f * 16776960.0f) >> 8));
    const struct {
        s32 decal;
        s32 stored;  // below the triangle's depth by
        bool drawn;
    } cases[] = {{0, 0, true}, {0, 1, false}, {4, 4, true}, {4, 5, false}, {300, 300, true}, {300, 301, false}};
    for (const auto& k : cases) {
        f.decal_mode = k.decal;
        f.depth_write = 0;
        std::fill(colour.begin(), colour.end(), 0xFF000000u);
        // Stored depth plus tolerance must reach the triangle's own. With tolerance 4, a stored
        // 32763 passes (32767) and 32762 fails (32766).
        std::fill(depth.begin(), depth.end(), (u16)(z - k.stored));
        gfx_soft_walk_band(&f, 0, 1);
        // Pixel 3 of row 0 lies well inside the triangle. 0xC86432 is the vertices' 200, 100, 50.
        EXPECT_EQ(colour[3], k.drawn ? 0xFFC86432u : 0xFF000000u) << k.decal << " " << k.stored;
    }
}

}  // namespace
