// A triangle's ground-plane direction: the slope vector of the level
// effects' slope routine (the downhill way, as the height's fall per unit
// of x and of z), and that vector scaled to length 50.
#include <gtest/gtest.h>

#include "game/Effects/LevelEffects/levelfx.h"
#include "game/collision/collision_nodes.h"

namespace {

TEST(CollisionPlanar, TheDownhillSlopeScaledToFiftyOrOneAlongXWhenFlat) {
    struct Case {
        const char* what;
        s16 coordinates[9];
        float rawX, rawZ, outX, outZ;
    } cases[] = {
        // Rising 0.75 a unit of x and 1 a unit of z: downhill is (-0.75, -1).
        {"a slope", {0, 0, 0, 100, 75, 0, 0, 100, 100}, -0.75f, -1.0f, -30, -40},
        {"the same, wound the other way", {0, 0, 0, 0, 100, 100, 100, 75, 0}, -0.75f, -1.0f, -30, -40},
        {"falling along x only", {0, 50, 0, 100, 0, 0, 0, 50, 100}, 0.5f, 0.0f, 50, 0},
        {"flat", {10, -100, 10, 200, -100, 10, 10, -100, 200}, 0, 0, 1, 0},
        {"a wall on edge", {0, 0, 0, 100, 0, 0, 0, 100, 0}, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float outX = 7, outZ = 7, rawX = 7, rawZ = 7;
        collision_getPlanarDirection(nullptr, c.coordinates, &outX, &outZ, 0, &rawX, &rawZ);
        EXPECT_FLOAT_EQ(rawX, c.rawX);
        EXPECT_FLOAT_EQ(rawZ, c.rawZ);
        EXPECT_FLOAT_EQ(outX, c.outX);
        EXPECT_FLOAT_EQ(outZ, c.outZ);
    }
    // Without coordinates both components are 0.
    float x = 7, z = 7;
    collision_triSlope(nullptr, nullptr, &x, &z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(z, 0.0f);
}

}  // namespace
