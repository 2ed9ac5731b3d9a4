// The ROM's asset directory and loaders on the sample cartridge: walks by
// index path, the directory cache, plain, packed and table loads, and bad
// input (a path that leaves its directory, sizes beyond the ROM, corrupt
// streams).
#include <cstring>
#include <string>
#include <vector>

#include "game/core/inflate.h"
#include "port_convert.h"
#include "rom_assets_fixture.h"
#include "support/fuzz.h"

namespace {

const u32 kRoot = CART_ASSET_ROOT;

u32 be32(const u8* p) { return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3]; }

// The entry of a directory as the ROM holds it.
u32 rom_entry_size(u32 dir, u32 index) { return be32(assets_rom() + dir + 8 * index + 4); }

u32 cached_keys() {
    u32 n = 0;
    for (const AssetDirCacheEntry& e : rom_dirCache.entries) n += e.key != 0;
    return n;
}

TEST(RomAssets, WalksTheTreeByIndexPath) {
    const CartSampleAssets& s = cart_sample_assets();
    assets_run([&] {
        struct Case {
            const char* name;
            u32 address, size;
            u32 (*find)(u32*);
        };
        const Case cases[] = {
            {"0: plain", s.plainAddress, 37, [](u32* z) { return rom_findAsset(z, 1, 0); }},
            {"1: packed", s.packedAddress, rom_entry_size(kRoot, 1) & 0x0FFFFFFF,
             [](u32* z) { return rom_findAsset(z, 1, 1); }},
            {"2 2 1: two directories down", kRoot + 0x3A0, 16,
             [](u32* z) { return rom_findAsset(z, 3, 2, 2, 1); }},
            {"2 0: no asset", 0, 0, [](u32* z) { return rom_findAsset(z, 2, 2, 0); }},
            {"3 5: through a missing entry", 0, 0, [](u32* z) { return rom_findAsset(z, 2, 3, 5); }},
            {"8: past the root's entries", 0, 0, [](u32* z) { return rom_findAsset(z, 1, 8); }},
            {"2 7: past directory 2's entries", 0, 0, [](u32* z) { return rom_findAsset(z, 2, 2, 7); }},
            // Directory 2 2 holds 2 entries: its entry 2 would be the bytes
            // after it (the start of its first asset).
            {"2 2 2: just past directory 2 2", 0, 0, [](u32* z) { return rom_findAsset(z, 3, 2, 2, 2); }},
            {"2 -1: a negative index", 0, 0, [](u32* z) { return rom_findAsset(z, 2, 2, -1); }},
            {"2 huge: an index far out", 0, 0, [](u32* z) { return rom_findAsset(z, 2, 2, 0x01000000); }},
            {"no index", 0, 0, [](u32* z) { return rom_findAsset(z, 0); }},
        };
        for (const Case& c : cases) {
            u32 size = 0xDEAD;
            EXPECT_EQ(c.find(&size), c.address) << c.name;
            EXPECT_EQ(size, c.size) << c.name;
        }
        EXPECT_EQ(rom_findAsset(nullptr, 1, 0), s.plainAddress);

        EXPECT_EQ(rom_getAssetSize(1, 0), 38u);    // rounded up to even
        EXPECT_EQ(rom_getAssetSize(1, 1), 4096u);  // a packed asset's header
        EXPECT_EQ(rom_getAssetSize(2, 2, 0), 0u);

        // A range of entries: directory 2 does not start on a 16-byte
        // boundary, so the read starts 8 bytes before its entry 0.
        alignas(16) u8 buffer[64 + 16];
        memset(buffer, 0xEE, sizeof buffer);
        AssetDirEntry* e = rom_readDirEntriesByPath(0, 3, buffer + 1, 2, 2, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ((u8*)e, buffer + 16 + 8);
        EXPECT_EQ(e[0].offset, s.dir2);
        EXPECT_EQ(e[0].sizeFlags, 0u);
        EXPECT_EQ(e[1].offset, kRoot + 0x300);
        EXPECT_EQ(e[1].sizeFlags, 42u);
        EXPECT_EQ(e[2].offset, s.dir22);
        EXPECT_EQ(e[2].sizeFlags, 16u);
        for (u32 i = 16 + 8 + 24; i < sizeof buffer; i++) EXPECT_EQ(buffer[i], 0xEE) << "written past the entries at " << i;
        // From a given directory: its entry 2, then entries 0 and 1 there.
        e = rom_readDirEntriesByPath(s.dir2, 2, buffer, 2, 2, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ((u8*)e, buffer + (s.dir22 & 15));
        EXPECT_EQ(e[0].offset, s.dir22 + be32(assets_rom() + s.dir22));
        EXPECT_EQ(e[0].sizeFlags & 0xF0000000, CART_ENTRY_PACKED);
        EXPECT_EQ(e[1].offset, kRoot + 0x3A0);
        EXPECT_EQ(rom_readDirEntriesByPath(0, 1, buffer, 3, 3, 0, 0), nullptr);  // a missing step
        // Ranges that leave directory 2 (5 entries) or 2 2 (2 entries).
        EXPECT_EQ(rom_readDirEntriesByPath(0, 2, buffer, 2, 2, 4), nullptr);
        EXPECT_EQ(rom_readDirEntriesByPath(0, 3, buffer, 3, 2, 2, 0), nullptr);
        EXPECT_EQ(rom_readDirEntriesByPath(0, 1, buffer, 2, 2, -1), nullptr);
        EXPECT_NE(rom_readDirEntriesByPath(0, 1, buffer, 2, 2, 4), nullptr);
    });
}

TEST(RomAssets, DirectoryCacheKeepsTheSixteenNewestEntries) {
    const CartSampleAssets& s = cart_sample_assets();
    assets_run([&] {
        u8* rom = assets_rom();
        const u32 key0 = s.dir2 | 0x80000000, key1 = (s.dir2 + 8) | 0x80000000;
        u32 flags;
        // A miss caches the entry and the one after it, here across a 16-byte
        // boundary (directory 2's entry 0 lies 8 bytes past one).
        EXPECT_EQ(rom_readDirEntry(s.dir2, 0, &flags), 0u);
        EXPECT_EQ(flags, 0u);
        EXPECT_EQ(cached_keys(), 2u);
        EXPECT_EQ(rom_dirCache.entries[14].key, key0);
        EXPECT_EQ(rom_dirCache.entries[15].key, key1);
        EXPECT_EQ(rom_dirCache.entries[15].stamp, 1u);
        // Entry 1 changed in the ROM now: the cache answers with what it read.
        u8 saved[8];
        memcpy(saved, rom + s.dir2 + 8, 8);
        memset(rom + s.dir2 + 8, 0, 8);
        EXPECT_EQ(rom_readDirEntry(s.dir2, 1, &flags), 0x300 + kRoot - s.dir2);
        EXPECT_EQ(flags, 42u);
        // A hit becomes the newest and takes the current stamp.
        rom_readDirEntry(s.dir2, 0, &flags);
        EXPECT_EQ(rom_dirCache.entries[15].key, key0);
        EXPECT_EQ(rom_dirCache.entries[14].key, key1);
        EXPECT_EQ(rom_dirCache.entries[15].stamp, rom_dirCache.stamp);
        // Seven more misses fill the cache; the eighth drops the two oldest
        // (directory 2's entries), which are then read again.
        for (u32 i = 2; i <= 14; i += 2) rom_readDirEntry(kRoot, i, &flags);
        EXPECT_EQ(cached_keys(), 16u);
        EXPECT_EQ(rom_dirCache.entries[0].key, key1);
        rom_readDirEntry(kRoot, 16, &flags);
        for (const AssetDirCacheEntry& e : rom_dirCache.entries) EXPECT_TRUE(e.key != key0 && e.key != key1);
        EXPECT_EQ(rom_dirCache.stamp, 9u);
        EXPECT_EQ(rom_readDirEntry(s.dir2, 1, &flags), 0u);  // the changed ROM
        EXPECT_EQ(flags, 0u);
        memcpy(rom + s.dir2 + 8, saved, 8);
    });

    // A path through a missing entry reads nothing further.
    assets_run([] {
        EXPECT_EQ(rom_findAsset(nullptr, 3, 3, 0, 0), 0u);
        EXPECT_EQ(cached_keys(), 2u);
    });
}

TEST(RomAssets, LoadsPlainAndPackedAssets) {
    const CartSampleAssets& s = cart_sample_assets();
    assets_run([&] {
        u32 size = 0;
        u8* plain = (u8*)rom_loadAsset(&size, 1, 0);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(size, 38u);
        EXPECT_EQ(memcmp(plain, s.plain.data(), 37), 0);
        EXPECT_EQ(heap_blockTag((u32)(uintptr_t)plain - HEAP_HEADER_SIZE), (u32)HEAP_TAG_LEVEL);

        // The packed asset's stream ends in a copy that reaches its last
        // byte: the decoder refuses it with a limit of exactly its size.
        u32 packed_size = rom_entry_size(kRoot, 1) & 0x0FFFFFFF;
        std::vector<u8> out(4097);
        void* work = port_ram_ptr(heap_decompressArea);
        EXPECT_EQ(inflate_decompress(assets_rom() + s.packedAddress, out.data(), work, 4096, packed_size), 0u);
        EXPECT_EQ(inflate_decompress(assets_rom() + s.packedAddress, out.data(), work, 4097, packed_size), 4096u);

        u8* packed = (u8*)rom_loadAsset(&size, 1, 1);
        ASSERT_NE(packed, nullptr);
        EXPECT_EQ(size, 4096u);
        EXPECT_EQ(memcmp(packed, s.packed.data(), 4096), 0);
        // Only the two results are left on the heap: the packed copy was freed.
        EXPECT_EQ(assets_used_blocks(), (std::vector<u32>{(u32)(uintptr_t)plain - 12, (u32)(uintptr_t)packed - 12}));

        void* nested = nullptr;
        EXPECT_EQ(rom_loadAssetPtr(&nested, 3, 2, 2, 0), 300u);
        ASSERT_NE(nested, nullptr);
        EXPECT_EQ(memcmp(nested, s.nestedPacked.data(), 300), 0);
        void* none = (void*)1;
        EXPECT_EQ(rom_loadAssetPtr(&none, 2, 2, 0), 0u);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(rom_loadAsset(&size, 1, 3), nullptr);
        EXPECT_EQ(size, 0u);
        heap_free(plain);
        heap_free(packed);
        heap_free(nested);
        EXPECT_TRUE(assets_used_blocks().empty());

        // Into a caller's buffer: exactly the bytes asked for, never more.
        struct Into {
            const char* name;
            u32 buffer, maxSize, result;
            const std::vector<u8>* expect;
            u32 (*load)(void*, u32);
        };
        const Into cases[] = {
            {"plain, no limit", 38, 0, 38, &s.plain, [](void* b, u32 m) { return rom_loadAssetInto(b, m, 1, 0); }},
            {"plain, limited", 16, 16, 16, &s.plain, [](void* b, u32 m) { return rom_loadAssetInto(b, m, 1, 0); }},
            {"plain, odd limit", 15, 15, 15, &s.plain, [](void* b, u32 m) { return rom_loadAssetInto(b, m, 1, 0); }},
            {"packed, exact buffer", 4096, 4096, 4096, &s.packed,
             [](void* b, u32 m) { return rom_loadAssetInto(b, m, 1, 1); }},
            {"packed, no limit", 4096, 0, 4096, &s.packed, [](void* b, u32 m) { return rom_loadAssetInto(b, m, 1, 1); }},
            {"packed, larger buffer", 5000, 5000, 4096, &s.packed,
             [](void* b, u32 m) { return rom_loadAssetInto(b, m, 1, 1); }},
            {"missing", 16, 16, 0, nullptr, [](void* b, u32 m) { return rom_loadAssetInto(b, m, 2, 2, 0); }},
        };
        for (const Into& c : cases) {
            std::vector<u8> buf(c.buffer + 64, 0xEE);
            EXPECT_EQ(c.load(buf.data(), c.maxSize), c.result) << c.name;
            if (c.expect != nullptr) {
                u32 n = std::min<u32>(c.result, (u32)c.expect->size());
                EXPECT_EQ(memcmp(buf.data(), c.expect->data(), n), 0) << c.name;
            }
            for (u32 i = std::max(c.result, c.buffer); i < buf.size(); i++)
                ASSERT_EQ(buf[i], 0xEE) << c.name << ": written past the buffer at " << i;
            EXPECT_TRUE(assets_used_blocks().empty()) << c.name << ": a temporary block was left";
        }
    });
}

TEST(RomAssets, LoadsAndRelocatesTables) {
    assets_run([] {
        u32 size = 0;
        s32 count = -1;
        AssetDirEntry* t = rom_loadAssetTable(&size, 0, &count, 2, 2, 1);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(size, 42u);
        EXPECT_EQ(count, 3);  // up to and including the entry marked last
        EXPECT_EQ(t[0].offset, (u32)(uintptr_t)t + 32);
        EXPECT_EQ(memcmp((void*)(uintptr_t)t[0].offset, "TAMSELWO", 8), 0);
        EXPECT_EQ(t[0].sizeFlags, 8u);
        EXPECT_EQ(t[1].offset, 0u);  // offset -1
        EXPECT_EQ(t[1].sizeFlags, 4u);
        EXPECT_EQ(t[2].offset, 0u);  // size 0
        EXPECT_EQ(t[2].sizeFlags, 0u);  // the mark is dropped
        EXPECT_EQ(be32((u8*)&t[3]), 40u);  // the entry after the last stays as it was
        heap_free(t);

        t = rom_loadAssetTable(nullptr, 2, &count, 2, 2, 1);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(be32((u8*)&t[2] + 4), 0x80000000u);
        heap_free(t);

        t = rom_loadAssetTable(&size, 0, &count, 2, 2, 3);  // a packed table
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(size, 28u);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(memcmp((void*)(uintptr_t)t[0].offset, "ABCDEFGH", 8), 0);
        EXPECT_EQ(memcmp((void*)(uintptr_t)t[1].offset, "IJKL", 4), 0);
        EXPECT_EQ(t[1].sizeFlags, 4u);
        heap_free(t);

        EXPECT_EQ(rom_loadAssetTable(&size, 0, &count, 2, 2, 0), nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(size, 0u);
    });

    // A table without its mark, or a count beyond its size, stops at its end.
    for (s32 asked : {0, 5}) {
        alignas(8) u8 table[24 + 8];
        for (u32 i = 0; i < 3; i++) {
            const u8 e[8] = {0, 0, 0, (u8)(8 * i), 0, 0, 0, 1};
            memcpy(table + 8 * i, e, 8);
        }
        memset(table + 24, 0xFF, 8);  // looks like an entry marked last
        EXPECT_EQ(rom_relocateTable((AssetDirEntry*)table, asked, 24), 3) << asked;
        for (u32 i = 24; i < sizeof table; i++) EXPECT_EQ(table[i], 0xFF) << asked;
        EXPECT_EQ(((AssetDirEntry*)table)[2].offset, (u32)(uintptr_t)table + 16) << asked;
    }
    // The bytes after the entries asked for are the file's data: left alone.
    alignas(8) u8 file[32 + 8];
    for (u32 i = 0; i < 4; i++) {
        const u8 e[8] = {0, 0, 0, (u8)(8 * i), 0, 0, 0, 1};
        memcpy(file + 8 * i, e, 8);
    }
    memcpy(file + 32, "ABCDEFGH", 8);
    EXPECT_EQ(rom_relocateTable((AssetDirEntry*)file, 4, sizeof file), 4);
    EXPECT_EQ(memcmp(file + 32, "ABCDEFGH", 8), 0);
}

// The start-point records go through the loader and their converter.
TEST(RomAssets, LoadedRecordsConvertToTheNativeLayout) {
    assets_run([] {
        void* block = nullptr;
        u32 size = rom_loadAssetPtr(&block, 2, 2, 4);
        ASSERT_EQ(size, 48u);
        port_convert_start_points(block, size);
        const u8* r = (const u8*)block;
        for (u32 i = 0; i < 2; i++, r += 24) {
            u16 h[3];
            u32 w[3];
            memcpy(h, r, 6);
            memcpy(w, r + 8, 12);
            EXPECT_EQ(h[0], 0x1234 + i);
            EXPECT_EQ(h[1], 0xFEDC - i);
            EXPECT_EQ(h[2], 0x0102 + i);
            EXPECT_EQ(r[6], 0xAA);  // bytes stay
            EXPECT_EQ(w[0], 0x11223344u + i);
            float f[2];
            memcpy(f, &w[1], 8);
            EXPECT_EQ(f[0], 1.0f);
            EXPECT_EQ(f[1], -100.0f);
        }
    });
}

// Bad assets give null, never a block of garbage, and leave the heap as it was.
TEST(RomAssets, BadAssetsLoadAsNothing) {
    assets_run([] {
        struct Case {
            const char* name;
            s32 index;
        };
        const Case cases[] = {
            {"a header of 1,000,000 bytes", 4},
            {"a corrupt stream", 5},
            {"0x0FFFFFFF bytes", 6},
            {"no entry", 9},
        };
        for (const Case& c : cases) {
            u32 size = 0xDEAD;
            EXPECT_EQ(rom_loadAsset(&size, 1, c.index), nullptr) << c.name;
            EXPECT_EQ(size, 0u) << c.name;
            EXPECT_TRUE(assets_used_blocks().empty()) << c.name;
        }
        // Within a caller's limit, the oversized asset's first bytes load.
        u8 buf[64];
        EXPECT_EQ(rom_loadAssetInto(buf, sizeof buf, 1, 6), 64u);
        EXPECT_EQ(memcmp(buf, assets_rom() + kRoot + 0x20, 64), 0);
    });
}

// Bad input that must stop the game: each in a child process.
TEST(RomAssets, BadInputStopsTheGame) {
    struct Case {
        const char* scenario;
        void (*run)();
        const char* message;
    };
    static u8 buffer[8192];
    const Case cases[] = {
        {"corrupt-into", [] { rom_loadAssetInto(buffer, 0, 1, 5); },
         "the game stopped itself: debug_fatalTrap, status code 0C000036"},
        {"corrupt-into-larger", [] { rom_loadAssetInto(buffer, sizeof buffer, 1, 5); },
         "the game stopped itself: debug_fatalTrap, status code 0C000036"},
        {"beyond-rom-into", [] { rom_loadAssetInto(buffer, 0, 1, 6); },
         "cartridge read past the end of the ROM: 00AB1970 + 10000000"},
        {"beyond-rom-block", [] { rom_loadAsset(nullptr, 1, 7); },
         "cartridge read past the end of the ROM: 03FFFF00 + 1000"},
        {"root-index-leaves", [] { rom_findAsset(nullptr, 1, 0x01000000); },
         "cartridge read past the end of the ROM: 08AB1950 + 10"},
    };
    for (const Case& c : cases) {
        if (in_scenario(c.scenario)) {
            assets_run(c.run);
            ADD_FAILURE() << "no fatal stop";
            return;
        }
    }
    if (getenv("TAMSEL_SCENARIO") != nullptr) return;
    for (const Case& c : cases) {
        ChildResult r = run_scenario("RomAssets.BadInputStopsTheGame", c.scenario);
        EXPECT_EQ(r.status, 3) << c.scenario << r.err;
        EXPECT_NE(r.err.find(std::string("[port] FATAL: ") + c.message + "\n"), std::string::npos)
            << c.scenario << r.err;
    }
}

// The asset directories and the assets after them mutated (disabled by
// default, see support/fuzz.h): every load ends, with the asset, nothing, or
// a fatal stop, and stays inside its heap blocks.
const u32 kFuzzBytes = 0x2000;

void fuzz_assets(const std::vector<u8>& input) {
    u8* rom = assets_rom();
    std::vector<u8> saved(rom + kRoot, rom + kRoot + kFuzzBytes);
    if (!input.empty()) memcpy(rom + kRoot, input.data(), input.size() < kFuzzBytes ? input.size() : kFuzzBytes);
    assets_run([] {
        u32 size;
        s32 count;
        for (s32 i = 0; i < 9; i++) {
            heap_free(rom_loadAsset(&size, 1, i));
            heap_free(rom_loadAssetTable(&size, 0, &count, 1, i));
            for (s32 j = 0; j < 6; j++) heap_free(rom_loadAsset(&size, 2, i, j));
        }
        heap_free(rom_loadAsset(&size, 3, 2, 2, 1));
        heap_free(rom_loadAssetTable(&size, 0, &count, 2, 2, 2));
        if (!assets_used_blocks().empty()) abort();
    });
    memcpy(rom + kRoot, saved.data(), kFuzzBytes);
}

TEST(RomAssets, DISABLED_FuzzDirectories) {
    u8* rom = assets_rom();
    std::vector<std::vector<u8>> seeds = {std::vector<u8>(rom + kRoot, rom + kRoot + kFuzzBytes)};
    EXPECT_EQ(fuzz_run("assets", seeds, fuzz_assets, fuzz_ends_normally_or_fatal, kFuzzBytes).size(), 0u);
}

}  // namespace
