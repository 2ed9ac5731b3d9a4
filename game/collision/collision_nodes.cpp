// Node-tree queries, set 0's ground height at a point and the level's
// cylinder sets.
#include "game/collision/collision_nodes.h"

#include <cmath>

#include "game/collision/collision_ground.h"
#include "game/collision/cylinder.h"
#include "game/Effects/LevelEffects/levelfx.h"
#include "game/core/rom_assets.h"
#include "port_convert.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// Null unless the last collision_loadCylinderSets call found at least one set; otherwise it points
// at the start of the loaded block.
GAME_BSS CylinderSet* collision_cylinderSets;

namespace {
enum : u32 {
    CYLINDER_DIR = 3,
    CYLINDER_LEVELS = 12,
    CYLINDER_ENTRY = 9,
    SURFACE_KIND_MASK = 0x1F,
};
}

// Walks without a stack: the next link passes over a rejected node together with its subtree, and
// the child link goes one level down, so the first childless node that holds the point is the
// answer.
CollisionNode* collision_findNode(s32 x, s32 z) {
    CollisionNode* n = collision_curTree;
    while (n != nullptr) {
        if (!collision_nodeHolds(n, x, z)) {
            n = collision_nodeNext(n);
            continue;
        }
        CollisionNode* child = collision_nodeChild(n);
        if (child == nullptr) return n;
        n = child;
    }
    return nullptr;
}

s32 collision_findNodesInRadius(s32 x, s32 z, s32 radius, CollisionNode** out, s32 capacity) {
    s32 count = 0;
    CollisionNode* n = collision_curTree;
    // Capacity is checked before each step, so a full out array ends the walk early and a count
    // equal to capacity may mean that leaves were left out.
    while (n != nullptr && count < capacity) {
        s32 reach = radius + n->halfSize;
        s32 dx = x - n->centreX, dz = z - n->centreZ;
        // A per-axis test of two squares, not a circle: with radius 10 and halfSize 100, reach is
        // 110, so an offset of 109 on both axes passes and 110 on either fails.
        if (dx < reach && -dx < reach && dz < reach && -dz < reach) {
            CollisionNode* child = collision_nodeChild(n);
            if (child != nullptr) {
                n = child;
                continue;
            }
            out[count++] = n;
        }
        n = collision_nodeNext(n);
    }
    return count;
}

s32 collision_leafNumber(const CollisionNode* node) {
    s32 leaves = 0;
    for (CollisionNode* n = collision_curTree; n != nullptr;) {
        // Tested before descending, so an inner node gets the number of its first leaf. A result
        // of 0 means either the first leaf or a node not in the current tree.
        if (n == node) return leaves;
        CollisionNode* child = collision_nodeChild(n);
        if (child == nullptr) {
            leaves++;
            n = collision_nodeNext(n);
        } else {
            n = child;
        }
    }
    return 0;
}

s32 collision_surfaceKind(u32 surface) { return (s32)(surface & SURFACE_KIND_MASK); }

s32 collision_groundHeightAt(s32 x, s32 y, s32 z, CollisionTri* triangleOut) {
    collision_selectArea(COLLISION_SET_MAP);
    s32 count = port_traced_point_query(x, z);
    if (count == 0) return (s32)GROUND_NONE;
    s32 below = -1, above = -1;
    float belowGap = 0, aboveGap = 0;
    for (s32 i = 0; i < count; i++) {
        float gap = (float)y - (float)collision_candidates[i].height / 256.0f;
        if (gap >= 0 && (below < 0 || gap < belowGap)) below = i, belowGap = gap;
        if (gap < 0 && (above < 0 || -gap < aboveGap)) above = i, aboveGap = -gap;
    }
    // With count above 0, each gap falls on one side or the other, so at least one index is set
    // here.
    const TriCandidate& c = collision_candidates[below >= 0 ? below : above];
    if (triangleOut != nullptr) *triangleOut = *c.tri;
    return (s32)((float)c.height / 256.0f);
}

s32 collision_facingGroundHeight(float* heightOut, float x, float z, float reference) {
    collision_selectArea(COLLISION_SET_MAP);
    s32 count = port_traced_point_query((s32)x, (s32)z);
    s32 best = -1;
    float bestGap = 0;
    for (s32 i = 0; i < count; i++) {
        const TriCandidate& c = collision_candidates[i];
        const s16* p0 = collision_vertex(c.base, c.tri->v[0]);
        const s16* p1 = collision_vertex(c.base, c.tri->v[1]);
        const s16* p2 = collision_vertex(c.base, c.tri->v[2]);
        s64 x0 = p0[0], z0 = p0[2], x1 = p1[0], z1 = p1[2], x2 = p2[0], z2 = p2[2];
        // Twice the signed area in the ground plane, in 64 bits because products of 16-bit
        // coordinate differences can overflow 32. For (x, z) corners (0,0), (0,10), (10,0) it is
        // 100; swapping two corners gives -100, and an edge-on triangle gives 0, so both are
        // skipped.
        s64 winding = (x0 - x1) * z2 + (z1 - z0) * x2 - z0 * (x0 - x1) - x0 * (z1 - z0);
        if (winding <= 0) continue;
        float gap = fabsf((float)c.height / 256.0f - reference);
        if (best < 0 || gap < bestGap) best = i, bestGap = gap;
    }
    if (best < 0) return 0;
    *heightOut = (float)collision_candidates[best].height / 256.0f;
    return 1;
}

void collision_getPlanarDirection(const void* triangle, const s16* vertices, float* outX, float* outZ, s32,
                                  float* rawX, float* rawZ) {
    // Must come first, as the length is taken from the raw slope it writes. A slope of (3, 4) has
    // length 5 and scales to (30, 40).
    collision_triSlope(triangle, vertices, rawX, rawZ);
    float length = sqrtf(*rawX * *rawX + *rawZ * *rawZ);
    if (length == 0.0f) {
        *outX = 1.0f;
        *outZ = 0.0f;
    } else {
        *outX = *rawX * PLANAR_DIRECTION_LENGTH / length;
        *outZ = *rawZ * PLANAR_DIRECTION_LENGTH / length;
    }
}

s32 collision_loadCylinderSets(s32 level) {
    void* block = nullptr;
    u32 size = rom_loadAssetPtr(&block, 4, CYLINDER_DIR, CYLINDER_LEVELS, level, CYLINDER_ENTRY);
    // Cleared before the early return, so a failed load does not leave the previous level's sets
    // in place.
    collision_cylinderSets = nullptr;
    if (block == nullptr || size == 0) return 0;
    port_convert_cylinders(block, size);
    CylinderSet* sets = (CylinderSet*)block;
    s32 count = 0;
    // The size test comes first so that an entry is read only if it fits whole in the block; a
    // zero records field ends the list sooner.
    for (u32 at = 0; (at + 1) * sizeof(CylinderSet) <= size && sets[at].records != 0; at++) {
        // Turns an offset from the block's start into an address, so it must run just once per
        // loaded block.
        sets[at].records += (u32)(uintptr_t)block;
        count++;
    }
    if (count > 0) collision_cylinderSets = sets;
    return count;
}
