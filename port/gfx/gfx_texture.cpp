// Texture import and its cache.
//
// A draw that samples a tile gets the tile's texels converted from the
// game's RAM (big-endian N64 texel formats) into one of the two host layouts
// and uploaded to the rasteriser's arena. The cache recognises texels seen
// before by their address, format, size and an FNV-1a hash of their bytes, so
// a hit costs one hash. An entry is rewritten in place only when it was last
// used in an earlier frame: triangles of this frame already batched may still
// sample it.
#include "gfx/gfx_texture.h"

#include <cstring>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_interp.h"
#include "gfx/gfx_log.h"
#include "gfx/gfx_plans.h"
#include "gfx/gfx_switches.h"
#include "gfx/gfx_tiles.h"
#include "gfx/gfx_triangles.h"
#include "gfx/soft/soft_arena.h"
#include "gfx/soft/soft_backend.h"

// Entries are handed out from the pool in order and given up only all together: gfx_reset_textures
// sets the used count to zero, and from then on a pointer at or past that count is stale, even
// where it still points into the pool.
GfxTextureCache gfx_texcache;

static const char GFX_SOURCE_FILE[] = "gfx_texture.cpp";

enum : u32 {
    GFX_HASH_SPARSE = 260,      // from this length on one word in four is hashed
    // Both the hash of a block load and the readable-range check in gfx_import_describe stop at
    // this length, and the two must agree, or the hash could read past the checked bytes.
    GFX_HASH_BLOCK_LIMIT = 4096,
    GFX_PALETTE_IA16 = 0x1A160000,
    GFX_TLUT_SHIFT = 14,        // othermode H: palette type
    GFX_TLUT_IA16 = 3,
    // A swapped odd row longer than this does not fit the row buffer and is used as it lies in
    // RAM.
    GFX_SCRATCH_ROW = 4096,
};

// Converted texels, the mirror copy and the de-interleaved row.
static u32 gfx_scratch[GFX_MAX_IMPORT_TEXELS];
// Separate from gfx_scratch because the mirror copy reads each source texel up to four times while
// it writes the larger picture.
static u32 gfx_mirror_scratch[GFX_MAX_MIRRORED_TEXELS];
// One row only: the next swapped odd row overwrites it, so a caller must finish with a row before
// it asks for another.
static u8 gfx_row_scratch[GFX_SCRATCH_ROW];
static u8 gfx_reported_texels;

static inline bool gfx_in_game_ram(u32 address, u32 length) {
    return address >= 0x80000000u && (u64)address + length <= 0x80400000u;
}

// ---------------------------------------------------------------------------
// Hash

u32 gfx_hash_bytes(u32 hash, const void* data, u32 bytes) {
    // Bytes off a 4-byte boundary are hashed one at a time, aligned ones a word at a time. The two
    // ways give different results for the same bytes, so hashes compare only between reads of the
    // same alignment.
    const u8* p = (const u8*)data;
    if (((uintptr_t)p & 3) != 0) {
        for (u32 i = 0; i < bytes; i++) hash = (hash ^ p[i]) * GFX_FNV_PRIME;
        return hash;
    }
    const u32* w = (const u32*)p;
    u32 words = bytes / 4;
    if (bytes < GFX_HASH_SPARSE) {
        for (u32 i = 0; i < words; i++) hash = (hash ^ w[i]) * GFX_FNV_PRIME;
        for (u32 i = words * 4; i < bytes; i++) hash = (hash ^ p[i]) * GFX_FNV_PRIME;
        return hash;
    }
    // Long runs: the last word (where partial rewrites tend to end), then one
    // word in every 16 bytes.
    hash = (hash ^ w[words - 1]) * GFX_FNV_PRIME;
    // For 4096 bytes this takes 256 of the 1024 words, after the last one has been mixed in.
    for (u32 i = 0; i < words; i += 4) hash = (hash ^ w[i]) * GFX_FNV_PRIME;
    return hash;
}

// ---------------------------------------------------------------------------
// Sizes

static inline u32 gfx_row_bytes(u32 size, u32 width) {
    // Two 4-bit texels share a byte, so an odd width rounds up: 5 texels take 3 bytes.
    switch (size) {
    case GFX_SIZ_4: return (width + 1) / 2;
    case GFX_SIZ_8: return width;
    case GFX_SIZ_16: return width * 2;
    default: return width * 4;
    }
}

// Turns a tile extent in quarter texels into a side in texels, never below 1: an extent of 124
// gives (124 + 4) / 4 = 32. For a block load that does not clamp, a mask of 6 raises this to 64,
// the period at which the texture repeats. With the tile mask switch on, a mask smaller than the
// extent cuts the side down: an extent of 508 gives 128, and a mask of 5 makes it 32.
static u32 gfx_size_rule(s32 extent, u8 cm, u8 mask, bool block) {
    s32 w = (extent + 4) / 4;
    if (block && mask >= 1 && mask <= 10 && !(cm & GFX_CM_CLAMP) && w < (1 << mask)) w = 1 << mask;
    if (w < 1) w = 1;
    if (gfx_tilemask_enabled() && mask >= 1 && mask <= 15 && (1 << mask) < w) w = 1 << mask;
    return (u32)w;
}

// The texture memory address is what ties a unit to its load record: unit 0 goes by tile 0, every
// other unit by tile 1.
static inline u16 gfx_unit_tmem(u32 unit) { return gfx_tiles.tile[unit == 0 ? 0 : 1].tmem; }

void gfx_texture_size(u32 unit, u32* width, u32* height) {
    // The extents, masks and wrap modes come from tile 0 for both units; the unit only chooses
    // which load record says whether this was a block load, which is recorded as a line of 0.
    const GfxTileDescriptor& d = gfx_tiles.tile[0];
    const GfxLoadRecord& load = gfx_tiles.load[gfx_find_load_slot(gfx_unit_tmem(unit))];
    bool block = load.line == 0;
    *width = gfx_size_rule((s32)d.lrs - (s32)d.uls, d.eff_cms, d.masks, block);
    *height = gfx_size_rule((s32)d.lrt - (s32)d.ult, d.eff_cmt, d.maskt, block);
}

// Shifts 1 to 10 divide the coordinate and 11 to 15 multiply it: 2 gives 1/4, 11 gives 32 and 15
// gives 2. A shift of 0 leaves the scale at 1, and so does turning the switch off.
float gfx_tile_shift_scale(u32 shift) {
    if (!gfx_switch(GFX_SW_TILESHIFT)) return 1.0f;
    if (shift >= 1 && shift <= 10) return 1.0f / (float)(1u << shift);
    if (shift >= 11 && shift <= 15) return (float)(1u << (16 - shift));
    return 1.0f;
}

// Smallest power of two not below v: 48 gives 64, 64 stays 64 and 0 gives 1.
static inline u32 gfx_next_pow2(u32 v) {
    u32 p = 1;
    while (p < v) p <<= 1;
    return p;
}

// ---------------------------------------------------------------------------
// Conversion. Source rows are big-endian N64 texels; each routine converts
// `width` texels of one row.

struct GfxConvertContext {
    const u8* palette;   // 16-bit big-endian entries, or null
    u8 ia16_palette;     // entries are intensity and alpha bytes
};

typedef void (*GfxRowConverter)(const u8* src, u32 width, void* out, const GfxConvertContext& c);

// Moves red from the top five bits to the bottom and alpha from bit 0 to bit 15: 0xF801, opaque
// red, becomes 0x801F.
static inline u16 gfx_rgba5551_to_host(u16 v) {
    return (u16)((v >> 11 & 31) | (v >> 6 & 31) << 5 | (v >> 1 & 31) << 10 | (v & 1) << 15);
}

static inline u16 gfx_palette_entry(const GfxConvertContext& c, u32 index) {
    // Without a readable palette every index becomes 0, which is transparent black in the 16-bit
    // layout.
    if (c.palette == nullptr) return 0;
    u8 hi = c.palette[2 * index], lo = c.palette[2 * index + 1];
    if (c.ia16_palette) {
        // The 8-bit intensity is cut to five bits and repeated in all three colours, and alpha
        // keeps one bit, set from 128 up. This way both palette types end in the same 16-bit
        // layout.
        u16 i5 = hi >> 3;
        return (u16)(i5 | i5 << 5 | i5 << 10 | (lo >= 128 ? 0x8000 : 0));
    }
    return gfx_rgba5551_to_host((u16)(hi << 8 | lo));
}

// Red goes in the lowest byte, so on a little-endian host the bytes lie in memory as R, G, B, A,
// the order gfx_convert_rgba32 copies unchanged.
static inline u32 gfx_rgba(u32 r, u32 g, u32 b, u32 a) { return r | g << 8 | b << 16 | a << 24; }

static void gfx_convert_rgba16(const u8* s, u32 w, void* out, const GfxConvertContext&) {
    u16* o = (u16*)out;
    for (u32 x = 0; x < w; x++) o[x] = gfx_rgba5551_to_host((u16)(s[2 * x] << 8 | s[2 * x + 1]));
}

static void gfx_convert_ci4(const u8* s, u32 w, void* out, const GfxConvertContext& c) {
    u16* o = (u16*)out;
    // The high four bits of a byte are the left texel, so even x takes the upper half and odd x
    // the lower; the other 4-bit converters do the same.
    for (u32 x = 0; x < w; x++) o[x] = gfx_palette_entry(c, (x & 1) ? (s[x / 2] & 15) : (s[x / 2] >> 4));
}

static void gfx_convert_ci8(const u8* s, u32 w, void* out, const GfxConvertContext& c) {
    u16* o = (u16*)out;
    for (u32 x = 0; x < w; x++) o[x] = gfx_palette_entry(c, s[x]);
}

static void gfx_convert_rgba32(const u8* s, u32 w, void* out, const GfxConvertContext&) { memcpy(out, s, 4 * w); }

static void gfx_convert_ia16(const u8* s, u32 w, void* out, const GfxConvertContext&) {
    u32* o = (u32*)out;
    for (u32 x = 0; x < w; x++) o[x] = gfx_rgba(s[2 * x], s[2 * x], s[2 * x], s[2 * x + 1]);
}

static void gfx_convert_ia8(const u8* s, u32 w, void* out, const GfxConvertContext&) {
    u32* o = (u32*)out;
    for (u32 x = 0; x < w; x++) {
        // Multiplying by 17 spreads four bits over the full byte: 0 stays 0, 8 gives 136 and 15
        // gives 255.
        u32 i = (s[x] >> 4) * 17u, a = (s[x] & 15) * 17u;
        o[x] = gfx_rgba(i, i, i, a);
    }
}

static void gfx_convert_ia4(const u8* s, u32 w, void* out, const GfxConvertContext&) {
    u32* o = (u32*)out;
    for (u32 x = 0; x < w; x++) {
        u32 n = (x & 1) ? (s[x / 2] & 15) : (s[x / 2] >> 4);
        // Three bits of intensity scaled by 36 run from 0 to 252; the lowest bit is alpha, either
        // 0 or 255.
        u32 i = (n >> 1) * 36u;
        o[x] = gfx_rgba(i, i, i, (n & 1) ? 255 : 0);
    }
}

static void gfx_convert_i4(const u8* s, u32 w, void* out, const GfxConvertContext&) {
    u32* o = (u32*)out;
    for (u32 x = 0; x < w; x++) {
        u32 i = ((x & 1) ? (s[x / 2] & 15) : (s[x / 2] >> 4)) * 17u;
        // Intensity textures carry their value in alpha as well as in the three colours.
        o[x] = gfx_rgba(i, i, i, i);
    }
}

// The first byte of each texel of 8, 16 or 32 bits.
template <u32 STEP>
static void gfx_convert_i(const u8* s, u32 w, void* out, const GfxConvertContext&) {
    u32* o = (u32*)out;
    for (u32 x = 0; x < w; x++) {
        u32 i = s[x * STEP];
        o[x] = gfx_rgba(i, i, i, i);
    }
}

struct GfxConversion {
    GfxRowConverter convert;
    s32 kind;
    u32 read_bits;   // bits each texel reads from the row
};

// The order of the tests matters. The exact 16-bit and colour-index cases come first, then any
// other RGBA size is read as 32-bit texels. Formats left over at the end, including colour-index
// of 16 or 32 bits, are read as intensity by their size alone.
static GfxConversion gfx_conversion(u32 format, u32 size) {
    if (format == GFX_FMT_RGBA && size == GFX_SIZ_16) return {gfx_convert_rgba16, GFX_UPLOAD_16, 16};
    if (format == GFX_FMT_CI && size == GFX_SIZ_4) return {gfx_convert_ci4, GFX_UPLOAD_16, 4};
    if (format == GFX_FMT_CI && size == GFX_SIZ_8) return {gfx_convert_ci8, GFX_UPLOAD_16, 8};
    if (format == GFX_FMT_RGBA) return {gfx_convert_rgba32, GFX_UPLOAD_32, 32};
    if (format == GFX_FMT_IA && size == GFX_SIZ_16) return {gfx_convert_ia16, GFX_UPLOAD_32, 16};
    if (format == GFX_FMT_IA && size == GFX_SIZ_8) return {gfx_convert_ia8, GFX_UPLOAD_32, 8};
    if (format == GFX_FMT_IA && size == GFX_SIZ_4) return {gfx_convert_ia4, GFX_UPLOAD_32, 4};
    if (size == GFX_SIZ_4) return {gfx_convert_i4, GFX_UPLOAD_32, 4};
    if (size == GFX_SIZ_8) return {gfx_convert_i<1>, GFX_UPLOAD_32, 8};
    if (size == GFX_SIZ_16) return {gfx_convert_i<2>, GFX_UPLOAD_32, 16};
    return {gfx_convert_i<4>, GFX_UPLOAD_32, 32};
}

// The bytes an odd row of a swapped block reads: its texels rounded up to
// whole exchange groups; 0 when its groups are left as they are.
static u32 gfx_swapped_row_bytes(u32 stride, u32 texel_size, u32 width) {
    // Ten 16-bit texels take 20 bytes and round up to 24, three groups of 8. The exchange needs a
    // stride of whole groups and a rounded length that fits both the stride and the row buffer.
    u32 group = texel_size == GFX_SIZ_32 ? 16 : 8;
    u32 length = (gfx_row_bytes(texel_size, width) + group - 1) / group * group;
    if (stride % group != 0 || length > GFX_SCRATCH_ROW || length > stride) return 0;
    return length;
}

// Gives a row ready for conversion. Only odd rows of a swapped block differ: their words are
// exchanged into the shared row buffer, and all other rows are returned as a pointer straight into
// the source.
const u8* gfx_texture_row(const u8* base, u32 stride, u32 row, u32 texel_size, int swapped, u32 width) {
    const u8* p = base + (size_t)stride * row;
    if (!swapped || (row & 1) == 0) return p;
    u32 length = gfx_swapped_row_bytes(stride, texel_size, width);
    if (length == 0) return p;
    u32 swap = texel_size == GFX_SIZ_32 ? 8 : 4;
    // Flipping one bit of the index exchanges the halves of each group: with 4, bytes 0-3 trade
    // places with 4-7; with 8, for 32-bit texels, bytes 0-7 trade with 8-15.
    for (u32 i = 0; i < length; i++) gfx_row_scratch[i] = p[i ^ swap];
    return gfx_row_scratch;
}

// Uploads the picture that is already packed in gfx_scratch, to whichever texture is bound, so the
// bind must come first. Bit 0 of mirror doubles the width and bit 1 the height, which builds the
// reflection into the texels themselves.
void gfx_upload_texels(u32 width, u32 height, u32 bytes_per_texel, s32 kind, u32 mirror) {
    const GfxRendererOps* r = gfx_frame.renderer;
    if (mirror == 0) {
        r->upload_texture(gfx_scratch, (s32)width, (s32)height, kind);
        return;
    }
    u32 W = (mirror & 1) ? 2 * width : width, H = (mirror & 2) ? 2 * height : height;
    for (u32 y = 0; y < H; y++) {
        u32 sy = y < height ? y : 2 * height - 1 - y;
        for (u32 x = 0; x < W; x++) {
            // Past the edge the source runs backwards, with the edge texel repeated: at width 4, x
            // of 4 to 7 reads 3, 2, 1, 0.
            u32 sx = x < width ? x : 2 * width - 1 - x;
            if (bytes_per_texel == 2)
                ((u16*)gfx_mirror_scratch)[y * W + x] = ((const u16*)gfx_scratch)[sy * width + sx];
            else
                gfx_mirror_scratch[y * W + x] = gfx_scratch[sy * width + sx];
        }
    }
    r->upload_texture(gfx_mirror_scratch, (s32)W, (s32)H, kind);
}

// ---------------------------------------------------------------------------
// Reset

void gfx_reset_textures(int flush) {
    GfxTextureCache& C = gfx_texcache;
    if (flush) {
        // Batched triangles still sample texels in the arena, so they must be drawn before it is
        // emptied.
        gfx_flush_triangles();
        gfx_frame.mid_frame_resets++;
        gfx_soft_texture_reset_hook();
    }
    gfx_soft_reset_arena();
    C.epoch++;
    if (gfx_switch(GFX_SW_EPOCHFIX)) {
        // The bound pointers lead into the pool that is cleared below, and its slots will soon
        // hold other textures.
        C.bound[0] = C.bound[1] = nullptr;
        gfx_tiles.texture_changed[0] = gfx_tiles.texture_changed[1] = 1;
    }
    gfx_plans_forget();
    // A used count of zero makes every old entry pointer fail gfx_entry_valid; clearing the
    // buckets then empties the chains that the lookups walk.
    C.used = 0;
    memset(C.pool, 0, sizeof C.pool);
    memset(C.bucket, 0, sizeof C.bucket);
}

// ---------------------------------------------------------------------------
// Import

struct GfxImport {
    u32 unit;
    u32 address;       // game RAM address of the texels, 0 when unreadable
    u8 format, size;
    u32 width, height;
    u32 line;          // the key's line: the load's row stride, 0 for a block
    u32 stride;        // the rows' distance in RAM
    // Only set for block loads, where odd rows may need their words exchanged back.
    u8 block_swapped;
    // Bit 0 mirrors across the width and bit 1 across the height.
    u8 mirror;
    u32 palette;       // colour-index palette, 0 when none
    u8 ia16;
    u32 hash;
    u32 estimate;      // arena bytes the texture will take
};

// Collects all that identifies and locates the texels, and checks the memory before anything reads
// it. False means a side is too large and nothing may be imported. An unreadable range still
// returns true, but with an address of 0, which gives a hash of 0 and no conversion.
static bool gfx_import_describe(u32 unit, GfxImport* im) {
    const GfxTileState& T = gfx_tiles;
    const GfxTileDescriptor& d = T.tile[0];
    const GfxLoadRecord& load = T.load[gfx_find_load_slot(gfx_unit_tmem(unit))];
    *im = {};
    im->unit = unit;
    im->format = d.format;
    im->size = d.size;
    // While a palette type is set in the mode word, 4-bit and 8-bit texels are palette indices
    // whatever format the tile names.
    if ((gfx_rdp.othermode_h >> GFX_TLUT_SHIFT & 3) != 0 && d.size <= GFX_SIZ_8) im->format = GFX_FMT_CI;
    im->ia16 = (gfx_rdp.othermode_h >> GFX_TLUT_SHIFT & 3) == GFX_TLUT_IA16;
    gfx_texture_size(unit, &im->width, &im->height);
    if (im->width > GFX_MAX_TEXTURE_SIDE || im->height > GFX_MAX_TEXTURE_SIDE) return false;
    if (im->width * im->height > GFX_MAX_IMPORT_TEXELS) {
        gfx_unsupported(&gfx_reported_texels, "width * height <= GFX_MAX_IMPORT_TEXELS", GFX_SOURCE_FILE, __LINE__);
        // Too many texels for the scratch buffer: the width is kept and the lower rows are
        // dropped.
        im->height = GFX_MAX_IMPORT_TEXELS / im->width;
    }
    u32 ms = d.eff_cms & GFX_CM_MIRROR, mt = d.eff_cmt & GFX_CM_MIRROR;
    im->mirror = (u8)(ms | mt << 1);
    // When the mirrored picture would overflow its buffer, both mirror directions are dropped and
    // the plain texels are uploaded.
    if ((im->width << ms) * (im->height << mt) > GFX_MAX_MIRRORED_TEXELS) im->mirror = 0;
    im->line = load.line;
    u32 row = gfx_row_bytes(im->size, im->width);
    if (load.line != 0) {
        im->stride = load.line;
    } else {
        // A 32-bit texel is split over the two halves of the N64's texture memory, so the tile's
        // line counts only half of its row.
        im->stride = d.size == GFX_SIZ_32 ? d.line * 2 : d.line;
        // A line shorter than the row would make rows overlap, so the rows are then taken as
        // packed.
        if (im->stride < row) im->stride = row;
        im->block_swapped = load.block;
    }
    // Every byte the conversion reads must lie in game RAM; else nothing is read.
    u32 read = (im->width * gfx_conversion(im->format, im->size).read_bits + 7) / 8;
    // The two differ when a format falls back to a wider converter: an 8-bit RGBA tile 32 wide has
    // rows of 32 bytes, but its converter reads 128.
    if (read < row) read = row;
    // An odd last row of a swapped block is read in whole groups.
    if (im->block_swapped && (im->height & 1) == 0) {
        u32 swapped = gfx_swapped_row_bytes(im->stride, im->size, im->width);
        if (read < swapped) read = swapped;
    }
    // The last row counts only the bytes read, not a full stride, so a texture ending at the edge
    // of memory still passes. The sum is 64-bit so that it cannot wrap before the limit test
    // below.
    u64 span = (u64)im->stride * (im->height - 1) + read;
    u32 hashed = load.line == 0 ? (load.bytes < GFX_HASH_BLOCK_LIMIT ? load.bytes : GFX_HASH_BLOCK_LIMIT) : 0;
    // The hash of a block covers the loaded length, which may reach past the tile's last row, so
    // the check must cover it as well.
    if (span < hashed) span = hashed;
    im->address = load.address;
    if (im->address != 0 && (span > 0x400000 || !gfx_range_readable(im->address, (u32)span, "texture")))
        im->address = 0;
    if (im->format == GFX_FMT_CI) {
        im->palette = gfx_tile_palette(d);
        // Sixteen 2-byte entries for 4-bit indices, 256 of them otherwise.
        u32 bytes = im->size == GFX_SIZ_4 ? 32 : 512;
        if (im->palette != 0 && !gfx_range_readable(im->palette, bytes, "palette")) im->palette = 0;
    }
    u32 per_texel = (gfx_conversion(im->format, im->size).kind == GFX_UPLOAD_16) ? 2 : 4;
    // Sides are rounded up to powers of two after mirroring: 48 by 32 at 2 bytes per texel counts
    // as 64 * 32 * 2 = 4096, and mirrored across its width as 128 * 32 * 2 = 8192.
    im->estimate = gfx_next_pow2(im->width << (im->mirror & 1)) * gfx_next_pow2(im->height << (im->mirror >> 1)) *
                   per_texel;
    return true;
}

// The hash stands for the content and the other key fields for the place and shape. It relies on
// the range checks of gfx_import_describe and must read no more than they cover.
static u32 gfx_import_hash(const GfxImport& im) {
    if (im.address == 0) return 0;
    const u8* src = (const u8*)(uintptr_t)im.address;
    u32 hash = GFX_FNV_BASIS;
    if (im.line == 0) {
        const GfxLoadRecord& load = gfx_tiles.load[gfx_find_load_slot(gfx_unit_tmem(im.unit))];
        hash = gfx_hash_bytes(hash, src, load.bytes < GFX_HASH_BLOCK_LIMIT ? load.bytes : GFX_HASH_BLOCK_LIMIT);
    } else {
        u32 row = gfx_row_bytes(im.size, im.width);
        // Only the texels of each row are hashed, so changes in the RAM between rows do not force
        // a new import.
        for (u32 y = 0; y < im.height; y++) hash = gfx_hash_bytes(hash, src + (size_t)im.line * y, row);
    }
    if (im.format == GFX_FMT_CI && im.palette != 0) {
        // The palette is not part of the key, so its bytes go into the hash; a changed palette
        // then counts as changed texels.
        hash = gfx_hash_bytes(hash, (const void*)(uintptr_t)im.palette, im.size == GFX_SIZ_4 ? 32 : 512);
        // The same palette bytes give other colours when read as intensity and alpha, so the type
        // has to change the hash too.
        if (im.ia16) hash ^= GFX_PALETTE_IA16;
    }
    return hash;
}

// The first few 4-bit intensity textures (the game's glyphs) drawn on the
// trace, a character per texel from faint to full.
static s32 gfx_i4_glyphs_traced = 0;

static void gfx_trace_i4_glyph(const GfxImport& im) {
    if (gfx_i4_glyphs_traced >= 3) return;
    gfx_i4_glyphs_traced++;
    static const char shades[] = ".:-=+*#%@";
    gfx_log("  I4 glyph %ux%u stride %u:\n", im.width, im.height, im.stride);
    // The limits keep the trace small, and 59 columns leave room for the terminating zero in the
    // 60-byte line.
    const u32 rows = im.height < 23 ? im.height : 23;
    const u32 columns = im.width < 59 ? im.width : 59;
    char line[60];
    for (u32 y = 0; y < rows; y++) {
        const u8* row = gfx_texture_row((const u8*)(uintptr_t)im.address, im.stride, y, im.size, im.block_swapped,
                                        im.width);
        for (u32 x = 0; x < columns; x++) {
            const u32 nibble = (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
            // Scales 0-15 to the nine shades: 0 gives the first, 8 gives index 4 and 15 gives
            // index 8, the last.
            line[x] = shades[nibble * 9 / 16];
        }
        line[columns] = 0;
        gfx_log("  |%s|\n", line);
    }
}

static void gfx_import_convert(const GfxImport& im, u32 texture_id) {
    // Unreadable texels upload nothing; the entry and its binding stay in place.
    if (im.address == 0 || im.width == 0 || im.height == 0) return;
    GfxConversion conv = gfx_conversion(im.format, im.size);
    GfxConvertContext ctx = {im.palette != 0 ? (const u8*)(uintptr_t)im.palette : nullptr, im.ia16};
    gfx_log("  import fmt %d siz %d %ux%u stride %u addr %p\n", im.format, im.size, im.width, im.height, im.stride,
            (void*)(uintptr_t)im.address);
    if (im.format == GFX_FMT_CI && gfx_log_on() && ctx.palette != nullptr) {
        const u8* t = (const u8*)(uintptr_t)im.address;
        gfx_log("  ci import palette %p tex %p idx0 %02X %02X %02X %02X\n", (const void*)ctx.palette, (const void*)t,
                t[0], t[1], t[2], t[3]);
    }
    if (im.format == GFX_FMT_I && im.size == GFX_SIZ_4 && gfx_log_on()) gfx_trace_i4_glyph(im);
    u32 per_texel = conv.kind == GFX_UPLOAD_16 ? 2 : 4;
    const u8* base = (const u8*)(uintptr_t)im.address;
    for (u32 y = 0; y < im.height; y++) {
        const u8* row = gfx_texture_row(base, im.stride, y, im.size, im.block_swapped, im.width);
        // Rows are written without gaps, width texels apart, because gfx_upload_texels indexes the
        // scratch buffer that way.
        conv.convert(row, im.width, (u8*)gfx_scratch + (size_t)y * im.width * per_texel, ctx);
    }
    gfx_upload_texels(im.width, im.height, per_texel, conv.kind, im.mirror);
}

// Each bucket covers 32 bytes and the pattern repeats every 32 KB: 0x80012340 keeps 0x2340 and
// lands in bucket 0x11A.
static inline u32 gfx_bucket_of(u32 address) { return (address & 0x7FFF) >> 5; }

static inline bool gfx_entry_valid(const GfxTextureCacheEntry* e) {
    return e >= gfx_texcache.pool && e < gfx_texcache.pool + gfx_texcache.used;
}

// Leaves out the hash on purpose: an entry with the same key and another hash holds older contents
// of the same texture and can be rewritten.
static inline bool gfx_same_key(const GfxTextureCacheEntry* e, const GfxImport& im) {
    return e->address == im.address && e->format == im.format && e->size == im.size && e->mirror == im.mirror &&
           e->width == im.width && e->height == im.height && e->line == im.line;
}

// Bound on the unit with the sampler cleared, as a new or re-imported texture.
static void gfx_bind_fresh(GfxTextureCacheEntry* e, u32 unit) {
    const GfxRendererOps* r = gfx_frame.renderer;
    r->bind_texture(unit, e->texture_id);
    gfx_soft_set_bound_texture(e->texture_id);
    r->set_sampler(unit, 0, 0, 0);
    // The entry records the same cleared sampler the renderer was just given, since a later hit
    // restores the sampler from these fields.
    e->sampler_cms = e->sampler_cmt = e->sampler_linear = 0;
    // The frame stamp keeps the entry from being rewritten again while triangles of this frame may
    // sample it.
    e->frame = gfx_frame_counter();
    gfx_texcache.bound[unit] = e;
}

// Describes and hashes the texels, then takes one of three ways: an entry with the same key and
// hash is only bound again, one with the same key and an older hash is rewritten in place, and
// otherwise a new entry is made. The last two bind first and convert after.
void gfx_import_texture(u32 unit) {
    GfxTextureCache& C = gfx_texcache;
    const GfxRendererOps* r = gfx_frame.renderer;
    GfxImport im;
    if (!gfx_import_describe(unit, &im)) return;  // too large: the unit keeps its binding
    // The texels are read where the task's copy holds them; the cache knows
    // them by their place in the game's RAM, which does not move from task
    // to task as the copy's layout does.
    u32 source = im.address != 0 ? im.address : gfx_tiles.load[gfx_find_load_slot(gfx_unit_tmem(unit))].address;
    u32 key_address = gfx_snapshot_to_ram(source);
    im.hash = gfx_import_hash(im);
    u32 frame = gfx_frame_counter();
    GfxTextureCacheEntry* candidate = nullptr;
    GfxImport key = im;
    key.address = key_address;
    for (GfxTextureCacheEntry* e = C.bucket[gfx_bucket_of(key_address)]; e != nullptr; e = e->next) {
        if (!gfx_entry_valid(e) || !gfx_same_key(e, key)) continue;
        if (e->hash == im.hash) {
            gfx_log("  texhit %u addr %p fmt %u siz %u %ux%u hash %08X tile %d\n", e->texture_id,
                    (void*)(uintptr_t)e->address, e->format, e->size, e->width, e->height, e->hash, (int)unit);
            r->bind_texture(unit, e->texture_id);
            // A texture keeps its own sampler settings, so binding it again has to restore them;
            // with the switch on they go to the unit just bound.
            u32 sampler_unit = gfx_switch(GFX_SW_SAMPFIX) ? unit : 0;
            r->set_sampler(sampler_unit, e->sampler_linear, e->sampler_cms, e->sampler_cmt);
            // A hit counts as use in this frame and so protects the entry from being rewritten
            // until the next one.
            e->frame = frame;
            C.bound[unit] = e;
            C.hits++;
            return;
        }
        // The first matching entry from an earlier frame is remembered, but the walk goes on, as a
        // later one may still hit. Without arena room there is no candidate, and the new-texture
        // path below resets the arena instead.
        if (candidate == nullptr && e->frame != frame && gfx_soft_arena_fits(0, im.estimate)) candidate = e;
    }
    GfxTextureCacheEntry* e = candidate;
    if (e != nullptr) {
        gfx_log("  reimport tex %u addr %p fmt %u siz %u hash %08X->%08X\n", e->texture_id,
                (void*)(uintptr_t)e->address, e->format, e->size, e->hash, im.hash);
        e->hash = im.hash;
        C.reimports++;
    } else {
        s32 stress = gfx_switch(GFX_SW_TEXSTRESS);
        C.new_textures++;
        // A positive stress value forces a reset at every multiple of that count, but never at two
        // new textures in a row: a value of 1 resets at every second one.
        bool forced = stress > 0 && C.new_textures % (u32)stress == 0 && !C.forced_last;
        // The reset must come before the slot is taken, because it clears the pool and the used
        // count; taken earlier, the new entry would be wiped.
        if (forced || !gfx_soft_arena_fits(0, im.estimate) || C.used >= GFX_TEXTURE_POOL) gfx_reset_textures(1);
        C.forced_last = forced;
        e = &C.pool[C.used++];
        *e = {};
        // The bucket is looked up only after a possible reset, and the entry joins the end of the
        // chain, so older entries are met first.
        GfxTextureCacheEntry** link = &C.bucket[gfx_bucket_of(key_address)];
        while (*link != nullptr && gfx_entry_valid(*link)) link = &(*link)->next;
        *link = e;
        e->texture_id = r->new_texture();
        e->address = key_address;
        e->format = im.format;
        e->size = im.size;
        e->mirror = im.mirror;
        e->width = (u16)im.width;
        e->height = (u16)im.height;
        e->line = im.line;
        e->hash = im.hash;
        gfx_log("  newtex %u addr %p fmt %u siz %u hash %08X tile %d\n", e->texture_id, (void*)(uintptr_t)key_address,
                im.format, im.size, im.hash, (int)unit);
    }
    C.imports++;
    // Binding has to precede the conversion, since the upload names no texture.
    gfx_bind_fresh(e, unit);
    gfx_import_convert(im, e->texture_id);
}
