// The 2D drawer.
//
// Per record: order the corners, clip to the scissor and the target (ends
// exclusive), then one of three paths writes 32-bit pixels; the depth buffer
// is never touched.
//   program  a constant-input combiner (value = ((a - b) * c + 128 + 256 d)
//            >> 8 per channel) over the texel, blended by its alpha;
//   fill     the record's colour, or the frame's deferred clear when an
//            opaque fill covers the whole main target;
//   textured sample (bilinear for mode 5, box-filtered for minified HUD
//            rows, else nearest), combine with the record's colour, write.
// Pixel (x, y) samples at s0 + dsdx ((x - x0) + 0.5), t0 + dtdy ((y - y0) +
// 0.5) over the unclipped rectangle. The write rule blends by alpha with a
// floor division by 255 of products of two bytes, and pixels below the
// coverage threshold (8, or 85 for texture-edge shaders) stay as they were.
//
// The textured rows come in several forms that draw the same pixels: with
// ZUL_NEON2D, direct and box-filtered rows and rows whose texels are first
// gathered are combined and written eight at a time (shade-lerp records only
// with ZUL_2DLERP); ZUL_MAGBIL2D filters mode-5 records of eight columns or
// more eight columns at a time; other records that are not mode 5 take an
// integer per-pixel loop (ZUL_2DGEN), the rest the generic one.
#include "gfx/soft/soft_2d.h"

#include <arm_neon.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_log.h"
#include "gfx/soft/soft_arena.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_fbfx.h"
#include "gfx/soft/soft_shader.h"
#include "gfx/soft/soft_span_support.h"
#include "gfx/soft/soft_texcoord.h"
#include "gfx/soft/soft_walk_bands.h"

Soft2DProgram gfx_soft_2d_program;
u8 gfx_soft_rect_blend = 0;
u8 gfx_soft_hud_flag = 0;
s32 gfx_soft_hud_filter_switch = -1;
BoxCache gfx_soft_box_cache;

s32 gfx_soft_2d_skip_switch = -1;
s32 gfx_soft_neon2d_switch = -1;

enum {
    DRAW2D_DRAIN = 3909,
    DRAW2D_MODE_FIXED5 = 5,
};

// Sample coordinates are clamped to this many texels before they become
// 16.16: far-off coordinates cannot overflow.
static constexpr float DRAW2D_COORD_LIMIT = 16000.0f;

static s32 draw2d_read_switch(const char* name) {
    const char* v = port_getenv(name);
    return v != nullptr && v[0] == '0' ? 0 : 1;
}

void gfx_soft_set_2d_program(const s16* selectors, s32 alpha_compare) {
    if (selectors == nullptr) {
        gfx_soft_2d_program.active = 0;
        return;
    }
    gfx_soft_2d_program.active = 1;
    memcpy(gfx_soft_2d_program.selector, selectors, sizeof gfx_soft_2d_program.selector);
    gfx_soft_2d_program.alpha_compare = alpha_compare;
}

void gfx_soft_set_rect_blend(u8 on) { gfx_soft_rect_blend = on; }

void gfx_soft_set_hud_filter(u8 on) {
    gfx_soft_hud_flag = on;
    if (gfx_soft_hud_filter_switch < 0) gfx_soft_hud_filter_switch = draw2d_read_switch("ZUL_HUDFILTER");
}

// ---------------------------------------------------------------------------
// Texels

struct Draw2DTexture {
    const TextureArenaEntry* e;  // null: none
    u32 id;
    s32 mask_s;                  // width - 1 of a power-of-two width, else -1
    s32 mask_t;
};

static inline s32 draw2d_mask(s32 n) { return n > 0 && (n & (n - 1)) == 0 ? n - 1 : -1; }

// The 0xAARRGGBB colour of texel index `at`, 16-bit texels widened.
static inline u32 draw2d_texel_at(const TextureArenaEntry& e, u32 at) {
    if (e.texels16) {
        const u16 v = ((const u16*)e.texels)[at];
        return gfx_soft_texel16_high[v >> 8] | gfx_soft_texel16_low[v & 0xFF];
    }
    return ((const u32*)e.texels)[at];
}

static inline u32 draw2d_texel(const Draw2DTexture& t, s32 i, s32 j) {
    const TextureArenaEntry& e = *t.e;
    return draw2d_texel_at(e, (u32)(gfx_soft_texel_wrap(j, e.height, (s32)e.clamp_t, t.mask_t) * e.width +
                                    gfx_soft_texel_wrap(i, e.width, (s32)e.clamp_s, t.mask_s)));
}

// The four texels (i0, j0), (i1, j0), (i0, j1), (i1, j1) mixed with 8-bit
// weights, rounded at the end.
static u32 draw2d_bilinear_mix(const Draw2DTexture& t, s32 i0, s32 i1, s32 fs, s32 j0, s32 j1, s32 ft) {
    const u32 c00 = draw2d_texel(t, i0, j0), c01 = draw2d_texel(t, i1, j0);
    const u32 c10 = draw2d_texel(t, i0, j1), c11 = draw2d_texel(t, i1, j1);
    u32 out = 0;
    for (u32 k = 0; k < 32; k += 8) {
        const s32 a = (s32)((c00 >> k) & 0xFF), b = (s32)((c01 >> k) & 0xFF);
        const s32 c = (s32)((c10 >> k) & 0xFF), d = (s32)((c11 >> k) & 0xFF);
        const s32 top = a * 256 + fs * (b - a), bottom = c * 256 + fs * (d - c);
        out |= (u32)((top * 256 + ft * (bottom - top) + 0x8000) >> 16) << k;
    }
    return out;
}

// Bilinear sample of a mode-5 record.
static u32 draw2d_bilinear(const Draw2DTexture& t, float s, float tt) {
    s -= 0.5f;
    tt -= 0.5f;
    const s32 i0 = gfx_soft_floor(s), j0 = gfx_soft_floor(tt);
    const s32 fs = (s32)((s - (float)i0) * 256.0f), ft = (s32)((tt - (float)j0) * 256.0f);
    return draw2d_bilinear_mix(t, i0, i0 + 1, fs, j0, j0 + 1, ft);
}

// ---------------------------------------------------------------------------
// The write rule

static inline u32 draw2d_blend(u32 old, u32 r, u32 g, u32 b, u32 al) {
    const u32 inv = 255 - al;
    return 0xFF000000u | (u32)gfx_soft_div255((s32)(r * al + ((old >> 16) & 0xFF) * inv)) << 16 |
           (u32)gfx_soft_div255((s32)(g * al + ((old >> 8) & 0xFF) * inv)) << 8 |
           (u32)gfx_soft_div255((s32)(b * al + (old & 0xFF) * inv));
}

static inline void draw2d_put(u32* p, u32 r, u32 g, u32 b, u32 al, bool blending, u32 threshold) {
    if (blending) {
        if (al < threshold) return;
        if (al != 255) {
            *p = draw2d_blend(*p, r, g, b, al);
            return;
        }
    }
    *p = 0xFF000000u | r << 16 | g << 8 | b;
}

// ---------------------------------------------------------------------------
// One record, clipped

struct Draw2DRecord {
    s32 x0, y0, x1, y1;      // ordered, unclipped
    s32 xs, ys, xe, ye;      // clipped, ends exclusive
    float s0, t0, dsdx, dtdy;
    bool mode5;
    u32 r, g, b, a;          // corner 1's colour
};

static inline float draw2d_s_at(const Draw2DRecord& d, s32 x) {
    return d.s0 + d.dsdx * ((float)(x - d.x0) + 0.5f);
}
static inline float draw2d_t_at(const Draw2DRecord& d, s32 y) {
    return d.t0 + d.dtdy * ((float)(y - d.y0) + 0.5f);
}

static inline bool draw2d_on_main() {
    return gfx_soft_current.colour == gfx_soft_targets.target[GFX_SOFT_MAIN].colour;
}

static inline s32 draw2d_channel(s32 a, s32 b, s32 c, s32 d) {
    const s32 v = ((a - b) * c + 128 + d * 256) >> 8;
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

static void draw2d_program(const Draw2DRecord& d, const Draw2DTexture& tex) {
    const Soft2DProgram& p = gfx_soft_2d_program;
    const SoftCurrentTarget& c = gfx_soft_current;
    const bool use_alpha = gfx_soft_draw_state.use_alpha != 0;
    for (s32 y = d.ys; y < d.ye; y++) {
        u32* row = c.colour + (size_t)y * c.width;
        const float t = draw2d_t_at(d, y);
        for (s32 x = d.xs; x < d.xe; x++) {
            u32 texel = 0;
            if (tex.e != nullptr) {
                const float s = draw2d_s_at(d, x);
                texel = d.mode5 ? draw2d_bilinear(tex, s, t)
                                : draw2d_texel(tex, gfx_soft_floor(s), gfx_soft_floor(t));
            }
            const s32 ta = (s32)(texel >> 24);
            // Selector k of the 16 for a channel of the texel (shift 16, 8, 0
            // for red, green, blue; 24 for alpha).
            auto in = [&](int k, u32 shift) -> s32 {
                const s32 v = p.selector[k];
                if (v == -1) return (s32)((texel >> shift) & 0xFF);
                if (v == -2) return ta;
                return v;
            };
            s32 ch[3];
            for (int k = 0; k < 3; k++) {
                const u32 shift = 16 - 8 * k;
                ch[k] = draw2d_channel(in(k, shift), in(3 + k, shift), in(6 + k, shift), in(9 + k, shift));
            }
            const s32 va = ((in(12, 24) - in(13, 24)) * in(14, 24) + 128 + in(15, 24) * 256) >> 8;
            const s32 alpha = va < 0 ? 0 : va > 255 ? 255 : va;
            if (alpha < p.alpha_compare) continue;
            if (!use_alpha || va > 254)
                row[x] = 0xFF000000u | (u32)ch[0] << 16 | (u32)ch[1] << 8 | (u32)ch[2];
            else
                row[x] = draw2d_blend(row[x], (u32)ch[0], (u32)ch[1], (u32)ch[2], (u32)alpha);
        }
    }
}

// The common first steps of the fill and textured paths: the pending clear
// and the coverage. Returns false when the skip test drops the record.
static bool draw2d_prepare(const Draw2DRecord& d, bool blending, u32 threshold, bool C, bool D) {
    if (draw2d_on_main()) gfx_soft_clear_if_pending();
    gfx_soft_mark_covered(d.xs, d.ys, d.xe, d.ye);
    if (gfx_soft_2d_skip_switch < 0) gfx_soft_2d_skip_switch = draw2d_read_switch("ZUL_2DSKIP");
    return !(gfx_soft_2d_skip_switch && blending && d.a < threshold && (D || !C));
}

// (x + 1 + (x >> 8)) >> 8 per 16-bit lane, narrowed to bytes: x / 255
// rounded down for lanes up to 65,279.
static inline uint8x8_t draw2d_div255x8(uint16x8_t x) {
    return vshrn_n_u16(vaddq_u16(vaddq_u16(x, vdupq_n_u16(1)), vshrq_n_u16(x, 8)), 8);
}

// Blends one colour over row[x .. end) eight pixels at a time in channel
// planes; returns where the scalar remainder starts. The products of two
// bytes and their sum stay below 65,025, where (x + 1 + (x >> 8)) >> 8 is the
// floor of x / 255: the same pixels as draw2d_blend.
static s32 draw2d_blend_fill8(u32* row, s32 x, s32 end, u32 r, u32 g, u32 b, u32 al) {
    const uint8x8_t alpha = vdup_n_u8((u8)al), inverse = vdup_n_u8((u8)(255 - al));
    const uint16x8_t src[3] = {vmull_u8(vdup_n_u8((u8)b), alpha), vmull_u8(vdup_n_u8((u8)g), alpha),
                               vmull_u8(vdup_n_u8((u8)r), alpha)};
    for (; x + 8 <= end; x += 8) {
        uint8x8x4_t p = vld4_u8((const u8*)(row + x));  // blue, green, red, alpha planes
        for (int k = 0; k < 3; k++) p.val[k] = draw2d_div255x8(vmlal_u8(src[k], p.val[k], inverse));
        p.val[3] = vdup_n_u8(0xFF);
        vst4_u8((u8*)(row + x), p);
    }
    return x;
}

static void draw2d_fill(const Draw2DRecord& d, bool blending, u32 threshold, bool C, bool D) {
    const SoftCurrentTarget& c = gfx_soft_current;
    if (!blending || d.a == 255) {
        const s32 bottom = d.y1 < c.scissor[3] ? d.y1 : c.scissor[3];
        const s32 right = d.x1 < c.scissor[2] ? d.x1 : c.scissor[2];
        if (d.xs == 0 && d.ys == 0 && bottom >= c.height && right >= c.width && draw2d_on_main()) {
            // The whole main target in one colour: the frame's clear does it.
            gfx_soft_frame.clear_pending = 1;
            gfx_soft_frame.clear_colour = 0xFF000000u | d.r << 16 | d.g << 8 | d.b;
            return;
        }
    }
    if (!draw2d_prepare(d, blending, threshold, C, D)) return;
    if (gfx_soft_neon2d_switch < 0) gfx_soft_neon2d_switch = draw2d_read_switch("ZUL_NEON2D");
    const bool vector = gfx_soft_neon2d_switch && blending && d.a != 255 && d.a >= threshold;
    for (s32 y = d.ys; y < d.ye; y++) {
        u32* row = c.colour + (size_t)y * c.width;
        s32 x = d.xs;
        if (vector) x = draw2d_blend_fill8(row, x, d.xe, d.r, d.g, d.b, d.a);
        for (; x < d.xe; x++) draw2d_put(&row[x], d.r, d.g, d.b, d.a, blending, threshold);
    }
}

// ---------------------------------------------------------------------------
// Box-filtered rows and their cache

void gfx_soft_box_filter_row(u32* out, s32 n, const void* texels, u8 texels16, s32 row_offset,
                             s32 start, s32 w16, s32 width, s32 clamp, s32 mask, u8 alpha_weighted) {
    for (s32 k = 0; k < n; k++)
        out[k] = gfx_soft_filter_texel_row(texels, texels16, row_offset, (s32)((u32)start + (u32)k * (u32)w16),
                                           w16, width, clamp, mask, alpha_weighted);
}

static void box_cache_setup() {
    BoxCache& B = gfx_soft_box_cache;
    if (!draw2d_read_switch("ZUL_BOXCACHE")) {
        B.state = -1;
        return;
    }
    B.pixels = (u32*)malloc(GFX_SOFT_BOX_PIXELS * sizeof(u32));
    B.entries = (BoxCacheEntry*)malloc(GFX_SOFT_BOX_ENTRIES * sizeof(BoxCacheEntry));
    B.hash = (u16*)calloc(GFX_SOFT_BOX_SLOTS, sizeof(u16));
    if (B.pixels == nullptr || B.entries == nullptr || B.hash == nullptr) {
        free(B.pixels);
        free(B.entries);
        free(B.hash);
        B.pixels = nullptr;
        B.entries = nullptr;
        B.hash = nullptr;
        B.state = -1;
        return;
    }
    B.used = 0;
    B.count = 0;
    B.state = 1;
}

static u32 box_hash(const BoxCacheEntry& k) {
    u32 h = k.texels * 0x9E3779B1u ^ k.row_offset * 0x85EBCA77u ^ (u32)k.start * 0xC2B2AE3Du ^
            (u32)k.step * 0x27D4EB2Fu ^ k.run ^ k.generation * 0x165667B1u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h & (GFX_SOFT_BOX_SLOTS - 1);
}

static bool box_same_key(const BoxCacheEntry& a, const BoxCacheEntry& b) {
    return a.texels == b.texels && a.row_offset == b.row_offset && a.start == b.start &&
           a.step == b.step && a.run == b.run && a.generation == b.generation;
}

// Stores 1 + index in the first empty slot from the entry's hashed slot.
static void box_insert(u32 index) {
    BoxCache& B = gfx_soft_box_cache;
    u32 slot = box_hash(B.entries[index]);
    while (B.hash[slot] != 0) slot = (slot + 1) & (GFX_SOFT_BOX_SLOTS - 1);
    B.hash[slot] = (u16)(index + 1);
}

void gfx_soft_clear_box_cache() {
    BoxCache& B = gfx_soft_box_cache;
    B.count = 0;
    B.used = 0;
    if (B.hash != nullptr) memset(B.hash, 0, GFX_SOFT_BOX_SLOTS * sizeof(u16));
}

void gfx_soft_compact_box_cache(u32 frame, u32 max_age) {
    BoxCache& B = gfx_soft_box_cache;
    if (B.entries == nullptr || B.pixels == nullptr || B.hash == nullptr) return;
    u32 kept = 0, used = 0;
    for (u32 k = 0; k < B.count; k++) {
        BoxCacheEntry e = B.entries[k];
        if (frame - e.last_used > max_age) continue;
        const u32 n = e.run & 0x3FF;
        // Kept runs only move down: their order is their order in the store.
        memmove(B.pixels + used, B.pixels + e.pixel_offset, n * sizeof(u32));
        e.pixel_offset = used;
        used += n;
        B.entries[kept++] = e;
    }
    B.count = kept;
    B.used = used;
    memset(B.hash, 0, GFX_SOFT_BOX_SLOTS * sizeof(u16));
    for (u32 k = 0; k < kept; k++) box_insert(k);
}

// The filtered row for the key: from the cache, or computed into it (or
// into `local` when the cache is off). Returns the colours.
static const u32* box_row(const BoxCacheEntry& key, const void* texels, u8 texels16, s32 width,
                          s32 clamp, s32 mask, u8 blending, u32* local) {
    BoxCache& B = gfx_soft_box_cache;
    const s32 n = (s32)(key.run & 0x3FF);
    if (B.state == 0) box_cache_setup();
    if (B.state != 1) {
        gfx_soft_box_filter_row(local, n, texels, texels16, (s32)key.row_offset, key.start, key.step,
                                width, clamp, mask, blending);
        return local;
    }
    const u32 frame = gfx_soft_frame.frame_number;
    const u32 first = box_hash(key);
    for (u32 slot = first; B.hash[slot] != 0; slot = (slot + 1) & (GFX_SOFT_BOX_SLOTS - 1)) {
        BoxCacheEntry& e = B.entries[B.hash[slot] - 1];
        if (box_same_key(e, key)) {
            e.last_used = frame;
            return B.pixels + e.pixel_offset;
        }
    }
    auto full = [&]() { return B.used + (u32)n > GFX_SOFT_BOX_PIXELS || B.count >= GFX_SOFT_BOX_ENTRIES; };
    if (full()) gfx_soft_compact_box_cache(frame, 1);
    if (full()) gfx_soft_compact_box_cache(frame, 0);
    if (full()) gfx_soft_clear_box_cache();
    BoxCacheEntry e = key;
    e.pixel_offset = B.used;
    e.last_used = frame;
    B.entries[B.count++] = e;
    box_insert(B.count - 1);
    B.used += (u32)n;
    u32* out = B.pixels + e.pixel_offset;
    gfx_soft_box_filter_row(out, n, texels, texels16, (s32)key.row_offset, key.start, key.step, width,
                            clamp, mask, blending);
    return out;
}

// ---------------------------------------------------------------------------
// Textured path

struct Draw2DFlags {
    bool A, B, C, D, E;
};

// How a texel and the record's colour make a pixel: the colour's source,
// what the colour constant does to a texel colour, the alpha's source, and
// the write rule's blending and threshold.
enum : u8 { COMBINE_NONE, COMBINE_MODULATE, COMBINE_ADD, COMBINE_LERP };
enum : u8 { ALPHA_RECORD, ALPHA_TEXEL, ALPHA_TEXEL_TIMES_RECORD };

struct Draw2DCombine {
    bool from_texel;        // A: the colour is the texel's
    bool texel_alpha;       // E: ... its alpha in every channel
    u8 op;                  // applied to a texel colour (A and B)
    u8 alpha;
    s32 S[3];               // record colour, red, green, blue
    s32 K[3];               // shade-lerp constant
    u32 a;                  // record alpha
    bool blending;
    u32 threshold;
};

// The write rule's colour of one texel, in the scalar form.
static inline void draw2d_combine_put(u32* p, u32 texel, const Draw2DCombine& k) {
    const u32 ta = texel >> 24;
    u32 out[3];
    for (int c = 0; c < 3; c++) {
        s32 v = k.from_texel ? (s32)(k.texel_alpha ? ta : (texel >> (16 - 8 * c)) & 0xFF) : k.S[c];
        switch (k.op) {
        case COMBINE_LERP: v = k.K[c] + v * (k.S[c] - k.K[c]) / 255; break;
        case COMBINE_ADD: v = v + k.S[c] > 255 ? 255 : v + k.S[c]; break;
        case COMBINE_MODULATE: v = gfx_soft_div255(v * k.S[c]); break;
        default: break;
        }
        out[c] = (u32)v;
    }
    const u32 al = k.alpha == ALPHA_RECORD ? k.a : k.alpha == ALPHA_TEXEL ? ta : (u32)gfx_soft_div255((s32)(ta * k.a));
    draw2d_put(p, out[0], out[1], out[2], al, k.blending, k.threshold);
}

// Combines texels[0 .. n) and writes them over row[0 .. n), eight pixels at
// a time in channel planes; returns where the scalar remainder starts. Each
// division by 255 is of a product of two bytes or a blend's sum, at most
// 65,025, where (x + 1 + (x >> 8)) >> 8 is its floor; the shade lerp adds the
// floor of the positive part and takes the floor of the negative one, which
// is the truncating division of the scalar form. Each pixel is stored once.
static s32 draw2d_combine8(u32* row, const u32* texels, s32 n, const Draw2DCombine& k) {
    uint8x8_t S[3], K[3], up[3], down[3];
    for (int c = 0; c < 3; c++) {  // planes blue, green, red
        const s32 s = k.S[2 - c], kk = k.K[2 - c];
        S[c] = vdup_n_u8((u8)s);
        K[c] = vdup_n_u8((u8)kk);
        up[c] = vdup_n_u8((u8)(s > kk ? s - kk : 0));
        down[c] = vdup_n_u8((u8)(kk > s ? kk - s : 0));
    }
    const uint8x8_t record_alpha = vdup_n_u8((u8)k.a), threshold = vdup_n_u8((u8)k.threshold);
    const uint8x8_t all = vdup_n_u8(0xFF);
    s32 i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint8x8x4_t t = vld4_u8((const u8*)(texels + i));
        uint8x8x4_t out;
        for (int c = 0; c < 3; c++) {
            uint8x8_t v = k.from_texel ? (k.texel_alpha ? t.val[3] : t.val[c]) : S[c];
            switch (k.op) {
            case COMBINE_LERP:
                v = vsub_u8(vadd_u8(K[c], draw2d_div255x8(vmull_u8(v, up[c]))), draw2d_div255x8(vmull_u8(v, down[c])));
                break;
            case COMBINE_ADD: v = vqadd_u8(v, S[c]); break;
            case COMBINE_MODULATE: v = draw2d_div255x8(vmull_u8(v, S[c])); break;
            default: break;
            }
            out.val[c] = v;
        }
        out.val[3] = all;
        if (k.blending) {
            const uint8x8_t al = k.alpha == ALPHA_RECORD  ? record_alpha
                                 : k.alpha == ALPHA_TEXEL ? t.val[3]
                                                          : draw2d_div255x8(vmull_u8(t.val[3], record_alpha));
            const uint8x8_t inverse = vsub_u8(all, al);
            const uint8x8x4_t old = vld4_u8((const u8*)(row + i));
            // Below the threshold the old pixel stays, alpha byte and all;
            // alpha 255 gives the colour itself.
            const uint8x8_t keep = vclt_u8(al, threshold);
            for (int c = 0; c < 3; c++)
                out.val[c] = vbsl_u8(keep, old.val[c],
                                     draw2d_div255x8(vmlal_u8(vmull_u8(out.val[c], al), old.val[c], inverse)));
            out.val[3] = vbsl_u8(keep, old.val[3], all);
        }
        vst4_u8((u8*)(row + i), out);
    }
    return i;
}

// Combines and writes a run of texels: vector loop, then the rest. A rest
// behind at least eight pixels is the tail of a copy of the last eight
// pixels as they were, combined by the vector loop (which gives the scalar
// form's pixels); a shorter run goes pixel by pixel.
static void draw2d_combine_run(u32* row, const u32* texels, s32 n, const Draw2DCombine& k, bool vector,
                               bool padded = false) {
    if (vector && n > 8 && (n & 7) != 0) {
        u32 tail[8];
        memcpy(tail, row + n - 8, sizeof tail);
        const s32 i = draw2d_combine8(row, texels, n, k);
        draw2d_combine8(tail, texels + n - 8, 8, k);
        memcpy(row + i, tail + (i - (n - 8)), (size_t)(n - i) * sizeof(u32));
        return;
    }
    if (vector && padded && n < 8) {
        // Eight texels (those past n a padding): the n pixels combined in a
        // copy and written back.
        u32 tail[8] = {};
        memcpy(tail, row, (size_t)n * sizeof(u32));
        draw2d_combine8(tail, texels, 8, k);
        memcpy(row, tail, (size_t)n * sizeof(u32));
        return;
    }
    s32 i = vector ? draw2d_combine8(row, texels, n, k) : 0;
    for (; i < n; i++) draw2d_combine_put(&row[i], texels[i], k);
}

enum { DRAW2D_GATHER = 256 };  // columns gathered at a time

// Bilinear texels of one row of a mode-5 record for up to DRAW2D_GATHER
// columns, whose wrapped columns and weights were worked out once: the
// arithmetic of draw2d_bilinear on eight columns at a time, with
// top = c00 (256 - fs) + c01 fs, the same sum as c00 256 + fs (c01 - c00).
struct Draw2DColumns {
    s32 i0[DRAW2D_GATHER], i1[DRAW2D_GATHER];
    u16 fs[DRAW2D_GATHER];
};

static void draw2d_bilinear8(u32* out, const Draw2DTexture& tex, const Draw2DColumns& col, s32 n, s32 j0,
                             s32 j1, s32 ft, s32 from = 0) {
    const TextureArenaEntry& e = *tex.e;
    const s32 r0 = j0 * e.width, r1 = j1 * e.width;
    const uint16x4_t row_weight = vdup_n_u16((u16)ft), row_rest = vdup_n_u16((u16)(256 - ft));
    const uint32x4_t half = vdupq_n_u32(0x8000);
    // The texels of the two rows, the texel size decided once.
    const auto gather = [&](s32 i, u32 (*c)[8], auto wide) __attribute__((always_inline)) {
        for (s32 k = 0; k < 8; k++) {
            const u32 a = (u32)col.i0[i + k], b = (u32)col.i1[i + k];
            if constexpr (decltype(wide)::value) {
                const u16* t = (const u16*)e.texels;
                const auto widen = [](u16 v) { return gfx_soft_texel16_high[v >> 8] | gfx_soft_texel16_low[v & 0xFF]; };
                c[0][k] = widen(t[(u32)r0 + a]);
                c[1][k] = widen(t[(u32)r0 + b]);
                c[2][k] = widen(t[(u32)r1 + a]);
                c[3][k] = widen(t[(u32)r1 + b]);
            } else {
                const u32* t = (const u32*)e.texels;
                c[0][k] = t[(u32)r0 + a];
                c[1][k] = t[(u32)r0 + b];
                c[2][k] = t[(u32)r1 + a];
                c[3][k] = t[(u32)r1 + b];
            }
        }
    };
    for (s32 i = from; i + 8 <= n; i += 8) {
        u32 c[4][8];
        if (e.texels16)
            gather(i, c, std::true_type{});
        else
            gather(i, c, std::false_type{});
        const uint16x8_t fs = vld1q_u16(&col.fs[i]), rest = vsubq_u16(vdupq_n_u16(256), fs);
        const uint8x8x4_t p00 = vld4_u8((const u8*)c[0]), p01 = vld4_u8((const u8*)c[1]);
        const uint8x8x4_t p10 = vld4_u8((const u8*)c[2]), p11 = vld4_u8((const u8*)c[3]);
        uint8x8x4_t o;
        for (int ch = 0; ch < 4; ch++) {
            const uint16x8_t top = vmlaq_u16(vmulq_u16(vmovl_u8(p00.val[ch]), rest), vmovl_u8(p01.val[ch]), fs);
            const uint16x8_t bottom = vmlaq_u16(vmulq_u16(vmovl_u8(p10.val[ch]), rest), vmovl_u8(p11.val[ch]), fs);
            const uint32x4_t lo = vmlal_u16(vmull_u16(vget_low_u16(top), row_rest), vget_low_u16(bottom), row_weight);
            const uint32x4_t hi = vmlal_u16(vmull_u16(vget_high_u16(top), row_rest), vget_high_u16(bottom), row_weight);
            o.val[ch] = vmovn_u16(vcombine_u16(vaddhn_u32(lo, half), vaddhn_u32(hi, half)));
        }
        vst4_u8((u8*)(out + i), o);
    }
}

// The per-pixel loops. Generic: float s for mode-5 records, each pixel's
// sampling decided in the loop.
struct Draw2DRow {
    u32* row;                 // the target row
    float t;
    s32 j;                    // wrapped texel row
    s32 row_offset;
    const u32* filtered;      // box-filtered colours from column xs, or null
};

// The texel of column x of a record that is not mode 5, from its 16.16
// position.
static inline u32 draw2d_texel_fixed(const Draw2DTexture& tex, const Draw2DRow& r, bool hud, s32 fixed, s32 step,
                                     s32 column, bool blending) {
    const TextureArenaEntry& e = *tex.e;
    if (r.filtered != nullptr) return r.filtered[column];
    if (hud)
        return gfx_soft_filter_texel_row(e.texels, e.texels16, r.row_offset, fixed, step, e.width, (s32)e.clamp_s,
                                         tex.mask_s, blending);
    return draw2d_texel(tex, fixed >> 16, r.j);
}

static void draw2d_row_generic(const Draw2DRecord& d, const Draw2DTexture& tex, const Draw2DRow& r, bool hud,
                               s32 start, s32 step, float s_start, const Draw2DCombine& k) {
    float s = s_start;
    for (s32 x = d.xs; x < d.xe; x++, s += d.dsdx) {
        // 16.16 positions wrap like the hardware's adders on far-off steps.
        const s32 fixed = (s32)((u32)start + (u32)(x - d.xs) * (u32)step);
        const u32 texel = d.mode5 ? draw2d_bilinear(tex, s, r.t)
                                  : draw2d_texel_fixed(tex, r, hud, fixed, step, x - d.xs, k.blending);
        draw2d_combine_put(&r.row[x], texel, k);
    }
}

static void draw2d_textured(const Draw2DRecord& d, const Draw2DTexture& tex, const Draw2DFlags& f,
                            bool blending, u32 threshold) {
    if (!draw2d_prepare(d, blending, threshold, f.C, f.D)) return;
    const SoftCurrentTarget& c = gfx_soft_current;
    const SoftDrawState& ds = gfx_soft_draw_state;
    const TextureArenaEntry& e = *tex.e;
    if (gfx_soft_hud_filter_switch < 0) gfx_soft_hud_filter_switch = draw2d_read_switch("ZUL_HUDFILTER");
    if (gfx_soft_neon2d_switch < 0) gfx_soft_neon2d_switch = draw2d_read_switch("ZUL_NEON2D");
    const s32 n = d.xe - d.xs;
    const bool hud = gfx_soft_hud_filter_switch > 0 && d.dsdx > 1.02f && d.dsdx <= 3.0f;
    const bool box = hud && n > 0 && n <= GFX_SOFT_BOX_RUN;

    auto limit = [](float v) {
        return v < -DRAW2D_COORD_LIMIT ? -DRAW2D_COORD_LIMIT : v > DRAW2D_COORD_LIMIT ? DRAW2D_COORD_LIMIT : v;
    };
    const float s_start = draw2d_s_at(d, d.xs);
    const s32 start = (s32)(limit(s_start) * 65536.0f);
    const s32 step = (s32)(limit(d.dsdx) * 65536.0f);

    BoxCacheEntry key = {};
    if (box) {
        key.texels = (u32)(uintptr_t)e.texels;
        key.start = start;
        key.step = step;
        key.run = (u32)n | e.clamp_s << 10 | (u32)blending << 12 | (u32)e.texels16 << 13 | (u32)e.width << 16;
        key.generation = tex.id < GFX_SOFT_TEXTURE_IDS ? gfx_soft_texture_generation[tex.id] : 0;
    }
    u32 local[GFX_SOFT_BOX_RUN];

    Draw2DCombine k = {};
    k.from_texel = f.A;
    k.texel_alpha = f.E;
    k.op = !(f.A && f.B)          ? COMBINE_NONE
           : ds.shade_lerp_on     ? COMBINE_LERP
           : ds.combiner_hint     ? COMBINE_ADD
                                  : COMBINE_MODULATE;
    k.alpha = !f.C ? ALPHA_RECORD : f.D ? ALPHA_TEXEL_TIMES_RECORD : ALPHA_TEXEL;
    k.S[0] = (s32)d.r, k.S[1] = (s32)d.g, k.S[2] = (s32)d.b;
    k.K[0] = ds.shade_lerp_r, k.K[1] = ds.shade_lerp_g, k.K[2] = ds.shade_lerp_b;
    k.a = d.a;
    k.blending = blending;
    k.threshold = threshold;
    // A straight record writes the texel with its own alpha: what its
    // combine gives as well.
    const bool straight = f.A && f.C && !f.E &&
                          ((!f.B && !f.D) || (!ds.combiner_hint && !ds.shade_lerp_on && d.r == 255 &&
                                              d.g == 255 && d.b == 255 && d.a == 255));
    Draw2DCombine plain = k;
    plain.from_texel = true;
    plain.texel_alpha = false;
    plain.op = COMBINE_NONE;
    plain.alpha = ALPHA_TEXEL;
    const bool direct = straight && !hud && !e.texels16 && !d.mode5;

    const bool neon = gfx_soft_neon2d_switch > 0;
    bool lerp_bytes = true;
    for (s32 v : k.K) lerp_bytes &= v >= 0 && v <= 255;
    // Records with shade lerp take the gathered loop only with ZUL_2DLERP.
    const bool gather = neon && (k.op != COMBINE_LERP ||
                                 (gfx_soft_switches.option[GFX_SOFT_OPT_2DLERP] > 0 && lerp_bytes));
    // Mode-5 records filtered eight columns at a time; their texels are
    // combined eight at a time when the gathered rows would be.
    const bool magnified = d.mode5 && n >= 1 && gfx_soft_switches.option[GFX_SOFT_OPT_MAGBIL2D] > 0;
    const bool integer = !d.mode5 && gfx_soft_switches.option[GFX_SOFT_OPT_2DGEN] > 0;

    auto row_at = [&](s32 y) {
        Draw2DRow r;
        r.row = c.colour + (size_t)y * c.width;
        r.t = draw2d_t_at(d, y);
        r.j = gfx_soft_texel_wrap(gfx_soft_floor(limit(r.t)), e.height, (s32)e.clamp_t, tex.mask_t);
        r.row_offset = r.j * e.width;
        r.filtered = nullptr;
        if (box) {
            key.row_offset = (u32)r.row_offset;
            r.filtered = box_row(key, e.texels, e.texels16, e.width, (s32)e.clamp_s, tex.mask_s, blending, local);
        }
        return r;
    };

    if (magnified) {
        // Columns outside, rows inside: each piece's columns are worked out
        // once, s advancing by dsdx from column to column.
        Draw2DColumns col;
        u32 texels[DRAW2D_GATHER];
        float s = s_start;
        for (s32 x0 = d.xs; x0 < d.xe; x0 += DRAW2D_GATHER) {
            const s32 m = d.xe - x0 < DRAW2D_GATHER ? d.xe - x0 : DRAW2D_GATHER;
            const auto column = [&](s32 i, float at) {
                const float sb = at - 0.5f;
                const s32 i0 = gfx_soft_floor(sb);
                col.i0[i] = gfx_soft_texel_wrap(i0, e.width, (s32)e.clamp_s, tex.mask_s);
                col.i1[i] = gfx_soft_texel_wrap(i0 + 1, e.width, (s32)e.clamp_s, tex.mask_s);
                col.fs[i] = (u16)(s32)((sb - (float)i0) * 256.0f);
            };
            for (s32 i = 0; i < m; i++, s += d.dsdx) column(i, s);
            // A piece of fewer than eight columns is padded to eight: the
            // padding's texels are worked out and never written.
            float padding = s;
            for (s32 i = m; i < 8; i++, padding += d.dsdx) column(i, padding);
            const s32 whole = m < 8 ? 8 : m & ~7;
            for (s32 y = d.ys; y < d.ye; y++) {
                const Draw2DRow r = row_at(y);
                const float tb = r.t - 0.5f;
                const s32 j = gfx_soft_floor(tb);
                const s32 ft = (s32)((tb - (float)j) * 256.0f);
                const s32 j0 = gfx_soft_texel_wrap(j, e.height, (s32)e.clamp_t, tex.mask_t);
                const s32 j1 = gfx_soft_texel_wrap(j + 1, e.height, (s32)e.clamp_t, tex.mask_t);
                draw2d_bilinear8(texels, tex, col, whole, j0, j1, ft);
                // The rest of the piece: the last eight columns again (each
                // column's texel depends on that column alone), or column by
                // column in a piece of fewer.
                if (whole < m) draw2d_bilinear8(texels, tex, col, m, j0, j1, ft, m - 8);
                draw2d_combine_run(r.row + x0, texels, m, k, gather, true);
            }
        }
        return;
    }

    u32 gathered[DRAW2D_GATHER];
    for (s32 y = d.ys; y < d.ye; y++) {
        const Draw2DRow r = row_at(y);
        u32* out = r.row + d.xs;
        if (r.filtered != nullptr && straight && !d.mode5) {
            draw2d_combine_run(out, r.filtered, n, plain, neon);
            continue;
        }
        if (direct) {
            const s32 first = start >> 16;
            if (step == 65536 && first >= 0 && first + n <= e.width) {
                draw2d_combine_run(out, (const u32*)e.texels + r.row_offset + first, n, plain, neon);
                continue;
            }
            for (s32 x0 = 0; x0 < n; x0 += DRAW2D_GATHER) {
                const s32 m = n - x0 < DRAW2D_GATHER ? n - x0 : DRAW2D_GATHER;
                for (s32 i = 0; i < m; i++)
                    gathered[i] = draw2d_texel(tex, (s32)((u32)start + (u32)(x0 + i) * (u32)step) >> 16, r.j);
                draw2d_combine_run(out + x0, gathered, m, plain, neon);
            }
            continue;
        }
        if (d.mode5 || (!gather && !integer)) {
            draw2d_row_generic(d, tex, r, hud, start, step, s_start, k);
            continue;
        }
        if (gather && r.filtered != nullptr) {
            draw2d_combine_run(out, r.filtered, n, k, true);
            continue;
        }
        for (s32 x0 = 0; x0 < n; x0 += DRAW2D_GATHER) {
            const s32 m = n - x0 < DRAW2D_GATHER ? n - x0 : DRAW2D_GATHER;
            for (s32 i = 0; i < m; i++) {
                const s32 fixed = (s32)((u32)start + (u32)(x0 + i) * (u32)step);
                const u32 texel = draw2d_texel_fixed(tex, r, hud, fixed, step, x0 + i, blending);
                if (gather)
                    gathered[i] = texel;
                else
                    draw2d_combine_put(&out[x0 + i], texel, k);
            }
            if (gather) draw2d_combine_run(out + x0, gathered, m, k, true);
        }
    }
}

// ---------------------------------------------------------------------------
// Drawing

void gfx_soft_draw_2d(const Soft2DRect* rects, s32 unused, s32 count) {
    gfx_soft_drain(DRAW2D_DRAIN);
    if (gfx_soft_rect_blend) return;
    const SoftShaderRecord* sh = gfx_soft_current_shader;
    const SoftDrawState& ds = gfx_soft_draw_state;
    const SoftCurrentTarget& c = gfx_soft_current;

    Draw2DTexture tex = {nullptr, 0, -1, -1};
    if (sh != nullptr && (sh->features.tex0_used || sh->features.tex1_used)) {
        const u32 id = gfx_soft_texture_slots.id[0];
        if (id >= 1 && id < GFX_SOFT_TEXTURE_IDS && gfx_soft_textures[id].valid) {
            tex.e = &gfx_soft_textures[id];
            tex.id = id;
            tex.mask_s = draw2d_mask(tex.e->width);
            tex.mask_t = draw2d_mask(tex.e->height);
        }
    }
    gfx_soft_frame.main_drawn_outside_scene = 1;
    const u32 t0 = gfx_now_us();

    const bool blending = ds.use_alpha != 0;
    const bool edge = sh != nullptr && sh->features.option[2];
    const u32 threshold = edge ? 85 : 8;
    // Fill path: no texel colour; without a shader the constants stand.
    Draw2DFlags f = {false, true, false, true, false};
    if (sh != nullptr) {
        f.A = sh->colour_texel != 0;
        f.B = sh->colour_const || ds.two_cycle;
        f.C = tex.e != nullptr && sh->alpha_texel;
        f.D = sh->alpha_const || ds.two_cycle;
        f.E = sh->colour_texel1 != 0;
    }

    for (s32 k = 0; k < count; k++) {
        const Soft2DVertex& v0 = rects[k].corner[0];
        const Soft2DVertex& v1 = rects[k].corner[1];
        if (gfx_trace_active > 0)
            gfx_log("  2d.s: (%u,%u)-(%u,%u) uv(%u,%u)-(%u,%u) col %02X%02X%02X%02X tex %u(%dx%d) ua=%d "
                    "te=%d mod=%d add=%d\n",
                    v0.x, v0.y, v1.x, v1.y, (unsigned)v0.s, (unsigned)v0.t, (unsigned)v1.s,
                    (unsigned)v1.t, v1.r, v1.g, v1.b, v1.a, tex.id,
                    tex.e ? tex.e->width : 0, tex.e ? tex.e->height : 0, (int)ds.use_alpha,
                    edge ? 1 : 0, sh != nullptr && sh->features.num_inputs > 0 ? 1 : 0,
                    (int)ds.combiner_hint);

        Draw2DRecord d;
        d.mode5 = tex.e != nullptr && v0.mode == DRAW2D_MODE_FIXED5;
        const float unit = d.mode5 ? 0.03125f : 1.0f;
        float s0 = v0.s * unit, t0f = v0.t * unit, s1 = v1.s * unit, t1 = v1.t * unit;
        s32 x0 = v0.x, y0 = v0.y, x1 = v1.x, y1 = v1.y;
        // Corners in any order: s follows x, t follows y.
        if (x0 > x1) std::swap(x0, x1), std::swap(s0, s1);
        if (y0 > y1) std::swap(y0, y1), std::swap(t0f, t1);
        if (x0 >= x1 || y0 >= y1) continue;
        d.x0 = x0;
        d.y0 = y0;
        d.x1 = x1;
        d.y1 = y1;
        d.xs = x0 > c.scissor[0] ? x0 : c.scissor[0];
        d.ys = y0 > c.scissor[1] ? y0 : c.scissor[1];
        d.xe = x1 < c.scissor[2] ? x1 : c.scissor[2];
        d.ye = y1 < c.scissor[3] ? y1 : c.scissor[3];
        if (d.xe > c.width) d.xe = c.width;
        if (d.ye > c.height) d.ye = c.height;
        d.s0 = s0;
        d.t0 = t0f;
        d.dsdx = (s1 - s0) / (float)(x1 - x0);
        d.dtdy = (t1 - t0f) / (float)(y1 - y0);
        d.r = v1.r;
        d.g = v1.g;
        d.b = v1.b;
        d.a = v1.a;

        if (gfx_soft_2d_program.active) {
            bool texel_needed = false;
            for (s16 sel : gfx_soft_2d_program.selector) texel_needed |= sel < 0;
            if (tex.e != nullptr || !texel_needed) {
                if (draw2d_on_main()) gfx_soft_clear_if_pending();
                draw2d_program(d, tex);
                continue;
            }
        }
        if (tex.e == nullptr)
            draw2d_fill(d, blending, threshold, false, f.D);
        else
            draw2d_textured(d, tex, f, blending, threshold);
    }
    gfx_task_costs.cost[GFX_COST_2D] += gfx_now_us() - t0;
}
