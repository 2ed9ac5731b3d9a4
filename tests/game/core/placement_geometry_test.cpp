// Random points inside placement volumes, their areas and volumes, and the
// template search.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/placement_geometry.h"
#include "port_fpu.h"

namespace {

// Checks random points drawn from placement volumes, their area and volume figures, and the search
// for a matching record. Points are judged either by rewinding the shared random state and
// repeating the draws by hand, or by turning them back into the placement's own frame and testing
// them against its extents. The fixture reseeds the generator before each test, so a sampled count
// comes out the same on every run. The search works on a global record table, which its test swaps
// for a local array and then puts back.
class PlacementGeometry : public ::testing::Test {
protected:
    void SetUp() override {
        port_fpu_enable_flush_to_zero();
        math_randomSeed(12345);
    }
};

// Fields not assigned here stay zero from the memset. The low two bits of kindShape hold the shape
// and the kind sits above them, so kind 4 with shape 1 gives 17. The sines and cosines are stored
// beside the angles, so changing yaw or pitch afterwards would leave them stale.
Placement make(u8 shape, s16 a, s16 h, s16 d, float yawDeg = 0, float pitchDeg = 0) {
    Placement p;
    memset(&p, 0, sizeof(p));
    p.x = 100;
    p.y = 50;
    p.z = -300;
    p.sizeA = a;
    p.sizeB = h;
    p.sizeC = d;
    p.yaw = yawDeg;
    p.pitch = pitchDeg;
    p.kindShape = (u8)(4 << 2 | shape);
    p.sinPitch = std::sin(pitchDeg * (float)M_PI / 180);
    p.cosPitch = std::cos(pitchDeg * (float)M_PI / 180);
    p.sinYaw = std::sin(yawDeg * (float)M_PI / 180);
    p.cosYaw = std::cos(yawDeg * (float)M_PI / 180);
    return p;
}

TEST_F(PlacementGeometry, GroundPlanePointsFollowTheirDraws) {
    // Cylinder: the same draws, replayed, give the point the cylinder's formula gives.
    Placement cyl = make(PLACEMENT_CYLINDER, 40, 30, 0);
    u64 state = math_randomState;
    float x, z, top, bottom;
    placement_randomPointXZ(&cyl, &x, &z, &top, &bottom);
    // Rewinding the state makes the two draws below the same ones the call used. Their order
    // matters: first the angle byte, then the radius fraction.
    math_randomState = state;
    u32 a = math_random() & 0xFF;
    float r = 40 * math_randomFloat();
    EXPECT_EQ(x, 100 + r * math_cosByte(a));
    EXPECT_EQ(z, -300 - r * math_sinByte(a));
    EXPECT_EQ(top, 80);
    EXPECT_EQ(bottom, 50);

    Placement sphere = make(PLACEMENT_SPHERE, 40, 30, 0);
    placement_randomPointXZ(&sphere, &x, &z, &top, &bottom);
    // The sphere reaches sizeB below its centre, 50 - 30 = 20, while the cylinder above stops at
    // its base, 50.
    EXPECT_EQ(bottom, 20);

    // A box turned by 90 degrees: its local x runs along -z.
    Placement box = make(PLACEMENT_BOX, 10, 30, 200, 90.0f);
    for (int i = 0; i < 200; i++) {
        placement_randomPointXZ(&box, &x, &z, &top, &bottom);
        EXPECT_LE(std::fabs(x - 100), 200.01f);
        EXPECT_LE(std::fabs(z + 300), 10.01f);
    }

    // A point draws nothing and always answers the same.
    Placement point = make(PLACEMENT_POINT, 5, 30, 0);
    state = math_randomState;
    placement_randomPointXZ(&point, &x, &z, &top, &bottom);
    EXPECT_EQ(math_randomState, state);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(z, -300);
    EXPECT_EQ(top, 80);
    EXPECT_EQ(bottom, 20);
}

// A world point in the placement's own frame, as the zone test takes it:
// lateral x', up y' (0 at the base) and forward z'.
void toLocal(const Placement& p, const Vec3f& w, float* lx, float* ly, float* lz) {
    // Yaw is undone first, then pitch. With yaw 90 and no pitch, a world offset of (5, 0, 0) gives
    // x' = 0, t = 5 and z' = 5.
    float dx = w.x - p.x, dy = w.y - p.y, dz = w.z - p.z;
    *lx = p.cosYaw * dx - p.sinYaw * dz;
    float t = p.sinYaw * dx + p.cosYaw * dz;
    *lz = p.cosPitch * t - p.sinPitch * dy;
    *ly = p.sinPitch * t + p.cosPitch * dy;
}

TEST_F(PlacementGeometry, VolumePointsStayInsideTheirShapes) {
    Placement sphere = make(PLACEMENT_SPHERE, 60, 0, 0);
    for (int i = 0; i < 300; i++) {
        Vec3f p;
        placement_randomPoint(&sphere, &p);
        float dx = p.x - 100, dy = p.y - 50, dz = p.z + 300;
        EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), 60.01f);
    }
    // Cylinders and boxes, unturned and turned: every point lies inside the
    // volume that the zone test sees, and the cylinder's points cluster
    // toward its axis.
    const float turns[][2] = {{0, 0}, {0, 90}, {30, 0}, {45, 120}, {-20, 200}};
    // Each pair is pitch, then yaw; make takes yaw first, hence the swapped indices below.
    for (const auto& turn : turns) {
        SCOPED_TRACE("pitch " + std::to_string(turn[0]) + " yaw " + std::to_string(turn[1]));
        Placement cyl = make(PLACEMENT_CYLINDER, 60, 40, 0, turn[1], turn[0]);
        Placement box = make(PLACEMENT_BOX, 10, 40, 20, turn[1], turn[0]);
        int nearAxis = 0, outside = 0;
        for (int i = 0; i < 300; i++) {
            Vec3f p;
            float x, y, z;
            placement_randomPoint(&cyl, &p);
            toLocal(cyl, p, &x, &y, &z);
            // Misses are counted rather than asserted, so a bad volume reports one total per turn
            // instead of hundreds of failures. The 0.01 allows for float rounding.
            outside += std::sqrt(x * x + z * z) > 60.01f || y < -0.01f || y > 40.01f;
            nearAxis += std::sqrt(x * x + z * z) < 30;
            placement_randomPoint(&box, &p);
            toLocal(box, p, &x, &y, &z);
            outside += std::fabs(x) > 10.01f || std::fabs(z) > 20.01f || y < -0.01f || y > 40.01f;
        }
        EXPECT_EQ(outside, 0);
        // A radius drawn evenly puts about 150 of the 300 points within 30, an even spread over
        // the disc about 75; 120 lies between the two.
        EXPECT_GT(nearAxis, 120);  // half within half the radius (a quarter if spread evenly)
    }

    Placement point = make(PLACEMENT_POINT, 5, 30, 0);
    u64 state = math_randomState;
    Vec3f p;
    placement_randomPoint(&point, &p);
    EXPECT_EQ(math_randomState, state);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 50);
    EXPECT_EQ(p.z, -300);
}

TEST_F(PlacementGeometry, AreasAndVolumesAreTheGamesWeights) {
    struct Case {
        u8 shape;
        float area, volume;
    };
    // These are weights, not strict geometry: the box's area is 4 * 10 * 5 = 200, yet its volume
    // is 10 * 5 * 20 = 1000, without the factor 4. A point weighs 1, not 0.
    const Case cases[] = {
        {PLACEMENT_CYLINDER, 3.1415927f * 100, 3.1415927f * 100 * 20},
        {PLACEMENT_SPHERE, 3.1415927f * 100, 1000 * 1.0471976f},
        {PLACEMENT_BOX, 4 * 10 * 5, 10 * 5 * 20},
        {PLACEMENT_POINT, 1, 1},
    };
    for (const Case& c : cases) {
        Placement p = make(c.shape, 10, 20, 5);
        EXPECT_FLOAT_EQ(placement_area(&p), c.area) << (int)c.shape;
        EXPECT_FLOAT_EQ(placement_volume(&p), c.volume) << (int)c.shape;
    }
}

TEST_F(PlacementGeometry, SearchFindsTheLastMatchInTheCutRange) {
    Placement records[8];
    // Kinds run 0, 1, 2, 0, 1, 2, 0, 1, so kind 1 sits at 1, 4 and 7. Subkinds and valueC are
    // unique to each record.
    for (int i = 0; i < 8; i++) {
        records[i] = make(PLACEMENT_CYLINDER, 10, 20, 5);
        records[i].kindShape = (u8)(i % 3 << 2 | PLACEMENT_SPHERE);
        records[i].subKind = (u8)i;
        records[i].valueC = 0x100 + i;
    }
    // The local array dies with this test, so the globals must be restored before it returns.
    Placement* saved = placement_records;
    s32 savedCount = placement_count;
    placement_records = records;
    placement_count = 8;
    Placement t = make(PLACEMENT_CYLINDER, 0, 0, 0);
    t.kindShape = 1;  // the kind itself
    t.subKind = 3;
    t.valueC = 0x104;
    struct Case {
        s32 first, last;
        u32 select;
        s32 want;  // index, -1 none
    };
    // Subkind 3 fits only record 3 and valueC 0x104 only record 4: matching either gives the later
    // one, 4, and matching both gives none. Position fits all eight, so adding it to subkind
    // leaves 3. The template's zero sizes fit no record.
    const Case cases[] = {
        {5, 2, PLACEMENT_MATCH_KIND, 4},                    // scans 2, 3, 4: kinds 2, 0, 1
        {2, 5, PLACEMENT_MATCH_KIND, 4},
        {0, 100, PLACEMENT_MATCH_KIND, 7},                  // cut at the count
        {-5, 3, PLACEMENT_MATCH_KIND, 1},
        {0, 8, 0, -1},                                      // nothing selected
        {0, 8, PLACEMENT_MATCH_ALL, 7},                     // every one of nothing
        {0, 8, PLACEMENT_MATCH_SUBKIND | PLACEMENT_MATCH_EMITTER, 4},  // any
        {0, 8, PLACEMENT_MATCH_SUBKIND | PLACEMENT_MATCH_EMITTER | PLACEMENT_MATCH_ALL, -1},
        {0, 8, PLACEMENT_MATCH_POSITION | PLACEMENT_MATCH_SUBKIND | PLACEMENT_MATCH_ALL, 3},
        {0, 8, PLACEMENT_MATCH_SIZES, -1},
    };
    for (const Case& c : cases) {
        Placement* got = placement_findInRange(c.first, c.last, c.select, &t);
        EXPECT_EQ(got, c.want < 0 ? nullptr : &records[c.want]) << c.first << " " << c.last << " " << c.select;
    }
    // The same range and selection find record 7 with a template, so the null result comes from
    // the missing template alone.
    EXPECT_EQ(placement_findInRange(0, 8, PLACEMENT_MATCH_KIND, nullptr), nullptr);
    placement_records = saved;
    placement_count = savedCount;
}

}  // namespace
