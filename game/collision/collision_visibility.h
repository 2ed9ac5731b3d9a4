// The level's potentially-visible sets: for each leaf of set 0's tree one row
// of Huffman-coded bytes, bit k of symbol j telling that node 8j + k cannot
// be seen from that leaf. The row of the leaf holding a view's camera is
// decoded into the nodes' lowY (bit v for view v) when the camera changes leaf.
#pragma once

#include "port.h"

// A node of the decoding tree: a symbol (-1 inner) and the byte offsets of
// its children for bits 0 and 1 (0 none).
struct VisibilityTreeNode {
    s16 symbol;
    s16 child[2];
};
static_assert(sizeof(VisibilityTreeNode) == 6);

// Where a row starts: the byte (-1 before the first) and its bits not yet read.
struct VisibilityRowStart {
    s16 byte;
    s16 bits;
};
static_assert(sizeof(VisibilityRowStart) == 4);

extern u8* collision_visStream;          // null: no stream, nothing is hidden
extern u32 collision_visStreamSize;
extern VisibilityTreeNode* collision_visTree;
extern u32 collision_visTreeSize;        // bytes
extern VisibilityRowStart* collision_visRowStarts;
extern s32 collision_visRowSymbols;      // R
extern s32 collision_visRows;
extern s16 collision_viewLeaf[4];

// Symbols per row for a tree of nodeCount nodes: bytes rounded up to 16.
s32 collision_visibilityRowSymbols(s32 nodeCount);
void collision_loadVisibility();
// Builds the decoding tree from the code table (big-endian words: the tree's
// size, then {code, length} per symbol), keeps the stream and finds the rows'
// starts; returns the final byte offset.
s32 func_150183D0(s32 symbols, s32 rows, u8* stream, const u8* table);
// Decodes view v's current row into bit v of every node's lowY.
void func_150A6760(s32 v);
void collision_updateViewNode(s32 v);
