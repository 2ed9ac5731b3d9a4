// The shadow gathers' projection, rejection and buffer room, and the
// sphere-in-view test.
#include <cmath>

#include "collision_fixture.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_shadow.h"

namespace {

// A light 300 above the origin looking straight down: u = x, v = z,
// depth = y - 300 (negative below the light).
ShadowVolume light_volume() {
    ShadowVolume v = {};
    v.transform[0][0] = 1;   // x -> u
    v.transform[2][1] = 1;   // z -> v
    v.transform[1][2] = 1;   // y -> depth
    v.transform[3][2] = -300;
    v.scaleU = v.scaleV = 1;
    v.nearDepth = -100000, v.farDepth = 0;
    v.minX = -200, v.maxX = 200, v.minZ = -200, v.maxZ = 200;
    v.triangles = collision_setTriangles[0];
    return v;
}

SoupTri tri_at(s16 x, s16 z) { return {{{x, 0, z}, {(s16)(x + 100), 0, z}, {x, 0, (s16)(z + 100)}}}; }

TEST(CollisionShadow, MapTrianglesUnderTheLight) {
    std::vector<SoupTri> soup = {tri_at(-150, -150), tri_at(0, 0), tri_at(50, -150), tri_at(-100, 50), tri_at(0, 50)};
    soup.push_back(tri_at(1000, 0));  // 5: outside the shadow's box
    SoupTri away = tri_at(0, 0);      // 6: wound the other way, facing away
    std::swap(away.v[1], away.v[2]);
    soup.push_back(away);
    collision_fresh_ram();
    collision_build_soup(soup);
    ShadowVolume vol = light_volume();
    u32 bits[2] = {0x7F, 0};
    vol.bitsEnd = bits + 2;

    std::vector<u8> buffer(10 * SHADOW_RECORD_SIZE + 4, 0xAA);
    u8* end = collision_gatherMapTrisInBox(bits, buffer.data(), &vol, buffer.data() + 10 * SHADOW_RECORD_SIZE);
    ASSERT_EQ(end - buffer.data(), 5 * (long)SHADOW_RECORD_SIZE);
    ShadowVertex r[3];
    memcpy(r, buffer.data() + SHADOW_RECORD_SIZE, sizeof r);  // triangle 1
    EXPECT_EQ(r[1].u, 100.0f);
    EXPECT_EQ(r[2].v, 100.0f);
    EXPECT_EQ(r[0].depth, -300.0f);
    EXPECT_EQ(r[0].outcode, 0u);
    EXPECT_EQ(r[1].vertex, collision_setTriangles[0][1].v[1]);

    // Room for exactly three records keeps two; nothing is written past the end.
    std::fill(buffer.begin(), buffer.end(), 0xAA);
    end = collision_gatherMapTrisInBox(bits, buffer.data(), &vol, buffer.data() + 3 * SHADOW_RECORD_SIZE);
    EXPECT_EQ(end - buffer.data(), 2 * (long)SHADOW_RECORD_SIZE);
    for (size_t i = 2 * SHADOW_RECORD_SIZE; i < buffer.size(); i++) ASSERT_EQ(buffer[i], 0xAA) << i;

    // A light too close for the triangles' spread: their corners leave the
    // sides; one wholly beyond a side is dropped.
    vol.transform[3][2] = -10;
    vol.minX = -2000, vol.maxX = 2000;
    u32 far_bit[1] = {1u << 5};
    vol.bitsEnd = far_bit + 1;
    EXPECT_EQ(collision_gatherMapTrisInBox(far_bit, buffer.data(), &vol, buffer.data() + buffer.size()), buffer.data());
}

// One view looking down -z from the origin, 60 by 45 degrees.
TEST(CollisionCull, SphereInView) {
    View view = {};
    float a = -30.0f * (float)M_PI / 180, b = 22.5f * (float)M_PI / 180;
    view.cullPlanes[0] = {cosf(a), 0, sinf(a)};
    view.cullPlanes[1] = {-cosf(a), 0, sinf(a)};
    view.cullPlanes[2] = {0, -cosf(b), -sinf(b)};
    view.cullPlanes[3] = {0, cosf(b), -sinf(b)};
    FloatMatrix camera = {};
    for (int i = 0; i < 4; i++) camera.m[i][i] = 1;
    view_defaultNear = 10;
    struct Case {
        float x, y, z, r;
        s32 want;
    } cases[] = {
        {0, 0, -500, 10, -500},
        {0, 0, 500, 10, 0},        // behind
        {0, 0, -5, 1, 0},          // before the near plane
        {0, 0, -20500, 100, 0},    // beyond far
        {0, 0, -20050, 100, -20050},
        {320, 0, -500, 10, 0},     // right of the 30-degree side (x = 288.7 at this depth)
        {295, 0, -500, 10, -500},  // beyond it, but within the radius
        {-320, 0, -500, 10, 0},
        {0, 250, -500, 10, 0},     // above the 22.5-degree side
        {0, 0, -0.4f, 20, 1},      // a depth that rounds to 0 answers 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(cull_sphereInView(&view, &camera, c.x, c.y, c.z, c.r, c.r, 20000), c.want) << c.x << " " << c.y
                                                                                              << " " << c.z;
    // The vertical radius alone widens the vertical sides.
    EXPECT_EQ(cull_sphereInView(&view, &camera, 0, 250, -500, 10, 60, 20000), -500);
    EXPECT_EQ(cull_sphereInView(nullptr, &camera, 0, 0, -500, 10, 10, 20000), 0);
}

// A projecting matrix (ratios 1.5 across and 2 up, looking down -z), scaled
// by 3 throughout as the game's projections are.
TEST(CollisionCull, BoxInViewOfAProjectingMatrix) {
    FloatMatrix m = {};
    m.m[0][0] = 1.5f * 3, m.m[1][1] = 2.0f * 3, m.m[2][3] = -1.0f * 3;
    m.m[2][2] = -1.0f * 3, m.m[3][2] = -20.0f * 3;
    struct Case {
        float x, y, z;
        s32 want;
    } cases[] = {
        {0, 0, -1000, 1000},
        {0, 0, -25000, 0},   // beyond the depth limit
        {0, 0, 1000, 0},     // behind the eye
        {900, 0, -1000, 1000},
        {1100, 0, -1000, 0},  // |1.5 x| - 480 x 0.7071 x 1.5 beyond the depth
        {0, 600, -1000, 1000},
        {0, 700, -1000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cull_sphereInViewMatrix(&m, 0, c.x, c.y, c.z, 480, 240, 20000), c.want) << c.x << " " << c.y << " "
                                                                                          << c.z;
}

}  // namespace
