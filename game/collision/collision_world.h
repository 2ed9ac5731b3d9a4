// The level's collision world: four collision sets of triangles taken from
// the level's display lists (0: the level geometry, 1: scene block 3, 2: the
// props' hit lists, 3: stands for the characters' hit meshes), each with a
// quadtree of nodes over the ground plane (x, z), and the current set that
// every query reads. Built once per level load; queries share the module's
// state and are not re-entrant.
#pragma once

#include <cstddef>

#include "gfx/gfx_dl.h"
#include "port.h"

enum : u32 {
    COLLISION_SETS = 4,
    COLLISION_SET_MAP = 0,
    COLLISION_SET_SCENE3 = 1,
    COLLISION_SET_PROPS = 2,
    COLLISION_SET_ACTORS = 3,
    COLLISION_VERTEX_SLOTS = 32,
    COLLISION_LEAF_LIMIT = 10,        // a square with fewer triangles is a leaf
    COLLISION_SMALLEST_HALF = 512,    // and so is one whose half size is smaller
    COLLISION_ROOT_HALF = 32768,
    COLLISION_RELATIVE_LIMIT = 0x100000,  // vertex references at or below: offsets into a prop's vertices
    COLLISION_STATUS_TRI_SPACE = 0x0C00004A,   // "DB_HITPOLY_INIT INC MAX TRI SPACE"
    COLLISION_STATUS_TREE_SPACE = 0x0C00004B,  // "DB_HITPOLY_INIT INC MAX TREE SPACE"
    COLLISION_MAPS = 69,
};

// A triangle's three vertex references (vertex addresses, or offsets into a
// prop's vertex list for set 2).
struct CollisionTri {
    u32 v[3];
};
static_assert(sizeof(CollisionTri) == 12);

// A triangle's ground-plane box.
struct CollisionBounds {
    s16 minX, minZ, maxX, maxZ;
};
static_assert(sizeof(CollisionBounds) == 8);
static_assert(offsetof(CollisionBounds, maxX) == 4);

// A triangle's height range.
struct CollisionHeight {
    s16 minY, maxY;
};
static_assert(sizeof(CollisionHeight) == 4);

// A node of a set's tree, at a 4-byte boundary in the node buffer; a leaf's
// triangle list follows it directly.
struct CollisionNode {
    s16 lowY;        // 0: lowest height, low V bits: not potentially visible from view v
    s16 highY;       // 2: highest height, low V bits: inside view v's frustum this frame
    s16 next;        // 4: bytes to the node after this subtree, 0 none
    u16 halfSize;    // 6
    s16 centreX;     // 8
    s16 centreZ;     // 10
    s16 firstChild;  // 12: bytes to the first child, 0 leaf
};
static_assert(sizeof(CollisionNode) == 14);
static_assert(offsetof(CollisionNode, halfSize) == 6);
static_assert(offsetof(CollisionNode, firstChild) == 12);

// The four sets, in parallel arrays.
extern CollisionTri* collision_setTriangles[COLLISION_SETS];
extern CollisionBounds* collision_setBounds[COLLISION_SETS];
extern CollisionHeight* collision_setHeights[COLLISION_SETS];
extern CollisionNode* collision_setTree[COLLISION_SETS];
extern s32 collision_setCount[COLLISION_SETS];

// The current set: its number and copies of its fields.
extern s32 collision_currentSet;
extern CollisionTri* collision_curTriangles;
extern CollisionBounds* collision_curBounds;
extern CollisionHeight* collision_curHeights;
extern CollisionNode* collision_curTree;
extern s32 collision_curCount;

extern u8 collision_ready;         // set once the trees are built
extern u8 collision_fullBounds;    // every added triangle gets the widest bounds
extern u8 collision_propRelative;  // set while the props' hit lists are read
extern s32 collision_totalCount;
extern s16 collision_mapNodeCount;  // set 0's tree, kept for the visibility stream
extern s16 collision_mapLeafCount;
extern u32 cull_visibleTriList;     // the visible-triangle list area (game address)
extern u32 cull_visibleTriListEnd;

void collision_selectArea(s32 n);
void collision_selectAreaTraced(s32 n);
void collision_allocTriangles();
void collision_beginSet(s32 n);
// The number of triangles a display list gives.
s32 collision_listTriCount(const DisplayListCommand* list);
s32 collision_countListTris(DisplayListCommand* list);
void collision_allocSet();
void collision_addTrisFromDisplayList(DisplayListCommand* list);
void collision_commitSet(s32 n);
s32 collision_maxSetSize();
void collision_allocNodes();
void collision_buildNodeTree(s32 n, s16* nodeCountOut, s16* leafCountOut);
void collision_buildFlatTree(s32 n);

// The node buffer's start and the end of the nodes written into it (both
// null before the level's buffer is made).
void collision_nodeArea(const u8** start, const u8** end);
// Node-buffer primitives.
CollisionNode* collision_appendEmptyNode();
void collision_appendByte(u8 b);
void collision_appendHalf(u16 h);

// The leaf list of a node (its bytes after the record).
const u8* collision_leafList(const CollisionNode* node);
// Reads one leaf-list entry at *p (advancing it) into *index from the
// previous index; 0 at the end of the list.
s32 collision_leafNext(const u8** p, s32* index);
// Encodes ascending indices as a leaf list (ended by 0) into out; returns the
// bytes written, or -1 when they do not fit in capacity.
s32 collision_encodeLeafList(const s32* indices, s32 count, u8* out, s32 capacity);

// The following node of a walk (its `next`), null at the end; the first child.
CollisionNode* collision_nodeNext(const CollisionNode* node);
CollisionNode* collision_nodeChild(const CollisionNode* node);
// Whether a point lies in a node's square (edges count).
bool collision_nodeHolds(const CollisionNode* node, s32 x, s32 z);

// The i16 x, y, z of a vertex reference read through a vertex base (a
// reference above COLLISION_RELATIVE_LIMIT is an address of its own).
const s16* collision_vertex(u32 base, u32 reference);
// A triangle's ground-plane box and height range, its vertices read through base.
void collision_triBounds(const CollisionTri& t, u32 base, CollisionBounds* box, CollisionHeight* h);
// The scene surface word of triangle i of set 0 (0 without a table).
u32 collision_mapSurface(s32 i);

// The current set's triangles as the level's scenery placement reads them:
// their number, and triangle `index`'s surface word with its three vertices.
s32 collision_currentTriangleCount();
u32 collision_currentTriangle(s32 index, const s16* vertices[3]);

// Collision state that the main loop clears once at start.
extern u32 collision_startWord;
