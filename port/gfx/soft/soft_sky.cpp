// The sky pass.
//
// Composition of the half-size layer (lw x lh) onto the target: target row j
// mixes the layer rows A and B with the weights wa, wb (3:1 toward the nearer
// row), target column i the columns X0, X1 likewise, so the four weights sum
// to 16 and the shift by 4 truncates. A pixel whose centre tap (row C, column
// i / 2) is transparent leaves the target alone; one that has a transparent
// tap beside it takes the centre tap unfiltered, so the sky never bleeds
// transparent black into its edge. Per channel a vertical sum is at most
// 4 x 255 and a full sum 16 x 255: both fit 16-bit lanes, and 12 bits per
// channel in the scalar packed form (red and blue in one word).
#include "gfx/soft/soft_sky.h"

#include <arm_neon.h>
#include <cstdlib>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_log.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_batch.h"

SoftSkyLayer gfx_soft_sky_layer;
u8 gfx_soft_sky_flags[2];
s32 gfx_soft_fullsky_switch = -1;
s32 gfx_soft_skyneon_switch = 1;
u8 gfx_soft_skyneon_read = 0;

enum { SKY_DRAIN_ENTER = 5212, SKY_DRAIN_END = 5233 };

static inline s32 sky_min(s32 a, s32 b) { return a < b ? a : b; }
static inline s32 sky_max(s32 a, s32 b) { return a > b ? a : b; }

// The layer rows of target row j: A, B with weights wa, wb, and the centre C.
struct SkyRows {
    s32 a, b, c, wa, wb;
};

static SkyRows sky_rows(s32 j, s32 lh) {
    const s32 h = j >> 1;
    SkyRows r;
    if (j & 1) {
        r.a = sky_min(h, lh - 1);
        r.b = sky_min(h + 1, lh - 1);
        r.wa = 3;
        r.wb = 1;
    } else {
        r.a = sky_min(sky_max(h - 1, 0), lh - 1);
        r.b = sky_min(h, lh - 1);
        r.wa = 1;
        r.wb = 3;
    }
    r.c = sky_min(h, lh - 1);
    return r;
}

void gfx_soft_upsample_half_row(u32* row, s32 width, s32 j, s32 lw, s32 lh) {
    const u32* L = gfx_soft_sky_layer.colour;
    const SkyRows r = sky_rows(j, lh);
    const u32* ra = L + (size_t)r.a * lw;
    const u32* rb = L + (size_t)r.b * lw;
    const u32* rc = L + (size_t)r.c * lw;
    for (s32 i = 0; i < width; i++) {
        const s32 x = sky_min(i >> 1, lw - 1);
        s32 x0, x1, w0, w1;
        if (i & 1) {
            x0 = x;
            x1 = sky_min(x + 1, lw - 1);
            w0 = 3;
            w1 = 1;
        } else {
            x0 = sky_max(x - 1, 0);
            x1 = x;
            w0 = 1;
            w1 = 3;
        }
        const u32 n = rc[x];
        if ((n >> 24) == 0) continue;
        const u32 p00 = ra[x0], p01 = ra[x1], p10 = rb[x0], p11 = rb[x1];
        if (((p00 & p01 & p10 & p11) >> 24) == 0) {
            row[i] = n | 0xFF000000u;
            continue;
        }
        u32 out = 0xFF000000u;
        for (u32 shift = 0; shift < 24; shift += 8) {
            const u32 sum = r.wa * (w0 * ((p00 >> shift) & 0xFF) + w1 * ((p01 >> shift) & 0xFF)) +
                            r.wb * (w0 * ((p10 >> shift) & 0xFF) + w1 * ((p11 >> shift) & 0xFF));
            out |= (sum >> 4) << shift;
        }
        row[i] = out;
    }
}

// A row whose four taps are all opaque enough, filtered at once: scalar form,
// red and blue packed under 0xFF00FF and green under 0xFF00.
static void sky_filter_row_scalar(u32* row, s32 tw, const u32* ra, const u32* rb, s32 wa, s32 wb,
                                  s32 lw) {
    u32 rbv[GFX_SOFT_SKY_ROWS + 2], gv[GFX_SOFT_SKY_ROWS + 2];
    for (s32 x = 0; x < lw; x++) {
        rbv[x + 1] = wa * (ra[x] & 0xFF00FF) + wb * (rb[x] & 0xFF00FF);
        gv[x + 1] = wa * (ra[x] & 0xFF00) + wb * (rb[x] & 0xFF00);
    }
    rbv[0] = rbv[1];
    gv[0] = gv[1];
    rbv[lw + 1] = rbv[lw];
    gv[lw + 1] = gv[lw];
    for (s32 i = 0; i < tw; i++) {
        const s32 x = (i >> 1) + 1;
        const s32 other = (i & 1) ? x + 1 : x - 1;
        const u32 srb = (rbv[other] + 3 * rbv[x]) >> 4, sg = (gv[other] + 3 * gv[x]) >> 4;
        row[i] = 0xFF000000u | (srb & 0xFF00FF) | (sg & 0xFF00);
    }
}

// The same in 16-bit lanes, eight layer pixels (sixteen target pixels) a step.
static void sky_filter_row_vector(u32* row, s32 tw, const u32* ra, const u32* rb, s32 wa, s32 wb,
                                  s32 lw) {
    // V per channel plane (blue, green, red), one guard element at each end
    // and room for a last partial group of eight.
    u16 v[3][GFX_SOFT_SKY_ROWS + 16];
    const uint8x8_t fa = vdup_n_u8((u8)wa), fb = vdup_n_u8((u8)wb);
    s32 x = 0;
    for (; x + 8 <= lw; x += 8) {
        const uint8x8x4_t a = vld4_u8((const u8*)(ra + x));
        const uint8x8x4_t b = vld4_u8((const u8*)(rb + x));
        for (int k = 0; k < 3; k++)
            vst1q_u16(&v[k][x + 1], vmlal_u8(vmull_u8(a.val[k], fa), b.val[k], fb));
    }
    for (; x < lw; x++)
        for (int k = 0; k < 3; k++)
            v[k][x + 1] = (u16)(wa * ((ra[x] >> (8 * k)) & 0xFF) + wb * ((rb[x] >> (8 * k)) & 0xFF));
    for (int k = 0; k < 3; k++) {
        v[k][0] = v[k][1];
        v[k][lw + 1] = v[k][lw];
    }
    const s32 whole = tw >> 4 << 4;  // target pixels done sixteen at a time
    const uint16x8_t three = vdupq_n_u16(3);
    for (s32 i = 0; i < whole; i += 16) {
        const s32 c = (i >> 1) + 1;
        uint8x8x4_t even, odd;
        for (int k = 0; k < 3; k++) {
            const uint16x8_t mid = vmulq_u16(vld1q_u16(&v[k][c]), three);
            even.val[k] = vshrn_n_u16(vaddq_u16(vld1q_u16(&v[k][c - 1]), mid), 4);
            odd.val[k] = vshrn_n_u16(vaddq_u16(vld1q_u16(&v[k][c + 1]), mid), 4);
        }
        even.val[3] = odd.val[3] = vdup_n_u8(0xFF);
        // Pixels 2x and 2x + 1 side by side: interleave the two as 32-bit words.
        uint8x8x4_t lo, hi;
        for (int k = 0; k < 4; k++) {
            const uint8x8x2_t z = vzip_u8(even.val[k], odd.val[k]);
            lo.val[k] = z.val[0];
            hi.val[k] = z.val[1];
        }
        vst4_u8((u8*)(row + i), lo);
        vst4_u8((u8*)(row + i + 8), hi);
    }
    for (s32 i = whole; i < tw; i++) {
        const s32 c = (i >> 1) + 1;
        const s32 other = (i & 1) ? c + 1 : c - 1;
        u32 out = 0xFF000000u;
        for (int k = 0; k < 3; k++) out |= (u32)((v[k][other] + 3 * v[k][c]) >> 4) << (8 * k);
        row[i] = out;
    }
}

// Composition a row at a time, using the row words to skip transparent rows
// and filter opaque ones without per-pixel tests.
static void sky_compose_rows(u32* target, s32 tw, s32 th, bool main) {
    SoftSkyLayer& L = gfx_soft_sky_layer;
    const s32 lw = L.lw, lh = L.lh;
    bool every_row_opaque = true;
    for (s32 r = 0; r < lh; r++) {
        const u32* p = L.colour + (size_t)r * lw;
        u32 a = 0xFFFFFFFFu, o = 0;
        for (s32 x = 0; x < lw; x++) {
            a &= p[x];
            o |= p[x];
        }
        L.row_and[r] = a;
        L.row_or[r] = o;
        every_row_opaque &= (a >> 24) != 0;
    }
    if (main) {
        const SoftTarget& m = gfx_soft_targets.target[GFX_SOFT_MAIN];
        // Every pixel of the whole picture will be overwritten: no clear.
        if (every_row_opaque && tw == m.width && th == m.height)
            gfx_soft_frame.clear_pending = 0;
        else
            gfx_soft_clear_if_pending();
    }
    const bool vector = gfx_soft_skyneon_switch != 0;
    for (s32 j = 0; j < th; j++) {
        const SkyRows r = sky_rows(j, lh);
        u32* row = target + (size_t)j * tw;
        if ((L.row_or[r.c] >> 24) == 0) continue;
        if (((L.row_and[r.a] & L.row_and[r.b]) >> 24) == 0) {
            gfx_soft_upsample_half_row(row, tw, j, lw, lh);
            continue;
        }
        const u32* ra = L.colour + (size_t)r.a * lw;
        const u32* rb = L.colour + (size_t)r.b * lw;
        if (vector)
            sky_filter_row_vector(row, tw, ra, rb, r.wa, r.wb, lw);
        else
            sky_filter_row_scalar(row, tw, ra, rb, r.wa, r.wb, lw);
    }
}

static void sky_enter() {
    if (gfx_soft_fullsky_switch < 0) {
        const char* v = port_getenv("ZUL_FULLSKY");
        gfx_soft_fullsky_switch = v != nullptr && v[0] == '0';
    }
    SoftCurrentTarget& c = gfx_soft_current;
    const SoftTarget& m = gfx_soft_targets.target[GFX_SOFT_MAIN];
    if (!gfx_soft_targets.same_size || c.colour != m.colour || gfx_soft_fullsky_switch != 1) return;
    gfx_soft_drain(SKY_DRAIN_ENTER);

    SoftSkyLayer& L = gfx_soft_sky_layer;
    const s32 lw = (m.width + 1) / 2, lh = (m.height + 1) / 2;
    if (lw != L.lw || lh != L.lh || L.colour == nullptr || L.depth == nullptr) {
        free(L.colour);
        free(L.depth);
        L.colour = (u32*)malloc((size_t)lw * lh * 4);
        L.depth = (u16*)malloc((size_t)lw * lh * 2);
        if (L.colour == nullptr || L.depth == nullptr) {
            L.lw = L.lh = 0;
            return;
        }
        L.lw = lw;
        L.lh = lh;
    }
    const size_t n = (size_t)lw * lh;
    for (size_t i = 0; i < n; i++) {
        L.colour[i] = 0;
        L.depth[i] = 0xFFFF;
    }
    L.saved_colour = c.colour;
    L.saved_depth = c.depth;
    L.saved_width = c.width;
    L.saved_height = c.height;
    c.colour = L.colour;
    c.depth = L.depth;
    c.width = lw;
    c.height = lh;
    gfx_soft_sky_clip.active = 1;
    // Kept at full resolution for the end, applied halved to the layer.
    const s32 v[4] = {c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]};
    const s32 s[4] = {c.scissor[0], c.scissor[1], c.scissor[2], c.scissor[3]};
    gfx_soft_set_viewport(v[0], v[1], v[2], v[3]);
    gfx_soft_set_scissor(s[0], s[1], s[2] - s[0], s[3] - s[1]);
}

static void sky_end() {
    gfx_soft_drain(SKY_DRAIN_END);
    const u32 t0 = gfx_now_us();
    SoftSkyLayer& L = gfx_soft_sky_layer;
    SoftCurrentTarget& c = gfx_soft_current;
    c.colour = L.saved_colour;
    c.depth = L.saved_depth;
    c.width = L.saved_width;
    c.height = L.saved_height;
    gfx_soft_sky_clip.active = 0;
    if (!gfx_soft_skyneon_read) {
        gfx_soft_skyneon_read = 1;
        const char* v = port_getenv("ZUL_SKYNEON");
        if (v != nullptr && v[0] == '0') gfx_soft_skyneon_switch = 0;
    }

    const s32 tw = c.width, th = c.height, lw = L.lw, lh = L.lh;
    const bool main = c.colour == gfx_soft_targets.target[GFX_SOFT_MAIN].colour;
    if (lw >= 1 && lw <= GFX_SOFT_SKY_ROWS && lh >= 1 && lh <= GFX_SOFT_SKY_ROWS && tw <= 2 * lw) {
        sky_compose_rows(c.colour, tw, th, main);
    } else {
        if (main) gfx_soft_clear_if_pending();
        for (s32 j = 0; j < th; j++) gfx_soft_upsample_half_row(c.colour + (size_t)j * tw, tw, j, lw, lh);
    }

    const s32* v = gfx_soft_sky_clip.saved_viewport;
    for (int k = 0; k < 4; k++) c.viewport[k] = v[k];
    const s32* s = gfx_soft_sky_clip.saved_scissor;
    gfx_soft_set_scissor(s[0], s[1], s[2], s[3]);
    gfx_task_costs.cost[GFX_COST_3D] += gfx_now_us() - t0;
}

void gfx_soft_sky_pass(int on) {
    gfx_soft_sky_flags[0] = gfx_soft_sky_flags[1] = (u8)on;
    if (gfx_trace_active > 0)
        gfx_log("  soft: sky pass %d (unified %d nat %d)\n", on, (int)gfx_soft_targets.same_size,
                gfx_soft_current.colour == gfx_soft_targets.target[GFX_SOFT_MAIN].colour ? 1 : 0);
    if ((u8)on == gfx_soft_sky_clip.active) return;
    if (on)
        sky_enter();
    else
        sky_end();
}
