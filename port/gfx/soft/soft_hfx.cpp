// The half-resolution effect layer: capture, cells, depth downsampling, the
// 2x composition and the resolve shared with the worker.
//
// Composition of a target pixel from its layer pixel and the three nearest
// neighbours, weighted 9:3:3:1 (per byte lane, rounded by +8, >> 4); the
// colour lanes are premultiplied, so out = L + div255((255 - a) * P) per
// lane with a = L's alpha, written opaque. The target's depth is never
// written: water leaves the scene depth as it was.
#include "gfx/soft/soft_hfx.h"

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
    L.drawing = 1;
    const s32 result = gfx_soft_setup_triangle(&half[0], &half[1], &half[2]);
    L.drawing = 0;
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
                for (s32 x = cx * HFX_CELL_TARGET; x < x_end; x++)
                    gfx_soft_hfx_compose_pixel(row, depth, x, r0, r1, d0, d1, hw);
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
