// RAM images. The game reads back its frame buffer (screen effects) and its
// depth image (the depth test of lens flares); the port draws into the
// rasteriser's buffers, so the rows a load is about to read are converted
// into the N64 formats first: RGBA5551 pictures and the N64's floating-point
// depth words, both big-endian. The game's picture is 288 x 216 pixels,
// sampled at the centres of equal blocks of the target, whatever its size.
#include "gfx/gfx_ram_images.h"

#include <cstring>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_interp.h"
#include "gfx/gfx_log.h"
#include "gfx/gfx_switches.h"
#include "gfx/gfx_triangles.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_fbfx.h"
#include "gfx/soft/soft_worker.h"
#include "port_ram.h"

#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif

RamImage gfx_ram_pending;
GfxRamImageMaps gfx_ram_image_maps_built;

enum : u32 {
    GFX_ROWS_SHARED = 32,      // from this many rows the worker takes half
    GFX_FIRST_COLUMN = 2,      // the game's picture starts two pixels in
    GFX_CLEARED_DEPTH = 65535, // a depth the rasteriser never drew
};

// The depth conversion table and what it was built for.
static struct {
    u16 word[65536];
    s16 scale, translation;
    u16 clear;
    u8 nearclip;
    u8 valid;
} gfx_depth_table;

void gfx_ram_images_forget() {
    gfx_ram_pending = {};
    gfx_ram_image_maps_built = {};
    gfx_depth_table.valid = 0;
}

void gfx_note_picture_drawn() {
    gfx_rdp.main_drawn = 1;
    gfx_ram_pending.picture = 1;
    gfx_ram_pending.picture_address = gfx_rdp.main_address;
    gfx_ram_pending.picture_width = gfx_rdp.main_width;
}

void gfx_note_depth_drawn() {
    if (gfx_rdp.zimg_address == 0) return;
    gfx_ram_pending.depth = 1;
    gfx_ram_pending.z_scale = gfx_rdp.viewport_raw[2];
    gfx_ram_pending.z_translation = gfx_rdp.viewport_raw[6];
}

void gfx_ram_image_maps(s32 width, s32 height) {
    GfxRamImageMaps& m = gfx_ram_image_maps_built;
    for (u32 i = 0; i < GFX_RAM_IMAGE_COLUMNS; i++) m.column[i] = (u16)((2 * i + 1) * (u32)width / 576);
    for (u32 j = 0; j < GFX_RAM_IMAGE_ROWS_DRAWN; j++) m.row[j] = (u16)((2 * j + 1) * (u32)height / 432);
    m.blocks_fit = m.column[GFX_RAM_IMAGE_COLUMNS - 1] < GFX_RAM_ROW_LIMIT;
    for (u32 b = 0; b < GFX_RAM_BLOCKS; b++) {
        const u16* c = &m.column[b * GFX_RAM_BLOCK_PIXELS];
        m.block_start[b] = c[0];
        for (u32 k = 0; k < GFX_RAM_BLOCK_PIXELS; k++) {
            u32 offset = c[k] - c[0];
            if (offset >= GFX_RAM_BLOCK_REACH) m.blocks_fit = 0;
            for (u32 half = 0; half < 2; half++) {
                u32 byte = 2 * offset + half;
                m.block_bytes[b][2 * k + half] = (u8)(byte % 4 * 8 + byte / 4);
            }
        }
    }
    static const u8 pattern[9] = {0, 1, 2, 3, 5, 6, 7, 8, 9};
    m.columns_of_320 = 1;
    for (u32 i = 0; i < GFX_RAM_IMAGE_COLUMNS; i++)
        if (m.column[i] != i / 9 * 10 + pattern[i % 9]) m.columns_of_320 = 0;
    m.width = width;
    m.height = height;
}

static inline void gfx_put_be16(u8* p, u16 v) {
    p[0] = (u8)(v >> 8);
    p[1] = (u8)v;
}

// ---------------------------------------------------------------------------
// Rows

void gfx_ram_picture_row(const u32* row, u8* dst, u32 width) {
    const GfxRamImageMaps& m = gfx_ram_image_maps_built;
    u8* out = dst + 2 * GFX_FIRST_COLUMN;
#if defined(__ARM_NEON)
    if (m.blocks_fit) {
        // The target row up to the last sampled pixel, converted sixteen
        // pixels at a time (bytes b, g, r, a; the last group may overlap the
        // one before), then each block's samples picked from the 32 bytes
        // that begin at its first pixel, read as four interleaved lanes
        // (byte o in lane o % 4, place o / 4).
        alignas(16) u8 packed[2 * (GFX_RAM_ROW_LIMIT + GFX_RAM_BLOCK_REACH)];
        const u32 n = m.column[GFX_RAM_IMAGE_COLUMNS - 1] + 1u;
        const uint8x16_t one = vdupq_n_u8(1);
        const auto convert = [&](u32 i) {
            const uint8x16x4_t c = vld4q_u8((const u8*)(row + i));
            uint8x16x2_t p;
            p.val[1] = vorrq_u8(vsriq_n_u8(vshlq_n_u8(c.val[1], 3), c.val[0], 2), one);
            p.val[0] = vsriq_n_u8(c.val[2], c.val[1], 5);
            vst2q_u8(packed + 2 * i, p);
        };
        u32 i = 0;
        for (; i + 16 <= n; i += 16) convert(i);
        if (i < n) {
            if (n >= 16) convert(n - 16);
            else
                for (; i < n; i++) gfx_put_be16(packed + 2 * i, gfx_soft_rgba16_from_colour(row[i]));
        }
        for (u32 b = 0; b < GFX_RAM_BLOCKS; b++) {
            const uint8x8x4_t t = vld4_u8(packed + 2 * m.block_start[b]);
            const uint8x16_t lanes = vld1q_u8(m.block_bytes[b]);
            vst1q_u8(out + 2 * GFX_RAM_BLOCK_PIXELS * b,
                     vcombine_u8(vtbl4_u8(t, vget_low_u8(lanes)), vtbl4_u8(t, vget_high_u8(lanes))));
        }
    } else
#endif
    {
        for (u32 i = 0; i < GFX_RAM_IMAGE_COLUMNS; i++)
            gfx_put_be16(out + 2 * i, gfx_soft_rgba16_from_colour(row[m.column[i]]));
    }
    memcpy(dst, out, 2);
    memcpy(dst + 2, out, 2);
    u32 last = (u32)GFX_FIRST_COLUMN + GFX_RAM_IMAGE_COLUMNS - 1, x = last + 1;
#if defined(__ARM_NEON)
    u16 edge;
    memcpy(&edge, dst + 2 * last, 2);
    const uint8x16_t fill = vreinterpretq_u8_u16(vdupq_n_u16(edge));
    for (; x + 8 <= width; x += 8) vst1q_u8(dst + 2 * x, fill);
#endif
    for (; x < width; x++) memcpy(dst + 2 * x, dst + 2 * last, 2);
}

static void gfx_picture_rows(const GfxRowJob* job) {
    const GfxRamImageMaps& m = gfx_ram_image_maps_built;
    const u32* src = (const u32*)job->source;
    for (u32 j = job->first; j < job->end; j++)
        gfx_ram_picture_row(src + (size_t)m.row[j] * job->source_width,
                            port_ram_ptr(job->address + j * job->width * 2), job->width);
}

// (Without the block vectoriser, which would gather the eight words on the
// stack to store them at once.)
__attribute__((optimize("no-tree-slp-vectorize"))) static void gfx_depth_rows(const GfxRowJob* job) {
    const GfxRamImageMaps& m = gfx_ram_image_maps_built;
    const u16* src = (const u16*)job->source;
    const u16* table = gfx_depth_table.word;
    const u16* column = m.column;
    if (m.columns_of_320) {
        // Eighteen samples from twenty pixels a step, the columns as fixed
        // offsets, each two words stored as one.
        static_assert(GFX_RAM_IMAGE_COLUMNS % 18 == 0);
        for (u32 j = job->first; j < job->end; j++) {
            const u16* r = src + (size_t)m.row[j] * job->source_width;
            u8* dst = port_ram_ptr(job->address + j * job->width * 2) + 2 * GFX_FIRST_COLUMN;
            u8* const end = dst + 2 * GFX_RAM_IMAGE_COLUMNS;
#if defined(__ARM_ARCH) && __ARM_ARCH >= 7 && !defined(__aarch64__)
            if ((((uintptr_t)r | (uintptr_t)dst) & 3) == 0) {
                // Ten pixel pairs by two loads of five words; each sample's
                // word at table + 2 * depth as t + t with t = table / 2 +
                // depth (one add that also takes the pair's half); the
                // words paired and stored by two stores of several words.
                const uintptr_t half = (uintptr_t)table / 2;
                for (; dst != end;) {
                    uintptr_t t, a, b, c;
                    asm volatile(
                        "ldm %[r]!, {r0-r4}\n\t"
                        "uxtah %[t], %[h], r0\n\t"
                        "ldrh %[a], [%[t], %[t]]\n\t"
                        "uxtah %[t], %[h], r0, ror #16\n\t"
                        "ldrh %[b], [%[t], %[t]]\n\t"
                        "pkhbt r0, %[a], %[b], lsl #16\n\t"
                        "uxtah %[t], %[h], r1\n\t"
                        "ldrh %[a], [%[t], %[t]]\n\t"
                        "uxtah %[t], %[h], r1, ror #16\n\t"
                        "ldrh %[b], [%[t], %[t]]\n\t"
                        "pkhbt r1, %[a], %[b], lsl #16\n\t"
                        "uxtah %[t], %[h], r2, ror #16\n\t"
                        "ldrh %[a], [%[t], %[t]]\n\t"
                        "uxtah %[t], %[h], r3\n\t"
                        "ldrh %[b], [%[t], %[t]]\n\t"
                        "pkhbt r2, %[a], %[b], lsl #16\n\t"
                        "uxtah %[t], %[h], r3, ror #16\n\t"
                        "ldrh %[a], [%[t], %[t]]\n\t"
                        "uxtah %[t], %[h], r4\n\t"
                        "ldrh %[b], [%[t], %[t]]\n\t"
                        "pkhbt r3, %[a], %[b], lsl #16\n\t"
                        "uxtah %[t], %[h], r4, ror #16\n\t"
                        "ldrh %[c], [%[t], %[t]]\n\t"
                        "stm %[d]!, {r0-r3}\n\t"
                        "ldm %[r]!, {r0-r4}\n\t"
                        "uxtah %[t], %[h], r0\n\t"
                        "ldrh %[a], [%[t], %[t]]\n\t"
                        "uxtah %[t], %[h], r0, ror #16\n\t"
                        "ldrh %[b], [%[t], %[t]]\n\t"
                        "pkhbt r0, %[c], %[a], lsl #16\n\t"
                        "uxtah %[t], %[h], r1\n\t"
                        "ldrh %[a], [%[t], %[t]]\n\t"
                        "uxtah %[t], %[h], r1, ror #16\n\t"
                        "ldrh %[c], [%[t], %[t]]\n\t"
                        "pkhbt r1, %[b], %[a], lsl #16\n\t"
                        "uxtah %[t], %[h], r2, ror #16\n\t"
                        "ldrh %[a], [%[t], %[t]]\n\t"
                        "pkhbt r2, %[c], %[a], lsl #16\n\t"
                        "uxtah %[t], %[h], r3\n\t"
                        "ldrh %[a], [%[t], %[t]]\n\t"
                        "uxtah %[t], %[h], r3, ror #16\n\t"
                        "ldrh %[b], [%[t], %[t]]\n\t"
                        "pkhbt r3, %[a], %[b], lsl #16\n\t"
                        "uxtah %[t], %[h], r4\n\t"
                        "ldrh %[a], [%[t], %[t]]\n\t"
                        "uxtah %[t], %[h], r4, ror #16\n\t"
                        "ldrh %[b], [%[t], %[t]]\n\t"
                        "pkhbt r4, %[a], %[b], lsl #16\n\t"
                        "stm %[d]!, {r0-r4}"
                        : [r] "+r"(r), [d] "+r"(dst), [t] "=&r"(t), [a] "=&r"(a), [b] "=&r"(b),
                          [c] "=&r"(c)
                        : [h] "r"(half)
                        : "r0", "r1", "r2", "r3", "r4", "memory");
                }
                continue;
            }
#endif
            for (; dst != end; r += 20, dst += 36) {
                const auto put = [&](u32 k, u32 a, u32 b) __attribute__((always_inline)) {
                    const u32 w = table[r[a]] | (u32)table[r[b]] << 16;
                    memcpy(dst + 4 * k, &w, 4);
                };
                put(0, 0, 1);
                put(1, 2, 3);
                put(2, 5, 6);
                put(3, 7, 8);
                put(4, 9, 10);
                put(5, 11, 12);
                put(6, 13, 15);
                put(7, 16, 17);
                put(8, 18, 19);
            }
        }
        return;
    }
    for (u32 j = job->first; j < job->end; j++) {
        const u16* row = src + (size_t)m.row[j] * job->source_width;
        // (One register: GCC would add the row's index to every column.)
        asm("" : "+r"(row));
        u16* dst = (u16*)(void*)(port_ram_ptr(job->address + j * job->width * 2) + 2 * GFX_FIRST_COLUMN);
        // Each sample a column, its depth, its word (the table holds the
        // words in memory order), eight a step.
        static_assert(GFX_RAM_IMAGE_COLUMNS % 8 == 0);
        for (u32 i = 0; i < GFX_RAM_IMAGE_COLUMNS; i += 8) {
#pragma GCC unroll 8
            for (u32 k = 0; k < 8; k++) dst[i + k] = table[row[column[i + k]]];
        }
    }
}

struct GfxRowShare {
    GfxRowJob job;
    GfxRowWriter writer;
};

static void gfx_row_share_job(void* arg) {
    GfxRowShare* s = (GfxRowShare*)arg;
    s->writer(&s->job);
}

void gfx_write_ram_rows(const GfxRowJob* job, GfxRowWriter writer) {
    if (job->end - job->first < GFX_ROWS_SHARED || !gfx_worker_is_on()) {
        writer(job);
        return;
    }
    // Both halves write disjoint rows.
    static GfxRowShare share;
    u32 middle = job->first + (job->end - job->first) / 2;
    gfx_worker_join();
    share.job = *job;
    share.job.first = middle;
    share.writer = writer;
    gfx_worker_post(gfx_row_share_job, &share);
    GfxRowJob mine = *job;
    mine.end = middle;
    writer(&mine);
    gfx_worker_join();
}

// The rasteriser's finished buffers with maps for their size; false when
// there is no target.
static bool gfx_fetch_buffers(const u32** colour, const u16** depth, s32* width) {
    gfx_flush_triangles();
    u16* d = nullptr;
    s32 w = 0, h = 0;
    u32* c = gfx_soft_get_buffers(&d, &w, &h);
    if (c == nullptr || d == nullptr || w <= 0 || h <= 0) return false;
    if (w != gfx_ram_image_maps_built.width || h != gfx_ram_image_maps_built.height) gfx_ram_image_maps(w, h);
    *colour = c;
    *depth = d;
    *width = w;
    return true;
}

// An image of `width` 16-bit pixels and 216 rows: narrower than the game's
// picture is left alone; it must lie whole in the game's RAM (refused with a
// log line otherwise), since nothing else may be written.
static bool gfx_image_fits(u32 address, u32 width, const char* what) {
    u64 bytes = (u64)width * 2 * GFX_RAM_IMAGE_ROWS_DRAWN;
    return width >= GFX_RAM_IMAGE_MIN_WIDTH && address != 0 && bytes <= PORT_RAM_SIZE &&
           gfx_range_writable(address, (u32)bytes, what);
}

void gfx_write_ram_picture(u32 first, u32 end) {
    if (end > GFX_RAM_IMAGE_ROWS_DRAWN) end = GFX_RAM_IMAGE_ROWS_DRAWN;
    u32 address = gfx_rdp.main_address, width = gfx_rdp.main_width;
    if (first >= end || !gfx_image_fits(address, width, "picture written back")) return;
    u32 t0 = gfx_now_us();
    const u32* colour = nullptr;
    const u16* depth = nullptr;
    s32 source_width = 0;
    if (!gfx_fetch_buffers(&colour, &depth, &source_width)) return;
    GfxRowJob job = {colour, source_width, width, first, end, address};
    gfx_write_ram_rows(&job, gfx_picture_rows);
    gfx_ram_pending.picture_rows += end - first;
    gfx_ram_pending.micros += gfx_now_us() - t0;
}

// The N64 depth word of a depth value through the viewport's z range: an
// 18-bit depth as a 3-bit exponent and an 11-bit mantissa.
static u16 gfx_n64_depth(u32 d, s16 scale, s16 translation, bool nearclip) {
    static const u32 base[8] = {0, 0x20000, 0x30000, 0x38000, 0x3C000, 0x3E000, 0x3F000, 0x3F800};
    static const u8 shift[8] = {6, 5, 4, 3, 2, 1, 0, 0};
    double z = d / 65535.0;
    if (nearclip) z = 2 * z - 1;
    double v = (translation + scale * z) * 256;
    u32 e = 0, mantissa = 0;
    if (v >= 262143) {
        e = 7;
        mantissa = 0x7FF;
    } else if (v > 0) {
        u32 u = (u32)v;
        while (e < 7 && base[e + 1] <= u) e++;
        mantissa = (u - base[e]) >> shift[e];
        if (mantissa > 0x7FF) mantissa = 0x7FF;
    }
    return (u16)(e << 13 | mantissa << 2);
}

// Big-endian in memory, so that a 16-bit store writes the N64's bytes.
static inline u16 gfx_memory_order(u16 v) { return (u16)(v >> 8 | v << 8); }

static void gfx_depth_table_build() {
    auto& T = gfx_depth_table;
    const RamImage& r = gfx_ram_pending;
    bool nearclip = gfx_nearclip_enabled();
    u16 clear = gfx_rdp.depth_clear_value;
    if (T.valid && T.scale == r.z_scale && T.translation == r.z_translation && T.clear == clear &&
        T.nearclip == nearclip)
        return;
    for (u32 d = 0; d < GFX_CLEARED_DEPTH; d++)
        T.word[d] = gfx_memory_order(gfx_n64_depth(d, r.z_scale, r.z_translation, nearclip));
    T.word[GFX_CLEARED_DEPTH] = gfx_memory_order(clear);
    T.scale = r.z_scale;
    T.translation = r.z_translation;
    T.clear = clear;
    T.nearclip = nearclip;
    T.valid = 1;
}

u16 gfx_ram_depth_word(u16 depth) {
    gfx_depth_table_build();
    return gfx_memory_order(gfx_depth_table.word[depth]);
}

void gfx_write_ram_depth(u32 first, u32 end) {
    if (end > GFX_RAM_IMAGE_ROWS_DRAWN) end = GFX_RAM_IMAGE_ROWS_DRAWN;
    u32 address = gfx_rdp.zimg_address;
    u32 width = gfx_rdp.zimg_width != 0 ? gfx_rdp.zimg_width : gfx_rdp.main_width;
    if (gfx_ram_images_mode() != 1 || first >= end || !gfx_image_fits(address, width, "depth written back")) return;
    u32 t0 = gfx_now_us();
    const u32* colour = nullptr;
    const u16* depth = nullptr;
    s32 source_width = 0;
    if (!gfx_fetch_buffers(&colour, &depth, &source_width)) return;
    gfx_depth_table_build();
    GfxRowJob job = {depth, source_width, width, first, end, address};
    gfx_write_ram_rows(&job, gfx_depth_rows);
    gfx_ram_pending.depth_rows += end - first;
    gfx_ram_pending.micros += gfx_now_us() - t0;
}

void gfx_ram_images_report() {
    RamImage& r = gfx_ram_pending;
    if (gfx_ram_images_mode() != 0) {
        if (r.picture) gfx_write_ram_picture(0, GFX_RAM_IMAGE_ROWS_DRAWN);
        if (r.depth) gfx_write_ram_depth(0, GFX_RAM_IMAGE_ROWS_DRAWN);
        r.picture = r.depth = 0;
        gfx_rdp.main_drawn = 0;
    }
    if (gfx_frame.traced || gfx_switch(GFX_SW_GFX_STATS))
        gfx_print("tamsel gfx: RAM images: %lu picture rows, %lu depth rows written back, %lu pixels drawn into RAM\n",
                  (unsigned long)r.picture_rows, (unsigned long)r.depth_rows, (unsigned long)gfx_ram_fill_pixels);
    r.picture_rows = r.depth_rows = 0;
    gfx_ram_fill_pixels = 0;
}

// ---------------------------------------------------------------------------
// Frame-buffer effects: the picture register has a setter that nothing in the
// program calls, so the effects stay off.

static u32 gfx_fbfx_picture;

void gfx_set_fbfx_picture(u32 address) { gfx_fbfx_picture = address; }
u32 gfx_fbfx_picture_address() { return gfx_fbfx_picture; }

bool gfx_fbfx_enabled() { return gfx_switch(GFX_SW_FBFX) && gfx_fbfx_picture != 0; }

bool gfx_fbfx_rect(u32 ulx, u32 uly, u32 lrx, u32 lry) {
    u32 image = gfx_rdp.cimg_address;
    if (!gfx_fbfx_enabled() || image == gfx_fbfx_picture || image == gfx_rdp.zimg_address ||
        gfx_rdp.cimg_kind == GFX_CIMG_MAIN)
        return false;
    u32 width = gfx_rdp.cimg_width;
    bool filled = false;
    if (gfx_rdp.cimg_size == 1 && width >= 1 && width <= 640) {
        u32 x0 = ulx / 4, y0 = uly / 4, x1 = (lrx + 3) / 4, y1 = (lry + 3) / 4;
        if (x1 > width) x1 = width;
        if (y1 > 480) y1 = 480;
        if (x0 < x1 && y0 < y1 && gfx_range_writable(image + y0 * width + x0, (y1 - 1 - y0) * width + (x1 - x0), "frame-buffer effect"))
            for (u32 y = y0; y < y1; y++) memset(port_ram_ptr(image + y * width + x0), 0xFF, x1 - x0);
        filled = true;
    }
    gfx_log("  fbfx: a rectangle into colour image %p (siz %u w %u) %s\n", (void*)(uintptr_t)image,
            gfx_rdp.cimg_size, width, filled ? "filled: full coverage" : "dropped");
    return true;
}
