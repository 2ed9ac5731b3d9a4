// The texture arena: texture ids, slots, uploads into the bump-allocated
// texel block, sampler flags, the fill level and its reset, and the detail
// texture selection.
#include "gfx/soft/soft_arena.h"

#include <arm_neon.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_log.h"
#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_fbfx.h"

// Keeps texels in one block that only fills up until a reset, and describes them in a table
// indexed by texture id. An id is taken first and bound to a slot; uploads and sampler settings
// then act on the id the slot holds. An upload takes fresh space, copies or converts the texels
// and then points the id's entry at them. Detail selection checks such an entry and turns its
// arguments into shifts, offsets and limits for the next triangles. A reset drops ids and texels
// together, so ids and addresses from before it must not be used again.
TextureArena gfx_soft_arena;
TextureArenaEntry gfx_soft_textures[GFX_SOFT_TEXTURE_IDS];
// Goes on counting through a reset although ids start again at 1, so a reused id still differs
// from its former self by generation.
u32 gfx_soft_texture_generation[GFX_SOFT_TEXTURE_IDS];
TextureSlots gfx_soft_texture_slots;
DetailTextureSelection gfx_soft_detail;

static u32 gfx_soft_next_texture_id = 1;

// Switches, each read once on first use.
static s32 gfx_soft_tex32_mode_cache = -1;
static s32 gfx_soft_tex32_small = 4096;
static bool gfx_soft_tex32_small_read = false;
static bool gfx_soft_texdump_read = false;
static const char* gfx_soft_texdump_dir = nullptr;

static u32 gfx_soft_drop_messages = 0;
static u32 gfx_soft_dump_number = 0;

enum { GFX_SOFT_DROP_MESSAGES = 8 };

// Single blocks are not given back; space returns only with gfx_soft_reset_arena. A request of 100
// bytes moves the fill level by 112, and one that does not fit leaves it unchanged.
void* gfx_soft_arena_alloc(u64 bytes) {
    u64 size = gfx_soft_round16(bytes);
    if ((u64)gfx_soft_arena.used + size > GFX_SOFT_ARENA_BYTES) return nullptr;
    void* p = gfx_soft_arena.base + gfx_soft_arena.used;
    gfx_soft_arena.used += (u32)size;
    return p;
}

// Hands out 1 to 4095, then 0, which the sampler and upload calls ignore.
u32 gfx_soft_new_texture() {
    if (gfx_soft_next_texture_id >= GFX_SOFT_TEXTURE_IDS) return 0;
    return gfx_soft_next_texture_id++;
}

// Also makes the slot current, so the next upload goes to this id. The id is not checked here; the
// functions that use it test its range.
void gfx_soft_bind_texture(u32 slot, u32 id) {
    if (slot > 1) return;
    gfx_soft_texture_slots.current = slot;
    gfx_soft_texture_slots.id[slot] = id;
}

void gfx_soft_set_bound_texture(u32 id) {
    gfx_soft_texture_slots.id[gfx_soft_texture_slots.current] = id;
}

// The flags belong to the texture, not the slot, and an upload leaves them as they are. Bit 1 of a
// mode selects clamping: modes 2 and 3 give 1, modes 0 and 1 give 0.
void gfx_soft_set_sampler(u32 slot, u8 linear, u32 clamp_s_mode, u32 clamp_t_mode) {
    if (slot > 1) return;
    u32 id = gfx_soft_texture_slots.id[slot];
    if (id == 0 || id >= GFX_SOFT_TEXTURE_IDS) return;
    TextureArenaEntry& e = gfx_soft_textures[id];
    e.linear = linear;
    e.clamp_s = (clamp_s_mode >> 1) & 1;
    e.clamp_t = (clamp_t_mode >> 1) & 1;
}

int gfx_soft_texture_size(u32 id, s32* width, s32* height) {
    if (id == 0 || id >= GFX_SOFT_TEXTURE_IDS || !gfx_soft_textures[id].valid) return 0;
    *width = gfx_soft_textures[id].width;
    *height = gfx_soft_textures[id].height;
    return 1;
}

int gfx_soft_tex32_mode() {
    if (gfx_soft_tex32_mode_cache < 0) {
        const char* v = port_getenv("ZUL_TEX32");
        gfx_soft_tex32_mode_cache = 2;
        if (v != nullptr && v[0] >= '0' && v[0] <= '2') gfx_soft_tex32_mode_cache = v[0] - '0';
    }
    return gfx_soft_tex32_mode_cache;
}

// Decides whether 16-bit texels are widened to 32 bits: mode 1 widens them, mode 0 does not, mode
// 2 goes by a size limit. With the defaults a 64x64 texture (4096 texels) is widened and a 128x64
// one (8192) stays 16-bit.
int gfx_soft_tex32_choice(s32 texels) {
    int mode = gfx_soft_tex32_mode();
    if (!gfx_soft_tex32_small_read) {
        const char* v = port_getenv("ZUL_TEX32SMALL");
        long n = v != nullptr ? strtol(v, nullptr, 10) : 4096;
        gfx_soft_tex32_small = (s32)n;
        gfx_soft_tex32_small_read = true;
    }
    if (mode == 1) return 1;
    if (mode == 2) return texels <= gfx_soft_tex32_small;
    return 0;
}

// Takes bytes as a size in 16-bit texels and doubles it if an upload would widen them: by default
// 8192 bytes, 4096 texels, need 16384. Rounding can be left out, because the capacity and the
// allocator's steps are multiples of 16.
int gfx_soft_arena_fits(s32 unused, u32 bytes) {
    u64 need = (u64)bytes * (gfx_soft_tex32_choice((s32)(bytes >> 1)) ? 2 : 1);
    return (u64)gfx_soft_arena.used + need <= GFX_SOFT_ARENA_BYTES;
}

u32 gfx_soft_arena_percent() { return (u32)((u64)gfx_soft_arena.used * 100 / GFX_SOFT_ARENA_BYTES); }

int gfx_soft_has_texture_arena() { return 1; }

void gfx_soft_texture_reset_hook() {}

void gfx_soft_reset_arena() {
    // Queued work may still read texels from the arena, so it is drained before the space can be
    // handed out again.
    gfx_soft_drain(5791);
    gfx_soft_arena.used = 0;
    memset(gfx_soft_textures, 0, sizeof gfx_soft_textures);
    gfx_soft_next_texture_id = 1;
    // Cached rows are keyed by texel address, and the same addresses will hold other textures
    // after the reset.
    gfx_soft_clear_box_cache();
    gfx_soft_detail.id = 0;
}

// Texel conversions. Both forms give the same words.

void gfx_soft_convert_rgba8_scalar(u32* dst, const u8* src, u32 count) {
    // The bytes 10 20 30 FF (hex) become the word 0xFF102030.
    for (u32 i = 0; i < count; i++) {
        const u8* p = src + 4 * i;
        dst[i] = (u32)p[3] << 24 | (u32)p[0] << 16 | (u32)p[1] << 8 | p[2];
    }
}

void gfx_soft_convert_rgba8_neon(u32* dst, const u8* src, u32 count) {
    u32 i = 0;
    for (; i + 16 <= count; i += 16) {
        uint8x16x4_t rgba = vld4q_u8(src + 4 * i);
        uint8x16x4_t bgra;
        // In memory a little-endian 0xAARRGGBB word starts with blue, so red and blue change
        // places.
        bgra.val[0] = rgba.val[2];
        bgra.val[1] = rgba.val[1];
        bgra.val[2] = rgba.val[0];
        bgra.val[3] = rgba.val[3];
        vst4q_u8((u8*)(dst + i), bgra);
    }
    gfx_soft_convert_rgba8_scalar(dst + i, src + 4 * i, count - i);
}

void gfx_soft_expand_texel16_scalar(u32* dst, const u16* src, u32 count) {
    for (u32 i = 0; i < count; i++) {
        u16 t = src[i];
        dst[i] = gfx_soft_texel16_high[t >> 8] | gfx_soft_texel16_low[t & 0xFF];
    }
}

// 5-bit channel widened to 8 bits: (c << 3) | (c >> 2).
static inline uint8x8_t widen5(uint16x8_t c) {
    // The callers mask c to 31, so the result is at most 255 and narrowing loses nothing; 16 gives
    // 128 | 4 = 132.
    return vmovn_u16(vorrq_u16(vshlq_n_u16(c, 3), vshrq_n_u16(c, 2)));
}

void gfx_soft_expand_texel16_neon(u32* dst, const u16* src, u32 count) {
    u32 i = 0;
    const uint16x8_t m5 = vdupq_n_u16(0x1F);
    for (; i + 8 <= count; i += 8) {
        uint16x8_t t = vld1q_u16(src + i);
        uint8x8x4_t bgra;
        bgra.val[0] = widen5(vandq_u16(vshrq_n_u16(t, 10), m5));
        bgra.val[1] = widen5(vandq_u16(vshrq_n_u16(t, 5), m5));
        bgra.val[2] = widen5(vandq_u16(t, m5));
        // Bit 15 set gives 0xFF, clear gives 0.
        bgra.val[3] = vmovn_u16(vreinterpretq_u16_s16(vshrq_n_s16(vreinterpretq_s16_u16(t), 15)));
        vst4_u8((u8*)(dst + i), bgra);
    }
    gfx_soft_expand_texel16_scalar(dst + i, src + i, count - i);
}

static bool gfx_soft_overlaps(const void* a, u64 a_bytes, const void* b, u64 b_bytes) {
    uintptr_t pa = (uintptr_t)a, pb = (uintptr_t)b;
    // Both ranges are half-open, so blocks that merely touch do not overlap.
    return pa < pb + b_bytes && pb < pa + a_bytes;
}

// Writes the stored texture as a PPM of its colour and a PGM of its alpha; a
// file that cannot be written is skipped, and so is one whose name does not
// fit (a cut name would be another file, perhaps in another folder).
static void gfx_soft_dump_texture(u32 id, const TextureArenaEntry& e) {
    static const char* const suffix[2] = {".ppm", "_a.pgm"};
    static const SoftPictureFile kind[2] = {GFX_SOFT_PPM_RGB, GFX_SOFT_PGM_ALPHA};
    for (int k = 0; k < 2; k++) {
        char path[512];
        const int n = snprintf(path, sizeof path, "%s/tex_%04d_id%u_%dx%d%s", gfx_soft_texdump_dir,
                               (int)gfx_soft_dump_number, id, e.width, e.height, suffix[k]);
        // snprintf returns the length the whole name needs, so 512 or more means it was cut.
        if (n > 0 && n < (int)sizeof path)
            gfx_soft_write_picture_file(path, kind[k], e.texels, e.texels16, e.width, e.height);
    }
}

// Uploading to an id again takes new space, and the old texels stay in the arena until a reset. If
// the arena is full, the entry and its generation stay as they were.
void gfx_soft_upload_texture(const void* texels, s32 width, s32 height, s32 type) {
    u32 t0 = gfx_now_us();
    u32 id = gfx_soft_texture_slots.id[gfx_soft_texture_slots.current];
    if (id == 0 || id >= GFX_SOFT_TEXTURE_IDS || width <= 0 || height <= 0) return;

    // Sizes in 64 bits: no width and height can wrap into a size that fits.
    u64 n = (u64)width * (u64)height;
    bool keep16 = false;
    // Without the cap, 65536 x 65536 texels would be cut to 0 and pass for a small texture.
    if (type == GFX_SOFT_TEXELS16) keep16 = !gfx_soft_tex32_choice(n > INT_MAX ? INT_MAX : (s32)n);
    u64 bytes = n * (keep16 ? 2 : 4);
    void* dst = gfx_soft_arena_alloc(bytes);
    if (dst == nullptr) {
        if (gfx_soft_drop_messages < GFX_SOFT_DROP_MESSAGES) {
            gfx_soft_drop_messages++;
            gfx_log("gfx_soft: tex arena full, dropping %dx%d upload\n", width, height);
        }
        return;
    }

    u32 count = (u32)n;  // fits: the arena holds it
    if (keep16) {
        memcpy(dst, texels, bytes);
    } else if (type == GFX_SOFT_TEXELS16) {
        // Fewer than eight texels would not fill one vector step, and overlapping buffers rule the
        // vector form out.
        if (count >= 8 && !gfx_soft_overlaps(dst, bytes, texels, n * 2))
            gfx_soft_expand_texel16_neon((u32*)dst, (const u16*)texels, count);
        else
            gfx_soft_expand_texel16_scalar((u32*)dst, (const u16*)texels, count);
    } else {
        if (count >= 16 && !gfx_soft_overlaps(dst, bytes, texels, bytes))
            gfx_soft_convert_rgba8_neon((u32*)dst, (const u8*)texels, count);
        else
            gfx_soft_convert_rgba8_scalar((u32*)dst, (const u8*)texels, count);
    }

    // Rows cached from the id's former texels carry the old generation and no longer match.
    gfx_soft_texture_generation[id]++;
    TextureArenaEntry& e = gfx_soft_textures[id];
    e.texels = dst;
    e.texels16 = keep16 ? 1 : 0;
    e.width = width;
    e.height = height;
    e.valid = 1;

    if (!gfx_soft_texdump_read) {
        gfx_soft_texdump_read = true;
        gfx_soft_texdump_dir = port_getenv("ZUL_TEXDUMP");
    }
    if (gfx_soft_texdump_dir != nullptr) gfx_soft_dump_texture(id, e);
    gfx_soft_dump_number++;

    gfx_task_costs.cost[GFX_COST_TEX] += gfx_now_us() - t0;
}

static bool gfx_soft_power_of_two(s32 v) { return v >= 1 && v <= 32768 && (v & (v - 1)) == 0; }

int gfx_soft_select_texture(u32 id, s32 s_shift, s32 t_shift, s32 s_offset, s32 t_offset,
                            const u16* factors, s32 enable, s32 clamp_s, s32 clamp_t,
                            s32 s_clamp_size, s32 t_clamp_size) {
    DetailTextureSelection& d = gfx_soft_detail;
    d.enable = enable;
    d.raw_s_offset = s_offset;
    d.raw_t_offset = t_offset;
    d.clamp_s_on = enable && clamp_s && s_clamp_size > 0;
    d.clamp_t_on = enable && clamp_t && t_clamp_size > 0;
    // Stays 0 until the checks below have passed, so a refused texture leaves no detail selected.
    // Asking for id 0 is valid and returns 1.
    d.id = 0;
    // A size of 32 gives 2097151, the last 16.16 position inside texel 31.
    d.s_limit = s_clamp_size > 0 ? (s32)((u32)s_clamp_size * 65536u - 1) : 0;
    d.t_limit = t_clamp_size > 0 ? (s32)((u32)t_clamp_size * 65536u - 1) : 0;

    if (id == 0) return 1;
    if (id >= GFX_SOFT_TEXTURE_IDS) return 0;
    if (s_shift < -15 || s_shift > 15 || t_shift < -15 || t_shift > 15) return 0;
    const TextureArenaEntry& e = gfx_soft_textures[id];
    if (!e.valid || !gfx_soft_power_of_two(e.width) || !gfx_soft_power_of_two(e.height)) return 0;

    d.s_left_shift = s_shift >= 0 ? (u32)s_shift : 0;
    d.s_right_shift = s_shift >= 0 ? 0 : (u32)-s_shift;
    d.t_left_shift = t_shift >= 0 ? (u32)t_shift : 0;
    d.t_right_shift = t_shift >= 0 ? 0 : (u32)-t_shift;
    // The mask wraps in both directions because the sides are powers of two: with width 64, an
    // offset of -1 texel (-65536) becomes 63 texels (0x3F0000).
    d.s_offset = (s32)((u32)s_offset & (((u32)e.width << 16) - 1));
    d.t_offset = (s32)((u32)t_offset & (((u32)e.height << 16) - 1));
    for (int i = 0; i < 4; i++) d.factors[i] = factors[i] > 256 ? 256 : factors[i];
    s32 sum = s_shift + t_shift;
    // Each shift is within 15, so the sum is within 30 and 1 << 30 still fits. Shifts of 2 and -3
    // give 0.5.
    d.scale = sum >= 0 ? (float)(1 << sum) : 1.0f / (float)(1 << -sum);
    d.id = id;
    return 1;
}
