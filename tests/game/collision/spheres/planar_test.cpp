// A triangle's ground-plane direction: the slope vector the effects' slope
// routine gives (a fake here), and that vector scaled to length 50.
#include <gtest/gtest.h>

#include "game/collision/collision_nodes.h"
#include "game/Effects/effects_pending_collision.h"

namespace {
float slopeX, slopeZ;
const void* seenTriangle;
const s16* seenCoordinates;
}  // namespace

void collision_triSlope(const void* triangle, const s16* coordinates, float* xOut, float* zOut) {
    seenTriangle = triangle;
    seenCoordinates = coordinates;
    *xOut = slopeX;
    *zOut = slopeZ;
}

TEST(CollisionPlanar, TheSlopeScaledToFiftyOrOneAlongXWhenFlat) {
    struct Case {
        float x, z, outX, outZ;
    } cases[] = {{3, 4, 30, 40}, {0, -0.5f, 0, -50}, {0, 0, 1, 0}};
    const s16 coordinates[9] = {};
    for (const Case& c : cases) {
        slopeX = c.x, slopeZ = c.z;
        float outX = 7, outZ = 7, rawX = 7, rawZ = 7;
        collision_getPlanarDirection(nullptr, coordinates, &outX, &outZ, 0, &rawX, &rawZ);
        EXPECT_EQ(seenTriangle, nullptr);
        EXPECT_EQ(seenCoordinates, coordinates);
        EXPECT_FLOAT_EQ(outX, c.outX) << c.x << " " << c.z;
        EXPECT_FLOAT_EQ(outZ, c.outZ) << c.x << " " << c.z;
        EXPECT_EQ(rawX, c.x);
        EXPECT_EQ(rawZ, c.z);
    }
}
