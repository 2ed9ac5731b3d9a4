// Two box placements whose integer bounds touch exactly do not overlap; one
// unit further in they do (on each axis).
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/placement_geometry.h"
#include "game/levels/placement.h"
#include "support/game_run.h"

namespace {

Placement box(s16 x, s16 y, s16 z) {
    Placement p;
    memset(&p, 0, sizeof p);
    p.x = x, p.y = y, p.z = z;
    p.sizeA = 100, p.sizeB = 60, p.sizeC = 80;
    p.kindShape = (u8)(10 << 2 | 2);  // a plain kind, box shape
    return p;
}

// The overlap counts of the two boxes with the second at offset d along axis a.
s32 overlaps(s32 axis, s32 d, s32* gapOut) {
    static std::vector<Placement> records;
    s16 o[3] = {0, 0, 0};
    o[axis] = (s16)d;
    records = {box(0, 0, 0), box(o[0], o[1], o[2])};
    placement_records = records.data();
    placement_count = 2;
    placement_buildBounds();
    const PlacementBounds& a = placement_bounds[0];
    const PlacementBounds& b = placement_bounds[1];
    const s16 lo[3] = {b.minX, b.minY, b.minZ}, hi[3] = {a.maxX, a.maxY, a.maxZ};
    *gapOut = lo[axis] - hi[axis];
    EXPECT_EQ(placement_bounds[0].overlapCount, placement_bounds[1].overlapCount);
    return placement_bounds[0].overlapCount;
}

TEST(PlacementBounds, BoxesThatTouchExactlyDoNotOverlap) {
    for (s32 axis = 0; axis < 3; axis++) {
        game_test_fresh_heap();
        s32 gap = 0;
        overlaps(axis, 1000, &gap);
        const s32 touching = 1000 - gap;  // the offset at which the bounds meet
        struct Case {
            s32 in;  // units past touching, inward
            s32 count;
        } cases[] = {{-1, 1}, {0, 1}, {1, 2}, {touching, 2}};
        for (const Case& c : cases) {
            EXPECT_EQ(overlaps(axis, touching - c.in, &gap), c.count) << "axis " << axis << " in " << c.in;
            if (c.in <= 1) EXPECT_EQ(gap, -c.in) << "axis " << axis;
        }
    }
    placement_records = nullptr;
    placement_count = 0;
}

}  // namespace
