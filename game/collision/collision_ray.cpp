// The world ray cast. The ray's direction is scaled to length 65536; its
// ground-plane line (one of x and z through the other) rejects triangles
// whose boxes it misses before the exact plane test. Leaves are visited in
// the order the line crosses them; the first leaf that gives a hit ends the
// walk, since no later leaf can hold a nearer one. Then the props whose
// spheres the ray meets are tested; a nearer prop hit replaces the map's.
#include "game/collision/collision_ray.h"

#include <cmath>

#include "game/collision/collision_props.h"
#include "game/core/prop.h"
#include "game/levels/prop_passes.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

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
    s32 prop;          // the prop hit, -1 the map
};

// The triangles a test reads: a set's arrays and the vertex base.
struct RayTris {
    const CollisionTri* tris;
    const CollisionBounds* bounds;
    const CollisionHeight* heights;
    u32 base;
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

bool ray_hitsTri(RayContext& r, const RayTris& set, s32 index) {
    const CollisionTri& t = set.tris[index];
    const CollisionBounds& b = set.bounds[index];
    const CollisionHeight& h = set.heights[index];
    float p[3][3];
    for (s32 k = 0; k < 3; k++) {
        const s16* v = collision_vertex(set.base, t.v[k]);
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
        const RayTris map = {collision_curTriangles, collision_curBounds, collision_curHeights, 0};
        for (s32 index = 0; collision_leafNext(&p, &index);) {
            if (ray_lineMissesBox(r, collision_curBounds[index])) continue;
            hit |= ray_hitsTri(r, map, index);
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

// Whether the ray's line meets the sphere at a parameter of 0 or more (a
// start inside the sphere counts).
bool ray_meetsSphere(const RayContext& r, float cx, float cy, float cz, float radius) {
    float ox = cx - r.start[0], oy = cy - r.start[1], oz = cz - r.start[2];
    float dd = r.dir[0] * r.dir[0] + r.dir[1] * r.dir[1] + r.dir[2] * r.dir[2];
    float t = (ox * r.dir[0] + oy * r.dir[1] + oz * r.dir[2]) / dd;
    float qx = ox - t * r.dir[0], qy = oy - t * r.dir[1], qz = oz - t * r.dir[2];
    float miss = qx * qx + qy * qy + qz * qz;
    float r2 = radius * radius;
    if (miss > r2) return false;
    float half = sqrtf((r2 - miss) / dd);
    return t + half >= 0.0f;
}

// The props whose spheres the ray meets, in list A (the first 40), their
// polygons brought into world space and tested like the map's.
void ray_testProps(RayContext& r) {
    collision_selectArea(COLLISION_SET_PROPS);
    s32 count = 0;
    for (s32 i = 0; i < prop_count && count < (s32)COLLISION_PROP_LIST; i++) {
        const Prop* p = &prop_array[i];
        if (prop_isRemoved(p) || (p->collision & COLLISION_PROP_MODE_MASK) == COLLISION_PROP_MODE_NONE) continue;
        float radius = p->sizeA > p->sizeB ? p->sizeA : p->sizeB;
        if (ray_meetsSphere(r, p->position[0], p->position[1], p->position[2], radius))
            collision_propListA[count++] = (u16)i;
    }
    collision_propCountA = count;
    if (count == 0 || collision_curTriangles == nullptr) return;
    port_traced_node_list_apply(count, collision_propListA, 0);
    for (s32 k = 0; k < count; k++) {
        s32 n = collision_propListA[k];
        const u8* vertices = collision_propVertices(n);
        if (vertices == nullptr) continue;
        const Prop* p = &prop_array[n];
        const RayTris set = {collision_curTriangles, collision_curBounds, collision_curHeights,
                             (u32)(uintptr_t)vertices};
        for (u32 t = p->firstHitPoly; t < p->firstHitPoly + p->hitPolyCount; t++) {
            if (ray_lineMissesBox(r, collision_curBounds[t])) continue;
            if (ray_hitsTri(r, set, (s32)t)) r.prop = n;
        }
    }
}

}  // namespace

s32 collision_castRayWorld(float x, float y, float z, float dx, float dy, float dz, CollisionTri* triangleOut,
                           s16* verticesOut, float* hitXOut, float* hitYOut, float* hitZOut, float* distanceOut,
                           s32* propOut, u32* surfaceOut, float maxDistance) {
    collision_selectArea(COLLISION_SET_MAP);
    if (dx == 0.0f && dy == 0.0f && dz == 0.0f) return 0;
    float scale = RAY_LENGTH / sqrtf(dx * dx + dy * dy + dz * dz);
    RayContext r = {{x, y, z}, {dx * scale, dy * scale, dz * scale}, false, 0, 0, 0, {0, 0, 0}, -1, -1};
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
    ray_testProps(r);
    if (r.index < 0) return 0;
    bool prop = r.prop >= 0;
    const CollisionTri* tris = collision_setTriangles[prop ? COLLISION_SET_PROPS : COLLISION_SET_MAP];
    const CollisionTri& t = tris[r.index];
    u32 base = prop ? (u32)(uintptr_t)collision_propVertices(r.prop) : 0;
    if (triangleOut != nullptr) *triangleOut = t;
    if (verticesOut != nullptr)
        for (s32 k = 0; k < 3; k++)
            for (s32 c = 0; c < 3; c++) verticesOut[3 * k + c] = collision_vertex(base, t.v[k])[c];
    if (hitXOut != nullptr) *hitXOut = r.hit[0];
    if (hitYOut != nullptr) *hitYOut = r.hit[1];
    if (hitZOut != nullptr) *hitZOut = r.hit[2];
    if (distanceOut != nullptr) *distanceOut = r.best;
    if (propOut != nullptr) *propOut = r.prop;
    if (surfaceOut != nullptr) *surfaceOut = prop ? collision_propSurface(r.prop, r.index) : collision_mapSurface(r.index);
    return 1;
}

s32 collision_lineClear(float x0, float y0, float z0, float x1, float y1, float z1) {
    float dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
    float length = sqrtf(dx * dx + dy * dy + dz * dz);
    if (length == 0.0f) return 1;
    return !port_traced_cast_ray(x0, y0, z0, dx, dy, dz, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, length);
}
