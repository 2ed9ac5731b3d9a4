// Textures on the sample cartridge: the size table, loads on first use,
// release and ageing, display-list resolution, segment swaps, animated
// texture coordinates and the corrupt-range stop.
#include <cstring>
#include <string>
#include <vector>

#include "game/core/inflate.h"
#include "game/core/level_scene.h"
#include "game/core/texture.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "rom_assets_fixture.h"

namespace {

// The sample textures in the table, its sizes read, every texture unloaded;
// then body runs as the game's main thread.
void textures_run(std::function<void()> body, u32 map = 0) {
    static std::function<void()> inner;
    inner = std::move(body);
    memset(texture_compressedSize, 0, sizeof texture_compressedSize);
    const CartSampleTextures& t = cart_sample_textures();
    for (size_t id = 0; id < t.packedSizes.size(); id++) texture_compressedSize[id] = t.packedSizes[id];
    memset(texture_useCount, 0, sizeof texture_useCount);
    texture_loadCountdown = 0;
    texture_segmentSwapCount = 0;
    texture_animationCount = 0;
    game_currentMap = map;
    assets_run([] {
        texture_readSizeTable();
        texture_resetTable();
        inner();
    });
}

bool holds(u32 address, const std::vector<u8>& content) {
    return address != TEXTURE_NONE && memcmp(port_ram_ptr(address), content.data(), content.size()) == 0;
}

TEST(Texture, SizesAndRomOffsetsFollowThePackedSizes) {
    textures_run([] {
        const CartSampleTextures& t = cart_sample_textures();
        EXPECT_EQ(texture_getRomOffset(0), 0x1A37E0u);
        EXPECT_EQ(texture_getRomOffset(1), 0x1A37E0u + t.packedSizes[0]);
        EXPECT_EQ(texture_getRomOffset(1) & 1, 1u);  // texture 1 starts at an odd offset
        EXPECT_EQ(texture_getRomOffset(3), texture_getRomOffset(2));  // texture 2 has no bytes
        const u16 sizes[] = {2048, 512, 0, 1024, 256, 4096};
        for (u32 id : {0u, 1u, 3u, 4u, 5u}) EXPECT_EQ(texture_uncompressedSize[id], sizes[id]) << id;
        EXPECT_EQ(texture_address[0], TEXTURE_NOT_LOADED);
        EXPECT_EQ(texture_rangeLow, 0xFFFF);
        EXPECT_EQ(texture_rangeHigh, -1);
    });
}

TEST(Texture, FirstUseLoadsAndInflates) {
    textures_run([] {
        const CartSampleTextures& t = cart_sample_textures();
        u32 size = 0;
        // Texture 0's stream ends in a copy that reaches its last byte: the
        // decoder refuses it with a limit of exactly its size.
        std::vector<u8> out(2049);
        const u8* packed0 = assets_rom() + texture_getRomOffset(0);
        void* work = port_ram_ptr(heap_decompressArea);
        EXPECT_EQ(inflate_decompress(packed0, out.data(), work, 2048, t.packedSizes[0]), 0u);
        EXPECT_EQ(inflate_decompress(packed0, out.data(), work, 2049, t.packedSizes[0]), 2048u);
        u32 a0 = texture_getAddress(0, &size, 10, 1);
        EXPECT_TRUE(holds(a0, t.contents[0]));
        EXPECT_EQ(size, 2048u);
        EXPECT_EQ(texture_priority[0], 10);
        EXPECT_EQ(texture_useCount[0], 1);
        EXPECT_EQ(texture_loadCountdown, 5);
        // At an odd offset, read from the byte before.
        u32 a1 = texture_getAddress(1, nullptr, 63, 0);
        EXPECT_TRUE(holds(a1, t.contents[1]));
        EXPECT_EQ(texture_priority[1], 62);  // 63 is stored as 62 on a load
        EXPECT_EQ(texture_useCount[1], 0);
        // Only the textures are left on the heap: the packed copies are gone.
        EXPECT_EQ(assets_used_blocks(), (std::vector<u32>{a0 - 12, a1 - 12}));

        // Later requests find them; the priority only rises.
        EXPECT_EQ(texture_getAddress(0, nullptr, 4, 1), a0);
        EXPECT_EQ(texture_priority[0], 10);
        EXPECT_EQ(texture_useCount[0], 2);
        EXPECT_EQ(texture_getAddress(1, nullptr, 63, 0), a1);
        EXPECT_EQ(texture_priority[1], 63);

        // No texture, a corrupt one and a bad id: 0x80000000; the corrupt one
        // stays unloaded and leaves nothing on the heap.
        EXPECT_EQ(texture_getAddress(2, nullptr, 4, 1), TEXTURE_NONE);
        EXPECT_EQ(texture_address[2], TEXTURE_NONE);
        EXPECT_EQ(texture_getAddress(4, nullptr, 4, 1), TEXTURE_NONE);
        EXPECT_EQ(texture_address[4], TEXTURE_NOT_LOADED);
        EXPECT_EQ(texture_priority[4], 0);
        EXPECT_EQ(texture_getAddress(7762, nullptr, 4, 1), TEXTURE_NONE);
        EXPECT_EQ(texture_getAddress(-1, nullptr, 4, 1), TEXTURE_NONE);
        EXPECT_EQ(assets_used_blocks().size(), 2u);
        EXPECT_EQ(texture_rangeLow, 0);
        EXPECT_EQ(texture_rangeHigh, 4);
        EXPECT_EQ(texture_findIdByAddress(a1), 1);
        EXPECT_EQ(texture_findIdByAddress(a1 + 4), -1);

        // When the heap refuses, nothing is stored and the next request
        // tries again.
        void* hog = heap_alloc(heap_largestSize - 64, 255, 0, 0, HEAP_MODE_NULL);
        ASSERT_NE(hog, nullptr);
        EXPECT_EQ(texture_getAddress(5, nullptr, 4, 1), TEXTURE_NONE);
        EXPECT_EQ(texture_address[5], TEXTURE_NOT_LOADED);
        EXPECT_EQ(texture_useCount[5], 0);
        heap_free(hog);
        EXPECT_TRUE(holds(texture_getAddress(5, nullptr, 4, 1), t.contents[5]));
    });
}

TEST(Texture, ReleasedTexturesAgeOut) {
    textures_run([] {
        struct Case {
            const char* name;
            void (*release)(s32);
            int updatesKept;  // updates after which it is still loaded
        };
        const Case cases[] = {
            {"release", texture_release, 2},
            {"shared release", texture_releaseShared, 1},
            {"release now", texture_releaseNow, -1},
        };
        for (const Case& c : cases) {
            u32 a = texture_getAddress(3, nullptr, 1, 1);
            texture_getAddress(3, nullptr, 1, 1);
            c.release(3);
            EXPECT_EQ(texture_address[3], a) << c.name << ": one user is left";
            c.release(3);
            for (int u = 0; u < c.updatesKept; u++) {
                EXPECT_EQ(texture_address[3], a) << c.name << " after " << u << " updates";
                texture_update();
            }
            if (c.updatesKept >= 0) {
                EXPECT_EQ(texture_address[3], a) << c.name;
                texture_update();
            }
            EXPECT_EQ(texture_address[3], TEXTURE_NOT_LOADED) << c.name;
            EXPECT_EQ(texture_priority[3], 0) << c.name;
            EXPECT_TRUE(assets_used_blocks().empty()) << c.name;
        }

        // Asked for again before the third update, it is kept.
        u32 a = texture_getAddress(3, nullptr, 1, 1);
        texture_release(3);
        texture_update();
        texture_update();
        EXPECT_EQ(texture_getAddress(3, nullptr, 4, 1), a);
        for (int u = 0; u < 10; u++) texture_update();
        EXPECT_EQ(texture_address[3], a);
    });

    // On map 1 the ageing waits while no texture has been loaded for five
    // updates that had something to do.
    textures_run(
        [] {
            EXPECT_EQ(texture_skipAgeing, 1);
            u32 a = texture_getAddress(3, nullptr, 62, 1);
            for (int u = 0; u < 5; u++) {
                texture_getAddress(3, nullptr, 62, 1);
                texture_update();
            }
            EXPECT_EQ(texture_loadCountdown, 0);
            texture_setPriority(3, 1);
            texture_getAddress(3, nullptr, 0, 0);  // touched: in the frame range
            for (int u = 0; u < 10; u++) texture_update();
            EXPECT_EQ(texture_priority[3], 1);
            EXPECT_EQ(texture_address[3], a);
            texture_getAddress(0, nullptr, 62, 1);  // a load
            texture_update();
            EXPECT_EQ(texture_address[3], TEXTURE_NOT_LOADED);
        },
        1);
}

TEST(Texture, ResolvesTheIdsOfADisplayList) {
    textures_run([] {
        DisplayListCommand list[] = {
            {0xFD100000, 0},                          // texture 0
            {0xE7000000, 0},
            {0xFD100000, 5 | TEXTURE_REF_PALETTE256},  // texture 5's last 512 bytes
            {0xFD100000, 3 | TEXTURE_REF_PALETTE16},   // texture 3's last 32 bytes
            {0xFD100000, 0x06000100},                  // a segmented address
            {0xFD100000, 3},
            {0xFD100000, 2},                          // no texture
            {0xDF000000, 0},
            {0xFD100000, 1},                          // after the end
        };
        u16* ids = nullptr;
        EXPECT_EQ(texture_resolveDisplayList(list, 0, 1, 62, &ids), 0);
        EXPECT_EQ(list[0].w1, texture_address[0]);
        EXPECT_EQ(list[2].w1, texture_address[5] + 4096 - 512);
        EXPECT_EQ(list[3].w1, texture_address[3] + 1024 - 32);
        EXPECT_EQ(list[4].w1, 0x06000100u);
        EXPECT_EQ(list[5].w1, texture_address[3]);
        EXPECT_EQ(list[6].w1, TEXTURE_NONE);
        EXPECT_EQ(list[8].w1, 1u);
        EXPECT_EQ(texture_address[1], TEXTURE_NOT_LOADED);
        EXPECT_EQ(texture_useCount[3], 2);
        ASSERT_NE(ids, nullptr);
        EXPECT_EQ(std::vector<u16>(ids, ids + 1 + ids[0]), (std::vector<u16>{4, 0, 2, 3, 5}));

        // Resolved words are left alone when only segment 0 counts.
        DisplayListCommand before[9];
        memcpy(before, list, sizeof list);
        EXPECT_EQ(texture_resolveDisplayList(list, 1, 1, 62, nullptr), 1);
        EXPECT_EQ(memcmp(before, list, sizeof list), 0);

        texture_releaseList(ids);
        EXPECT_EQ(texture_useCount[0], 0);
        EXPECT_EQ(texture_priority[0], 3);
        EXPECT_EQ(texture_useCount[3], 1);
        EXPECT_EQ(texture_priority[3], 62);
        EXPECT_EQ(texture_priority[5], 3);
    });
}

TEST(Texture, QueuesSegmentSwapsPerOwner) {
    textures_run([] {
        for (u32 i = 0; i < 9; i++) texture_addSegmentSwap(i == 3 ? 7 : 5, 0x80100000 + i, i & 1 ? 0x80200000 : 0, 8, 9);
        EXPECT_EQ(texture_segmentSwapCount, 8);
        DisplayListCommand out[20] = {};
        DisplayListCommand* end = texture_emitSegmentSwaps(out, 7);
        ASSERT_EQ(end, out + 2);
        EXPECT_EQ(out[0].w0, 0xDB060020u);
        EXPECT_EQ(out[0].w1, 0x80100003u);
        EXPECT_EQ(out[1].w0, 0xDB060024u);
        EXPECT_EQ(out[1].w1, 0x80200000u);
        EXPECT_EQ(texture_emitSegmentSwaps(out, 5), out + 10);  // 7 entries, 3 of them with a second segment
        EXPECT_EQ(texture_emitSegmentSwaps(out, 6), out);
    });
}

TEST(Texture, AnimatesTheTextureCoordinatesOfTheLevel) {
    textures_run([] {
        // Scene set 0: eight vertices; the list draws 4 of them (from the
        // third) with texture 0, then others with texture 1.
        static u8 vertices[8 * 16];
        for (u32 v = 0; v < 8; v++) {
            s16 st[2] = {(s16)(100 * v), (s16)(-50 * (s16)v)};
            memcpy(vertices + 16 * v + 8, st, 4);
        }
        u32 a0 = texture_getAddress(0, nullptr, 62, 1);
        u32 a1 = texture_getAddress(1, nullptr, 62, 1);
        const u32 verts = (u32)(uintptr_t)vertices;
        static DisplayListCommand list[8];
        const DisplayListCommand l[8] = {
            {0xFD100000, a0},
            {0x01004008, verts + 32},  // 4 vertices into slots 0 to 3
            {0x05000204, 0},           // slots 0, 1, 2
            {0x06020406, 0x00020406},  // slots 1, 2, 3 and 0, 1, 3
            {0xFD100000, a1},
            {0x01008010, verts},       // 8 more: not drawn with texture 0
            {0x05000E0C, 0},
            {0xDF000000, 0},
        };
        memcpy(list, l, sizeof l);
        level_sceneSets[0] = {list, vertices, 8, nullptr};
        level_sceneSets[1] = {nullptr, nullptr, 0, nullptr};
        TextureAnimation* a = texture_createAnimation(0, 0, 173, 117);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->countA, 4);
        EXPECT_EQ(a->firstA, 2);
        EXPECT_EQ(a->listB, nullptr);
        EXPECT_EQ(texture_createAnimation(0, 0, 1, 1), nullptr);  // one at most

        // Offsets from the base coordinates, not added up frame by frame:
        // phase 346 gives 117 sin = 3.88 and 117 cos = 116.9; phase 692 7.76
        // and 116.7.
        game_frameTicks = 2;
        for (s32 ds : {3, 7}) {
            texture_updateAnimations();
            for (u32 v = 0; v < 8; v++) {
                s16 st[2];
                memcpy(st, vertices + 16 * v + 8, 4);
                bool animated = v >= 2 && v < 6;
                EXPECT_EQ(st[0], (s16)(100 * v) + (animated ? ds : 0)) << v;
                EXPECT_EQ(st[1], (s16)(-50 * (s16)v) + (animated ? 116 : 0)) << v;
            }
        }
        EXPECT_EQ(a->phase, 692);
    });
}

// The per-frame update stops the game on a corrupt frame range.
TEST(Texture, CorruptFrameRangeStopsTheGame) {
    if (in_scenario("high") || in_scenario("low")) {
        textures_run([] {
            texture_rangeLow = in_scenario("low") ? -1 : 0;
            texture_rangeHigh = in_scenario("low") ? 3 : 7762;
            texture_update();
        });
        ADD_FAILURE() << "no fatal stop";
        return;
    }
    for (const char* scenario : {"high", "low"}) {
        ChildResult r = run_scenario("Texture.CorruptFrameRangeStopsTheGame", scenario);
        EXPECT_EQ(r.status, 3) << scenario << r.err;
        EXPECT_NE(r.err.find("[port] FATAL: the game stopped itself: debug_fatalTrap, status code 0C000046\n"),
                  std::string::npos)
            << scenario << r.err;
    }
}

// A block that still holds a packed copy is inflated by the update.
TEST(Texture, UpdateInflatesAHeldPackedCopy) {
    textures_run([] {
        const CartSampleTextures& t = cart_sample_textures();
        u8* rom = assets_rom();
        for (u32 id : {3u, 4u}) {
            u32 offset = texture_getRomOffset(id);
            u8* copy = (u8*)heap_alloc(t.packedSizes[id] + 3, 1, 0, 1, HEAP_MODE_NULL);
            memcpy(copy + 3, rom + offset, t.packedSizes[id]);
            u8* block = (u8*)heap_alloc(texture_uncompressedSize[id] + 4, 1, 1, 0, HEAP_MODE_NULL);
            u32 words[2] = {(u32)(uintptr_t)copy, 3};
            memcpy(block, words, 8);
            texture_address[id] = (u32)(uintptr_t)block;
            texture_priority[id] = TEXTURE_PRIORITY_PACKED | 4;
            texture_rangeLow = texture_rangeHigh = (s32)id;
            texture_update();
            if (id == 3) {
                EXPECT_TRUE(holds(texture_address[id], t.contents[3]));
                EXPECT_EQ(texture_priority[id], 4);
                EXPECT_EQ(assets_used_blocks(), (std::vector<u32>{(u32)(uintptr_t)block - 12}));
                heap_free(block);
            } else {  // a corrupt copy: the texture is dropped
                EXPECT_EQ(texture_address[id], TEXTURE_NOT_LOADED);
                EXPECT_EQ(texture_priority[id], 0);
                EXPECT_TRUE(assets_used_blocks().empty());
            }
        }
    });
}

}  // namespace
