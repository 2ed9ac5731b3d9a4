// The world ray cast against a brute-force ray/triangle test over every
// triangle of the map.
#include <cmath>

#include "collision_fixture.h"
#include "game/collision/collision_ray.h"

namespace {

// Checks the world ray cast by firing 3000 seeded random rays at a map of 400 random triangles and
// solving each ray twice. The reference loops over the same triangle soup the map was built from,
// in doubles, and returns the nearest hit with its index. Hit or miss, distance, vertices and hit
// point must then agree, apart from the counted rays where the cast reports a farther triangle.
struct Hit {
    bool hit = false;
    double distance = 0;
    int index = -1;
};

// Moller-Trumbore over every triangle, the nearest in front of the start.
Hit brute_ray(const std::vector<SoupTri>& soup, const double o[3], const double d[3], double limit) {
    Hit best;
    // The direction is not normalised, so t counts multiples of d; multiplying by this length
    // turns it into world distance.
    double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (size_t i = 0; i < soup.size(); i++) {
        double p[3][3];
        for (int k = 0; k < 3; k++)
            for (int c = 0; c < 3; c++) p[k][c] = soup[i].v[k][c];
        double e1[3], e2[3], s[3];
        for (int c = 0; c < 3; c++) e1[c] = p[1][c] - p[0][c], e2[c] = p[2][c] - p[0][c], s[c] = o[c] - p[0][c];
        double h[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
        double a = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
        // A determinant near zero means the ray runs parallel to the triangle's plane, and
        // dividing by it would be meaningless. Taking the absolute value lets both facings count
        // as hits.
        if (std::fabs(a) < 1e-12) continue;
        double u = (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]) / a;
        double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
        double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / a;
        double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / a;
        if (u < 0 || v < 0 || u + v > 1 || t < 0) continue;
        double dist = t * len;
        // Strict comparisons leave out a hit exactly at the limit and keep the lower index on a
        // tie.
        if (dist < limit && (!best.hit || dist < best.distance)) best = {true, dist, (int)i};
    }
    return best;
}

TEST(CollisionRay, MatchesABruteForceSearchOverEveryTriangle) {
    collision_fresh_ram();
    std::mt19937 rng(5702);
    std::vector<SoupTri> soup = random_soup(rng, 400);
    collision_build_soup(soup);
    std::uniform_real_distribution<double> pos(-5000, 5000), y(-100, 300), dir(-1, 1);
    int hits = 0, misses = 0, beyond = 0;
    for (int i = 0; i < 3000; i++) {
        double o[3] = {pos(rng), y(rng), pos(rng)};
        double d[3] = {dir(rng), dir(rng) * 0.3, dir(rng)};
        // Every third ray is cut off at 3000; the others pass 0, which stands for no limit and
        // becomes 1e30 for the reference.
        double limit = i % 3 == 0 ? 3000 : 0;
        Hit want = brute_ray(soup, o, d, limit != 0 ? limit : 1e30);
        CollisionTri tri;
        s16 vertices[9];
        float hx, hy, hz, distance;
        // Starts at a value other than the expected -1, so the later check proves the cast wrote
        // it.
        s32 prop = 7;
        s32 got = collision_castRayWorld((float)o[0], (float)o[1], (float)o[2], (float)d[0], (float)d[1], (float)d[2],
                                         &tri, vertices, &hx, &hy, &hz, &distance, &prop, nullptr, (float)limit);
        // A hit found in one leaf ends the walk: a nearer triangle listed
        // only in a later leaf is not reached. Such rays are rare here; they
        // are left out rather than restating the walk.
        if (got && want.hit && distance > want.distance + 0.5) {
            beyond++;
            continue;
        }
        ASSERT_EQ(got != 0, want.hit) << "ray " << i;
        if (!want.hit) {
            misses++;
            continue;
        }
        hits++;
        // The tolerance grows with distance: at 3000 it is 0.5 + 0.3 = 0.8.
        EXPECT_NEAR(distance, want.distance, 0.5 + want.distance * 1e-4) << "ray " << i;
        EXPECT_EQ(prop, -1);
        double dist3 = 0;
        for (int k = 0; k < 3; k++) {
            for (int c = 0; c < 3; c++) EXPECT_EQ(vertices[3 * k + c], soup[want.index].v[k][c]) << "ray " << i;
        }
        double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        double expect[3] = {o[0] + d[0] / len * want.distance, o[1] + d[1] / len * want.distance,
                            o[2] + d[2] / len * want.distance};
        dist3 = std::fabs(hx - expect[0]) + std::fabs(hy - expect[1]) + std::fabs(hz - expect[2]);
        EXPECT_LT(dist3, 1.5) << "ray " << i;
    }
    // These floors stop the test passing on rays that nearly all hit or all miss, and the cap
    // below keeps the skipped rays under 1% of the 3000.
    EXPECT_GT(hits, 300);
    EXPECT_GT(misses, 300);
    EXPECT_LT(beyond, 30);
    // A zero direction never hits.
    EXPECT_EQ(collision_castRayWorld(0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, 0),
              0);
}

}  // namespace
