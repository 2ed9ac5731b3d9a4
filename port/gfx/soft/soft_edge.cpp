// The end-of-scene filters and the scene phase switch.
//
// Edge filter: every pixel a pipeline drew partly covered was recorded with
// the depth it wrote and its coverage (top three bits: covered eighths). At
// the end of the scene each recorded pixel whose depth still stands is pulled
// toward the penultimate maximum and minimum of itself and its usable
// neighbours, by its missing coverage: weight 1 (seven eighths) to 8 (none).
// Everything is read from the unfiltered picture and written back in list
// order, so the last entry of a pixel recorded twice decides.
//
// Crack filler: a hole is a pixel with cleared depth (0xFFFF) that no run
// covered (crack map 0). A hole between two drawn pixels whose depth step is
// explained by the slopes on both sides is a crack in one surface and takes
// the mean of their colours and depths.
#include "gfx/soft/soft_edge.h"

#include <arm_neon.h>
#include <cstdlib>
#include <cstring>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_log.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_fbfx.h"

EdgePixelList gfx_soft_frame_edges;
EdgePixelList gfx_soft_worker_edges;
thread_local EdgePixelList* gfx_soft_thread_edges = nullptr;
u32* gfx_soft_edge_list_base = nullptr;

enum {
    EDGE_DRAIN_PHASE = 4638,
    EDGE_DRAIN_RESUME = 4425,
    CRACK_HOLE = 0xFFFF,
};

// ---------------------------------------------------------------------------
// Recording

void gfx_soft_record_edge_pixel(u32* pixel, u8 coverage, u16 depth) {
    EdgePixelList* l = gfx_soft_thread_edges != nullptr ? gfx_soft_thread_edges : &gfx_soft_frame_edges;
    const s32 n = l->count;
    if (n >= GFX_SOFT_EDGE_PIXELS) return;
    l->pixel_index[n] = (s32)(((intptr_t)pixel - (intptr_t)gfx_soft_edge_list_base) >> 2);
    l->depth[n] = depth;
    l->coverage[n] = coverage;
    l->count = n + 1;
}

void gfx_soft_edge_list_use(u32* colour) {
    if (gfx_soft_edge_list_base == colour) return;
    gfx_soft_frame_edges.count = 0;
    gfx_soft_edge_list_base = colour;
}

void gfx_soft_merge_worker_edges() {
    EdgePixelList& f = gfx_soft_frame_edges;
    const EdgePixelList& w = gfx_soft_worker_edges;
    for (s32 k = 0; k < w.count && f.count < GFX_SOFT_EDGE_PIXELS; k++) {
        f.pixel_index[f.count] = w.pixel_index[k];
        f.depth[f.count] = w.depth[k];
        f.coverage[f.count] = w.coverage[k];
        f.count++;
    }
}

// ---------------------------------------------------------------------------
// Edge filter

// The penultimate maximum and minimum of p[0 .. m - 1] by the scan that
// decides ties and a centre that is itself the extreme.
static void edge_penultimate(const s32* p, int m, s32* P_out, s32* Q_out) {
    int hi = 0, lo = 0;
    s32 P = p[0], Q = p[0];
    for (int j = 1; j < m; j++) {
        if (p[j] > p[hi]) {
            P = p[hi];
            hi = j;
        } else if (p[j] < p[lo]) {
            Q = p[lo];
            lo = j;
        }
    }
    if (P != p[hi])
        for (int j = hi + 1; j < m; j++) P = p[j] > P ? p[j] : P;
    if (Q != p[lo])
        for (int j = lo + 1; j < m; j++) Q = p[j] < Q ? p[j] : Q;
    *P_out = P;
    *Q_out = Q;
}

// The filtered colour of the standing edge pixel i of a w x h picture.
static u32 edge_filter_pixel(const u32* C, const u8* marks, s32 w, s32 h, s32 i, u8 coverage) {
    static const s8 neighbour[6][2] = {{-1, -1}, {1, -1}, {-2, 0}, {2, 0}, {-1, 1}, {1, 1}};
    const s32 weight = 8 - (coverage >> 5);
    const s32 x = i % w, y = i / w;
    s32 p[3][7];
    int m = 0;
    const u32 c = C[i];
    p[0][0] = (c >> 16) & 0xFF;
    p[1][0] = (c >> 8) & 0xFF;
    p[2][0] = c & 0xFF;
    m = 1;
    for (const auto& d : neighbour) {
        const s32 nx = x + d[0], ny = y + d[1];
        if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
        const s32 at = ny * w + nx;
        if (marks[at] != 0) continue;  // another standing edge pixel
        const u32 n = C[at];
        p[0][m] = (n >> 16) & 0xFF;
        p[1][m] = (n >> 8) & 0xFF;
        p[2][m] = n & 0xFF;
        m++;
    }
    u32 out = 0xFF000000u;
    for (int k = 0; k < 3; k++) {
        s32 P, Q;
        edge_penultimate(p[k], m, &P, &Q);
        // The shift rounds toward minus infinity, as the filter always did.
        s32 v = p[k][0] + ((weight * (P + Q - 2 * p[k][0]) + 4) >> 3);
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        out |= (u32)v << (16 - 8 * k);
    }
    return out;
}

void gfx_soft_vi_edge_filter() {
    static u32 results[GFX_SOFT_EDGE_PIXELS];
    EdgePixelList& l = gfx_soft_frame_edges;
    const SoftCurrentTarget& t = gfx_soft_current;
    SoftFrameState& F = gfx_soft_frame;
    const s32 n = l.count;
    l.count = 0;
    if (n == 0 || t.colour != gfx_soft_edge_list_base || F.edge_marks == nullptr ||
        t.depth == nullptr || (u64)t.width * (u64)t.height > F.edge_marks_size)
        return;
    u32* C = t.colour;
    const u16* D = t.depth;
    u8* marks = F.edge_marks;
    // An index is used only inside the target it was recorded in: a pointer
    // outside it must not steer a write.
    const u32 pixels = (u32)t.width * (u32)t.height;

    for (s32 k = 0; k < n; k++) {
        const u32 i = (u32)l.pixel_index[k];
        if (i < pixels && D[i] == l.depth[k]) marks[i] = 1;
    }
    if (C == gfx_soft_targets.target[GFX_SOFT_MAIN].colour) gfx_soft_clear_if_pending();

    for (s32 k = 0; k < n; k++) {
        const u32 i = (u32)l.pixel_index[k];
        if (i >= pixels) continue;
        results[k] = C[i];
        if (marks[i] == 0 || D[i] != l.depth[k]) continue;
        results[k] = edge_filter_pixel(C, marks, t.width, t.height, (s32)i, l.coverage[k]);
    }
    for (s32 k = 0; k < n; k++) {
        const u32 i = (u32)l.pixel_index[k];
        if (i >= pixels) continue;
        C[i] = results[k];
        marks[i] = 0;
    }
}

// ---------------------------------------------------------------------------
// Crack filler

static inline bool crack_hole(const u16* D, const u8* M, s32 i) { return D[i] == CRACK_HOLE && M[i] == 0; }

static inline s32 crack_gap(const u16* D, const u8* M, s32 i, s32 s, s32 low, s32 high) {
    if (M[i] != 0 || D[i] != CRACK_HOLE) return 0;
    if (i - 2 * s < low || i + 2 * s >= high) return 0;
    const s32 a1 = D[i - s], b1 = D[i + s], a2 = D[i - 2 * s], b2 = D[i + 2 * s];
    if (a1 == CRACK_HOLE || b1 == CRACK_HOLE || a2 == CRACK_HOLE || b2 == CRACK_HOLE) return 0;
    // The step across the hole must not exceed what the slopes on both sides
    // explain, with 4 units of slack each way: else it is a silhouette.
    return abs(a1 - b1) <= 2 * (abs(a1 - a2) + abs(b1 - b2) + 4);
}

static inline s32 crack_side(const u16* D, const u8* M, s32 i, s32 s, s32 t) {
    if (crack_hole(D, M, i - t - s) && crack_hole(D, M, i - t + s)) return 0;
    if (crack_hole(D, M, i + t - s) && crack_hole(D, M, i + t + s)) return 0;
    return 1;
}

s32 gfx_soft_crack_gap_test(const u16* D, const u8* M, s32 i, s32 s, s32 low, s32 high) {
    return crack_gap(D, M, i, s, low, high);
}

s32 gfx_soft_crack_side_test(const u16* D, const u8* M, s32 i, s32 s, s32 t) { return crack_side(D, M, i, s, t); }

// Tests the pixel i of row y, a hole or not, for the fills not ruled out
// already (vertical: from above and below; horizontal: from left and
// right); appends it when it is a crack.
static inline void crack_try(const u16* D, const u8* M, s32 i, s32 w, s32 h, s32 y, bool vertical, bool horizontal,
                             CrackEntry* list, s32* count) {
    if (vertical && crack_gap(D, M, i, w, 0, w * h) && crack_side(D, M, i, w, 1))
        list[(*count)++] = {i, w};
    else if (horizontal && crack_gap(D, M, i, 1, y * w, y * w + w) && crack_side(D, M, i, 1, w))
        list[(*count)++] = {i, 1};
}

// Tests the pixel i of row y; appends it when it is a crack.
static void crack_test(const u16* D, const u8* M, s32 i, s32 w, s32 h, s32 y, CrackEntry* list,
                       s32* count) {
    if (crack_hole(D, M, i)) crack_try(D, M, i, w, h, y, true, true, list, count);
}

// Whether the four aligned depths at d hold a cleared one (as one 64-bit
// word: a lane equal to 0xFFFF has the complement 0).
static bool crack_word_has_hole(const u16* d) {
    u64 v;
    memcpy(&v, d, 8);
    const u64 z = ~v;
    return ((z - 0x0001000100010001ull) & ~z & 0x8000800080008000ull) != 0;
}

enum { CRACK_ROW_WORDS = GFX_SOFT_MAX_SIDE / 32 + 1, CRACK_RING_ROWS = 5, CRACK_STEP_WORDS = 4 };

// One bit per pixel of a row of w depths (bit x & 31 of word x >> 5): set
// where the depth is cleared. Bits past the row and the word after it are 0.
static void crack_cleared_bits(const u16* d, s32 w, u32* bits) {
    const uint16x8_t cleared = vdupq_n_u16(CRACK_HOLE);
    const uint8x16_t weight = vreinterpretq_u8_u64(vdupq_n_u64(0x8040201008040201ull));
    // Sixteen pixels: even and odd pixels apart; their compares shifted
    // into one byte each (even low, odd high) put them back in order, each
    // weighted by its bit in its group of eight.
    const auto weighted = [&](const u16* p) {
        const uint16x8x2_t v = vld2q_u16(p);
        return vandq_u8(
            vreinterpretq_u8_u16(vsriq_n_u16(vceqq_u16(v.val[1], cleared), vceqq_u16(v.val[0], cleared), 8)),
            weight);
    };
    // Pairwise sums of the weighted lanes: each group of eight becomes one
    // byte; 32 pixels give four bytes (in the low half of the result).
    const auto quarter = [](uint8x16_t a, uint8x16_t b) {
        return vpadd_u8(vpadd_u8(vget_low_u8(a), vget_high_u8(a)), vpadd_u8(vget_low_u8(b), vget_high_u8(b)));
    };
    s32 x = 0, k = 0;
    for (; x + 64 <= w; x += 64, k += 2) {
        const uint8x8_t m = vpadd_u8(quarter(weighted(d + x), weighted(d + x + 16)),
                                     quarter(weighted(d + x + 32), weighted(d + x + 48)));
        vst1_u8((u8*)(bits + k), m);
    }
    for (; x + 32 <= w; x += 32, k++) {
        uint8x8_t m = quarter(weighted(d + x), weighted(d + x + 16));
        m = vpadd_u8(m, m);
        bits[k] = vget_lane_u32(vreinterpret_u32_u8(m), 0);
    }
    if (x < w) {
        u32 m = 0;
        for (s32 j = 0; x + j < w; j++) m |= (u32)(d[x + j] == CRACK_HOLE) << j;
        bits[k++] = m;
    }
    bits[k] = 0;
}

// The full tests of the holes of four bit words of row y (the first column
// at pixel `first`) that may pass the vertical test (open.val[0]) or the
// horizontal one (open.val[1]), in column order. Out of line: the search's
// step keeps its registers. Returns whether the list is full.
static __attribute__((noinline)) bool crack_try_step(const u16* D, const u8* M, s32 w, s32 h, s32 y,
                                                     s32 first, uint32x4x2_t open, CrackEntry* list,
                                                     s32* count) {
    // Vertical and horizontal bits of each word, one after the other.
    u32 bits[2 * CRACK_STEP_WORDS];
    vst2q_u32(bits, open);
    for (s32 j = 0; j < CRACK_STEP_WORDS; j++) {
        const u32 vertical_open = bits[2 * j], horizontal_open = bits[2 * j + 1];
        for (u32 m = vertical_open | horizontal_open; m != 0; m &= m - 1) {
            const u32 bit = m & (0u - m);
            crack_try(D, M, first + j * 32 + __builtin_ctz(m), w, h, y, (vertical_open & bit) != 0,
                      (horizontal_open & bit) != 0, list, count);
            if (*count == GFX_SOFT_CRACKS) return true;
        }
    }
    return false;
}

// Searches the rows 1 .. h - 2 for cracks (ZUL_CRACKSCAN) through bit rows
// of cleared depths, 32 columns a word. A hole with a cleared depth one or
// two columns left or right fails the horizontal gap test, and one with a
// cleared depth one or two rows up or down (or a row within two of the top
// or bottom) fails the vertical one: only the holes that may pass either
// take the full test, in column order. Returns the number of entries.
static s32 crack_search_bits(const u16* D, const u8* M, s32 w, s32 h, CrackEntry* list) {
    // Each bit row has a zero word before it and zero words after it: the
    // neighbours of its ends (and what the four-word steps read past them).
    static u32 ring[CRACK_RING_ROWS][1 + CRACK_ROW_WORDS + CRACK_STEP_WORDS];
    // The columns searched, 1 .. w - 2, as bits (none past them).
    static u32 searched[CRACK_ROW_WORDS + CRACK_STEP_WORDS];
    const s32 last = (w - 2) >> 5;
    for (s32 k = 0; k <= last; k++) searched[k] = ~0u;
    searched[0] &= ~1u;
    searched[last] &= ~0u >> (31 - ((w - 2) & 31));
    for (s32 k = last + 1; k < last + CRACK_STEP_WORDS; k++) searched[k] = 0;
    // The bit rows y - 2 .. y + 2 (the first unused at y = 1).
    u32* rows[CRACK_RING_ROWS];
    for (s32 r = 0; r < CRACK_RING_ROWS; r++) rows[r] = ring[(r + CRACK_RING_ROWS - 1) % CRACK_RING_ROWS] + 1;
    for (s32 r = 0; r < 3; r++) crack_cleared_bits(D + r * w, w, rows[r + 1]);
    s32 count = 0;
    for (s32 y = 1; y < h - 1; y++) {
        if (y + 2 < h) crack_cleared_bits(D + (y + 2) * w, w, rows[4]);
        // Without the vertical test its rows two away are not read for
        // anything: all bits set rule it out.
        const uint32x4_t along = vdupq_n_u32(y >= 2 && y + 2 < h ? 0u : ~0u);
        const u32* cur = rows[2];
        // Four words a step: the words' own holes, those beside them in the
        // row (across the words' ends) and in the rows above and below; the
        // steps with any hole that may pass take the full tests.
        for (s32 k = 0; k <= last; k += CRACK_STEP_WORDS) {
            const uint32x4_t own = vld1q_u32(cur + k);
            const uint32x4_t before = vld1q_u32(cur + k - 1);
            const uint32x4_t after = vld1q_u32(cur + k + 1);
            const uint32x4_t c = vandq_u32(own, vld1q_u32(searched + k));
            const uint32x4_t left = vorrq_u32(vshlq_n_u32(vorrq_u32(own, vshlq_n_u32(own, 1)), 1),
                                              vshrq_n_u32(vorrq_u32(before, vshrq_n_u32(before, 1)), 30));
            const uint32x4_t right = vorrq_u32(vshrq_n_u32(vorrq_u32(own, vshrq_n_u32(own, 1)), 1),
                                               vshlq_n_u32(vorrq_u32(after, vshlq_n_u32(after, 1)), 30));
            const uint32x4_t near = vorrq_u32(vld1q_u32(rows[1] + k), vld1q_u32(rows[3] + k));
            const uint32x4_t far = vorrq_u32(vld1q_u32(rows[0] + k), vld1q_u32(rows[4] + k));
            uint32x4x2_t open;
            open.val[0] = vbicq_u32(c, vorrq_u32(vorrq_u32(near, far), along));
            open.val[1] = vbicq_u32(c, vorrq_u32(left, right));
            const uint32x4_t any = vorrq_u32(open.val[0], open.val[1]);
            const uint32x2_t any2 = vorr_u32(vget_low_u32(any), vget_high_u32(any));
            if (vget_lane_u64(vreinterpret_u64_u32(any2), 0) == 0) continue;
            if (crack_try_step(D, M, w, h, y, y * w + k * 32, open, list, &count)) return count;
        }
        u32* const oldest = rows[0];
        for (s32 r = 0; r + 1 < CRACK_RING_ROWS; r++) rows[r] = rows[r + 1];
        rows[CRACK_RING_ROWS - 1] = oldest;
    }
    return count;
}

// The same search pixel by pixel, skipping four aligned columns at a time
// where their depths hold no cleared one.
static void crack_search_row_words(const u16* D, const u8* M, s32 w, s32 h, s32 y, CrackEntry* list,
                                   s32* count) {
    const s32 row = y * w;
    const s32 grouped_end = 1 + ((w - 2) & ~3);
    s32 x = 1;
    for (; x + 4 <= grouped_end && *count < GFX_SOFT_CRACKS; x += 4) {
        if (!crack_word_has_hole(D + row + x)) continue;
        for (s32 k = 0; k < 4 && *count < GFX_SOFT_CRACKS; k++) crack_test(D, M, row + x + k, w, h, y, list, count);
    }
    for (; x < w - 1 && *count < GFX_SOFT_CRACKS; x++) crack_test(D, M, row + x, w, h, y, list, count);
}

void gfx_soft_fill_cracks() {
    static CrackEntry list[GFX_SOFT_CRACKS];
    SoftFrameState& F = gfx_soft_frame;
    const SoftCurrentTarget& t = gfx_soft_current;
    F.crack_fill_pending = 0;
    const s32 w = t.width, h = t.height;
    if (!gfx_soft_switches.option[GFX_SOFT_OPT_CRACKFILL] || t.colour == nullptr ||
        t.depth == nullptr || w <= 7 || h <= 7 || t.crack_map == nullptr || t.crack_colour != t.colour)
        return;
    u32* C = t.colour;
    u16* D = t.depth;
    const u8* M = t.crack_map;

    // Both searches only skip pixels that cannot be cracks; every other one
    // takes the full test, so they find the same cracks in the same order.
    const bool grouped = gfx_soft_switches.option[GFX_SOFT_OPT_CRACKSCAN] != 0 && w <= GFX_SOFT_MAX_SIDE;
    s32 count = 0;
    if (grouped)
        count = crack_search_bits(D, M, w, h, list);
    else
        for (s32 y = 1; y < h - 1 && count < GFX_SOFT_CRACKS; y++) crack_search_row_words(D, M, w, h, y, list, &count);
    if (count == 0) return;
    if (C == gfx_soft_targets.target[GFX_SOFT_MAIN].colour) gfx_soft_clear_if_pending();
    for (s32 k = 0; k < count; k++) {
        const s32 i = list[k].pixel_index, s = list[k].step;
        const u32 a = C[i - s], b = C[i + s];
        // The per-channel mean rounded down, without carries between channels.
        C[i] = 0xFF000000u | (((a >> 1) & 0x7F7F7F) + ((b >> 1) & 0x7F7F7F) + (a & b & 0x010101));
        D[i] = (u16)(((u32)D[i - s] + D[i + s]) >> 1);
    }
}

// ---------------------------------------------------------------------------
// Scene phase

// The resumed scene gets the picture it blends onto: the main target copied
// into the second with alpha 0, so the next composite leaves those pixels
// alone, and the crack map all drawn, so the filler leaves them alone too.
static void edge_copy_back() {
    gfx_soft_drain(EDGE_DRAIN_RESUME);
    const u32 t0 = gfx_now_us();
    gfx_soft_clear_if_pending();
    SoftTargets& T = gfx_soft_targets;
    T.second_known_clear = 0;
    if (gfx_soft_frame.crack_map != nullptr) memset(gfx_soft_frame.crack_map, 1, gfx_soft_frame.crack_size);
    const SoftTarget& m = T.target[GFX_SOFT_MAIN];
    const SoftTarget& s = T.target[GFX_SOFT_SECOND];
    if (m.colour != nullptr && s.colour != nullptr) {
        u16 column[GFX_SOFT_MAX_SIDE];
        for (s32 x = 0; x < s.width; x++) column[x] = (u16)gfx_soft_scale_index(x, s.width, m.width);
        for (s32 y = 0; y < s.height; y++) {
            const u32* src = m.colour + (size_t)gfx_soft_scale_index(y, s.height, m.height) * m.width;
            u32* dst = s.colour + (size_t)y * s.width;
            for (s32 x = 0; x < s.width; x++) dst[x] = src[column[x]] & 0x00FFFFFFu;
        }
    }
    gfx_task_costs.cost[GFX_COST_COMP] += gfx_now_us() - t0;
}

void gfx_soft_set_scene_phase(s32 scene) {
    const s32 s = scene != 0;
    gfx_soft_drain(EDGE_DRAIN_PHASE);
    SoftCurrentTarget& c = gfx_soft_current;
    if (s == c.scene_phase) return;
    const bool sky = gfx_soft_sky_clip.active != 0;
    if (s == 0 && !sky) {
        gfx_soft_vi_edge_filter();
        if (gfx_soft_frame.crack_fill_pending) gfx_soft_fill_cracks();
    }
    if (sky) {
        c.scene_phase = s;
        return;
    }
    if (gfx_soft_targets.same_size) {
        gfx_soft_reset_frame_state(s);
        return;
    }
    if (s == 0) {
        if (gfx_soft_frame.scene_in_second) gfx_soft_composite_overlay();
        gfx_soft_reset_frame_state(0);
        return;
    }
    if (gfx_soft_frame.main_drawn_outside_scene) edge_copy_back();
    gfx_soft_reset_frame_state(1);
}
