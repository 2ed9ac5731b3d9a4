// The probes' and the ray's limits met exactly: a ground at the point's own
// height, the one-unit slack past a triangle's far edge and the bounds'
// slack, ties between the props' and the map's probes, and a prop sphere met
// at its larger extent.
#include "collision_fixture.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_ray.h"

namespace {

// One flat triangle at height 40 under the origin.
TEST(CollisionLimits, AGroundOrCeilingAtThePointsOwnHeightIsFound) {
    collision_fresh_ram();
    collision_build_soup({{{{-100, 40, -100}, {100, 40, -100}, {0, 40, 100}}}});
    struct Case {
        const char* what;
        bool ground;
        float y, limit;
        s32 result;
        bool valid;
    } cases[] = {
        {"ground at the point's height", true, 40, -1000, 1, true},
        {"ground just above the point", true, 39.5f, -1000, 0, false},
        {"ground just below the point", true, 40.5f, -1000, 1, true},
        {"ground at the limit, the limit at the point", true, 40, 40, 1, true},
        {"ground above the limit by a half", true, 50, 39.5f, 1, true},
        {"ground below the limit by a half", true, 50, 40.5f, 0, true},
        {"ceiling at the point's height", false, 40, 1000, 1, true},
        {"ceiling just below the point", false, 40.5f, 1000, 0, false},
        {"ceiling just above the point", false, 39.5f, 1000, 1, true},
        {"ceiling at the limit, the limit at the point", false, 40, 40, 1, true},
        {"ceiling below the limit by a half", false, 30, 40.5f, 1, true},
        {"ceiling above the limit by a half", false, 30, 39.5f, 0, false},
    };
    for (const Case& c : cases) {
        GroundHit hit = {};
        Vec3f at = {0, c.y, 0};
        s32 r = c.ground ? collision_findMapGroundNoCache(&at, &hit, c.limit)
                         : collision_findMapCeilingNoCache(&at, &hit, c.limit);
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ((hit.flags & GROUND_FLAG_VALID) != 0, c.valid) << c.what;
    }
}

// The point test accepts a point one unit past the edge on the larger-x
// side (and no further), none on the smaller-x side; the gather's bounds
// test lets that point through.
TEST(CollisionLimits, PointInTriangleTakesOneUnitPastItsFarEdge) {
    // At z = 50 the right-pointing triangle spans x 0 to 98 (the short edge
    // steps 506/256 per unit of z), the left-pointing one -99 to 0.
    const s32 right[3][3] = {{0, 0, 0}, {0, 0, 200}, {200, 0, 100}};
    const s32 left[3][3] = {{0, 0, 0}, {0, 0, 200}, {-200, 0, 100}};
    struct Case {
        const s32 (*tri)[3];
        s32 x, z;
        bool inside;
    } cases[] = {
        {right, 99, 50, true},   {right, 100, 50, false}, {right, 0, 50, true},   {right, -1, 50, false},
        {left, 1, 50, true},     {left, 2, 50, false},    {left, -99, 50, true},  {left, -100, 50, false},
        {right, 201, 100, true}, {right, 202, 100, false}, {right, 0, -1, false}, {right, 0, 201, false},
    };
    for (const Case& c : cases) {
        s32 h = -7;
        EXPECT_EQ(collision_pointInTri(c.x, c.z, c.tri[0], c.tri[1], c.tri[2], &h) != 0, c.inside)
            << c.x << "," << c.z << (c.tri == left ? " left" : " right");
    }

    // The triangle's bounds end at x 200; the point at 201 is let through.
    collision_fresh_ram();
    collision_build_soup({{{{0, 0, 0}, {0, 0, 200}, {200, 0, 100}}}});
    collision_selectArea(0);
    EXPECT_EQ(collision_gatherAllGroundTris(201, 100), 1);
    EXPECT_EQ(collision_gatherAllGroundTris(202, 100), 0);
}

// A flat map at height m and a prop square at height p over the point
// (1000, 10): the higher ground and the lower ceiling win, the map on ties.
TEST(CollisionLimits, TheMapWinsTiesWithTheProps) {
    struct Case {
        s16 mapY, propY;
        u8 ground, ceiling;  // the winners' sources
    } cases[] = {
        {50, 50, GROUND_SOURCE_MAP, GROUND_SOURCE_MAP},
        {50, 51, GROUND_SOURCE_PROPS_A, GROUND_SOURCE_MAP},
        {51, 50, GROUND_SOURCE_MAP, GROUND_SOURCE_PROPS_A},
    };
    for (const Case& c : cases) {
        std::vector<SoupTri> soup = {{{{-3000, c.mapY, -3000}, {3000, c.mapY, -3000}, {3000, c.mapY, 3000}}},
                                     {{{-3000, c.mapY, -3000}, {3000, c.mapY, 3000}, {-3000, c.mapY, 3000}}}};
        PropWorld w(2, soup);
        prop_array[0].position[0] = -20000;
        prop_array[1].position[1] = c.propY;
        Vec3f above = {1000, 200, 10}, below = {1000, 20, 10};
        GroundHit hit = {};
        EXPECT_EQ(collision_findGroundNoCache(&above, 0, &hit, -1000.0f), 1);
        EXPECT_EQ(hit.source, c.ground) << c.mapY << " " << c.propY;
        EXPECT_EQ(hit.height, c.ground == GROUND_SOURCE_MAP ? c.mapY : c.propY);
        hit = {};
        EXPECT_EQ(collision_findCeilingNoCache(&below, 0, &hit, 1000.0f), 1);
        EXPECT_EQ(hit.source, c.ceiling) << c.mapY << " " << c.propY;
    }
}

// Two props at the same place, one in list A and one in list B: B wins ties.
TEST(CollisionLimits, ListBWinsTiesWithListA) {
    struct Case {
        s16 yA, yB;
        u8 ground, ceiling;
    } cases[] = {
        {50, 50, GROUND_SOURCE_PROPS_B, GROUND_SOURCE_PROPS_B},
        {51, 50, GROUND_SOURCE_PROPS_A, GROUND_SOURCE_PROPS_B},
        {50, 51, GROUND_SOURCE_PROPS_B, GROUND_SOURCE_PROPS_A},
    };
    for (const Case& c : cases) {
        PropWorld w(2);
        prop_array[0].position[0] = 1000;
        prop_array[0].position[1] = c.yA;
        prop_array[1].position[1] = c.yB;
        prop_array[1].collision = 0x60;  // list B, with the height test
        Vec3f above = {1000, 200, 10}, below = {1000, 20, 10};
        GroundHit hit = {};
        EXPECT_EQ(collision_findGroundNoCache(&above, 0, &hit, -1000.0f), 1);
        EXPECT_EQ(hit.source, c.ground) << c.yA << " " << c.yB;
        EXPECT_EQ(hit.owner, &prop_array[c.ground == GROUND_SOURCE_PROPS_B ? 1 : 0]);
        hit = {};
        EXPECT_EQ(collision_findCeilingNoCache(&below, 0, &hit, 1000.0f), 1);
        EXPECT_EQ(hit.source, c.ceiling) << c.yA << " " << c.yB;
    }
}

// A ray straight down 90 units beside the prop's centre, over its square:
// the prop is tested when the larger of its two sizes reaches the ray.
TEST(CollisionLimits, ARayMeetsAPropsSphereAtItsLargerSize) {
    struct Case {
        u16 sizeA, sizeB;
        s32 prop;
    } cases[] = {
        {150, 50, 1}, {50, 150, 1}, {90, 10, 1}, {10, 90, 1}, {89, 10, -1}, {10, 89, -1}, {50, 50, -1},
    };
    for (const Case& c : cases) {
        std::vector<SoupTri> soup = {{{{-3000, -500, -3000}, {3000, -500, -3000}, {3000, -500, 3000}}},
                                     {{{-3000, -500, -3000}, {3000, -500, 3000}, {-3000, -500, 3000}}}};
        PropWorld w(2, soup);
        prop_array[0].position[0] = -20000;
        prop_array[1].position[1] = 50;
        prop_array[1].sizeA = c.sizeA, prop_array[1].sizeB = c.sizeB;
        float distance = 0;
        s32 prop = 7;
        ASSERT_EQ(collision_castRayWorld(1090, 300, 0, 0, -1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         &distance, &prop, nullptr, 0),
                  1);
        EXPECT_EQ(prop, c.prop) << c.sizeA << " " << c.sizeB;
        EXPECT_NEAR(distance, c.prop == 1 ? 250 : 800, 0.01) << c.sizeA << " " << c.sizeB;
    }
}

}  // namespace

namespace {

// Stacked flat triangles over one point: 39 candidates are counted; further
// hits overwrite the entry past them, uncounted.
TEST(CollisionLimits, TheGatherCountsAtMost39Candidates) {
    struct Case {
        s32 triangles, count;
        s32 last;  // the height in the entry past the counted ones (-1: not looked at)
    } cases[] = {{38, 38, -1}, {39, 39, -1}, {40, 39, 39}, {45, 39, 44}};
    for (const Case& c : cases) {
        collision_fresh_ram();
        std::vector<SoupTri> soup;
        for (s32 i = 0; i < c.triangles; i++) soup.push_back({{{-100, (s16)i, -100}, {100, (s16)i, -100}, {0, (s16)i, 100}}});
        collision_build_soup(soup);
        collision_selectArea(0);
        EXPECT_EQ(collision_gatherAllGroundTris(0, 0), c.count) << c.triangles;
        EXPECT_EQ(collision_candidates[c.count - 1].height, (c.count - 1) << 8) << c.triangles;
        if (c.last >= 0) EXPECT_EQ(collision_candidates[COLLISION_CANDIDATES_COUNTED].height, c.last << 8);
    }
}

}  // namespace
