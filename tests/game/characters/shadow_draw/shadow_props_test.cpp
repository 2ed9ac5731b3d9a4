// The props' part of a shadow's ground: the hit triangles of the props under
// the character are appended after the map's records; props outside the
// square, out of play or out of collision are not even transformed; a level
// without props adds nothing.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/shadow.h"
#include "game/collision/collision_fixture.h"
#include "game/collision/collision_props.h"
#include "game/core/dl_check.h"
#include "game/levels/prop_passes.h"

namespace {

constexpr int PROPS = 5, HALF = 230;

// Props over a fresh RAM, each a flat square of side 200 around its position
// (two hit triangles), set 2 built from their lists, set 0 empty.
struct ShadowProps : ::testing::Test {
    ShadowVolume volume;

    void SetUp() override {
        collision_fresh_ram();
        debug_dlSegments[1] = 0xFFFFFFFFu;
        static const s16 corners[4][3] = {{-100, 0, -100}, {100, 0, -100}, {100, 0, 100}, {-100, 0, 100}};
        u8* vertices = (u8*)port_heap_alloc(64, 1, 0, 0);
        memset(vertices, 0, 64);
        for (int k = 0; k < 4; k++) memcpy(vertices + 16 * k, corners[k], 6);
        auto* list = (DisplayListCommand*)port_heap_alloc(3 * 8, 1, 0, 0);
        list[0] = {0x01004008u, 0x01000000u};  // four vertices into slots 0-3
        list[1] = {0x06000204u, 0x00000406u};  // (0, 1, 2) and (0, 2, 3)
        list[2] = {0xDF000000u, 0};
        prop_count = PROPS;
        prop_array = (Prop*)port_heap_alloc(PROPS * sizeof(Prop), 1, 0, 0);
        memset(prop_array, 0, PROPS * sizeof(Prop));
        prop_levelBytes = (u8*)port_heap_alloc(PROPS, 1, 0, 0);
        memset(prop_levelBytes, 0, PROPS);
        prop_resetPasses();
        for (int i = 0; i < PROPS; i++) {
            Prop* p = &prop_array[i];
            p->displayList = list;
            p->modelVertices = vertices;
            p->vertexCount = 4;
            p->scale[0] = p->scale[1] = p->scale[2] = 1.0f;
            p->sizeA = 150, p->sizeB = 50;
        }
        DisplayListCommand* map = collision_soup_list({});
        collision_allocTriangles();
        collision_beginSet(0);
        collision_countListTris(map);
        collision_allocSet();
        collision_addTrisFromDisplayList(map);
        collision_commitSet(0);
        collision_beginSet(1);
        collision_allocSet();
        collision_commitSet(1);
        collision_beginSet(2);
        for (int i = 0; i < PROPS; i++) collision_countListTris(list);
        collision_allocSet();
        collision_propRelative = 1;
        for (int i = 0; i < PROPS; i++) {
            prop_array[i].firstHitPoly = (u32)(2 * i);
            prop_array[i].hitPolyCount = 2;
            collision_addTrisFromDisplayList(list);
        }
        collision_commitSet(2);
        collision_propRelative = 0;
        collision_allocNodes();
        collision_buildNodeTree(0, &collision_mapNodeCount, &collision_mapLeafCount);
        collision_buildNodeTree(1, nullptr, nullptr);
        collision_buildFlatTree(2);
        collision_selectArea(0);
        collision_ready = 1;

        // A light 1000 above (0, 0) looking straight down: u = x, v = z,
        // depth = y - 1000; the square of half 230 fills the volume.
        memset(&volume, 0, sizeof volume);
        volume.transform[0][0] = 1.0f;
        volume.transform[2][1] = 1.0f;
        volume.transform[1][2] = 1.0f;
        volume.transform[3][2] = -1000.0f;
        volume.scaleU = volume.scaleV = 1000.0f / HALF;
        volume.nearDepth = -500.0f;
        volume.farDepth = -1500.0f;
    }
    void TearDown() override {
        prop_count = 0;
        prop_array = nullptr;
        prop_levelBytes = nullptr;
    }
    void place(int i, int x, int z) {
        prop_array[i].position[0] = (s16)x;
        prop_array[i].position[2] = (s16)z;
    }
};

TEST_F(ShadowProps, ThePropsUnderTheCharacterAreAppendedAndOthersLeftAlone) {
    place(0, 0, 0);        // under the character
    place(1, 1000, 0);     // far outside the square
    // Its radius 50 alone would not reach the square, its height 250 does:
    // gathered, but none of its triangles lies inside.
    place(2, 420, 0);
    prop_array[2].sizeA = 50, prop_array[2].sizeB = 250;
    place(3, 0, 100);      // under the character but out of play
    prop_array[3].byte143 = 1;
    place(4, 0, -100);     // under the character but out of collision
    prop_array[4].collision = COLLISION_PROP_MODE_NONE;

    ShadowVertex records[64];
    memset(records, 0x5A, sizeof records);
    const ShadowVertex untouched = records[0];
    s32 count = shadow_gatherPropPolygonsIfAny(0, 0, HALF, records, &volume, records + 64, 3);
    EXPECT_EQ(count, 3 + 6);  // prop 0's two triangles after the three records so far
    EXPECT_EQ(memcmp(&records[0], &untouched, sizeof untouched), 0);
    EXPECT_EQ(memcmp(&records[2], &untouched, sizeof untouched), 0);
    const u8* base = collision_propVertices(0);
    ASSERT_NE(base, nullptr);
    for (int k = 3; k < count; k++) {
        EXPECT_NEAR(records[k].depth, -1000.0f, 1e-3f) << k;
        EXPECT_EQ(records[k].outcode, 0u) << k;
        EXPECT_GE(records[k].vertex, (u32)(uintptr_t)base) << k;
        EXPECT_LT(records[k].vertex, (u32)(uintptr_t)base + 64) << k;
    }
    EXPECT_EQ(memcmp(&records[count], &untouched, sizeof untouched), 0);
    // Gathered props are brought into world space; the others are not.
    EXPECT_NE(collision_propVertices(2), nullptr);
    for (int i : {1, 3, 4}) EXPECT_EQ(collision_propVertices(i), nullptr) << i;
    EXPECT_EQ(volume.minX, -230.0f);
    EXPECT_EQ(volume.maxZ, 230.0f);

    // A buffer with room for one record takes one triangle.
    EXPECT_EQ(shadow_gatherPropPolygons(0, 0, HALF, records, &volume, records + 4, 0), 3);
    // Nothing in the square: the count so far.
    EXPECT_EQ(shadow_gatherPropPolygons(3000, 3000, HALF, records, &volume, records + 64, 7), 7);
}

TEST_F(ShadowProps, ALevelWithoutPropsAddsNothing) {
    place(0, 0, 0);
    prop_count = 0;
    ShadowVertex records[8];
    memset(records, 0x5A, sizeof records);
    const ShadowVertex untouched = records[0];
    EXPECT_EQ(shadow_gatherPropPolygonsIfAny(0, 0, HALF, records, &volume, records + 8, 2), 2);
    for (const ShadowVertex& r : records) EXPECT_EQ(memcmp(&r, &untouched, sizeof r), 0);
    EXPECT_EQ(collision_propVertices(0), nullptr);
    EXPECT_EQ(volume.maxX, 0.0f);  // the volume is not touched either
}

}  // namespace
