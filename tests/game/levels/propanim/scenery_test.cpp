// The scenery's frame: the walk along the sorted items that picks the quads
// of a view, their fade, and the display list that draws them; the packed
// textures inflated against zlib's own packing.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/scenery.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port_ram.h"
#include "support/cartridge.h"

namespace {

constexpr s32 kType = 2;
constexpr u32 kFrames = 0x80400000;

std::vector<SceneryItem> g_items;
DisplayListCommand g_list[64];

void setUp() {
    port_map_game_ram();
    heap_setBounds();
    heap_init();
    memset(scenery_slots, 0, sizeof scenery_slots);
    memset(scenery_types, 0, sizeof scenery_types);
    memset(scenery_origin, 0, sizeof scenery_origin);
    scenery_axis = SCENERY_AXIS_X;
    scenery_maxDrawn = 8;
    scenery_drawnCount = 0;
    game_frameParity = 0;
    game_multiplayer = 0;
    game_frameDisplayLists[0] = g_list;
    game_displayListBudget = 1000;
    // Type 2: 8 x 8 texels, a type that does not rustle, already inflated.
    scenery_types[kType] = {8, 8, 1, 0, 0, 0, nullptr};
    scenery_slots[kType].texture = (u8*)(uintptr_t)kFrames;
    for (s32 f = 0; f < SCENERY_TYPE_TEXTURES; f++) scenery_slots[kType].frames[f] = kFrames + 128 * (u32)f;
}

SceneryItem item(s16 x, s16 z) {
    SceneryItem it = {};
    it.x = x;
    it.z = z;
    it.entry = kType;
    it.phase = 3;
    it.width = 10;   // half width
    it.height = 5;   // x 4
    return it;
}

void useItems(std::vector<SceneryItem> items) {
    g_items = items;
    sceneryItem_items = g_items.data();
    sceneryItem_count = (s32)g_items.size();
}

s16 vertexField(s32 quad, s32 corner, s32 field) {
    s16 v;
    memcpy(&v, scenery_vertexBuffers[0] + SCENERY_QUAD_BYTES * quad + 16 * corner + 2 * field, 2);
    return v;
}
u8 vertexAlpha(s32 quad) { return scenery_vertexBuffers[0][SCENERY_QUAD_BYTES * quad + 15]; }

TEST(SceneryQuads, TheWalkSkipsItemsOutsideTheBoxAndNearTheViewAndFadesTheClosest) {
    setUp();
    // A heading of 0 sorts along z and walks up from the near edge (-1500).
    useItems({item(0, 100), item(0, -2000), item(0, -990), item(0, -850)});
    scenery_query(0, 0, 0, 1500, 0.0f, 0, 0, -1000);
    EXPECT_EQ(scenery_axis, SCENERY_AXIS_Z);
    EXPECT_EQ(g_items[0].z, -2000);   // sorted along z
    ASSERT_EQ(scenery_drawnCount, 2);
    // -990 lies 10 from the view: not drawn. -850 lies 150 from it: its fade
    // (1500 - 850) is cut to a tenth, 65, and halved; 100 is far from the view:
    // 1400 / 2 held at 255.
    EXPECT_EQ(vertexField(0, 0, 2), -850);
    EXPECT_EQ(vertexAlpha(0), 32);
    EXPECT_EQ(vertexField(1, 0, 2), 100);
    EXPECT_EQ(vertexAlpha(1), 255);
    EXPECT_EQ(scenery_nearest[kType], 100);
    // The billboard across a view along z: bottom corners -/+ the half width
    // in x, the top corners raised by the height x 4; s and t span the texture.
    EXPECT_EQ(vertexField(1, 0, 0), -10);
    EXPECT_EQ(vertexField(1, 1, 0), 10);
    EXPECT_EQ(vertexField(1, 2, 1), 20);
    EXPECT_EQ(vertexField(1, 0, 5), 8 * 32);
    EXPECT_EQ(vertexField(1, 1, 4), 8 * 32);
    EXPECT_EQ(vertexField(1, 3, 5), 0);
    EXPECT_EQ(scenery_slots[kType].used, 1);
    // Heading 90 sorts along x; the z-sorted items are sorted again.
    useItems({item(300, 0), item(-200, 0)});
    scenery_query(0, 0, 0, 1500, 90.0f, 0, 0, -1000);
    EXPECT_EQ(scenery_axis, SCENERY_AXIS_X);
    EXPECT_EQ(g_items[0].x, -200);
    // Without room for quads nothing is drawn.
    scenery_maxDrawn = 0;
    scenery_query(0, 0, 0, 1500, 90.0f, 0, 0, -1000);
    EXPECT_EQ(scenery_drawnCount, 0);
}

TEST(SceneryQuads, TheEmittedListLoadsEachTextureOnceAndDrawsTwoTrianglesAQuad) {
    setUp();
    useItems({item(0, 100), item(0, 300), item(0, 500)});
    scenery_query(0, 0, 0, 1500, 0.0f, 0, 0, -1000);
    ASSERT_EQ(scenery_drawnCount, 3);
    scenery_quadTextures[0][2] = kType * SCENERY_TYPE_TEXTURES + 5;   // the third in another frame
    DisplayListCommand* end = scenery_emit(g_list, 1);
    std::vector<std::pair<u32, u32>> words;
    for (DisplayListCommand* c = g_list; c < end; c++) words.push_back({c->w0, c->w1});
    auto load = [](u32 address) {
        return std::vector<std::pair<u32, u32>>{{0xFD100000, address},  {0xF5100000, 0x07000000},
                                                {0xE6000000, 0},        {0xF3000000, 0x0703F400},
                                                {0xE7000000, 0},        {0xF5100400, 0},
                                                {0xF2000000, 0x01C01C}};
    };
    std::vector<std::pair<u32, u32>> want = {
        {0xDA380003, (u32)(uintptr_t)&view_identityMatrix},
        {0xDE000000, (u32)(uintptr_t)scenery_renderSetup},
        {0x0100C018, (u32)(uintptr_t)scenery_vertexBuffers[0]},
    };
    for (auto w : load(kFrames + 128 * 3)) want.push_back(w);
    want.push_back({0x06000204, 0x00000406});
    want.push_back({0x06080A0C, 0x00080C0E});
    for (auto w : load(kFrames + 128 * 5)) want.push_back(w);
    want.push_back({0x06101214, 0x00101416});
    EXPECT_EQ(words, want);
    // Single player draws them in the first pass only; a list that would
    // pass the frame's budget is not written.
    EXPECT_EQ(scenery_emit(g_list, 2), g_list);
    game_displayListBudget = 10;
    EXPECT_EQ(scenery_emit(g_list, 1), g_list);
    // No items: nothing.
    sceneryItem_count = 0;
    game_displayListBudget = 1000;
    EXPECT_EQ(scenery_emit(g_list, 1), g_list);
}

TEST(SceneryQuads, APendingPackedTextureIsInflatedAtTheFramesEndAndItsBlockFreed) {
    setUp();
    const s32 type = 4;
    scenery_types[type] = {4, 4, 0, 0, 0, 0, nullptr};
    std::vector<u8> texels(4 * 4 * 2 * SCENERY_TYPE_TEXTURES);
    for (size_t i = 0; i < texels.size(); i++) texels[i] = (u8)(i * 7 / 3);
    std::vector<u8> packed = cart_pack(texels.data(), texels.size());
    u8* block = (u8*)heap_alloc((u32)packed.size(), HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
    ASSERT_NE(block, nullptr);
    memcpy(block, packed.data(), packed.size());
    scenery_slots[type].compressed = block;
    scenery_endFrame();
    EXPECT_EQ(scenery_slots[type].compressed, nullptr);
    ASSERT_NE(scenery_slots[type].texture, nullptr);
    EXPECT_EQ(memcmp(scenery_slots[type].texture, texels.data(), texels.size()), 0);
    EXPECT_EQ(scenery_slots[type].frames[1], (u32)(uintptr_t)scenery_slots[type].texture + 32);
    EXPECT_EQ(scenery_slots[type].used, 0);
}

TEST(SceneryQuads, TheFramesWalkCentresOnTheFirstCharacterLooksFromTheFirstViewAndReleasesUnusedTextures) {
    setUp();
    alignas(8) static u8 record[PLAYER_RECORD_SIZE];
    memset(record, 0, sizeof record);
    playerRecords = record;
    Player* player = player_get(0);
    player->viewYaw = 100.0f;   // sorts along x
    player->eye[0] = player->eye[1] = 0.0f;
    player->eye[2] = 2850.7f;
    // The first character stands at (0, 0, 2000.9), whatever an earlier test left.
    memset(&characters[0], 0, sizeof characters[0]);
    characters[0].posZ = 2000.9f;
    // Type 5 has an inflated texture that no item draws: it goes back.
    const s32 idle = 5;
    scenery_types[idle] = {4, 4, 1, 0, 0, 0, nullptr};
    u8* block = (u8*)heap_alloc(4 * 4 * 2 * SCENERY_TYPE_TEXTURES, HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
    ASSERT_NE(block, nullptr);
    scenery_slots[idle].texture = block;
    scenery_slots[idle].frames[3] = (u32)(uintptr_t)block + 96;
    scenery_slots[idle].used = 1;   // last frame's mark is cleared first
    // z 100 lies 1900 from the character (the range is 1500); z 2900 lies 49
    // from the view: only z 2300 is drawn.
    useItems({item(0, 100), item(0, 2300), item(0, 2900)});
    scenery_update();
    EXPECT_EQ(scenery_axis, SCENERY_AXIS_X);
    ASSERT_EQ(scenery_drawnCount, 1);
    // The quad's bottom corners lie either side of the item, across the view.
    EXPECT_EQ(vertexField(0, 0, 2) + vertexField(0, 1, 2), 2 * 2300);
    EXPECT_EQ(vertexAlpha(0), 255);
    EXPECT_EQ(scenery_slots[kType].used, 1);
    EXPECT_EQ(scenery_slots[kType].texture, (u8*)(uintptr_t)kFrames);
    EXPECT_EQ(scenery_slots[idle].texture, nullptr);
    EXPECT_EQ(scenery_slots[idle].frames[3], 0u);
    // No items, or no player records: nothing is walked or released.
    scenery_drawnCount = 7;
    sceneryItem_count = 0;
    scenery_update();
    EXPECT_EQ(scenery_drawnCount, 7);
    playerRecords = nullptr;
    characters[0].posZ = 0.0f;
}

}  // namespace
