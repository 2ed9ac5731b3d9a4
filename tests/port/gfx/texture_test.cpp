// Texture loads, tiles and the texture import: texels of every N64 format
// converted against a reference decoding written here, the cache's hit,
// re-import and reset rules, the content hash, and the load commands'
// bookkeeping.
#include <cstring>
#include <random>

#include "gfx/gfx_texture.h"
#include "gfx/gfx_tiles.h"
#include "gfx/gfx_triangles.h"
#include "gfx_fixture.h"
#include "support/child.h"

namespace {

enum : u32 { TEX = 0x80300000, TEX2 = 0x80310000, PAL = 0x80320000, PAL2 = 0x80321000 };
enum : u32 { TT_RGBA16 = 2u << 14, TT_IA16 = 3u << 14 };

void settimg(u32 fmt, u32 siz, u32 width, u32 address) {
    gfx_dl_settimg(0xFDu << 24 | fmt << 21 | siz << 19 | (width - 1), address);
}
void settile(u32 tile, u32 fmt, u32 siz, u32 line, u32 tmem, u32 palette = 0, u32 cms = 0, u32 masks = 0,
             u32 cmt = 0, u32 maskt = 0) {
    gfx_dl_settile(0xF5u << 24 | fmt << 21 | siz << 19 | line << 9 | tmem,
                   tile << 24 | palette << 20 | cmt << 18 | maskt << 14 | cms << 8 | masks << 4);
}
void settilesize(u32 tile, u32 w, u32 h) { gfx_dl_settilesize(0xF2u << 24, tile << 24 | (w - 1) * 4 << 12 | (h - 1) * 4); }
void loadblock(u32 lrs, u32 dxt) { gfx_dl_loadblock(0xF3u << 24, 7u << 24 | lrs << 12 | dxt); }
void loadtlut(u32 colours) { gfx_dl_loadtlut(0xF0u << 24, 7u << 24 | (colours - 1) << 14); }

u32 row_bytes(u32 siz, u32 w) { return siz == 0 ? (w + 1) / 2 : w << (siz - 1); }

// A block load of a w x h texture at `address` into tile 0.
void load_block_texture(u32 fmt, u32 siz, u32 w, u32 h, u32 address, u32 dxt = 1, u32 palette = 0) {
    u32 load_siz = siz == 0 ? 2 : siz;  // 4-bit textures load as 16-bit words
    u32 bytes = row_bytes(siz, w) * h;
    settimg(fmt, load_siz, 1, address);
    settile(7, fmt, load_siz, 0, 0);
    loadblock((bytes >> (load_siz == 3 ? 2 : load_siz == 2 ? 1 : 0)) - 1, dxt);
    // 32-bit texels take both halves of texture memory: the line counts half.
    u32 line = siz == 3 ? (w * 2 + 7) / 8 : (row_bytes(siz, w) + 7) / 8;
    settile(0, fmt, siz, line, 0, palette);
    settilesize(0, w, h);
}

void load_palette(u32 address, u32 colours, u32 tmem = 0x100) {
    settimg(0, 2, 1, address);
    settile(7, 0, 0, 0, tmem);
    loadtlut(colours);
}

std::vector<u8> random_bytes(u32 n, u32 seed) {
    std::mt19937 rng(seed);
    std::vector<u8> v(n);
    for (u8& b : v) b = (u8)rng();
    return v;
}

void put(u32 address, const std::vector<u8>& bytes) { memcpy(port_ram_ptr(address), bytes.data(), bytes.size()); }

// The reference decoding: texel i of a row of N64 texels, as the upload
// layout holds it (16-bit host words or bytes R, G, B, A).
u32 texel_bits(const u8* row, u32 siz, u32 x) {
    switch (siz) {
    case 0: return (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
    case 1: return row[x];
    case 2: return (u32)row[2 * x] << 8 | row[2 * x + 1];
    default: return (u32)row[4 * x] << 24 | row[4 * x + 1] << 16 | row[4 * x + 2] << 8 | row[4 * x + 3];
    }
}
u16 host16(u32 v) { return (u16)((v >> 11) | ((v >> 6) & 31) << 5 | ((v >> 1) & 31) << 10 | (v & 1) << 15); }
std::vector<u8> reference(u32 fmt, u32 siz, u32 tlut, const u8* src, u32 stride, u32 w, u32 h, const u8* pal) {
    std::vector<u8> out;
    for (u32 y = 0; y < h; y++)
        for (u32 x = 0; x < w; x++) {
            u32 v = texel_bits(src + y * stride, siz, x);
            auto rgba = [&](u32 r, u32 g, u32 b, u32 a) { out.insert(out.end(), {(u8)r, (u8)g, (u8)b, (u8)a}); };
            auto word = [&](u16 t) { out.insert(out.end(), {(u8)t, (u8)(t >> 8)}); };
            if (tlut != 0 && siz <= 1) {
                u32 e = (u32)pal[2 * v] << 8 | pal[2 * v + 1];
                if (tlut == TT_IA16) {
                    u32 i = (e >> 8) >> 3;
                    word((u16)(i | i << 5 | i << 10 | ((e & 0xFF) >= 128) << 15));
                } else {
                    word(host16(e));
                }
            } else if (fmt == 0 && siz == 2) {
                word(host16(v));
            } else if (fmt == 0) {
                rgba(v >> 24, v >> 16 & 255, v >> 8 & 255, v & 255);
            } else if (fmt == 3 && siz == 2) {
                rgba(v >> 8, v >> 8, v >> 8, v & 255);
            } else if (fmt == 3 && siz == 1) {
                rgba((v >> 4) * 17, (v >> 4) * 17, (v >> 4) * 17, (v & 15) * 17);
            } else if (fmt == 3 && siz == 0) {
                rgba((v >> 1) * 36, (v >> 1) * 36, (v >> 1) * 36, (v & 1) ? 255 : 0);
            } else if (siz == 0) {
                rgba(v * 17, v * 17, v * 17, v * 17);
            } else {
                rgba(v, v, v, v);
            }
        }
    return out;
}

class Texture : public GfxTest {};

TEST_F(Texture, EveryFormatConvertsAsTheReferenceDecodes) {
    struct Case {
        const char* name;
        u32 fmt, siz, w, h, tlut;
        u32 upload_kind;
    } cases[] = {
        {"RGBA16", 0, 2, 16, 8, 0, 1},  {"RGBA32", 0, 3, 8, 8, 0, 3},   {"CI4 rgba", 2, 0, 16, 8, TT_RGBA16, 1},
        {"CI8 ia", 2, 1, 16, 8, TT_IA16, 1}, {"IA16", 3, 2, 8, 8, 0, 3},  {"IA8", 3, 1, 16, 8, 0, 3},
        {"IA4", 3, 0, 16, 8, 0, 3},     {"I4", 4, 0, 16, 8, 0, 3},      {"I8", 4, 1, 16, 8, 0, 3},
        {"I4 palette", 4, 0, 16, 8, TT_RGBA16, 1},
    };
    u32 seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_triangles_forget();
        gfx_load_slots = {};
        gfx_rdp.othermode_h = c.tlut;
        std::vector<u8> texels = random_bytes(row_bytes(c.siz, c.w) * c.h, seed++);
        std::vector<u8> palette = random_bytes(512, seed++);
        put(TEX, texels);
        put(PAL, palette);
        if (c.tlut) load_palette(PAL, c.siz == 0 ? 16 : 256);
        load_block_texture(c.fmt, c.siz, c.w, c.h, TEX);
        gfx_recorded.clear();
        gfx_import_texture(0);
        ASSERT_EQ(gfx_recorded.size(), 4u);
        EXPECT_EQ(gfx_recorded[0], "new_texture");
        EXPECT_EQ(gfx_recorded[1].compare(0, 7, "bind 0 "), 0);
        EXPECT_EQ(gfx_recorded[2], "sampler 0 0 0 0");
        EXPECT_EQ(gfx_recorded[3], "upload " + std::to_string(c.w) + " " + std::to_string(c.h) + " " +
                                       std::to_string(c.upload_kind));
        EXPECT_EQ(gfx_uploaded, reference(c.fmt, c.siz, c.tlut, texels.data(), row_bytes(c.siz, c.w), c.w, c.h,
                                          palette.data()));
    }
}

TEST_F(Texture, TileLoadsAndSwappedBlockRowsReadTheRightBytes) {
    // A 8 x 4 rectangle at (5, 3) of a 32-wide RGBA16 image, by G_LOADTILE.
    std::vector<u8> image = random_bytes(32 * 16 * 2, 7);
    put(TEX, image);
    settimg(0, 2, 32, TEX);
    settile(7, 0, 2, 2, 0);
    gfx_dl_loadtile(0xF4u << 24 | (5 * 4) << 12 | 3 * 4, 7u << 24 | (12 * 4) << 12 | 6 * 4);
    settile(0, 0, 2, 2, 0);
    gfx_dl_settilesize(0xF2u << 24 | (5 * 4) << 12 | 3 * 4, 0u << 24 | (12 * 4) << 12 | 6 * 4);
    const GfxLoadRecord& load = gfx_tiles.load[gfx_tiles.current_load];
    EXPECT_EQ(load.address, TEX + (3 * 32 + 5) * 2);
    EXPECT_EQ(load.bytes, 8u * 4 * 2);
    EXPECT_EQ(load.line, 32u * 2);
    gfx_import_texture(0);
    EXPECT_EQ(gfx_uploaded, reference(0, 2, 0, image.data() + (3 * 32 + 5) * 2, 64, 8, 4, nullptr));

    // A block loaded with dxt 0 keeps its odd rows with 4-byte groups exchanged.
    gfx_triangles_forget();
    gfx_load_slots = {};
    std::vector<u8> block = random_bytes(16 * 4 * 2, 8);
    put(TEX2, block);
    load_block_texture(0, 2, 16, 4, TEX2, 0);
    gfx_import_texture(0);
    std::vector<u8> unswapped = block;
    for (u32 y = 1; y < 4; y += 2)
        for (u32 i = 0; i < 32; i++) unswapped[y * 32 + i] = block[y * 32 + (i ^ 4)];
    EXPECT_EQ(gfx_uploaded, reference(0, 2, 0, unswapped.data(), 32, 16, 4, nullptr));
}

int count(const std::string& line) {
    int n = 0;
    for (const std::string& l : gfx_recorded) n += l == line;
    return n;
}

int count_prefix(const std::string& prefix) {
    int n = 0;
    for (const std::string& l : gfx_recorded) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
}

TEST_F(Texture, ASwappedLastRowIsReadOnlyInsideTheGameRam) {
    // 2 x 2 RGBA16 loaded with dxt 0, rows 8 bytes apart: the odd last row is
    // read as one whole 8-byte group, 4 bytes more than its texels. Placed so
    // that its texels end with the uncached view, the group runs past it.
    const u32 end = PORT_RAM_UNCACHED + PORT_RAM_SIZE;
    for (u32 address : {end - 16, end - 12}) {
        SCOPED_TRACE(address);
        gfx_triangles_forget();
        gfx_load_slots = {};
        gfx_recorded.clear();
        memset(port_ram_ptr(address), 0x5A, end - address);
        load_block_texture(0, 2, 2, 2, address, 0);
        gfx_import_texture(0);
        // The whole group inside: imported; past the end: nothing is read.
        EXPECT_EQ(count_prefix("upload "), address == end - 16 ? 1 : 0);
    }
}

TEST_F(Texture, TheCacheHitsRewritesInLaterFramesOnlyAndResetsWhenFull) {
    std::vector<u8> a = random_bytes(512, 1), b = random_bytes(512, 2);
    put(TEX, a);
    auto import = [&] {
        load_block_texture(0, 2, 16, 16, TEX);
        gfx_import_texture(0);
    };
    import();
    import();  // the same texels: a hit
    EXPECT_EQ(count("new_texture"), 1);
    EXPECT_EQ(count_prefix("upload"), 1);
    EXPECT_EQ(gfx_texcache.hits, 1u);

    put(TEX, b);  // new texels at the same address in the same frame: a second texture
    import();
    EXPECT_EQ(count("new_texture"), 2);
    EXPECT_EQ(count_prefix("upload"), 2);

    gfx_frame.frame_counter++;  // a later frame: the first entry is rewritten in place
    put(TEX, a);
    import();  // a hit on the first entry
    put(TEX, random_bytes(512, 3));
    gfx_frame.frame_counter++;
    import();
    EXPECT_EQ(count("new_texture"), 2);
    EXPECT_EQ(count_prefix("upload"), 3);
    EXPECT_EQ(gfx_texcache.reimports, 1u);

    // The 513th new texture resets the cache and starts again.
    u32 epoch = gfx_texcache.epoch;
    for (u32 i = gfx_texcache.used; i < GFX_TEXTURE_POOL; i++) {
        load_block_texture(0, 2, 16, 16, TEX + 0x1000 + i * 0x200);
        gfx_import_texture(0);
    }
    EXPECT_EQ(gfx_texcache.used, GFX_TEXTURE_POOL);
    EXPECT_EQ(gfx_texcache.epoch, epoch);
    load_block_texture(0, 2, 16, 16, 0x80350000);
    gfx_import_texture(0);
    EXPECT_EQ(gfx_texcache.epoch, epoch + 1);
    EXPECT_EQ(gfx_texcache.used, 1u);
    EXPECT_EQ(gfx_frame.mid_frame_resets, 1u);
}

TEST_F(Texture, APaletteIsPartOfTheTexture) {
    gfx_rdp.othermode_h = TT_RGBA16;
    put(TEX, random_bytes(128, 4));
    put(PAL, random_bytes(32, 5));
    put(PAL2, random_bytes(32, 6));
    auto draw = [&](u32 palette) {
        load_palette(palette, 16);
        load_block_texture(2, 0, 16, 16, TEX);
        gfx_import_texture(0);
    };
    draw(PAL);
    draw(PAL2);
    EXPECT_EQ(count("new_texture"), 2);
    gfx_frame.frame_counter++;
    draw(PAL2);
    EXPECT_EQ(count("new_texture"), 2);
    EXPECT_EQ(count_prefix("upload"), 2);
    EXPECT_EQ(gfx_texcache.hits, 1u);
}

TEST_F(Texture, SizeLimitsAndMirrorCopies) {
    struct Case {
        u32 w, h, cms, cmt;
        const char* upload;
    } cases[] = {
        {64, 256, 0, 0, "upload 64 128 1"},    // 16384 texels: cut to 8192
        {64, 64, 1, 1, "upload 128 128 1"},    // mirrored in s and t
        {128, 128, 1, 1, "upload 128 64 1"},   // cut to 128 x 64; 256 x 128 passes 16384: the sampler mirrors
        {32, 16, 1, 0, "upload 64 16 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upload);
        gfx_triangles_forget();
        gfx_load_slots = {};
        gfx_recorded.clear();
        u32 masks = 31 - __builtin_clz(c.w), maskt = 31 - __builtin_clz(c.h);
        settimg(0, 2, 1, TEX);
        settile(7, 0, 2, 0, 0);
        loadblock(2047, 1);
        settile(0, 0, 2, c.w / 4, 0, 0, c.cms, masks, c.cmt, maskt);
        settilesize(0, c.w, c.h);
        gfx_import_texture(0);
        EXPECT_EQ(gfx_recorded.back(), c.upload);
    }
}

// The hash as defined: FNV-1a over bytes or host words; from 260 bytes on the
// last word, then one word in every 16 bytes.
u32 hash_reference(const u8* p, u32 n) {
    u32 h = 2166136261u;
    auto mix = [&](u32 v) { h = (h ^ v) * 16777619u; };
    auto word = [&](u32 at) {
        u32 w;
        memcpy(&w, p + at, 4);
        return w;
    };
    if (n < 260) {
        for (u32 i = 0; i + 4 <= n; i += 4) mix(word(i));
        for (u32 i = n / 4 * 4; i < n; i++) mix(p[i]);
    } else {
        mix(word(n / 4 * 4 - 4));
        for (u32 i = 0; i + 4 <= n / 4 * 4; i += 16) mix(word(i));
    }
    return h;
}

TEST_F(Texture, TheHashReadsWordsAndSkipsAlongLongRuns) {
    std::vector<u8> data = random_bytes(1024, 9);
    put(TEX, data);
    for (u32 n : {0u, 3u, 4u, 259u, 260u, 261u, 1023u, 1024u})
        EXPECT_EQ(gfx_hash_bytes(GFX_FNV_BASIS, port_ram_ptr(TEX), n), hash_reference(data.data(), n)) << n;
    // Unaligned sources hash every byte.
    u32 h = GFX_FNV_BASIS;
    for (u32 i = 1; i < 301; i++) h = (h ^ data[i]) * GFX_FNV_PRIME;
    EXPECT_EQ(gfx_hash_bytes(GFX_FNV_BASIS, port_ram_ptr(TEX + 1), 300), h);
    // A byte that the sparse walk does not read leaves the hash alone.
    u32 before = gfx_hash_bytes(GFX_FNV_BASIS, port_ram_ptr(TEX), 1024);
    port_ram_ptr(TEX)[4] ^= 0xFF;
    EXPECT_EQ(gfx_hash_bytes(GFX_FNV_BASIS, port_ram_ptr(TEX), 1024), before);
}

TEST_F(Texture, LoadCommandsKeepSlotsPalettesAndMasks) {
    // 2048 16-bit texels are the most a block may load.
    settimg(0, 2, 1, TEX);
    settile(7, 0, 2, 0, 0);
    loadblock(2047, 1);
    EXPECT_EQ(gfx_tiles.load[gfx_tiles.current_load].bytes, 4096u);
    loadblock(2048, 1);
    EXPECT_EQ(gfx_tiles.load[gfx_tiles.current_load].bytes, 4098u);
    EXPECT_EQ(gfx_tiles.load[gfx_tiles.current_load].address, TEX);

    // 256 colours at 0x100 fill all 16 banks, 32 bytes apart.
    load_palette(PAL, 256);
    for (u32 b = 0; b < 16; b++) EXPECT_EQ(gfx_tiles.bank[b], PAL + 32 * b) << b;
    // 16n + 1 colours spill one colour into bank n + 1 of the load: 17 from
    // bank 0 fill banks 0 and 1; 33 from bank 14 would fill 14 to 16, the
    // last past the table.
    struct Banks {
        u32 colours, first;
        std::vector<u32> filled;
    } bank_cases[] = {
        {17, 0, {0, 1}},
        {33, 14, {14, 15}},
    };
    for (const Banks& k : bank_cases) {
        gfx_tiles = {};
        load_palette(PAL, k.colours, 0x100 + 16 * k.first);
        std::vector<u32> filled;
        for (u32 b = 0; b < 16; b++) {
            if (gfx_tiles.bank[b] == 0) continue;
            filled.push_back(b);
            EXPECT_EQ(gfx_tiles.bank[b], PAL + 32 * (b - k.first)) << b;
        }
        EXPECT_EQ(filled, k.filled) << k.colours << " colours from bank " << k.first;
    }
    // A 4-bit tile whose bank is empty reads the last palette loaded.
    gfx_tiles = {};
    load_palette(PAL, 16, 0x100 + 16 * 3);
    load_palette(PAL2, 16, 0x100 + 16 * 4);
    settile(0, 2, 0, 1, 0, 3);
    EXPECT_EQ(gfx_tiles.palette, PAL);
    settile(0, 2, 0, 1, 0, 5);
    EXPECT_EQ(gfx_tiles.palette, PAL2);

    // At the mask's own width the clamp stays; one texel wider it wraps.
    for (u32 width : {32u, 33u}) {
        settile(0, 0, 2, 16, 0, 0, GFX_CM_CLAMP, 5);
        settilesize(0, width, 1);
        EXPECT_EQ(gfx_tiles.tile[0].eff_cms, width == 32 ? GFX_CM_CLAMP : 0) << width;
    }
    // Mask 5 (32 texels), clamp, 64 texels wide: wraps at the mask unless
    // ZUL_TILEMASK is "0".
    for (const char* v : {(const char*)nullptr, "0"}) {
        ScopedEnv env("ZUL_TILEMASK", v);
        gfx_switches_forget();
        settile(0, 0, 2, 16, 0, 0, GFX_CM_CLAMP, 5);
        settilesize(0, 64, 1);
        EXPECT_EQ(gfx_tiles.tile[0].eff_cms, v == nullptr ? 0 : GFX_CM_CLAMP);
    }
    // No mask: clamped; clamp and mirror inside the mask: clamped.
    settile(0, 0, 2, 16, 0, 0, GFX_CM_MIRROR, 0, GFX_CM_MIRROR | GFX_CM_CLAMP, 6);
    settilesize(0, 16, 16);
    EXPECT_EQ(gfx_tiles.tile[0].eff_cms, GFX_CM_CLAMP);
    EXPECT_EQ(gfx_tiles.tile[0].eff_cmt, GFX_CM_CLAMP);
}

}  // namespace

namespace {

// On the trace the first three 4-bit intensity textures (the game's glyphs)
// are drawn as text: a character per texel from faint to full, at most 59
// columns and 23 rows of them.
TEST_F(Texture, TheFirstThreeI4TexturesAreDrawnOnTheTrace) {
    const u32 w = 64, h = 24;
    auto nibble = [](u32 x, u32 y) { return (x + y) & 15; };
    if (in_scenario("glyphs")) {
        std::vector<u8> texels(row_bytes(0, w) * h);
        for (u32 y = 0; y < h; y++)
            for (u32 x = 0; x < w; x += 2) texels[y * w / 2 + x / 2] = (u8)(nibble(x, y) << 4 | nibble(x + 1, y));
        for (u32 i = 0; i < 4; i++) {
            put(TEX + i * 0x1000, texels);
            gfx_triangles_forget();
            gfx_load_slots = {};
            gfx_rdp.othermode_h = 0;
            load_block_texture(4, 0, w, h, TEX + i * 0x1000);
            gfx_import_texture(0);
        }
        return;
    }
    ChildResult r = run_scenario("Texture.TheFirstThreeI4TexturesAreDrawnOnTheTrace", "glyphs",
                                 {{"TAMSEL_GFX_LOG", "1"}});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string glyph = "  I4 glyph 64x24 stride 32:\n";
    for (u32 y = 0; y < 23; y++) {
        glyph += "  |";
        for (u32 x = 0; x < 59; x++) glyph += ".:-=+*#%@"[nibble(x, y) * 9 / 16];
        glyph += "|\n";
    }
    size_t found = 0;
    for (size_t at = r.err.find(glyph); at != std::string::npos; at = r.err.find(glyph, at + 1)) found++;
    EXPECT_EQ(found, 3u) << r.err;
    size_t headers = 0;
    for (size_t at = r.err.find("  I4 glyph"); at != std::string::npos; at = r.err.find("  I4 glyph", at + 1))
        headers++;
    EXPECT_EQ(headers, 3u);
}

}  // namespace
