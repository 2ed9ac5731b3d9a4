// The wall sweep and the ledge search. A sweep walks the current set's tree
// leaf by leaf over the ground-plane box of the segment (for the props: the
// hit triangles of the props under the character; for the characters: the hit
// meshes of the others), moves each candidate triangle into the sweep frame
// (x across the motion, y up from the box centre, z along the motion) and
// tests it against the sweep box. A wall that the box meets pushes the end
// point out; after a push the segment is derived again from the new end.
#include "game/collision/collision_sweep.h"

#include <cmath>
#include <cstring>

#include "game/characters/character_kinds.h"
#include "game/characters/character_bounds.h"
#include "game/collision/collision_boxtest.h"
#include "game/collision/collision_floor.h"
#include "game/collision/collision_props.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_visibility.h"
#include "game/collision/collision_world.h"
#include "gfx/gfx_dl.h"
#include "game/core/math_trig.h"
#include "game/core/prop.h"
#include "game/levels/prop_passes.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

GAME_BSS2 u16 collision_ledgeFlags[COLLISION_LEDGE_SLOTS];
GAME_BSS2 u8 collision_wallsIncludeFloors;
GAME_BSS2 u8 collision_preferFaceResponse;
GAME_BSS2 u8 collision_noStepClamp;
GAME_BSS2 float collision_sweepHeight;
GAME_BSS2 float collision_sweepOffset;
GAME_BSS2 float collision_ledgeHeight[2];
GAME_BSS2 float collision_ledgeAngle[2];
GAME_BSS2 float collision_ledgeGrabX;
GAME_BSS2 float collision_ledgeGrabZ;
GAME_BSS2 u16 collision_ledgeEntry[CHARACTER_SLOTS];

namespace {

constexpr u32 DEAD = 0x200;            // Character flagsB
constexpr u32 HAS_HIT_MESH = 0x4000;   // Character flagsB: others collide with its mesh
constexpr u8 PROP_TOUCHED = SWEEP_PROP_TOUCHED;
constexpr s32 HEIGHT_REACH = 200;      // triangles within this of the end height are tested
constexpr float FLOOR_LIKE = 0.5f;     // n.y / L at or above: a floor, no wall
constexpr float CEILING_LIKE = -0.2f;  // n.y / L below: a ceiling
constexpr float LEDGE_FLAT = 0.9f;
constexpr float LEDGE_REACH = 21.0f;   // radius of the grab circle
constexpr float LEDGE_HANG = 54.0f;    // the ledge height is reported this far below its top
constexpr float LEDGE_SHORT_EDGE = 4.0f;
constexpr float LEDGE_STEEP = 4.0f;
constexpr float LEDGE_VERTICAL_SLOPE = 90000.0f;
constexpr s32 LEDGE_EXTRA = 10;        // the ledge box is this much wider and deeper
constexpr s32 SWEEP_PASSES = 8;        // walks of one sweep at most while pushes keep moving the end

enum : s32 { STEP_LEAF, STEP_TRI, STEP_TEST, STEP_DONE };

// The sweep frame: p' = M (p - origin), with M the turn by the frame axes.
struct Frame {
    float ox, oy, oz, a, b;
    void toFrame(float x, float y, float z, float* out) const {
        float dx = x - ox, dz = z - oz;
        out[0] = dz * b + dx * a;
        out[1] = y - oy;
        out[2] = dz * a - dx * b;
    }
    // A direction in the frame back to world axes.
    void toWorldDir(const float* v, float* dx, float* dy, float* dz) const {
        *dx = a * v[0] - b * v[2];
        *dy = v[1];
        *dz = b * v[0] + a * v[2];
    }
};

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void setSegment(SweepContext* c) {
    c->endHeight = (s32)lroundf(c->endY);
    c->rise = c->endY - c->startY;
    float dx = c->endX - c->startX, dz = c->endZ - c->startZ;
    float d = sqrtf(dx * dx + dz * dz);
    if (d != 0.0f) {
        c->frameA = -dz / d;
        c->frameB = dx / d;
    }
    // Rounded outward: a box truncated toward zero would fall short of a wall
    // by up to a unit on its negative sides (the filter is strict).
    c->boxMinX = (s32)floorf(fminf(c->startX, c->endX)) - c->widthSize;
    c->boxMaxX = (s32)ceilf(fmaxf(c->startX, c->endX)) + c->widthSize;
    c->boxMinZ = (s32)floorf(fminf(c->startZ, c->endZ)) - c->widthSize;
    c->boxMaxZ = (s32)ceilf(fmaxf(c->startZ, c->endZ)) + c->widthSize;
}

void sweepBegin(SweepContext* c) {
    memset(c->visited, 0xFF, sizeof c->visited);
    c->visitedCount = 0;
    c->frameA = -1.0f;
    c->frameB = 0.0f;
    c->endX = c->character->posX;
    c->endY = c->character->posY;
    c->endZ = c->character->posZ;
    setSegment(c);
    c->boxHalfX = collision_boxHalf[0];
    c->boxHalfY = collision_boxHalf[1];
    c->boxHalfZ = collision_boxHalf[2];
    c->verticalSpeed = c->rise = c->character->velY;
    c->node = collision_curTree;
    c->boundsArray = collision_curBounds;
    c->limitsArray = collision_curHeights;
}

// Positions the walk on the first triangle source of sets 2 and 3, or on the
// tree's root for the map sets.
bool sweepStart(SweepContext* c) {
    c->source = -1;
    c->listIndex = 0;
    c->listPos = nullptr;
    c->triIndex = -1;
    c->lastIndex = 0;
    if (collision_currentSet == (s32)COLLISION_SET_PROPS) {
        if (c->propCount <= 0 || prop_collisionData[collision_propListA[0]] == nullptr) return false;
        c->source = collision_propListA[0];
        const Prop* p = &prop_array[c->source];
        c->first = (s32)p->firstHitPoly;
        c->triIndex = c->first - 1;
        c->vertexBase = (u32)(uintptr_t)prop_collisionData[c->source];
    }
    c->node = collision_curTree;
    return true;
}

// The next leaf of the tree overlapping the box; false when there is none.
bool nextLeaf(SweepContext* c) {
    const CollisionNode* node = c->node;
    while (node != nullptr) {
        bool overlaps = node->centreX - (s32)node->halfSize <= c->boxMaxX &&
                        node->centreX + (s32)node->halfSize >= c->boxMinX &&
                        node->centreZ - (s32)node->halfSize <= c->boxMaxZ &&
                        node->centreZ + (s32)node->halfSize >= c->boxMinZ;
        if (!overlaps) {
            node = collision_nodeNext(node);
            continue;
        }
        const CollisionNode* child = collision_nodeChild(node);
        if (child != nullptr) {
            node = child;
            continue;
        }
        c->listPos = collision_leafList(node);
        c->lastIndex = 0;
        c->node = collision_nodeNext(node);
        return true;
    }
    c->node = nullptr;
    return false;
}

// The next character (other than the mover) whose hit mesh the others meet.
bool nextCharacter(SweepContext* c) {
    while (c->listIndex < (s32)CHARACTER_SEARCH_SLOTS) {
        s32 slot = c->listIndex++;
        Character* other = &characters[slot];
        if (other == c->character || other->classId == 0 || !(other->flagsB & HAS_HIT_MESH) ||
            other->hitMesh == nullptr || other->hitBox == nullptr || other->hitYLimit == nullptr ||
            !character_isKind(other->kind) || kindTriangles[other->kind] == nullptr)
            continue;
        c->source = slot;
        c->vertexBase = (u32)(uintptr_t)other->hitMesh;
        c->boundsArray = (const CollisionBounds*)other->hitBox;
        c->limitsArray = (const CollisionHeight*)other->hitYLimit;
        c->first = kindTriangleCounts[other->kind];
        c->triIndex = -1;
        return true;
    }
    return false;
}

// The next triangle to test, its vertex references in *tri and its surface
// word in *surface; false when the set is done.
bool nextTri(SweepContext* c, const CollisionTri** tri, u32* surface) {
    const s32 set = collision_currentSet;
    if (set == (s32)COLLISION_SET_ACTORS) {
        while (c->source < 0 || ++c->triIndex >= c->first) {
            if (!nextCharacter(c)) return false;
        }
        const Character* other = &characters[c->source];
        *tri = (const CollisionTri*)&kindTriangles[other->kind][c->triIndex];
        *surface = 0;
        return true;
    }
    if (set == (s32)COLLISION_SET_PROPS) {
        for (;;) {
            const Prop* p = &prop_array[c->source];
            if (++c->triIndex < c->first + (s32)p->hitPolyCount) break;
            if (++c->listIndex >= c->propCount) return false;
            c->source = collision_propListA[c->listIndex];
            if (prop_collisionData[c->source] == nullptr) return false;
            c->first = (s32)prop_array[c->source].firstHitPoly;
            c->triIndex = c->first - 1;
            c->vertexBase = (u32)(uintptr_t)prop_collisionData[c->source];
        }
        *tri = &collision_curTriangles[c->triIndex];
        *surface = collision_propSurface(c->source, c->triIndex);
        return true;
    }
    for (;;) {
        if (c->listPos == nullptr && !nextLeaf(c)) return false;
        if (collision_leafNext(&c->listPos, &c->lastIndex)) break;
        c->listPos = nullptr;
    }
    c->triIndex = c->lastIndex;
    *tri = &collision_curTriangles[c->triIndex];
    *surface = set == (s32)COLLISION_SET_MAP ? collision_mapSurface(c->triIndex) : 0;
    return true;
}

// Whether a triangle passes the box, height and visited filters.
bool worthTesting(SweepContext* c) {
    const CollisionBounds& b = c->boundsArray[c->triIndex];
    if (!(b.minX < c->boxMaxX && b.maxX > c->boxMinX && b.minZ < c->boxMaxZ && b.maxZ > c->boxMinZ)) return false;
    const CollisionHeight& h = c->limitsArray[c->triIndex];
    if (!(h.minY < c->endHeight + HEIGHT_REACH && h.maxY > c->endHeight - HEIGHT_REACH)) return false;
    if (collision_currentSet == (s32)COLLISION_SET_MAP || collision_currentSet == (s32)COLLISION_SET_SCENE3) {
        for (s32 k = 0; k < c->visitedCount; k++)
            if (c->visited[k] == (u16)c->triIndex) return false;
        if (c->visitedCount < (s32)SWEEP_VISITED) c->visited[c->visitedCount++] = (u16)c->triIndex;
    }
    return true;
}

void loadFrameTri(SweepContext* c, const CollisionTri* tri, const Frame& f) {
    for (s32 k = 0; k < 3; k++) {
        const s16* v = collision_vertex(c->vertexBase, tri->v[k]);
        f.toFrame((float)v[0], (float)v[1], (float)v[2], &c->frameTri[3 * k]);
    }
}

// Edge values of p against the triangle in the coordinate plane where the
// normal is largest: all >= 0 inside, whatever the winding.
void edgeValues(const float* t, const float* n, const float* p, float* e) {
    s32 u = 1, v = 2;  // drop x
    float ax = fabsf(n[0]), ay = fabsf(n[1]), az = fabsf(n[2]);
    float sign = n[0];
    if (ay >= ax && ay >= az) u = 2, v = 0, sign = n[1];
    else if (az >= ax && az >= ay) u = 0, v = 1, sign = n[2];
    float s = sign < 0 ? -1.0f : 1.0f;
    for (s32 k = 0; k < 3; k++) {
        const float* a = &t[3 * k];
        const float* b = &t[3 * ((k + 1) % 3)];
        e[k] = s * ((b[u] - a[u]) * (p[v] - a[v]) - (b[v] - a[v]) * (p[u] - a[u]));
    }
}

bool insideTri(const float* t, const float* n, const float* p, float* firstEdge) {
    float e[3];
    edgeValues(t, n, p, e);
    if (firstEdge != nullptr) *firstEdge = e[0];
    return e[0] >= 0 && e[1] >= 0 && e[2] >= 0;
}

void projectOnPlane(const float* n, float len2, float d, const float* p, float* out) {
    float k = (dot3(n, p) - d) / len2;
    for (s32 i = 0; i < 3; i++) out[i] = p[i] - n[i] * k;
}

void moveEnd(SweepContext* c, const Frame& f, const float* delta) {
    float dx, dy, dz;
    f.toWorldDir(delta, &dx, &dy, &dz);
    c->endX += dx;
    c->endY += dy;
    c->endZ += dz;
    c->moved = 1;
    setSegment(c);
}

// The sphere is the body's: its centre lies the box offset above each point
// of the segment, level with the centre of the sweep box.
void resolveContact(SweepContext* c, const Frame& f) {
    const float* t = c->frameTri;
    float n[3] = {collision_plane.nx, collision_plane.ny, collision_plane.nz};
    float len2 = dot3(n, n);
    float len = sqrtf(len2);
    if (len == 0.0f) len = len2 = 1.0f;
    float start[3];
    f.toFrame(c->startX, c->startY + c->yOffset, c->startZ, start);
    float toStart[3] = {t[0] - start[0], t[1] - start[1], t[2] - start[2]};
    if (dot3(n, toStart) >= 0) return;
    if (!c->wallBit && !collision_wallsIncludeFloors && n[1] / len >= FLOOR_LIKE) return;
    if (!collision_noStepClamp) {
        float dx = c->endX - c->startX, dy = c->endY - c->startY, dz = c->endZ - c->startZ;
        float d = sqrtf(dx * dx + dy * dy + dz * dz);
        if (d > SWEEP_STEP_LIMIT) {
            float k = SWEEP_STEP_LIMIT / d;
            c->endX = c->startX + dx * k;
            c->endY = c->startY + dy * k;
            c->endZ = c->startZ + dz * k;
            setSegment(c);
            c->moved = 1;
        }
        c->midX = (c->startX + c->endX) * 0.5f;
        c->midY = (c->startY + c->endY) * 0.5f;
        c->midZ = (c->startZ + c->endZ) * 0.5f;
    }
    float end[3], mid[3], onPlane[3];
    f.toFrame(c->endX, c->endY + c->yOffset, c->endZ, end);
    f.toFrame(c->midX, c->midY + c->yOffset, c->midZ, mid);
    float d = dot3(n, t);
    float firstEdge = 0;
    projectOnPlane(n, len2, d, end, onPlane);
    bool endInside = insideTri(t, n, onPlane, &firstEdge);
    projectOnPlane(n, len2, d, mid, onPlane);
    bool midInside = insideTri(t, n, onPlane, nullptr);
    bool face = (collision_preferFaceResponse && firstEdge <= 0.8f) || endInside || midInside;
    if (face) {
        float depth = d + c->contactRadius * len - dot3(n, end);
        if (depth <= 0) return;
        if (n[1] / len < CEILING_LIKE && c->rise > 0) c->verticalSpeed = 0.0f;
        float k = depth / len2;
        float delta[3] = {n[0] * k, n[1] * k, n[2] * k};
        moveEnd(c, f, delta);
        return;
    }
    // The nearest point of the three edges; the first edge wins a tie.
    float best = -1.0f, near[3] = {0, 0, 0};
    for (s32 k = 0; k < 3; k++) {
        const float* a = &t[3 * k];
        const float* b = &t[3 * ((k + 1) % 3)];
        float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        float ap[3] = {end[0] - a[0], end[1] - a[1], end[2] - a[2]};
        float l2 = dot3(ab, ab);
        float s = l2 > 0 ? dot3(ap, ab) / l2 : 0.0f;
        s = s < 0 ? 0 : (s > 1 ? 1 : s);
        float q[3] = {a[0] + ab[0] * s, a[1] + ab[1] * s, a[2] + ab[2] * s};
        float dq[3] = {end[0] - q[0], end[1] - q[1], end[2] - q[2]};
        float dist2 = dot3(dq, dq);
        if (best < 0 || dist2 < best) best = dist2, memcpy(near, q, sizeof near);
    }
    float dist = sqrtf(best);
    if (dist >= c->contactRadius) return;
    float away[3] = {end[0] - near[0], end[1] - near[1], end[2] - near[2]};
    if (dist == 0.0f) {
        // On the edge itself: out along the plane's normal.
        for (s32 i = 0; i < 3; i++) away[i] = n[i] / len;
        dist = 1.0f;
        float k = c->contactRadius;
        float delta[3] = {away[0] * k, away[1] * k, away[2] * k};
        moveEnd(c, f, delta);
        return;
    }
    float k = (c->contactRadius - dist) / dist;
    float delta[3] = {away[0] * k, away[1] * k, away[2] * k};
    moveEnd(c, f, delta);
}

void testWallTri(SweepContext* c, const CollisionTri* tri) {
    c->midX = (c->startX + c->endX) * 0.5f;
    c->midY = (c->startY + c->endY) * 0.5f;
    c->midZ = (c->startZ + c->endZ) * 0.5f;
    Frame f = {c->midX, c->midY + c->yOffset, c->midZ, c->frameA, c->frameB};
    loadFrameTri(c, tri, f);
    if (!collision_triOverlapsBox(c->frameTri, c->boxHalfX, c->boxHalfY, c->boxHalfZ)) return;
    const s32 slot = character_slotOf(c->character);
    if (collision_currentSet == (s32)COLLISION_SET_PROPS && c->recordContacts) {
        prop_array[c->source].collision |= PROP_TOUCHED;
        if (prop_levelWords != nullptr && slot < 32) prop_levelWords[c->source] |= 1u << slot;
    }
    if (collision_currentSet == (s32)COLLISION_SET_ACTORS) c->character->touching = (u8)(c->source + 1);
    resolveContact(c, f);
}

void testLedgeTri(SweepContext* c, const CollisionTri* tri) {
    const float centreY = c->yOffset + (c->startY + c->endY) * 0.5f;
    Frame f = {c->endX, centreY, c->endZ, c->frameA, c->frameB};
    loadFrameTri(c, tri, f);
    if (!collision_triOverlapsBox(c->frameTri, c->boxHalfX, c->boxHalfY, c->boxHalfZ)) return;
    const float nx = collision_plane.nx, ny = collision_plane.ny, nz = collision_plane.nz;
    float len = sqrtf(nx * nx + ny * ny + nz * nz);
    if (len == 0.0f || ny / len <= LEDGE_FLAT) return;
    const float top = collision_plane.d / ny;  // the plane's height at the frame centre
    const float r = (c->startY - c->endY) * 0.5f;
    const float o = c->yOffset;
    if (!(c->ledgeLow < top + o + r && c->ledgeHigh > top + o - r)) return;
    // The nearest edge to the frame origin, in the ground plane (x across, z along).
    const float* t = c->frameTri;
    s32 bestEdge = -1;
    float bestDist = 0, slope = 0, intercept = 0;
    for (s32 k = 0; k < 3; k++) {
        const float* a = &t[3 * k];
        const float* b = &t[3 * ((k + 1) % 3)];
        float ex = b[0] - a[0], ez = b[2] - a[2];
        if (fabsf(ex) < LEDGE_SHORT_EDGE && fabsf(ez) < LEDGE_SHORT_EDGE) continue;
        float l2 = ex * ex + ez * ez;
        float s = -(a[0] * ex + a[2] * ez) / l2;
        s = s < 0 ? 0 : (s > 1 ? 1 : s);
        float qx = a[0] + ex * s, qz = a[2] + ez * s;
        float dist = qx * qx + qz * qz;
        if (bestEdge < 0 || dist < bestDist) {
            bestEdge = k, bestDist = dist;
            slope = ex != 0.0f ? ez / ex : LEDGE_VERTICAL_SLOPE;
            intercept = ex != 0.0f ? a[2] - slope * a[0] : a[2];
            c->ledgeCandidate[4] = a[0];
            c->ledgeCandidate[5] = b[0];
        }
    }
    if (bestEdge < 0 || bestDist >= c->bestLedge) return;
    c->bestLedge = bestDist;
    c->ledgeCandidate[0] = bestDist;
    c->ledgeCandidate[1] = slope;
    c->ledgeCandidate[2] = intercept;
    const float endA = c->ledgeCandidate[4], endB = c->ledgeCandidate[5];
    const bool crosses = (endA < 0 && endB > 0) || (endA > 0 && endB < 0);
    if (!crosses || fabsf(slope) >= LEDGE_STEEP) return;
    // The side of the frame centre where the edge crosses the forward axis.
    const s32 side = intercept <= 0 ? 0 : 1;
    c->ledgeCandidate[3] = (float)side;
    // The edge's meeting with the grab circle on that side (the nearest point
    // of the line when it passes outside the circle).
    float qa = 1 + slope * slope, qb = 2 * slope * intercept, qc = intercept * intercept - LEDGE_REACH * LEDGE_REACH;
    float disc = qb * qb - 4 * qa * qc;
    float gx, gz;
    if (disc < 0) {
        gx = -qb / (2 * qa);
    } else {
        float root = sqrtf(disc);
        float x1 = (-qb + root) / (2 * qa), x2 = (-qb - root) / (2 * qa);
        float z1 = slope * x1 + intercept;
        gx = ((z1 <= 0) == (side == 0)) ? x1 : x2;
    }
    gz = slope * gx + intercept;
    float v[3] = {gx, 0, gz}, wx, wy, wz;
    f.toWorldDir(v, &wx, &wy, &wz);
    collision_ledgeGrabX = c->endX + wx;
    collision_ledgeGrabZ = c->endZ + wz;
    collision_ledgeAngle[side] = atan2f(slope, 1.0f) * MATH_RAD_TO_DEG_ROUNDED - 90.0f;
    collision_ledgeHeight[side] = centreY - LEDGE_HANG + top;
    collision_ledgeEntry[character_slotOf(c->character)] =
        collision_currentSet == (s32)COLLISION_SET_PROPS ? (u16)(c->source + 1) : 0;
}

s32 runSweep(SweepContext* c) {
    for (s32 pass = 0; pass < SWEEP_PASSES; pass++) {
        const float beforeX = c->endX, beforeY = c->endY, beforeZ = c->endZ;
        if (!sweepStart(c)) return 0;
        if (pass > 0) {
            memset(c->visited, 0xFF, sizeof c->visited);
            c->visitedCount = 0;
        }
        const CollisionTri* tri;
        u32 surface;
        while (nextTri(c, &tri, &surface)) {
            if ((surface & c->surfaceMask) != c->surfaceMask) continue;
            c->wallBit = surface & SWEEP_WALL_BIT;
            if (!worthTesting(c)) continue;
            if (c->mode == SWEEP_MODE_LEDGE)
                testLedgeTri(c, tri);
            else
                testWallTri(c, tri);
        }
        // Walls met before a later push may be met again from the new end:
        // walk again until a walk leaves the end where it was.
        if (c->mode == SWEEP_MODE_LEDGE || (c->endX == beforeX && c->endY == beforeY && c->endZ == beforeZ)) break;
    }
    return 1;
}

}  // namespace

void collision_setSweepHeight(Character* ch, float startY) {
    s16 height = 0;
    character_getBounds(ch, &height, nullptr, nullptr);
    s32 h = height;
    if (ch->classId != 44 && ch->classId != 45 && ch->classId != 46) h += (s32)fabsf(startY - ch->posY);
    float hh = (float)h, offset;
    if (ch->kindMode == 5) {
        offset = 0;
    } else if (ch->liquidState != 0 || ch->kind == 83) {
        offset = (float)(h >> 1);
    } else if (ch->kind == 40) {
        hh = (float)(h - 20);
        offset = 20 + hh * 0.5f;
    } else if (character_slotOf(ch) < playerCount && ch->heightAboveGround != 0.0f) {
        offset = (float)(h >> 1);
    } else if (ch->kind == 37) {
        s32 o1 = h / 2;
        hh = (float)(h - o1);
        offset = (float)o1 + hh * 0.5f;
    } else {
        offset = (float)(h >> 1);
    }
    collision_sweepHeight = hh;
    collision_sweepOffset = offset;
}

s32 collision_sweepCharacter(SweepContext* c, Character* ch, s32 recordContacts, float x, float y, float z) {
    c->startX = x, c->startY = y, c->startZ = z;
    c->character = ch;
    c->recordContacts = recordContacts;
    c->source = -1;
    c->first = 0;
    c->vertexBase = 0;
    c->listIndex = 0;
    c->moved = 0;
    c->wallBit = 0;
    c->triIndex = 0;
    c->listPos = nullptr;
    c->propCount = 0;
    c->yOffset = collision_sweepOffset;
    s16 height = 0, width = 0, depth = 0;
    character_getBounds(ch, &height, &width, &depth);
    if (collision_currentSet == (s32)COLLISION_SET_PROPS) {
        s32 xi = (s32)lroundf(x), zi = (s32)lroundf(z), countB = 0;
        s32 count = port_traced_find_in_box(xi, zi, &countB, 0, xi, zi, -10000, (s32)lroundf(y) + height);
        if (count <= 0) return 0;
        if (count > (s32)COLLISION_PROP_LIST) count = (s32)COLLISION_PROP_LIST;
        port_traced_node_list_apply(count, collision_propListA, 0);
        c->propCount = count;
        if (prop_collisionData[collision_propListA[0]] == nullptr) return 0;
    }
    const float gx = ch->posX - x, gz = ch->posZ - z;
    const float ground = sqrtf(gx * gx + gz * gz);
    if (c->mode == SWEEP_MODE_LEDGE) {
        c->widthSize = width + LEDGE_EXTRA;
        c->depthSize = depth + LEDGE_EXTRA;
        c->contactRadius = (float)c->depthSize;
        collision_setBoxExtents((float)(2 * c->widthSize), collision_sweepHeight, (float)(2 * c->depthSize));
        c->ledgeLow = 64.0f;
        c->ledgeHigh = 65.0f;
    } else {
        c->widthSize = width;
        c->depthSize = depth;
        c->contactRadius = (float)depth;
        collision_setBoxExtents((float)(2 * width), collision_sweepHeight, 2.0f * depth + ground);
    }
    sweepBegin(c);
    if (c->mode == SWEEP_MODE_LEDGE) {
        float a = ch->headingDeg * MATH_DEG_TO_RAD;
        c->frameB = sinf(a);
        c->frameA = -cosf(a);
    }
    if (!runSweep(c)) return 0;
    if (c->mode == SWEEP_MODE_WALLS) {
        ch->posX = c->endX;
        ch->posY = c->endY;
        ch->posZ = c->endZ;
        if (c->verticalSpeed == 0.0f) ch->velY = 0.0f;
    }
    return c->moved;
}

s32 collision_resolveMapWalls(Character* ch, s32 recordContacts, float x, float y, float z) {
    SweepContext c;
    memset(&c, 0, sizeof c);
    c.mode = SWEEP_MODE_WALLS;
    c.surfaceMask = 0;
    return collision_sweepCharacter(&c, ch, recordContacts, x, y, z);
}

s32 collision_findLedge(Character* ch, s32, float x, float y, float z) {
    if (ch->velY > 0) return 0;
    SweepContext c;
    memset(&c, 0, sizeof c);
    c.mode = SWEEP_MODE_LEDGE;
    c.surfaceMask = SWEEP_LEDGE_SURFACE;
    c.bestLedge = 65536.0f;
    collision_ledgeEntry[character_slotOf(ch)] = 0;
    return collision_sweepCharacter(&c, ch, 0, x, y, z);
}

s32 collision_collideCharacterWalls(Character* ch, s32 recordContacts, s32 findLedges, float startX, float startY,
                                    float startZ) {
    ch->touching = 0;
    collision_ledgeHeight[0] = collision_ledgeHeight[1] = LEDGE_NONE;
    collision_setSweepHeight(ch, startY);
    const u8 prefer = collision_preferFaceResponse;
    s32 sum = 0;
    for (s32 s = (s32)COLLISION_SET_ACTORS; s >= 0; s--) {
        if (collision_setSwitches[s] != 1 || !collision_ready) continue;
        if (s == (s32)COLLISION_SET_ACTORS && (ch->flagsB & DEAD)) continue;
        collision_selectArea(s);
        sum += port_traced_sweep_character(ch, recordContacts, startX, startY, startZ);
    }
    if (findLedges) {
        for (s32 s = 0; s <= (s32)COLLISION_SET_PROPS; s++) {
            if (collision_setSwitches[s] != 1 || !collision_ready) continue;
            collision_selectArea(s);
            port_traced_sweep_character_contacts(ch, 0, startX, startY, startZ);
        }
    }
    collision_selectArea(COLLISION_SET_MAP);
    collision_preferFaceResponse = prefer;
    return sum;
}
