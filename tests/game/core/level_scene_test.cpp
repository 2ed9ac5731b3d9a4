// The level's scene blocks: loading, conversion and relocation of a builder
// scene block into the scene sets (map 70 takes map 0's table, a missing
// table leaves the sets empty); the words of the per-view scene pass; and the
// visible-triangle list area, whose overflow of the end of RAM stops the game.
#include <vector>

#include "game/Effects/SegmentTexture/segtex.h"
#include "game/core/texture.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/frame_submit.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_camera.h"
#include "game/player/player_state.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_floor.h"
#include "game/collision/collision_props.h"
#include "game/collision/collision_visibility.h"
#include "game/collision/collision_world.h"
#include "gfx/gfx_dl.h"
#include "game/levels/level_descriptor_load.h"
#include "game/particles/lighting.h"
#include "level_scene_fixture.h"

namespace {

TEST(LevelScene, LoadsConvertsAndRelocatesTheSceneBlocks) {
    struct Case {
        s32 map;
        bool present;
    } cases[] = {{0, true}, {70, true}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        level_scene_run([&] {
            memset(level_sceneSets, 0xAA, sizeof level_sceneSets);
            level_loadSceneBlocks(c.map);
            if (!c.present) {
                EXPECT_EQ(level_sceneBlockCount, 0);
                for (const SceneSet& s : level_sceneSets) EXPECT_EQ(s.displayList, nullptr);
                return;
            }
            // The scene block, two empty entries and the ledge block.
            ASSERT_EQ(level_sceneBlockCount, 4);
            ASSERT_NE(level_sceneTable, nullptr);
            u8* block = (u8*)(uintptr_t)level_sceneTable[0].offset;
            ASSERT_NE(block, nullptr);
            const SceneSet& s = level_sceneSets[0];
            EXPECT_EQ((u8*)s.displayList, block + CART_SCENE_LIST);
            EXPECT_EQ(s.vertices, block + 40);
            EXPECT_EQ(s.vertexCount, CART_SCENE_VERTICES);
            EXPECT_EQ((u8*)s.data, block + CART_SCENE_SECOND);
            EXPECT_EQ(level_specialData, block + CART_SCENE_THIRD + 8);
            for (s32 k = 1; k < 3; k++) EXPECT_EQ(level_sceneSets[k].displayList, nullptr) << k;
            u8* ledge = (u8*)(uintptr_t)level_sceneTable[3].offset;
            ASSERT_NE(ledge, nullptr);
            EXPECT_EQ((u8*)level_sceneSets[3].displayList, ledge + CART_LEDGE_LIST);
            EXPECT_EQ(level_sceneSets[3].vertexCount, CART_LEDGE_VERTICES);
            // Vertices native: vertex 3 is (30, -60, 90).
            s16 v3[3];
            memcpy(v3, block + 40 + 48, 6);
            EXPECT_EQ(v3[0], 30);
            EXPECT_EQ(v3[1], -60);
            EXPECT_EQ(v3[2], 90);
            // The list: vertex load now an address, matrix move-memory relocated.
            const DisplayListCommand* d = s.displayList;
            const u32 expect[8] = {0x01004008, level_scene_addr(block + 40),
                                   0xDC08000E, level_scene_addr(block + CART_SCENE_SECOND),
                                   0x06000204, 0x00020406,
                                   0xDF000000, 0};
            for (s32 k = 0; k < 4; k++) {
                EXPECT_EQ(d[k].w0, expect[2 * k]) << k;
                EXPECT_EQ(d[k].w1, expect[2 * k + 1]) << k;
            }
            EXPECT_EQ(level_scene_word(block + CART_SCENE_SECOND), 0x11110000u);
            // The record table and its count.
            u32* records = level_sceneRecords[0];
            EXPECT_EQ((u8*)records, block + CART_SCENE_RECORDS);
            EXPECT_EQ(level_sceneRecordCounts[0], 1);
            EXPECT_EQ(records[0], level_scene_addr(block + 192));
            EXPECT_EQ(records[1], level_scene_addr(block + 196));
            EXPECT_EQ(records[2], 2u);
            EXPECT_EQ(records[3], 0u);
            u16 half;
            memcpy(&half, block + 196, 2);
            EXPECT_EQ(half, 0x1234);
        });
    }
}

u8 g_descriptor[0x50];
FixedMatrix g_cameraA[4], g_cameraB[4];
u8 g_players[4 * PLAYER_RECORD_SIZE];

// The scene pass with the neighbours' steps as placeholders: its own words
// around the view set-up, and whether scene set 0 is called.
TEST(LevelScene, ScenePassWordsPerView) {
    struct Case {
        u32 map;
        u16 hideMask;
        u8 culling;
        bool calls;
    } cases[] = {{1, 0, 0, true}, {1, 1, 0, false}, {5, 0, 0, false}, {1, 0, 1, false}, {50, 0, 1, true},
                 {20, 0, 1, true}, {51, 0, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "map " << c.map << " hide " << c.hideMask << " culling " << (int)c.culling);
        level_scene_run([&] {
            level_loadSceneBlocks(0);
            playerMatrixA = g_cameraA;
            playerMatrixB = g_cameraB;
            playerRecords = g_players;
            game_frameParity = 0;
            video_screenWidth = 292;
            video_screenHeight = 216;
            view_initLayouts(292, 216);
            u16 distances[2] = {5000, 10};
            memcpy(g_descriptor, distances, 4);
            level_descriptor = (LevelDescriptor*)g_descriptor;
            levelEnv_distances[0] = 20;
            levelEnv_distances[1] = 6000;
            view_allocate(0, 1);
            game_currentMap = c.map;
            level_sceneHideMask = c.hideMask;
            level_sceneCulling = c.culling;
            frame_altMicrocode = 0;
            view_colours[0].prim[0] = 0x12;
            view_primAlpha = 0x34;

            std::vector<DisplayListCommand> setup(32), out(64);
            size_t setupCount = view_emitSetup(setup.data(), 0) - setup.data();
            DisplayListCommand* end = level_drawScene(out.data(), 0);
            EXPECT_EQ(frame_altMicrocode, 1);
            std::vector<DisplayListCommand> want(setup.begin(), setup.begin() + setupCount);
            // The look-at records of frame parity 0.
            want.push_back({0xDC08000A, level_scene_addr(player_lookAt[0].records)});
            want.push_back({0xDC08060A, level_scene_addr(player_lookAt[0].records) + 16});
            std::vector<DisplayListCommand> colours(2);
            view_emitColours(colours.data(), view_primAlpha, view_envAlpha, 0);
            want.insert(want.end(), colours.begin(), colours.end());
            want.push_back({0xDA380003, level_scene_addr(&view_identityMatrix)});
            // The view's lighting record (fourteen words), then the level's
            // light set at the player: with no lights placed, the light count
            // of one (48 bytes), the view light in slot 0 and the ambient in
            // slot 1. The same set is loaded again after scene set 1.
            std::vector<DisplayListCommand> record(16);
            size_t recordCount = lighting_emitViewLights(record.data(), 0) - record.data();
            EXPECT_EQ(recordCount, 14u);
            want.insert(want.end(), record.begin(), record.begin() + recordCount);
            ASSERT_NE(view_lightBuffers[0], nullptr);
            const DisplayListCommand lights[3] = {{0xDB020000, 48},
                                                  {0xDC280C0A, level_scene_addr(view_lightBuffers[0])},
                                                  {0xDC28120A, level_scene_addr(lighting_levelAmbient[0][0])}};
            want.insert(want.end(), lights, lights + 3);
            if (c.map != 5 && !c.hideMask) {
                if (c.calls) want.push_back({0xDE000000, level_scene_addr(level_sceneSets[0].displayList)});
                // Culled with no triangle marked visible: only the list's
                // move-memory is copied, its vertex load and triangles dropped.
                if (c.culling && !c.calls) want.push_back(level_sceneSets[0].displayList[1]);
                want.insert(want.end(), colours.begin(), colours.end());
            }
            want.insert(want.end(), lights, lights + 3);
            want.push_back({0xE7000000, 0});
            ASSERT_EQ((size_t)(end - out.data()), want.size());
            for (size_t k = 0; k < want.size(); k++) {
                EXPECT_EQ(out[k].w0, want[k].w0) << k;
                EXPECT_EQ(out[k].w1, want[k].w1) << k;
            }
        });
    }
}

// A level with animated segment textures binds its ten segments right after
// the view's set-up, before any geometry; without the table nothing is added.
TEST(LevelScene, ScenePassBindsTheAnimatedSegmentTexturesFirst) {
    for (bool table : {true, false}) {
        SCOPED_TRACE(table ? "with the table" : "without");
        level_scene_run([&] {
            level_loadSceneBlocks(0);
            playerMatrixA = g_cameraA;
            playerMatrixB = g_cameraB;
            playerRecords = g_players;
            game_frameParity = 0;
            video_screenWidth = 292;
            video_screenHeight = 216;
            view_initLayouts(292, 216);
            u16 distances[2] = {5000, 10};
            memcpy(g_descriptor, distances, 4);
            level_descriptor = (LevelDescriptor*)g_descriptor;
            view_allocate(0, 1);
            game_currentMap = 1;
            level_sceneHideMask = 0;
            level_sceneCulling = 0;
            SegmentTextureSlot slots[SEGTEX_SLOTS] = {};
            for (s32 i = 0; i < SEGTEX_SLOTS; i++) slots[i].textureSet = (u8)(i / 5);
            for (s32 set = 0; set < SEGTEX_SETS; set++)
                for (s32 f = 0; f < SEGTEX_FRAMES; f++) {
                    texture_compressedSize[SegmentTextureSets[set][f]] = 1;
                    texture_address[SegmentTextureSets[set][f]] = 0x80300000u + (u32)(set * 16 + f) * 0x100;
                }
            segtex_slots = table ? slots : nullptr;
            std::vector<DisplayListCommand> setup(32), out(96);
            size_t setupCount = view_emitSetup(setup.data(), 0) - setup.data();
            level_drawScene(out.data(), 0);
            // The ten commands the segment textures write on their own.
            std::vector<DisplayListCommand> bind(SEGTEX_SLOTS);
            segtex_bindSegments(bind.data());
            segtex_slots = nullptr;
            for (s32 set = 0; set < SEGTEX_SETS; set++)
                for (s32 f = 0; f < SEGTEX_FRAMES; f++) {
                    texture_compressedSize[SegmentTextureSets[set][f]] = 0;
                    texture_address[SegmentTextureSets[set][f]] = 0;
                }
            for (size_t k = 0; k < setupCount; k++) EXPECT_EQ(out[k].w0, setup[k].w0) << k;
            for (s32 i = 0; i < SEGTEX_SLOTS; i++) {
                const DisplayListCommand& c = out[setupCount + (size_t)i];
                if (table) {
                    EXPECT_EQ(c.w0, 0xDB060000u | (u32)(i + 1) * 4) << i;
                    EXPECT_EQ(c.w1, bind[(size_t)i].w1) << i;
                    EXPECT_NE(c.w1, 0u) << i;
                } else {
                    EXPECT_NE(c.w0 & 0xFFFF0000u, 0xDB060000u) << i;
                }
            }
        });
    }
}

// The list starts at the inflate work area and takes one byte a triangle,
// rounded up to 8; the area ends with RAM.
TEST(LevelScene, VisibleTriangleListArea) {
    port_map_game_ram();
    heap_use8MB = 0;
    heap_setBounds();
    struct Case {
        s32 triangles;
        u32 bytes;
    } cases[] = {{0, 0}, {1, 8}, {8, 8}, {4097, 4104}, {8192, 8192}};
    for (const Case& c : cases) {
        level_setVisibleListArea(c.triangles);
        EXPECT_EQ(cull_visibleTriList, (u32)HEAP_DECOMPRESS_AREA) << c.triangles;
        EXPECT_EQ(cull_visibleTriListEnd - cull_visibleTriList, c.bytes) << c.triangles;
    }
}

// More triangles than fit before the end of RAM: the game's own stop, never
// a list past the end.
TEST(LevelScene, VisibleTriangleListOverflowStops) {
    if (in_scenario("over") || in_scenario("negative")) {
        port_map_game_ram();
        heap_use8MB = 0;
        heap_setBounds();
        level_setVisibleListArea(in_scenario("over") ? 8193 : -1);
        ADD_FAILURE() << "returned";
        return;
    }
    for (const char* s : {"over", "negative"}) {
        ChildResult r = run_scenario("LevelScene.VisibleTriangleListOverflowStops", s);
        EXPECT_EQ(r.status, 3) << s << r.err;
        EXPECT_NE(r.err.find("debug_fatalTrap, status code 0C000039"), std::string::npos) << s << r.err;
    }
}

// The parts of a loaded table are converted in place, so an entry whose range
// leaves the table's block (or a second block shorter than the descriptor's
// count) stops the load before anything outside the block is swapped.
void put_be32(u8* p, u32 v) {
    p[0] = (u8)(v >> 24), p[1] = (u8)(v >> 16), p[2] = (u8)(v >> 8), p[3] = (u8)v;
}

TEST(LevelScene, TableEntriesOutsideTheirBlockStopTheLoad) {
    const struct {
        const char* scenario;
        const char* message;
    } cases[] = {
        {"descriptor-past-table", "level_loadDescriptor: map 0: entry 0 at 30+4C lies outside its table of 5C bytes"},
        {"second-block-short", "level_loadDescriptor: map 0: the second block holds 2 bytes, short of its 200 halfwords"},
        {"scene-block-past-table", "level_loadSceneBlocks: map 0: scene block 0 at 20+10C8 lies outside its table of 1C8 bytes"},
        // The block's display list is walked to its end command: it must
        // end inside the block.
        {"list-without-end", "level_loadSceneBlocks: map 0: scene block 0: its display list at +68 does not end inside its C8 bytes"},
    };
    if (getenv("TAMSEL_SCENARIO") != nullptr) {
        level_scene_run([] {
            u8* rom = level_scene_rom();
            u32 size = 0;
            // The descriptor table: {16, 0x4C}, {none, last}, the descriptor.
            u32 descriptors = rom_findAsset(&size, 3, 2, 21, 0);
            // The scene table: {32, 200}, two empty entries, {240, 216 | last}, the
            // scene block (at 32) and the ledge block (at 240).
            u32 scenes = rom_findAsset(&size, 3, 2, 4, 0);
            if (in_scenario("descriptor-past-table")) {
                put_be32(rom + descriptors, 0x30);
                level_loadDescriptor(0);
            }
            if (in_scenario("second-block-short")) {
                put_be32(rom + descriptors + 8, 16 + 0x4A);  // the descriptor's last halfword
                put_be32(rom + descriptors + 12, 0x80000002);
                rom[descriptors + 16 + 0x12] = 200;
                level_loadDescriptor(0);
            }
            if (in_scenario("scene-block-past-table")) {
                put_be32(rom + scenes + 4, CART_SCENE_BLOCK_SIZE + 0x1000);
                put_be32(rom + scenes + 32, CART_SCENE_BLOCK_SIZE + 0x100);  // the display list, past the block
                level_loadSceneBlocks(0);
            }
            if (in_scenario("list-without-end")) {
                put_be32(rom + scenes + 32 + CART_SCENE_LIST + 24, 0);  // its end command, a no-op now
                level_loadSceneBlocks(0);
            }
            ADD_FAILURE() << "no stop";
        });
        return;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        ChildResult r = run_scenario("LevelScene.TableEntriesOutsideTheirBlockStopTheLoad", c.scenario);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find(std::string("[port] FATAL: ") + c.message + "\n"), std::string::npos) << r.err;
    }
}

// More scene blocks than the 64 the level keeps, or more props than the 255
// that a byte counts, stop the load with their messages.
TEST(LevelScene, CountsPastTheirLimitsStopTheLoad) {
    const struct {
        const char* scenario;
        const char* message;
    } cases[] = {
        {"scene-blocks", "level_loadSceneBlocks: map 0 has 65 scene blocks, at most 64"},
        {"props", "level_loadProps: map 0 has 254 + 2 props, at most 255"},
    };
    if (getenv("TAMSEL_SCENARIO") != nullptr) {
        level_scene_run([] {
            u8* rom = level_scene_rom();
            u32 size = 0;
            if (in_scenario("scene-blocks")) {
                // The table stated as 1024 bytes holding 65 entries, each
                // naming the 8 bytes after them.
                u8* entry = rom + CART_ASSET_ROOT + 0x1D0 + 4;
                const u32 word = (u32)entry[0] << 24 | entry[1] << 16 | entry[2] << 8 | entry[3];
                put_be32(entry, (word & ~0x0FFFFFFFu) | 1024);
                u32 scenes = rom_findAsset(&size, 3, 2, 4, 0);
                for (u32 i = 0; i < 65; i++) {
                    put_be32(rom + scenes + 8 * i, 65 * 8);
                    put_be32(rom + scenes + 8 * i + 4, 8 | (i == 64 ? 0x80000000u : 0));
                }
                level_loadSceneBlocks(0);
            }
            if (in_scenario("props")) {
                // The level's placements stated as 254 records (the map's
                // shared set holds 2 more).
                u8* entry = rom + CART_ASSET_ROOT + 0x1F0 + 4;
                const u32 word = (u32)entry[0] << 24 | entry[1] << 16 | entry[2] << 8 | entry[3];
                put_be32(entry, (word & ~0x0FFFFFFFu) | 254 * 68);
                level_loadProps(0, 0);
            }
            ADD_FAILURE() << "no stop";
        });
        return;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        ChildResult r = run_scenario("LevelScene.CountsPastTheirLimitsStopTheLoad", c.scenario);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find(std::string("[port] FATAL: ") + c.message + "\n"), std::string::npos) << r.err;
    }
}

}  // namespace
