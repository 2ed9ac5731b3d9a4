// The world ray cast. The ray's direction is scaled to length 65536; its
// ground-plane line (one of x and z through the other) rejects triangles
// whose boxes it misses before the exact plane test. Leaves are visited in
// the order the line crosses them; the first leaf that gives a hit ends the
// walk, since no later leaf can hold a nearer one.
#include "game/collision/collision_ray.h"

#include <cmath>

#include "port_ram.h"

namespace {

constexpr float RAY_LENGTH = 65536.0f;
constexpr float RAY_UNLIMITED = 281474976710656.0f;  // 2^48
constexpr float ZERO_SLOPE = 0.0001f;
constexpr float LEAF_STEP = 10.0f;  // past a leaf's side, into the next
constexpr float BOX_SLACK = 1.0f;

struct RayContext {
    float start[3];
    float dir[3];
    bool xMajor;       // z = slope x + intercept, else x = slope z + intercept
    float slope, intercept;
    float best;
    float hit[3];
    s32 index;         // -1 none
};

// The ground line misses the box when it lies above it at both ends of its
// range on the independent axis, or below it at both.
bool ray_lineMissesBox(const RayContext& r, const CollisionBounds& b) {
    float lo, hi, a, c;
    if (r.xMajor) {
        a = r.slope * b.minX + r.intercept, c = r.slope * b.maxX + r.intercept, lo = b.minZ, hi = b.maxZ;
    } else {
        a = r.slope * b.minZ + r.intercept, c = r.slope * b.maxZ + r.intercept, lo = b.minX, hi = b.maxX;
    }
    return (a >= hi && c >= hi) || (a < lo && c < lo);
}

bool ray_hitsTri(RayContext& r, s32 index) {
    const CollisionTri& t = collision_curTriangles[index];
    const CollisionBounds& b = collision_curBounds[index];
    const CollisionHeight& h = collision_curHeights[index];
    float p[3][3];
    for (s32 k = 0; k < 3; k++) {
        const s16* v = collision_vertex(0, t.v[k]);
        p[k][0] = v[0], p[k][1] = v[1], p[k][2] = v[2];
    }
    float nx = (p[0][1] - p[1][1]) * (p[0][2] - p[2][2]) - (p[0][1] - p[2][1]) * (p[0][2] - p[1][2]);
    float ny = (p[0][2] - p[1][2]) * (p[0][0] - p[2][0]) - (p[0][2] - p[2][2]) * (p[0][0] - p[1][0]);
    float nz = (p[0][1] - p[2][1]) * (p[0][0] - p[1][0]) - (p[0][1] - p[1][1]) * (p[0][0] - p[2][0]);
    float denominator = nx * r.dir[0] + ny * r.dir[1] + nz * r.dir[2];
    if (denominator == 0.0f) return false;
    float t0 = ((nx * p[0][0] + ny * p[0][1] + nz * p[0][2]) - (nx * r.start[0] + ny * r.start[1] + nz * r.start[2])) /
               denominator;
    if (t0 < 0.0f) return false;
    float q[3] = {r.start[0] + t0 * r.dir[0], r.start[1] + t0 * r.dir[1], r.start[2] + t0 * r.dir[2]};
    if (q[0] < b.minX - BOX_SLACK || q[0] > b.maxX + BOX_SLACK || q[2] < b.minZ - BOX_SLACK ||
        q[2] > b.maxZ + BOX_SLACK || q[1] < h.minY - BOX_SLACK || q[1] > h.maxY + BOX_SLACK)
        return false;
    float dx = q[0] - r.start[0], dy = q[1] - r.start[1], dz = q[2] - r.start[2];
    float distance = sqrtf(dx * dx + dy * dy + dz * dz);
    if (!(distance < r.best)) return false;
    // Edge sides in the coordinate plane across the normal's largest component.
    s32 u = 1, w = 2;
    float ax = fabsf(nx), ay = fabsf(ny), az = fabsf(nz);
    if (ay >= ax && ay >= az) u = 0, w = 2;
    else if (az >= ax && az >= ay) u = 0, w = 1;
    s32 positive = 0;
    for (s32 k = 0; k < 3; k++) {
        const float* e0 = p[k];
        const float* e1 = p[(k + 1) % 3];
        float side = (e1[u] - e0[u]) * (q[w] - e0[w]) - (e1[w] - e0[w]) * (q[u] - e0[u]);
        positive += side >= 0.0f;
    }
    if (positive != 0 && positive != 3) return false;
    r.best = distance;
    r.hit[0] = q[0], r.hit[1] = q[1], r.hit[2] = q[2];
    r.index = index;
    return true;
}

// The first leaf in depth-first order whose square holds the point, other than skip.
const CollisionNode* ray_findLeaf(s32 x, s32 z, const CollisionNode* skip) {
    const CollisionNode* n = collision_curTree;
    while (n != nullptr) {
        if (collision_nodeHolds(n, x, z)) {
            const CollisionNode* child = collision_nodeChild(n);
            if (child != nullptr) {
                n = child;
                continue;
            }
            if (n != skip) return n;
        }
        n = collision_nodeNext(n);
    }
    return nullptr;
}

// Where the ray's ground line leaves the leaf's square, moved LEAF_STEP on
// each axis it travels along.
void ray_leafExit(const RayContext& r, const CollisionNode* leaf, float* x, float* z) {
    float h = leaf->halfSize;
    float t = RAY_UNLIMITED;
    if (r.dir[0] != 0.0f) {
        float side = leaf->centreX + (r.dir[0] > 0 ? h : -h);
        t = fminf(t, (side - r.start[0]) / r.dir[0]);
    }
    if (r.dir[2] != 0.0f) {
        float side = leaf->centreZ + (r.dir[2] > 0 ? h : -h);
        t = fminf(t, (side - r.start[2]) / r.dir[2]);
    }
    *x = r.start[0] + t * r.dir[0];
    *z = r.start[2] + t * r.dir[2];
    if (r.dir[0] != 0.0f) *x += r.dir[0] > 0 ? LEAF_STEP : -LEAF_STEP;
    if (r.dir[2] != 0.0f) *z += r.dir[2] > 0 ? LEAF_STEP : -LEAF_STEP;
}

void ray_walkMap(RayContext& r, float maxDistance) {
    if (collision_curTree == nullptr) return;
    const CollisionNode* leaf = ray_findLeaf((s32)r.start[0], (s32)r.start[2], nullptr);
    while (leaf != nullptr) {
        bool hit = false;
        const u8* p = collision_leafList(leaf);
        for (s32 index = 0; collision_leafNext(&p, &index);) {
            if (ray_lineMissesBox(r, collision_curBounds[index])) continue;
            hit |= ray_hitsTri(r, index);
        }
        if (hit) return;
        float x, z;
        ray_leafExit(r, leaf, &x, &z);
        if (maxDistance != 0.0f) {
            float gx = x - r.start[0], gz = z - r.start[2];
            if (sqrtf(gx * gx + gz * gz) >= maxDistance) return;
        }
        leaf = ray_findLeaf((s32)x, (s32)z, leaf);
    }
}

}  // namespace

s32 collision_castRayWorld(float x, float y, float z, float dx, float dy, float dz, CollisionTri* triangleOut,
                           s16* verticesOut, float* hitXOut, float* hitYOut, float* hitZOut, float* distanceOut,
                           s32* propOut, u32* surfaceOut, float maxDistance) {
    collision_selectArea(COLLISION_SET_MAP);
    if (dx == 0.0f && dy == 0.0f && dz == 0.0f) return 0;
    float scale = RAY_LENGTH / sqrtf(dx * dx + dy * dy + dz * dz);
    RayContext r = {{x, y, z}, {dx * scale, dy * scale, dz * scale}, false, 0, 0, 0, {0, 0, 0}, -1};
    r.xMajor = fabsf(r.dir[0]) > fabsf(r.dir[2]);
    if (r.xMajor) {
        r.slope = r.dir[2] / r.dir[0];
        r.intercept = z - r.slope * x;
    } else {
        r.slope = r.dir[0] / (r.dir[2] != 0.0f ? r.dir[2] : ZERO_SLOPE);
        r.intercept = x - r.slope * z;
    }
    r.best = maxDistance != 0.0f ? maxDistance : RAY_UNLIMITED;
    ray_walkMap(r, maxDistance);
    if (r.index < 0) return 0;
    const CollisionTri& t = collision_curTriangles[r.index];
    if (triangleOut != nullptr) *triangleOut = t;
    if (verticesOut != nullptr)
        for (s32 k = 0; k < 3; k++)
            for (s32 c = 0; c < 3; c++) verticesOut[3 * k + c] = collision_vertex(0, t.v[k])[c];
    if (hitXOut != nullptr) *hitXOut = r.hit[0];
    if (hitYOut != nullptr) *hitYOut = r.hit[1];
    if (hitZOut != nullptr) *hitZOut = r.hit[2];
    if (distanceOut != nullptr) *distanceOut = r.best;
    if (propOut != nullptr) *propOut = -1;
    if (surfaceOut != nullptr) *surfaceOut = collision_mapSurface(r.index);
    return 1;
}
