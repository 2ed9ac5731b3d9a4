// The scenery items' sort along the camera axis against std::sort, and the
// axis a camera heading picks.
#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "game/levels/scenery.h"

namespace {

// Only the key of the chosen axis is compared, so items with equal keys may end in either order
// without failing the test.
std::vector<s32> keys(const std::vector<SceneryItem>& items, bool alongX) {
    std::vector<s32> k;
    for (const SceneryItem& it : items) k.push_back(alongX ? it.x : it.z);
    return k;
}

TEST(ScenerySort, MatchesStdSortOnBothAxesAndLargeSortedArrays) {
    // The fixed seed gives the same arrays in each run, so a failure can be repeated.
    std::mt19937 rng(72);
    for (s32 axis : {SCENERY_AXIS_X, SCENERY_AXIS_Z}) {
        for (s32 n : {1, 2, 3, 17, 500}) {
            std::vector<SceneryItem> items(n);
            for (s32 i = 0; i < n; i++) {
                items[i] = SceneryItem{};
                items[i].x = (s16)(rng() % 2000 - 1000);
                items[i].z = (s16)(rng() % 7 - 3);   // many equal keys
                // y carries the item's starting index, 0 to n - 1. After the sort these must still
                // be the same n numbers, which equal keys alone could not show.
                items[i].y = (s16)i;
            }
            scenery_axis = (u8)axis;
            std::vector<s32> want = keys(items, axis == SCENERY_AXIS_X);
            std::sort(want.begin(), want.end());
            // Both pointers are inclusive: the second is the last item, not one past it. With n =
            // 1 they are the same item.
            scenery_sort(&items[0], &items[n - 1]);
            EXPECT_EQ(keys(items, axis == SCENERY_AXIS_X), want) << axis << " " << n;
            std::vector<s32> ids;
            for (const SceneryItem& it : items) ids.push_back(it.y);
            std::sort(ids.begin(), ids.end());
            for (s32 i = 0; i < n; i++) ASSERT_EQ(ids[i], i);   // nothing lost or doubled
        }
    }
    // Already sorted and reversed arrays: the last-item pivot is at its worst here.
    for (bool reversed : {false, true}) {
        std::vector<SceneryItem> items(3000);
        for (s32 i = 0; i < 3000; i++) {
            items[i] = SceneryItem{};
            // The keys are distinct and fit an s16: -1500 up to 1499, or 1500 down to -1499.
            items[i].x = (s16)(reversed ? 1500 - i : i - 1500);
        }
        scenery_axis = SCENERY_AXIS_X;
        scenery_sort(&items[0], &items[2999]);
        EXPECT_TRUE(std::is_sorted(items.begin(), items.end(),
                                   [](const SceneryItem& a, const SceneryItem& b) { return a.x < b.x; }));
    }
}

TEST(ScenerySort, HeadingPicksAxisAndDirection) {
    // The four diagonals 45, 135, 225 and 315 all belong to z; one degree past the first, 46, is
    // already x. Direction is -1 for headings that look down the axis.
    struct Case {
        float heading;
        s32 axis, direction;
    } cases[] = {
        {45.0f, SCENERY_AXIS_Z, 1},   {46.0f, SCENERY_AXIS_X, 1},   {135.0f, SCENERY_AXIS_Z, -1},
        {180.0f, SCENERY_AXIS_Z, -1}, {225.0f, SCENERY_AXIS_Z, -1}, {300.0f, SCENERY_AXIS_X, -1},
        {315.0f, SCENERY_AXIS_Z, 1},  {0.0f, SCENERY_AXIS_Z, 1},    {90.0f, SCENERY_AXIS_X, 1},
    };
    for (const Case& c : cases) {
        s32 d = 0;
        EXPECT_EQ(scenery_axisForHeading(c.heading, &d), c.axis) << c.heading;
        EXPECT_EQ(d, c.direction) << c.heading;
    }
}

}  // namespace
