// The floor finder's choice between floors, its fallback, the ceiling search
// and the liquid from a ceiling's surface, over set 0 alone.
#include "collision_fixture.h"
#include "game/collision/collision_floor.h"
#include "game/collision/collision_ground.h"

namespace {

// A flat triangle over the origin at height h, facing up or down.
SoupTri flat(s16 h, bool up) {
    if (up) return {{{-100, h, -100}, {0, h, 100}, {100, h, -100}}};
    return {{{-100, h, -100}, {100, h, -100}, {0, h, 100}}};
}

struct MapOnly {
    MapOnly() {
        collision_setSwitches[1] = collision_setSwitches[2] = collision_setSwitches[3] = 0;
    }
    ~MapOnly() { collision_setSwitches[1] = collision_setSwitches[2] = collision_setSwitches[3] = 1; }
};

TEST(CollisionFloor, ChoosesBetweenFloors) {
    MapOnly only;
    struct Case {
        const char* what;
        std::vector<SoupTri> tris;
        float y, reference;
        s32 strict;
        s32 found;
        float height;
    } cases[] = {
        {"the lowest at or above the reference", {flat(80, true), flat(120, true)}, 100, 100, 0, 1, 120},
        {"none within a step above: the highest below", {flat(80, true), flat(160, true)}, 100, 100, 0, 1, 80},
        {"only one out of reach: the fallback", {flat(160, true)}, 100, 100, 0, 1, 160},
        {"strict: no fallback", {flat(160, true)}, 100, 100, 1, 0, -10000},
        {"a downward face is no floor", {flat(80, false), flat(60, true)}, 100, 100, 0, 1, 60},
        {"below the reference: the highest within a step of it", {flat(80, true), flat(140, true), flat(200, true)},
         50, 100, 0, 1, 140},
    };
    for (const Case& c : cases) {
        collision_fresh_ram();
        collision_build_soup(c.tris);
        float height = 1;
        u32 surface = 0x55;
        s32 set = -1;
        s32 r = collision_findFloorFullRangeEx(nullptr, nullptr, &height, nullptr, &surface, &set, 0, nullptr, 0, c.y,
                                               0, c.reference, c.strict);
        EXPECT_EQ(r, c.found) << c.what;
        EXPECT_EQ(height, c.height) << c.what;
        if (c.found) EXPECT_EQ(set, 0) << c.what;
    }
    // Nothing under the point: no height and the surface cleared.
    float height = 1;
    u32 surface = 0x55;
    EXPECT_EQ(collision_findFloor(nullptr, nullptr, &height, nullptr, &surface, nullptr, 0, nullptr, 900, 100, 900,
                                  100, -10000, 20000),
              0);
    EXPECT_EQ(height, -10000.0f);
    EXPECT_EQ(surface, 0u);
}

// A water ceiling (surface kind 8) above the point makes the liquid 10000;
// with only one candidate in the set no ceiling is searched.
TEST(CollisionFloor, ALiquidCeilingAndItsSurface) {
    MapOnly only;
    struct Case {
        std::vector<SoupTri> tris;
        std::vector<u32> surfaces;
        float liquid;
        u32 surface;
        s16 vertexY;
    } cases[] = {
        {{flat(50, true), flat(300, false)}, {3, 8}, 10000.0f, 3, 50},
        {{flat(50, true), flat(300, false)}, {3, 4}, -10000.0f, 3, 50},
        {{flat(300, false)}, {8}, -10000.0f, 0, 0},
        {{flat(50, true)}, {8}, 50.0f, 8, 50},  // a floor of kind 8 is its own liquid surface
    };
    for (const Case& c : cases) {
        collision_fresh_ram();
        u32* table = (u32*)port_heap_alloc(4 * (u32)c.surfaces.size(), 1, 0, 0);
        memcpy(table, c.surfaces.data(), 4 * c.surfaces.size());
        level_sceneSets[0].data = table;
        collision_build_soup(c.tris);
        float height = 0, liquid = 0;
        u32 surface = 0;
        s16 vertices[9] = {};
        CollisionTri tri = {{1, 1, 1}};
        collision_findFloor(&tri, vertices, &height, &liquid, &surface, nullptr, 0, nullptr, 0, 100, 0, 100, -10000,
                            20000);
        EXPECT_EQ(liquid, c.liquid);
        EXPECT_EQ(surface, c.surface);
        EXPECT_EQ(vertices[1], c.vertexY);
        EXPECT_EQ(tri.v[0], 0u);  // with the vertices given, the triangle output is cleared
        level_sceneSets[0].data = nullptr;
    }
}

}  // namespace
