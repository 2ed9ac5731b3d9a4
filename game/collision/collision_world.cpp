// The collision sets and their node trees, built at level load: triangles
// from the level's display lists and the props' hit lists, then a quadtree
// over the ground plane for sets 0 and 1 and one flat leaf for set 2. Every
// write into the triangle and node buffers is checked against the map's
// budget; running out is the game's fatal stop with its own status.
#include "game/collision/collision_world.h"

#include <cstring>
#include <initializer_list>

#include "game/collision/collision_boxtest.h"
#include "game/core/dl_check.h"
#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/level_scene.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "port_traps.h"

// Collects triangles into numbered sets and builds the node trees that let a lookup reach the few
// triangles near a point. Both kinds of data are carved front to back from two buffers sized by
// the map. A set is filled in two passes: collision_beginSet, counting its lists,
// collision_allocSet, adding the same lists, then collision_commitSet; its tree follows once
// collision_allocNodes has run. Most functions work on the selected set through the collision_cur*
// copies, so selecting the right set comes first.
GAME_BSS CollisionTri* collision_setTriangles[COLLISION_SETS];
GAME_BSS CollisionBounds* collision_setBounds[COLLISION_SETS];
GAME_BSS CollisionHeight* collision_setHeights[COLLISION_SETS];
GAME_BSS CollisionNode* collision_setTree[COLLISION_SETS];
GAME_BSS s32 collision_setCount[COLLISION_SETS];

GAME_BSS s32 collision_currentSet;
GAME_BSS CollisionTri* collision_curTriangles;
GAME_BSS CollisionBounds* collision_curBounds;
GAME_BSS CollisionHeight* collision_curHeights;
GAME_BSS CollisionNode* collision_curTree;
GAME_BSS s32 collision_curCount;

GAME_BSS u8 collision_ready;
GAME_BSS u8 collision_fullBounds;
// While set, collision_resolve turns segment 1 addresses into plain offsets, which fall under
// COLLISION_RELATIVE_LIMIT and need a base address in collision_vertex.
GAME_BSS u8 collision_propRelative;
GAME_BSS s32 collision_totalCount;
GAME_BSS s16 collision_mapNodeCount;
GAME_BSS s16 collision_mapLeafCount;
GAME_BSS u32 cull_visibleTriList;
GAME_BSS u32 cull_visibleTriListEnd;

// Set-up bookkeeping.
GAME_BSS static s32 collision_runningCount;
GAME_BSS static s32 collision_setCapacity;  // triangles carved for the set being filled
GAME_BSS static u8* collision_triCursor;
GAME_BSS static u8* collision_triStart;
GAME_BSS static u8* collision_triEnd;
GAME_BSS static u8* collision_nodeCursor;
GAME_BSS static u8* collision_nodeStart;
GAME_BSS static u8* collision_nodeEnd;
GAME_BSS static s32 collision_nodeCount;
GAME_BSS static s32 collision_leafCount;
GAME_BSS static s32 collision_leafLimit;
GAME_BSS static s32 collision_smallestHalf;

// The views' current leaves (reset with the node buffer).
GAME_BSS s16 collision_viewLeaf[4];


namespace {

enum : u32 {
    TRI_BYTES = sizeof(CollisionTri) + sizeof(CollisionBounds) + sizeof(CollisionHeight),
    BOX_HEIGHT = 32000,
    VERTEX_BYTES = 16,
    DEFAULT_TRI_BUDGET = 100000,
    DEFAULT_NODE_BUDGET = 30000,
};

// Both budgets are in bytes, not in counts of triangles or nodes.
struct MapBudget {
    s32 map;
    u32 triangles;
    u32 nodes;
};
// The maps whose budgets differ from the default row.
const MapBudget collision_budgets[] = {
    {0, 45000, 15000}, {1, 60000, 10000}, {60, 150000, 50000}, {66, 8000, 50000},
};

MapBudget collision_budget(s32 map) {
    for (const MapBudget& b : collision_budgets)
        if (b.map == map) return b;
    return {map, DEFAULT_TRI_BUDGET, map >= 50 && map < (s32)COLLISION_MAPS ? 50000u : DEFAULT_NODE_BUDGET};
}

[[noreturn]] void collision_outOfSpace(u32 status) {
    port_trap_status = status;
    debug_fatalTrap();
}

// Null stays null, which the checks in collision_allocSet and collision_nodeRoom rely on.
u8* collision_align4(u8* p) { return (u8*)(((uintptr_t)p + 3) & ~(uintptr_t)3); }

// Room for `bytes` more in the node buffer, or the fatal stop.
void collision_nodeRoom(u32 bytes) {
    // The difference is taken as unsigned, so the cursor must not be past the end. Every node
    // budget is a multiple of four, so aligning up inside a buffer that starts aligned cannot pass
    // its end.
    if (collision_nodeCursor == nullptr || (u32)(collision_nodeEnd - collision_nodeCursor) < bytes)
        collision_outOfSpace(COLLISION_STATUS_TREE_SPACE);
}

// Turns a segmented address into a usable one. With collision_propRelative at 1, 0x01000040
// becomes 0x40, as the base counts as 0 and the segment number is subtracted. With it at 0 the
// segment number stays in the sum. Segment 0 words pass through unchanged, and an unset segment
// adds nothing.
u32 collision_resolve(u32 w1) {
    u32 segment = (w1 >> 24) & 0xF;
    if (segment == 0) return w1;
    u32 base = debug_dlSegments[segment];
    if (base == 0xFFFFFFFFu || (segment == 1 && collision_propRelative)) base = 0;
    return w1 + base - ((u32)collision_propRelative << 24);
}

void collision_storeTri(const u32* slots, s32 a, s32 b, s32 c) {
    // The capacity is what the counting pass found, so this stops a fill that walks other or
    // longer lists than were counted.
    if (collision_runningCount >= collision_setCapacity) collision_outOfSpace(COLLISION_STATUS_TRI_SPACE);
    s32 i = collision_runningCount++;
    CollisionTri& t = collision_curTriangles[i];
    t.v[0] = slots[a], t.v[1] = slots[b], t.v[2] = slots[c];
    // Offsets cannot be read as vertices yet, so the bounds and heights of such a triangle are
    // left unwritten here. The first reference decides for all three.
    if (t.v[0] <= COLLISION_RELATIVE_LIMIT) return;  // a prop's offsets: bounded by the prop pass
    CollisionBounds& box = collision_curBounds[i];
    CollisionHeight& h = collision_curHeights[i];
    // The widest possible box, so that a test against the bounds rejects nothing; the vertices are
    // not read at all.
    if (collision_fullBounds) {
        box = {-32768, -32768, 32767, 32767};
        h = {-32768, 32767};
        return;
    }
    collision_triBounds(t, 0, &box, &h);
}

bool collision_inStoredBox(const CollisionTri& t, s32 cx, s32 cz);

// One low bit of lowY per view, held between 1 and 4 to match the four entries of
// collision_viewLeaf.
s32 collision_viewBits() {
    s32 views = playerCountMinusOne + 1;
    return views < 1 ? 1 : views > 4 ? 4 : views;
}

// The triangles of a parent list that overlap the square (centre cx, cz,
// half sizes hx, hz), into out; returns their count and their height range.
s32 collision_filterSquareTris(const u16* list, s32 count, s32 cx, s32 cz, s32 hx, s32 hz, u16* out, s16* lowY,
                               s16* highY) {
    // The box test takes full sizes, hence the doubling. The extents stay stored after this call,
    // and collision_writeLeafList uses them again.
    collision_setBoxExtents((float)(2 * hx), (float)BOX_HEIGHT, (float)(2 * hz));
    s32 h = 1 << collision_viewBits();
    s32 kept = 0, low = 0, high = 0;
    for (s32 k = 0; k < count; k++) {
        if (!collision_inStoredBox(collision_curTriangles[list[k]], cx, cz)) continue;
        const CollisionHeight& y = collision_curHeights[list[k]];
        // Rounds down far enough to leave the low bits free for the views' hidden flags. With four
        // views h is 16, and a minY of 100 gives 80; even with all four flags set that reads 95,
        // still below the triangle. The high side is rounded outwards too: a maxY of 100 gives
        // 127.
        s32 lo = (y.minY - (h - 1)) & ~(h - 1);
        s32 hi = ((y.maxY + (h - 1)) & ~(h - 1)) + (h - 1);
        if (kept == 0 || lo < low) low = lo;
        if (kept == 0 || hi > high) high = hi;
        out[kept++] = list[k];
    }
    *lowY = (s16)low;
    *highY = (s16)high;
    return kept;
}

CollisionNode* collision_newNode() {
    collision_nodeCursor = collision_align4(collision_nodeCursor);
    collision_nodeRoom(sizeof(CollisionNode));
    CollisionNode* n = (CollisionNode*)collision_nodeCursor;
    // Zero matters here: a `next` or `firstChild` of 0 means there is none, and
    // collision_threadTree fills in only those `next` fields that are still 0.
    memset(n, 0, sizeof(CollisionNode));
    collision_nodeCursor += sizeof(CollisionNode);
    collision_nodeCount++;
    return n;
}

// The triangle's vertices moved into a square's frame (x - cx, y, z - cz);
// references at or below 0x80000000 (a prop's offsets) count as the origin.
void collision_squareFrame(const CollisionTri& t, s32 cx, s32 cz, float* p) {
    for (s32 j = 0; j < 3; j++) {
        if (t.v[j] <= 0x80000000u) {
            p[3 * j] = p[3 * j + 1] = p[3 * j + 2] = 0.0f;
            continue;
        }
        const s16* v = collision_vertex(0, t.v[j]);
        p[3 * j] = (float)(v[0] - cx), p[3 * j + 1] = (float)v[1], p[3 * j + 2] = (float)(v[2] - cz);
    }
}

bool collision_inStoredBox(const CollisionTri& t, s32 cx, s32 cz) {
    float p[9];
    collision_squareFrame(t, cx, cz, p);
    // The test returns 0 for an overlap. The box is centred on the origin, which is why the
    // triangle is moved and not the box.
    return collision_testTriangleBox(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]) == 0;
}

// Writes a leaf's list: the listed triangles that overlap the stored box.
void collision_writeLeafList(const u16* list, s32 count, s32 cx, s32 cz) {
    s32* kept = count > 0 ? (s32*)port_heap_alloc((u32)count * 4, HEAP_TAG_LEVEL, 0, HEAP_MODE_STOP) : nullptr;
    s32 n = 0;
    // For a list from collision_buildNode this repeats the test that the list has just passed;
    // collision_buildFlatTree hands in its whole set untested. Either way the caller must have
    // stored the right box extents.
    for (s32 k = 0; k < count; k++)
        if (collision_inStoredBox(collision_curTriangles[list[k]], cx, cz)) kept[n++] = list[k];
    // Without a buffer the room is 0, so even an empty list, which takes one byte for its end
    // mark, leads to the fatal stop.
    s32 room = collision_nodeCursor != nullptr ? (s32)(collision_nodeEnd - collision_nodeCursor) : 0;
    s32 written = collision_encodeLeafList(kept, n, collision_nodeCursor, room);
    if (kept != nullptr) heap_free(kept);
    if (written < 0) collision_outOfSpace(COLLISION_STATUS_TREE_SPACE);
    collision_nodeCursor += written;
}

CollisionNode* collision_buildNode(const u16* parent, s32 parentCount, s32 cx, s32 cz, s32 hx, s32 hz) {
    // Sized for the parent's count, since a square keeps at most what its parent kept. It is held
    // until the children are built, so one such list per level of the tree is alive at a time.
    u16* own = parentCount > 0 ? (u16*)port_heap_alloc((u32)parentCount * 2, HEAP_TAG_LEVEL, 0, HEAP_MODE_STOP)
                               : nullptr;
    s16 lowY, highY;
    s32 count = collision_filterSquareTris(parent, parentCount, cx, cz, hx, hz, own, &lowY, &highY);
    CollisionNode* node = collision_newNode();
    node->lowY = lowY, node->highY = highY;
    node->halfSize = (u16)hx;
    node->centreX = (s16)cx, node->centreZ = (s16)cz;
    // The size test ends the splitting where many triangles meet in one spot and smaller squares
    // would not thin them out.
    if (count < collision_leafLimit || hx < collision_smallestHalf) {
        collision_leafCount++;
        // Must directly follow the making of the node: collision_leafList expects the list right
        // behind it. The box extents stored by the filter above are still this square's, as no
        // child has been built in between.
        collision_writeLeafList(own, count, cx, cz);
    } else {
        // A square centred on 0 with half size 8000 gives four squares of half size 4000 centred
        // on -4000 or 4000 along each axis.
        s32 qx = hx >> 1, qz = hz >> 1;
        static const s8 quadrant[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        CollisionNode* previous = nullptr;
        for (const auto& q : quadrant) {
            CollisionNode* child = collision_buildNode(own, count, cx + q[0] * qx, cz + q[1] * qz, qx, qz);
            // The first child is linked from its parent and each later one from the sibling before
            // it. The fourth keeps a `next` of 0 until collision_threadTree runs.
            if (previous == nullptr)
                node->firstChild = (s16)((u8*)child - (u8*)node);
            else
                previous->next = (s16)((u8*)child - (u8*)previous);
            previous = child;
        }
    }
    if (own != nullptr) heap_free(own);
    return node;
}

// Gives every node whose `next` is still 0 the offset to its escape node.
void collision_threadTree(CollisionNode* node, CollisionNode* escape) {
    // The escape node is where a walk goes on once this subtree is done. For the first three
    // children that is the next sibling, for the fourth the parent's own escape. At the tree's
    // right edge it is null, so `next` stays 0 and the walk ends.
    if (node->next == 0 && escape != nullptr) node->next = (s16)((u8*)escape - (u8*)node);
    if (node->firstChild == 0) return;
    CollisionNode* child = collision_nodeChild(node);
    // Relies on an inner node having exactly four children, as collision_buildNode makes them.
    for (s32 i = 0; i < 4; i++) {
        CollisionNode* sibling = i < 3 ? (CollisionNode*)((u8*)child + child->next) : escape;
        collision_threadTree(child, sibling);
        child = sibling;
    }
}

}  // namespace

// Starts from the first vertex and widens with the other two, so a triangle shrunk to a point
// still gets a valid box of zero size.
void collision_triBounds(const CollisionTri& t, u32 base, CollisionBounds* box, CollisionHeight* h) {
    const s16* v[3] = {collision_vertex(base, t.v[0]), collision_vertex(base, t.v[1]), collision_vertex(base, t.v[2])};
    *box = {v[0][0], v[0][2], v[0][0], v[0][2]};
    *h = {v[0][1], v[0][1]};
    for (s32 k = 1; k < 3; k++) {
        if (v[k][0] < box->minX) box->minX = v[k][0];
        if (v[k][0] > box->maxX) box->maxX = v[k][0];
        if (v[k][2] < box->minZ) box->minZ = v[k][2];
        if (v[k][2] > box->maxZ) box->maxZ = v[k][2];
        if (v[k][1] < h->minY) h->minY = v[k][1];
        if (v[k][1] > h->maxY) h->maxY = v[k][1];
    }
}

// Base 0x80200000 and reference 0x40 give 0x80200040, while an absolute reference comes back as it
// is, whatever the base.
const s16* collision_vertex(u32 base, u32 reference) {
    // A prop whose hit list names absolute vertex addresses (a scene block's
    // list) keeps them: they are not offsets into its transformed vertices.
    if (reference > COLLISION_RELATIVE_LIMIT) base = 0;
    return (const s16*)(uintptr_t)(base + reference);
}

// The index is the order in which set 0's triangles were stored. Skipping or reordering one during
// the fill would give every later triangle another one's surface. A level without the table reads
// as surface 0.
u32 collision_mapSurface(s32 i) {
    const u32* table = (const u32*)level_sceneSets[0].data;
    return table != nullptr ? table[i] : 0;
}

// The collision_cur* values are copies, so a later change to the set arrays shows only after
// selecting again or updating the copy as well. n must be below COLLISION_SETS; it is not checked.
void collision_selectArea(s32 n) {
    collision_currentSet = n;
    collision_curTriangles = collision_setTriangles[n];
    collision_curBounds = collision_setBounds[n];
    collision_curHeights = collision_setHeights[n];
    collision_curTree = collision_setTree[n];
    collision_curCount = collision_setCount[n];
}

void collision_selectAreaTraced(s32 n) { collision_selectArea(n); }

void collision_allocTriangles() {
    for (u32 n = 0; n < COLLISION_SETS; n++) collision_setCount[n] = 0;
    collision_totalCount = 0;
    collision_fullBounds = 0;
    u32 size = collision_budget((s32)game_currentMap).triangles;
    collision_triStart = (u8*)port_heap_alloc(size, HEAP_TAG_LEVEL, 0, HEAP_MODE_STOP);
    collision_triCursor = collision_triStart;
    collision_triEnd = collision_triStart + size;
}

void collision_beginSet(s32 n) {
    collision_runningCount = 0;
    collision_selectArea(n);
}

// Must count at least as many triangles as collision_addTrisFromDisplayList stores, so a new
// triangle command has to be added to both. Other commands are passed over, including any jump to
// another list, and the walk needs an end command to stop.
s32 collision_listTriCount(const DisplayListCommand* list) {
    if (list == nullptr) return 0;
    s32 count = 0;
    for (const DisplayListCommand* c = list;; c++) {
        u32 op = c->w0 >> 24;
        if (op == DL_OP_ENDDL) return count;
        if (op >= 0x10 && op <= 0x1F) count += 4;
        else if (op == DL_OP_TRI2) count += 2;
        else if (op == DL_OP_TRI1) count += 1;
    }
}

// Adds to the running total, so a set can be gathered from several lists before collision_allocSet
// reserves space for their sum.
s32 collision_countListTris(DisplayListCommand* list) {
    s32 n = collision_listTriCount(list);
    collision_runningCount += n;
    return n;
}

void collision_allocSet() {
    s32 n = collision_currentSet;
    u32 count = (u32)collision_runningCount;
    u8* start = collision_align4(collision_triCursor);
    // The product is formed in 64 bits so that a huge count cannot wrap round and pass the check.
    if (start == nullptr || start > collision_triEnd || (u64)count * TRI_BYTES > (u64)(collision_triEnd - start))
        collision_outOfSpace(COLLISION_STATUS_TRI_SPACE);
    // Three parallel arrays lie back to back in the block: all triangles, then all bounds, then
    // all heights. The same index is used in each of them.
    collision_setTriangles[n] = (CollisionTri*)start;
    collision_setBounds[n] = (CollisionBounds*)(start + count * sizeof(CollisionTri));
    collision_setHeights[n] = (CollisionHeight*)(start + count * (sizeof(CollisionTri) + sizeof(CollisionBounds)));
    collision_triCursor = start + count * TRI_BYTES;
    collision_setCapacity = (s32)count;
    collision_selectArea(n);
    // From here on the counter means triangles stored, no longer triangles counted, and serves as
    // the write index of collision_storeTri.
    collision_runningCount = 0;
}

void collision_addTrisFromDisplayList(DisplayListCommand* list) {
    if (list == nullptr) return;
    // Stands for the vertex slots that the list's commands load and refer to. It starts empty on
    // every call, so a list cannot use vertices loaded by the one before it.
    u32 slots[COLLISION_VERTEX_SLOTS] = {};
    for (const DisplayListCommand* c = list;; c++) {
        u32 w0 = c->w0, w1 = c->w1, op = w0 >> 24;
        if (op == DL_OP_ENDDL) return;
        if (op == DL_OP_VTX) {
            // The command gives the number of vertices and the slot after the last one. Low bits
            // of 0x4014 mean 4 vertices ending at 10, so slots 6 to 9 are filled.
            s32 n = (s32)((w0 >> 12) & 0xFF), end = (s32)((w0 >> 1) & 0x7F);
            // Slots outside the 32 the format has: a data error, skipped.
            if (end > (s32)COLLISION_VERTEX_SLOTS || end - n < 0) continue;
            u32 a = collision_resolve(w1);
            for (s32 k = 0; k < n; k++) slots[end - n + k] = a + (u32)k * VERTEX_BYTES;
        } else if (op == DL_OP_TRI1) {
            // Slot numbers are stored doubled, one per byte: 0x000204 names slots 0, 1 and 2.
            // Halved bytes can reach 127, hence the range check, while the other two forms mask to
            // five bits.
            u32 a = ((w0 >> 16) & 0xFF) / 2, b = ((w0 >> 8) & 0xFF) / 2, d = (w0 & 0xFF) / 2;
            if (a >= COLLISION_VERTEX_SLOTS || b >= COLLISION_VERTEX_SLOTS || d >= COLLISION_VERTEX_SLOTS) continue;
            collision_storeTri(slots, (s32)a, (s32)b, (s32)d);
        } else if (op == DL_OP_TRI2) {
            for (u32 w : {w0, w1}) collision_storeTri(slots, (w >> 17) & 0x1F, (w >> 9) & 0x1F, (w >> 1) & 0x1F);
        } else if (op >= 0x10 && op <= 0x1F) {
            collision_storeTri(slots, (w1 >> 25) & 0x1F, (w1 >> 20) & 0x1F, (w1 >> 15) & 0x1F);
            collision_storeTri(slots, (w1 >> 10) & 0x1F, (w1 >> 5) & 0x1F, w1 & 0x1F);
            collision_storeTri(slots, (w0 >> 10) & 0x1F, (w0 >> 5) & 0x1F, w0 & 0x1F);
            // The fourth triangle fills what the other three leave over. Its first slot reaches
            // into the low four bits of the opcode, which is why sixteen opcodes count as this
            // command. Its last slot is split: bits 17 to 15 of w0 at 5 and the top two bits of w1
            // at 2 make 5 * 4 + 2 = 22.
            collision_storeTri(slots, (w0 >> 23) & 0x1F, (w0 >> 18) & 0x1F, ((w0 >> 15) & 7) << 2 | w1 >> 30);
        }
    }
}

// Takes the number stored, which can be below the number reserved when bad triangles were skipped.
// n should be the set being filled, as the current count is updated too, and a second call would
// add to the total again.
void collision_commitSet(s32 n) {
    collision_setCount[n] = collision_runningCount;
    collision_curCount = collision_runningCount;
    collision_totalCount += collision_runningCount;
}

s32 collision_maxSetSize() {
    s32 most = 0;
    for (u32 n = 0; n < COLLISION_SETS; n++)
        if (collision_setCount[n] > most) most = collision_setCount[n];
    return most;
}

void collision_allocNodes() {
    u32 size = collision_budget((s32)game_currentMap).nodes;
    collision_nodeStart = (u8*)port_heap_alloc(size, HEAP_TAG_LEVEL, 0, HEAP_MODE_STOP);
    collision_nodeCursor = collision_nodeStart;
    collision_nodeEnd = collision_nodeStart + size;
    collision_nodeCount = 0;
    collision_leafCount = 0;
    // Leaf numbers belong to one tree, so those of the previous level must not carry over.
    for (s16& leaf : collision_viewLeaf) leaf = 0;
}

void collision_buildNodeTree(s32 n, s16* nodeCountOut, s16* leafCountOut) {
    collision_selectArea(n);
    s32 count = collision_curCount;
    u16* all = count > 0 ? (u16*)port_heap_alloc((u32)count * 2, HEAP_TAG_LEVEL, 0, HEAP_MODE_STOP) : nullptr;
    for (s32 i = 0; i < count; i++) all[i] = (u16)i;
    collision_leafLimit = COLLISION_LEAF_LIMIT;
    collision_smallestHalf = COLLISION_SMALLEST_HALF;
    // The root square is centred on the origin and reaches COLLISION_ROOT_HALF each way; triangles
    // wholly outside it end up in no leaf.
    CollisionNode* root = collision_buildNode(all, count, 0, 0, COLLISION_ROOT_HALF, COLLISION_ROOT_HALF);
    if (all != nullptr) heap_free(all);
    collision_threadTree(root, nullptr);
    collision_setTree[n] = root;
    collision_curTree = root;
    // The counters run from collision_allocNodes, not from this call, so the values for a second
    // tree include the nodes and leaves of the first.
    if (nodeCountOut != nullptr) *nodeCountOut = (s16)collision_nodeCount;
    if (leafCountOut != nullptr) *leafCountOut = (s16)collision_leafCount;
}

void collision_buildFlatTree(s32 n) {
    collision_selectArea(n);
    CollisionNode* node = collision_newNode();
    *node = {-32768, 32767, 0, (u16)COLLISION_ROOT_HALF, 0, 0, 0};
    // Set by hand because no filter runs for this node; otherwise the list would be tested against
    // the box left by whichever square came last.
    collision_setBoxExtents(2.0f * (float)COLLISION_ROOT_HALF, (float)BOX_HEIGHT, 2.0f * (float)COLLISION_ROOT_HALF);
    s32 count = collision_curCount;
    u16* all = count > 0 ? (u16*)port_heap_alloc((u32)count * 2, HEAP_TAG_LEVEL, 0, HEAP_MODE_STOP) : nullptr;
    for (s32 i = 0; i < count; i++) all[i] = (u16)i;
    collision_writeLeafList(all, count, 0, 0);
    if (all != nullptr) heap_free(all);
    collision_setTree[n] = node;
    collision_curTree = node;
}

// The bytes appended next become this node's triangle list, so they must follow before another
// node is made and must end with a 0 byte.
CollisionNode* collision_appendEmptyNode() { return collision_newNode(); }

void collision_appendByte(u8 b) {
    collision_nodeRoom(1);
    *collision_nodeCursor++ = b;
}

// High byte first, the order in which collision_leafNext reads a full index: appending 0x8000 |
// 300 writes 0x81 0x2C.
void collision_appendHalf(u16 h) {
    collision_appendByte((u8)(h >> 8));
    collision_appendByte((u8)h);
}

// Meaningful for leaves only; behind an inner node comes its first child.
const u8* collision_leafList(const CollisionNode* node) { return (const u8*)node + sizeof(CollisionNode); }

// The caller keeps *index between calls, because a small byte is a step from the previous
// triangle. The bytes 0x81 0x2C 0x05 0x00 give 300, then 305, then the end.
s32 collision_leafNext(const u8** p, s32* index) {
    u8 b = *(*p)++;
    if (b == 0) return 0;
    if (b & 0x80)
        *index = (b & 0x7F) << 8 | *(*p)++;
    else
        *index += b;
    return 1;
}

s32 collision_encodeLeafList(const s32* indices, s32 count, u8* out, s32 capacity) {
    s32 at = 0, previous = -1;
    for (s32 k = 0; k < count; k++) {
        s32 step = indices[k] - previous;
        // The first index has nothing to step from and is written in full. So is a repeated or
        // falling one, as a step of 0 would read as the end mark and a negative step has no form.
        // The indices 5, 7, 300 become 0x80 0x05, 0x02, 0x81 0x2C, 0x00: six bytes. A full index
        // has 15 bits, so it must be below 32768.
        bool small = previous >= 0 && step >= 1 && step <= 127;
        if (at + (small ? 1 : 2) > capacity) return -1;
        if (small) {
            out[at++] = (u8)step;
        } else {
            out[at++] = (u8)(0x80 | indices[k] >> 8);
            out[at++] = (u8)indices[k];
        }
        previous = indices[k];
    }
    // The end mark needs room of its own and is part of the returned length, so the caller's
    // cursor lands behind it.
    if (at + 1 > capacity) return -1;
    out[at++] = 0;
    return at;
}

void collision_nodeArea(const u8** start, const u8** end) {
    *start = collision_nodeStart;
    *end = collision_nodeCursor;
}

// Links are byte distances from the node that holds them, so a node cannot be copied elsewhere
// without breaking its links.
CollisionNode* collision_nodeNext(const CollisionNode* node) {
    return node->next != 0 ? (CollisionNode*)((u8*)node + node->next) : nullptr;
}

CollisionNode* collision_nodeChild(const CollisionNode* node) {
    return node->firstChild != 0 ? (CollisionNode*)((u8*)node + node->firstChild) : nullptr;
}

// Both edges count as inside, so a point on a shared border lies in both neighbours. One half size
// serves both axes, which holds because the squares start from a square root.
bool collision_nodeHolds(const CollisionNode* node, s32 x, s32 z) {
    s32 dx = x - node->centreX, dz = z - node->centreZ;
    s32 h = node->halfSize;
    return dx <= h && dx >= -h && dz <= h && dz >= -h;
}

s32 collision_currentTriangleCount() { return collision_curCount; }

u32 collision_currentTriangle(s32 index, const s16* vertices[3]) {
    const CollisionTri& t = collision_curTriangles[index];
    // Base 0 fits sets whose references are absolute addresses; offsets would need the address of
    // the transformed vertices.
    for (s32 k = 0; k < 3; k++) vertices[k] = collision_vertex(0, t.v[k]);
    return collision_currentSet == (s32)COLLISION_SET_MAP ? collision_mapSurface(index) : 0;
}

GAME_BSS u32 collision_startWord;
