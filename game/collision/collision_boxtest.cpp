// Triangle/box overlap: the triangle-cube test of Voorhies (Graphics Gems
// III) with the unit cube stretched to a box of half sizes (hx, hy, hz). Each
// vertex gets outcodes against the box's six faces, its twelve edge bevels
// and its eight corner planes; a bit the three share separates them. Then the
// triangle's edges are clipped against the faces they cross, and the box's
// four diagonals are cut with the triangle's plane.
#include "game/collision/collision_boxtest.h"

#include <cmath>

#include "port_ram.h"

GAME_BSS CollisionPlane collision_plane;
GAME_BSS float collision_boxSize[3];
GAME_BSS float collision_boxHalf[3];
GAME_BSS float collision_boxRatioY;
GAME_BSS float collision_boxRatioZ;

namespace {

constexpr float BOX_EPSILON = 0.005f;
constexpr float SIDE_SLACK = 1.0f;         // edge-side values within this of 0 count as either side
constexpr float ZERO_DENOMINATOR = 0.0001f;

struct P3 {
    float x, y, z;
};

u32 box_faceCode(const P3& p, float hx, float hy, float hz) {
    u32 c = 0;
    if (p.x > hx) c |= 0x01;
    if (p.x < -hx) c |= 0x02;
    if (p.y > hy) c |= 0x04;
    if (p.y < -hy) c |= 0x08;
    if (p.z > hz) c |= 0x10;
    if (p.z < -hz) c |= 0x20;
    return c;
}

u32 box_bevelCode(const P3& p, float hx, float hy, float hz) {
    float xy = hx + hy, xz = hx + hz, yz = hy + hz;
    u32 c = 0;
    if (p.x + p.y > xy) c |= 0x001;
    if (p.x - p.y > xy) c |= 0x002;
    if (-p.x + p.y > xy) c |= 0x004;
    if (-p.x - p.y > xy) c |= 0x008;
    if (p.x + p.z > xz) c |= 0x010;
    if (p.x - p.z > xz) c |= 0x020;
    if (-p.x + p.z > xz) c |= 0x040;
    if (-p.x - p.z > xz) c |= 0x080;
    if (p.y + p.z > yz) c |= 0x100;
    if (p.y - p.z > yz) c |= 0x200;
    if (-p.y + p.z > yz) c |= 0x400;
    if (-p.y - p.z > yz) c |= 0x800;
    return c;
}

u32 box_cornerCode(const P3& p, float hx, float hy, float hz) {
    float s = hx + hy + hz;
    u32 c = 0;
    if (p.x + p.y + p.z > s) c |= 0x01;
    if (p.x + p.y - p.z > s) c |= 0x02;
    if (p.x - p.y + p.z > s) c |= 0x04;
    if (p.x - p.y - p.z > s) c |= 0x08;
    if (-p.x + p.y + p.z > s) c |= 0x10;
    if (-p.x + p.y - p.z > s) c |= 0x20;
    if (-p.x - p.y + p.z > s) c |= 0x40;
    if (-p.x - p.y - p.z > s) c |= 0x80;
    return c;
}

// The point at alpha along a to b lies on the box apart from the faces out of mask.
bool box_cutInside(const P3& a, const P3& b, float alpha, u32 mask, float hx, float hy, float hz) {
    P3 p = {a.x + alpha * (b.x - a.x), a.y + alpha * (b.y - a.y), a.z + alpha * (b.z - a.z)};
    return (box_faceCode(p, hx, hy, hz) & mask) == 0;
}

// An edge clipped against each face its ends lie on both sides of.
bool box_edgeInside(const P3& a, const P3& b, u32 crossed, float hx, float hy, float hz) {
    if ((crossed & 0x01) && box_cutInside(a, b, (hx - a.x) / (b.x - a.x), 0x3E, hx, hy, hz)) return true;
    if ((crossed & 0x02) && box_cutInside(a, b, (-hx - a.x) / (b.x - a.x), 0x3D, hx, hy, hz)) return true;
    if ((crossed & 0x04) && box_cutInside(a, b, (hy - a.y) / (b.y - a.y), 0x3B, hx, hy, hz)) return true;
    if ((crossed & 0x08) && box_cutInside(a, b, (-hy - a.y) / (b.y - a.y), 0x37, hx, hy, hz)) return true;
    if ((crossed & 0x10) && box_cutInside(a, b, (hz - a.z) / (b.z - a.z), 0x2F, hx, hy, hz)) return true;
    if ((crossed & 0x20) && box_cutInside(a, b, (-hz - a.z) / (b.z - a.z), 0x1F, hx, hy, hz)) return true;
    return false;
}

u32 box_sideSigns(const P3& v) {
    u32 s = 0;
    if (v.x < SIDE_SLACK) s |= 4;
    if (v.x > -SIDE_SLACK) s |= 32;
    if (v.y < SIDE_SLACK) s |= 2;
    if (v.y > -SIDE_SLACK) s |= 16;
    if (v.z < SIDE_SLACK) s |= 1;
    if (v.z > -SIDE_SLACK) s |= 8;
    return s;
}

P3 box_cross(const P3& a, const P3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
P3 box_sub(const P3& a, const P3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

bool box_pointInTriangle(const P3& p, const P3* t) {
    float lo, hi;
    lo = fminf(t[0].x, fminf(t[1].x, t[2].x)), hi = fmaxf(t[0].x, fmaxf(t[1].x, t[2].x));
    if (p.x > hi + BOX_EPSILON || p.x < lo - BOX_EPSILON) return false;
    lo = fminf(t[0].y, fminf(t[1].y, t[2].y)), hi = fmaxf(t[0].y, fmaxf(t[1].y, t[2].y));
    if (p.y > hi + BOX_EPSILON || p.y < lo - BOX_EPSILON) return false;
    lo = fminf(t[0].z, fminf(t[1].z, t[2].z)), hi = fmaxf(t[0].z, fmaxf(t[1].z, t[2].z));
    if (p.z > hi + BOX_EPSILON || p.z < lo - BOX_EPSILON) return false;
    u32 s01 = box_sideSigns(box_cross(box_sub(t[0], t[1]), box_sub(t[0], p)));
    u32 s12 = box_sideSigns(box_cross(box_sub(t[1], t[2]), box_sub(t[1], p)));
    u32 s20 = box_sideSigns(box_cross(box_sub(t[2], t[0]), box_sub(t[2], p)));
    return (s01 & s12 & s20) != 0;
}

// The diagonal through (1, sy, sz) signs, scaled to the box's corner, cut with
// the plane (the ratios come from the box tested, not the stored one).
bool box_diagonalInside(const P3* t, float sy, float sz, float hx, float hy, float hz) {
    const CollisionPlane& n = collision_plane;
    float w = hx == 0.0f ? 0.0005f : hx;
    float ry = hy / w * sy, rz = hz / w * sz;
    float denominator = n.nx + n.ny * ry + n.nz * rz;
    if (denominator == 0.0f) denominator = ZERO_DENOMINATOR;
    float k = n.d / denominator;
    if (fabsf(k) > hx) return false;
    P3 p = {k, k * ry, k * rz};
    return box_pointInTriangle(p, t);
}

}  // namespace

void collision_setBoxExtents(float sx, float sy, float sz) {
    collision_boxSize[0] = sx, collision_boxSize[1] = sy, collision_boxSize[2] = sz;
    collision_boxHalf[0] = sx * 0.5f, collision_boxHalf[1] = sy * 0.5f, collision_boxHalf[2] = sz * 0.5f;
    float w = sx == 0.0f ? 0.001f : sx;
    collision_boxRatioY = sy / w;
    collision_boxRatioZ = sz / w;
}

void collision_setTrianglePlane(const float* t) {
    float x0 = t[0], y0 = t[1], z0 = t[2], x1 = t[3], y1 = t[4], z1 = t[5], x2 = t[6], y2 = t[7], z2 = t[8];
    CollisionPlane& n = collision_plane;
    n.nx = (y0 - y1) * (z0 - z2) - (y0 - y2) * (z0 - z1);
    n.ny = (z0 - z1) * (x0 - x2) - (z0 - z2) * (x0 - x1);
    n.nz = (y0 - y2) * (x0 - x1) - (y0 - y1) * (x0 - x2);
    n.d = n.nx * x0 + n.ny * y0 + n.nz * z0;
}

s32 collision_triOverlapsBox(const float* tri, float hx, float hy, float hz) {
    const P3 t[3] = {{tri[0], tri[1], tri[2]}, {tri[3], tri[4], tri[5]}, {tri[6], tri[7], tri[8]}};
    collision_setTrianglePlane(tri);
    u32 c[3];
    for (s32 i = 0; i < 3; i++) {
        c[i] = box_faceCode(t[i], hx, hy, hz);
        if (c[i] == 0) return 1;
    }
    if ((c[0] & c[1] & c[2]) != 0) return 0;
    for (s32 i = 0; i < 3; i++) c[i] |= box_bevelCode(t[i], hx, hy, hz) << 8;
    if ((c[0] & c[1] & c[2]) != 0) return 0;
    for (s32 i = 0; i < 3; i++) c[i] |= box_cornerCode(t[i], hx, hy, hz) << 24;
    if ((c[0] & c[1] & c[2]) != 0) return 0;
    static const s32 edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& e : edges) {
        u32 a = c[e[0]], b = c[e[1]];
        if ((a & b) == 0 && box_edgeInside(t[e[0]], t[e[1]], a | b, hx, hy, hz)) return 1;
    }
    if (box_diagonalInside(t, 1, 1, hx, hy, hz) || box_diagonalInside(t, 1, -1, hx, hy, hz) ||
        box_diagonalInside(t, -1, 1, hx, hy, hz) || box_diagonalInside(t, -1, -1, hx, hy, hz))
        return 1;
    return 0;
}

s32 collision_testTriangleBox(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                              float z2) {
    const float t[9] = {x0, y0, z0, x1, y1, z1, x2, y2, z2};
    return collision_triOverlapsBox(t, collision_boxHalf[0], collision_boxHalf[1], collision_boxHalf[2]) ? 0 : 1;
}
