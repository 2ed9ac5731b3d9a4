// The half-resolution effect layer: capture, cells, depth downsampling, the
// 2x composition and the resolve shared with the worker.
//
// Composition of a target pixel from its layer pixel and the three nearest
// neighbours, weighted 9:3:3:1 (per byte lane, rounded by +8, >> 4: at most
// 16 x 255 + 8, so 16-bit lanes hold it); the colour lanes are
// premultiplied, so out = L + div255((255 - a) * P) per lane with a = L's
// alpha, written opaque. The target's depth is never written: water leaves
// the scene depth as it was. Inside a cell the pixels go eight at a time.
#include "gfx/soft/soft_hfx.h"

#include <arm_neon.h>

#include <cstdlib>
#include <cstring>

#include "gfx/gfx_log.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_sky.h"
#include "gfx/soft/soft_span_support.h"
#include "gfx/soft/soft_worker.h"

HalfResLayer gfx_soft_hfx;
u8& gfx_soft_hfx_active = gfx_soft_hfx.active;
u8& gfx_soft_hfx_drawing = gfx_soft_hfx.drawing;

enum { HFX_CELL = 8, HFX_CELL_TARGET = 16 };

// A layer pixel is composed only when the scene lies no more than this many
// depth units in front of the water nearby: the water's depth comes from the
// quarter-size scene depth and may sit a little behind its own surface.
enum { HFX_DEPTH_SLACK = 16 };

static inline s32 hfx_min(s32 a, s32 b) { return a < b ? a : b; }
static inline s32 hfx_max(s32 a, s32 b) { return a > b ? a : b; }

// ---------------------------------------------------------------------------
// Buffers and cells

static void hfx_free() {
    HalfResLayer& L = gfx_soft_hfx;
    free(L.colour);
    free(L.scene_depth);
    free(L.layer_depth);
    free(L.cell_map);
    L.colour = nullptr;
    L.scene_depth = L.layer_depth = nullptr;
    L.cell_map = nullptr;
    L.half_width = L.half_height = 0;
    L.cells_per_row = 0;
}

int gfx_soft_hfx_alloc(s32 width, s32 height) {
    HalfResLayer& L = gfx_soft_hfx;
    const s32 hw = (width + 1) / 2, hh = (height + 1) / 2;
    if (L.colour != nullptr && L.half_width == hw && L.half_height == hh) return 1;
    hfx_free();
    const size_t n = (size_t)hw * (size_t)hh;
    const s32 cells_per_row = (hw + 7) / 8;
    L.colour = (u32*)calloc(n, sizeof(u32));
    L.scene_depth = (u16*)malloc(n * sizeof(u16));
    L.layer_depth = (u16*)malloc(n * sizeof(u16));
    L.cell_map = (u8*)calloc((size_t)cells_per_row * (size_t)((hh + 7) / 8), 1);
    if (L.colour == nullptr || L.scene_depth == nullptr || L.layer_depth == nullptr ||
        L.cell_map == nullptr) {
        hfx_free();
        return 0;
    }
    for (size_t i = 0; i < n; i++) L.layer_depth[i] = 0xFFFF;
    L.cells_per_row = cells_per_row;
    L.half_width = hw;
    L.half_height = hh;
    return 1;
}

void gfx_soft_hfx_downsample_depth(s32 cx, s32 cy) {
    HalfResLayer& L = gfx_soft_hfx;
    const s32 W = L.target_width, H = L.target_height;
    const s32 x_end = hfx_min(cx * HFX_CELL + HFX_CELL, L.half_width);
    const s32 y_end = hfx_min(cy * HFX_CELL + HFX_CELL, L.half_height);
    for (s32 hy = cy * HFX_CELL; hy < y_end; hy++) {
        const u16* r0 = L.target_depth + (size_t)(2 * hy) * W;
        const u16* r1 = L.target_depth + (size_t)hfx_min(2 * hy + 1, H - 1) * W;
        for (s32 hx = cx * HFX_CELL; hx < x_end; hx++) {
            const s32 x0 = 2 * hx, x1 = hfx_min(2 * hx + 1, W - 1);
            u16 m = r0[x0];
            if (r0[x1] > m) m = r0[x1];
            if (r1[x0] > m) m = r1[x0];
            if (r1[x1] > m) m = r1[x1];
            L.scene_depth[(size_t)hy * L.half_width + hx] = m;
        }
    }
}

void gfx_soft_hfx_mark_box(s32 x0, s32 y0, s32 x1, s32 y1) {
    HalfResLayer& L = gfx_soft_hfx;
    const s32 hx0 = hfx_max((x0 >> 1) - 1, 0), hy0 = hfx_max((y0 >> 1) - 1, 0);
    const s32 hx1 = hfx_min(((x1 + 1) >> 1) + 1, L.half_width);
    const s32 hy1 = hfx_min(((y1 + 1) >> 1) + 1, L.half_height);
    if (hx0 >= hx1 || hy0 >= hy1) return;
    const s32 cx0 = hx0 >> 3, cx1 = ((hx1 - 1) >> 3) + 1;
    const s32 cy0 = hy0 >> 3, cy1 = ((hy1 - 1) >> 3) + 1;
    for (s32 cy = cy0; cy < cy1; cy++)
        for (s32 cx = cx0; cx < cx1; cx++) {
            u8* cell = &L.cell_map[cy * L.cells_per_row + cx];
            if (*cell) continue;
            gfx_soft_hfx_downsample_depth(cx, cy);
            *cell = 1;
        }
    if (L.box_x0 < L.box_x1) {
        L.box_x0 = hfx_min(L.box_x0, cx0);
        L.box_y0 = hfx_min(L.box_y0, cy0);
        L.box_x1 = hfx_max(L.box_x1, cx1);
        L.box_y1 = hfx_max(L.box_y1, cy1);
    } else {
        L.box_x0 = cx0;
        L.box_y0 = cy0;
        L.box_x1 = cx1;
        L.box_y1 = cy1;
    }
}

int gfx_soft_hfx_box_used(s32 x0, s32 y0, s32 x1, s32 y1) {
    const HalfResLayer& L = gfx_soft_hfx;
    const s32 cx0 = hfx_max(x0 >> 4, L.box_x0), cx1 = hfx_min(((x1 - 1) >> 4) + 1, L.box_x1);
    const s32 cy0 = hfx_max(y0 >> 4, L.box_y0), cy1 = hfx_min(((y1 - 1) >> 4) + 1, L.box_y1);
    for (s32 cy = cy0; cy < cy1; cy++)
        for (s32 cx = cx0; cx < cx1; cx++)
            if (L.cell_map[cy * L.cells_per_row + cx]) return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Drawing a triangle into the layer

s32 gfx_soft_hfx_draw_triangle(const BatchVertex* p0, const BatchVertex* p1, const BatchVertex* p2,
                               s32 x0, s32 y0, s32 x1, s32 y1) {
    HalfResLayer& L = gfx_soft_hfx;
    SoftCurrentTarget& c = gfx_soft_current;
    if (L.active && (c.colour != L.target_colour || c.width != L.target_width ||
                     c.height != L.target_height))
        gfx_soft_flush_half_res();
    if (!L.active) {
        if (!gfx_soft_hfx_alloc(c.width, c.height)) return -2;
        L.target_width = c.width;
        L.target_height = c.height;
        L.target_colour = c.colour;
        L.target_depth = c.depth;
        L.box_x0 = L.box_x1 = L.box_y0 = L.box_y1 = 0;
        L.active = 1;
    }
    gfx_soft_hfx_mark_box(x0, y0, x1, y1);

    const u32 pixels = (u32)c.width * (u32)c.height;
    L.coverage = (c.crack_map != nullptr && c.colour == c.overlay_colour &&
                  gfx_soft_frame.crack_size >= pixels && !gfx_soft_sky_flags[0] &&
                  !gfx_soft_sky_clip.active)
                     ? c.crack_map
                     : nullptr;

    // The layer becomes the target, with the scissor and viewport halved.
    const SoftCurrentTarget saved = c;
    c.colour = L.colour;
    c.depth = L.scene_depth;
    c.width = L.half_width;
    c.height = L.half_height;
    c.scissor[0] = saved.scissor[0] >> 1;
    c.scissor[1] = saved.scissor[1] >> 1;
    c.scissor[2] = hfx_min((saved.scissor[2] + 1) >> 1, L.half_width);
    c.scissor[3] = hfx_min((saved.scissor[3] + 1) >> 1, L.half_height);
    const s32* v = saved.viewport;
    if (v[2] > 0 && v[3] > 0) {
        c.viewport[0] = v[0] >> 1;
        c.viewport[1] = v[1] >> 1;
        c.viewport[2] = ((v[0] + v[2] + 1) >> 1) - (v[0] >> 1);
        c.viewport[3] = ((v[1] + v[3] + 1) >> 1) - (v[1] >> 1);
    }
    BatchVertex half[3] = {*p0, *p1, *p2};
    for (BatchVertex& h : half) {
        h.x *= 0.5f;
        h.y *= 0.5f;
    }
    // The setup that called here counts the pixels of the result once.
    const u64 fragments = gfx_soft_fragments;
    L.drawing = 1;
    const s32 result = gfx_soft_setup_triangle(&half[0], &half[1], &half[2]);
    L.drawing = 0;
    gfx_soft_fragments = fragments;
    c.colour = saved.colour;
    c.depth = saved.depth;
    c.width = saved.width;
    c.height = saved.height;
    memcpy(c.scissor, saved.scissor, sizeof c.scissor);
    memcpy(c.viewport, saved.viewport, sizeof c.viewport);
    return result;
}

// ---------------------------------------------------------------------------
// Composition

// 9:3:3:1 of the four samples per byte lane.
static inline u32 hfx_mix(u32 a, u32 b, u32 c, u32 d) {
    u32 out = 0;
    for (int k = 0; k < 32; k += 8) {
        const u32 l = (9 * ((a >> k) & 255) + 3 * ((b >> k) & 255) + 3 * ((c >> k) & 255) +
                       ((d >> k) & 255) + 8) >> 4;
        out |= l << k;
    }
    return out;
}

void gfx_soft_hfx_compose_pixel(u32* colour_row, const u16* depth_row, s32 x, const u32* layer_r0,
                                const u32* layer_r1, const u16* depth_r0, const u16* depth_r1,
                                s32 half_width) {
    const s32 hx = x >> 1;
    const s32 nx = (x & 1) ? hfx_min(hx + 1, half_width - 1) : hfx_max(hx - 1, 0);
    const u32 A = layer_r0[hx], B = layer_r0[nx], C = layer_r1[hx], D = layer_r1[nx];
    if ((A | B | C | D) == 0) return;
    const s32 s = hfx_min((s32)depth_row[x] + HFX_DEPTH_SLACK, 0xFFFF);
    s32 z = depth_r0[hx];
    z = hfx_min(z, depth_r0[nx]);
    z = hfx_min(z, depth_r1[hx]);
    z = hfx_min(z, depth_r1[nx]);
    if (s < z) return;
    const u32 L = hfx_mix(A, B, C, D);
    const u32 a = L >> 24;
    if (a == 0) return;
    const u32 P = colour_row[x];
    u32 out = 0xFF000000u;
    for (int k = 0; k < 24; k += 8) {
        const s32 t = (s32)(255 - a) * (s32)((P >> k) & 255);
        const s32 o = (s32)((L >> k) & 255) + gfx_soft_div255(t);
        out |= (u32)(o > 255 ? 255 : o) << k;
    }
    colour_row[x] = out;
}

// (x + (x >> 8) + 1) >> 8 per 16-bit lane, narrowed: x / 255 rounded down
// for the products of two bytes.
static inline uint8x8_t hfx_div255(uint16x8_t x) {
    return vaddhn_u16(vsraq_n_u16(x, x, 8), vdupq_n_u16(1));
}

// Eight target pixels x .. x + 7 (x even) of target row y from layer columns
// hx - 1 .. hx + 4 (hx = x / 2, clamped to the layer) of the rows r0 and r1:
// the one-pixel rule for all eight at once. The even pixels pair their layer
// column with the one on the left, the odd ones with the one on the right.
static void hfx_compose_group(u32* row, const u16* depth, s32 x, const u32* r0, const u32* r1,
                              const u16* d0, const u16* d1, s32 hw) {
    const s32 hx = x >> 1;
    const s32 left = hx > 0 ? hx - 1 : 0, right = hx + 4 < hw ? hx + 4 : hw - 1;
    // Columns hx .. hx + 3 and their neighbours, per target pixel.
    u32 a0[8], b0[8], a1[8], b1[8];
    u16 za[8], zb[8], zc[8], zd[8];
    bool any = false;
    for (int k = 0; k < 4; k++) {
        const s32 c = hx + k;
        const s32 l = k == 0 ? left : c - 1, r = k == 3 ? right : c + 1;
        a0[2 * k] = a0[2 * k + 1] = r0[c];
        a1[2 * k] = a1[2 * k + 1] = r1[c];
        b0[2 * k] = r0[l];
        b0[2 * k + 1] = r0[r];
        b1[2 * k] = r1[l];
        b1[2 * k + 1] = r1[r];
        za[2 * k] = za[2 * k + 1] = d0[c];
        zc[2 * k] = zc[2 * k + 1] = d1[c];
        zb[2 * k] = d0[l];
        zb[2 * k + 1] = d0[r];
        zd[2 * k] = d1[l];
        zd[2 * k + 1] = d1[r];
        any = any || (r0[c] | r1[c] | r0[l] | r0[r] | r1[l] | r1[r]) != 0;
    }
    if (!any) return;
    // Depth: s = min(scene + 16, 0xFFFF) against the nearest of the four.
    const uint16x8_t s = vqaddq_u16(vld1q_u16(depth + x), vdupq_n_u16(HFX_DEPTH_SLACK));
    const uint16x8_t z = vminq_u16(vminq_u16(vld1q_u16(za), vld1q_u16(zb)),
                                   vminq_u16(vld1q_u16(zc), vld1q_u16(zd)));
    const uint16x8_t pass = vcgeq_u16(s, z);
    u16 ok[8];
    vst1q_u16(ok, pass);
    for (int half = 0; half < 2; half++) {
        // Four pixels: 9A + 3B + 3C + D + 8 >> 4 per byte lane in 16 bits.
        const int o = 4 * half;
        const uint8x16_t A = vreinterpretq_u8_u32(vld1q_u32(a0 + o));
        const uint8x16_t B = vreinterpretq_u8_u32(vld1q_u32(b0 + o));
        const uint8x16_t C = vreinterpretq_u8_u32(vld1q_u32(a1 + o));
        const uint8x16_t D = vreinterpretq_u8_u32(vld1q_u32(b1 + o));
        uint16x8_t lo = vmull_u8(vget_low_u8(A), vdup_n_u8(9));
        uint16x8_t hi = vmull_u8(vget_high_u8(A), vdup_n_u8(9));
        lo = vmlal_u8(lo, vget_low_u8(B), vdup_n_u8(3));
        hi = vmlal_u8(hi, vget_high_u8(B), vdup_n_u8(3));
        lo = vmlal_u8(lo, vget_low_u8(C), vdup_n_u8(3));
        hi = vmlal_u8(hi, vget_high_u8(C), vdup_n_u8(3));
        lo = vaddw_u8(lo, vget_low_u8(D));
        hi = vaddw_u8(hi, vget_high_u8(D));
        const uint8x16_t L = vcombine_u8(vrshrn_n_u16(lo, 4), vrshrn_n_u16(hi, 4));
        u32 mixed[4];
        vst1q_u32(mixed, vreinterpretq_u32_u8(L));
        const uint8x16_t P = vreinterpretq_u8_u32(vld1q_u32(row + x + o));
        // The alpha of each pixel in all four of its lanes.
        const uint8x8_t alpha_index = vcreate_u8(0x0707070703030303ull);
        const uint8x16_t a = vcombine_u8(vtbl1_u8(vget_low_u8(L), alpha_index),
                                         vtbl1_u8(vget_high_u8(L), alpha_index));
        const uint8x16_t inv = vsubq_u8(vdupq_n_u8(255), a);
        const uint16x8_t tl = vmull_u8(vget_low_u8(inv), vget_low_u8(P));
        const uint16x8_t th = vmull_u8(vget_high_u8(inv), vget_high_u8(P));
        const uint8x16_t add = vcombine_u8(hfx_div255(tl), hfx_div255(th));
        const uint8x16_t out = vorrq_u8(vqaddq_u8(L, add), vreinterpretq_u8_u32(vdupq_n_u32(0xFF000000u)));
        u32 result[4];
        vst1q_u32(result, vreinterpretq_u32_u8(out));
        for (int k = 0; k < 4; k++)
            if (ok[o + k] && (mixed[k] >> 24) != 0) row[x + o + k] = result[k];
    }
}

void gfx_soft_hfx_compose_rows(s32 cy0, s32 cy1) {
    const HalfResLayer& L = gfx_soft_hfx;
    const s32 W = L.target_width, H = L.target_height, hw = L.half_width, hh = L.half_height;
    for (s32 cy = cy0; cy < cy1; cy++)
        for (s32 cx = L.box_x0; cx < L.box_x1; cx++) {
            if (!L.cell_map[cy * L.cells_per_row + cx]) continue;
            const s32 y_end = hfx_min(cy * HFX_CELL_TARGET + HFX_CELL_TARGET, H);
            const s32 x_end = hfx_min(cx * HFX_CELL_TARGET + HFX_CELL_TARGET, W);
            for (s32 y = cy * HFX_CELL_TARGET; y < y_end; y++) {
                const s32 hy = y >> 1;
                const s32 ny = (y & 1) ? hfx_min(hy + 1, hh - 1) : hfx_max(hy - 1, 0);
                const u32* r0 = L.colour + (size_t)hy * hw;
                const u32* r1 = L.colour + (size_t)ny * hw;
                const u16* d0 = L.layer_depth + (size_t)hy * hw;
                const u16* d1 = L.layer_depth + (size_t)ny * hw;
                u32* row = L.target_colour + (size_t)y * W;
                const u16* depth = L.target_depth + (size_t)y * W;
                s32 x = cx * HFX_CELL_TARGET;
                // Groups of eight inside the cell whose layer columns lie in
                // the layer; the rest pixel by pixel.
                for (; x + 8 <= x_end && (x >> 1) + 4 <= hw; x += 8)
                    hfx_compose_group(row, depth, x, r0, r1, d0, d1, hw);
                for (; x < x_end; x++) gfx_soft_hfx_compose_pixel(row, depth, x, r0, r1, d0, d1, hw);
            }
        }
}

void gfx_soft_hfx_job_compose(void* arg) {
    u32* word = (u32*)arg;
    s32 first, end;
    while (gfx_soft_claim_rows(word, 1, false, &first, &end)) gfx_soft_hfx_compose_rows(first, end);
}

static s32 hfx_split_switch = -1;  // ZUL_HFXSPLIT: the worker shares the resolve

void gfx_soft_hfx_resolve() {
    HalfResLayer& L = gfx_soft_hfx;
    if (hfx_split_switch < 0) {
        const char* v = port_getenv("ZUL_HFXSPLIT");
        hfx_split_switch = (v != nullptr && v[0] == '0') ? 0 : 1;
    }
    if (L.box_y1 - L.box_y0 >= 2 && hfx_split_switch && gfx_worker_is_on()) {
        u32 word = gfx_soft_claim_word(L.box_y0, L.box_y1);
        gfx_worker_post(gfx_soft_hfx_job_compose, &word);
        s32 first, end;
        while (gfx_soft_claim_rows(&word, 1, true, &first, &end)) gfx_soft_hfx_compose_rows(first, end);
        gfx_worker_join();
    } else {
        gfx_soft_hfx_compose_rows(L.box_y0, L.box_y1);
    }

    // Used cells back to free: colour 0, layer depth 0xFFFF.
    for (s32 cy = L.box_y0; cy < L.box_y1; cy++)
        for (s32 cx = L.box_x0; cx < L.box_x1; cx++) {
            u8* cell = &L.cell_map[cy * L.cells_per_row + cx];
            if (!*cell) continue;
            *cell = 0;
            const s32 x0 = cx * HFX_CELL, n = hfx_min(x0 + HFX_CELL, L.half_width) - x0;
            const s32 y_end = hfx_min(cy * HFX_CELL + HFX_CELL, L.half_height);
            for (s32 hy = cy * HFX_CELL; hy < y_end; hy++) {
                const size_t i = (size_t)hy * L.half_width + x0;
                memset(L.colour + i, 0, (size_t)n * sizeof(u32));
                for (s32 k = 0; k < n; k++) L.layer_depth[i + k] = 0xFFFF;
            }
        }
    L.box_x0 = L.box_x1 = L.box_y0 = L.box_y1 = 0;
}
