// The visibility stream: its decoding tree, the rows' starts, and the row
// decode into the nodes of set 0's tree. A damaged table or stream never
// takes a read or write past its block: the tree stops growing at the size
// the table gives, and decoding stops at the stream's end (the rest counts
// as visible).
#include "game/collision/collision_visibility.h"

#include <cstring>

#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// Turns a level's packed visibility stream into hidden bits, one per view, on the nodes of the map
// tree. At load, collision_loadVisibility fetches the stream and its code table, buildTree makes
// the decoding tree, and one pass over the stream notes where each row begins, so that a row can
// later be decoded without reading those before it. While the level runs, collision_updateViewNode
// finds the camera's leaf and asks for a new row when the leaf has changed. The globals carry the
// state between the two stages, and a null collision_visStream turns the row decode off.
GAME_BSS u8* collision_visStream;
GAME_BSS u32 collision_visStreamSize;
GAME_BSS VisibilityTreeNode* collision_visTree;
GAME_BSS u32 collision_visTreeSize;
GAME_BSS VisibilityRowStart* collision_visRowStarts;
GAME_BSS s32 collision_visRowSymbols;
GAME_BSS s32 collision_visRows;

namespace {

enum : u32 {
    VIS_DIR_A = 2,
    VIS_DIR_B = 5,
    VIS_SYMBOLS = 256,
    VIS_TABLE_BYTES = 4 + VIS_SYMBOLS * 8,
    VIS_MAX_CODE = 32,
};

u32 be32(const u8* p) { return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3]; }

struct BitReader {
    s32 byte;
    s32 bits;
    bool ended;
};

// Takes the bits of a byte from the highest down: 0xA0 gives 1, 0, 1 and then five zeros. A fresh
// reader stands at byte -1 with no bits left, so its first call steps to byte 0, and an empty
// stream ends right there.
s32 readBit(BitReader* r) {
    if (r->bits == 0) {
        if ((u32)(r->byte + 1) >= collision_visStreamSize) {
            r->ended = true;
            return 0;
        }
        r->byte++;
        r->bits = 8;
    }
    r->bits--;
    return collision_visStream[r->byte] >> r->bits & 1;
}

VisibilityTreeNode* treeNode(s32 offset) { return (VisibilityTreeNode*)((u8*)collision_visTree + offset); }

// Decodes one symbol; 0 once the stream has ended or the tree is broken.
s32 decodeSymbol(BitReader* r) {
    s32 at = 0;
    // One bit per step leads down from the root until a node carries a symbol. A failed decode
    // yields 0, which clears eight hidden bits, so damaged data can show too much but not hide a
    // node.
    for (u32 depth = 0; treeNode(at)->symbol < 0; depth++) {
        s32 bit = readBit(r);
        s32 next = treeNode(at)->child[bit];
        if (r->ended || next <= 0 || depth > VIS_MAX_CODE) return 0;
        at = next;
    }
    return treeNode(at)->symbol;
}

// Appends a node inside the tree's block; -1 when the block is full.
s32 appendNode(u32* used, s16 symbol) {
    if (*used + sizeof(VisibilityTreeNode) > collision_visTreeSize) return -1;
    s32 at = (s32)*used;
    *treeNode(at) = {symbol, {0, 0}};
    *used += sizeof(VisibilityTreeNode);
    return at;
}

bool buildTree(const u8* table) {
    u32 used = 0;
    // The root is appended first so that it takes offset 0. No child link leads back to the root,
    // which leaves 0 free to mean "no child".
    if (appendNode(&used, -1) < 0) return false;
    for (u32 s = 0; s < VIS_SYMBOLS; s++) {
        u32 code = be32(table + 4 + 8 * s), length = be32(table + 8 + 8 * s);
        // Length 0 marks a symbol without a code. A code sits in one 32-bit word, so the shifts
        // below hold only for lengths up to 32.
        if (length == 0 || length > VIS_MAX_CODE) continue;
        s32 at = 0;
        for (u32 depth = 0; depth < length; depth++) {
            VisibilityTreeNode* n = treeNode(at);
            if (n->symbol >= 0) {
                // A symbol on the path: it moves one level down along its own code.
                s32 other = n->symbol;
                u32 otherCode = be32(table + 4 + 8 * other), otherLength = be32(table + 8 + 8 * other);
                n->symbol = -1;
                if (depth < otherLength) {
                    s32 down = appendNode(&used, (s16)other);
                    if (down < 0) return false;
                    treeNode(at)->child[otherCode >> (otherLength - 1 - depth) & 1] = (s16)down;
                }
            }
            // Codes are right-aligned in their word and read from their top bit: code 6 (110) of
            // length 3 gives 1, 1, 0 at depths 0, 1, 2.
            u32 bit = code >> (length - 1 - depth) & 1;
            s32 next = treeNode(at)->child[bit];
            if (next == 0) {
                next = appendNode(&used, depth + 1 == length ? (s16)s : (s16)-1);
                if (next < 0) return false;
                treeNode(at)->child[bit] = (s16)next;
            }
            at = next;
        }
    }
    return true;
}

}  // namespace

// 100 nodes need 13 bytes and get 16; 129 nodes need 17 and get 32.
s32 collision_visibilityRowSymbols(s32 nodeCount) { return (((nodeCount + 7) / 8) + 15) & ~15; }

s32 func_150183D0(s32 symbols, s32 rows, u8* stream, const u8* table) {
    collision_visTreeSize = be32(table);
    collision_visTree = (VisibilityTreeNode*)port_heap_alloc(collision_visTreeSize, HEAP_TAG_LEVEL, 0, HEAP_MODE_NULL);
    collision_visStream = stream;
    collision_visRowSymbols = symbols;
    collision_visRows = rows;
    collision_visRowStarts = nullptr;
    if (collision_visTree == nullptr || !buildTree(table) || rows <= 0) {
        // The stream pointer doubles as the on switch, so each failure clears it and func_150A6760
        // then returns early.
        collision_visStream = nullptr;
        return 0;
    }
    collision_visRowStarts = (VisibilityRowStart*)port_heap_alloc((u32)rows * sizeof(VisibilityRowStart),
                                                                  HEAP_TAG_LEVEL, 0, HEAP_MODE_NULL);
    if (collision_visRowStarts == nullptr) {
        collision_visStream = nullptr;
        return 0;
    }
    // The starts are found by decoding the whole stream once and dropping the symbols. A start of
    // {12, 3} means that the three low bits of byte 12 are still to be read. Rows after the
    // stream's end all get the end position and later decode as zeros, hence visible.
    BitReader r = {-1, 0, false};
    for (s32 row = 0; row < rows; row++) {
        collision_visRowStarts[row] = {(s16)r.byte, (s16)r.bits};
        for (s32 k = 0; k < symbols && !r.ended; k++) decodeSymbol(&r);
    }
    return r.byte;
}

void collision_loadVisibility() {
    collision_visRowSymbols = collision_visibilityRowSymbols(collision_mapNodeCount);
    collision_visStream = nullptr;
    u32 map = game_currentMap;
    u32 streamSize = 0, tableSize = 0;
    // Each map owns a pair of assets, the stream first and its table second: map 3 uses 6 and 7.
    u8* stream = (u8*)rom_loadAsset(&streamSize, 3, (s32)VIS_DIR_A, (s32)VIS_DIR_B, (s32)(2 * map));
    if (stream == nullptr) return;
    u8* table = (u8*)rom_loadAsset(&tableSize, 3, (s32)VIS_DIR_A, (s32)VIS_DIR_B, (s32)(2 * map + 1));
    if (table == nullptr || tableSize < VIS_TABLE_BYTES) {
        if (table != nullptr) heap_free(table);
        return;
    }
    // Has to be set before the decode set-up, because readBit stops at this size and the call
    // below does not pass it on.
    collision_visStreamSize = streamSize;
    port_traced_decode_init(collision_visRowSymbols, collision_mapLeafCount, stream, table);
    // The tree holds its own symbols and offsets, so the table can go; the stream stays, since
    // rows are decoded from it on demand.
    heap_free(table);
}

void func_150A6760(s32 v) {
    collision_selectArea(COLLISION_SET_MAP);
    if (collision_visStream == nullptr || collision_curTree == nullptr || collision_visRowStarts == nullptr) return;
    s32 leaf = collision_viewLeaf[v];
    if (leaf < 0 || leaf >= collision_visRows) return;
    BitReader r = {collision_visRowStarts[leaf].byte, collision_visRowStarts[leaf].bits, false};
    s32 k = 0, symbol = 0;
    // Goes to the child if there is one, otherwise along `next`. A node's place in this walk is
    // its bit number in the row, so a different order of building or threading the tree would put
    // the bits on the wrong nodes.
    for (CollisionNode* n = collision_curTree; n != nullptr;) {
        if (k == 0) symbol = decodeSymbol(&r);
        u16 bit = (u16)(1u << v);
        // A set bit hides the node from view v. The bits of the other views in lowY must survive,
        // as their rows are decoded at other times.
        if (symbol >> k & 1)
            n->lowY = (s16)((u16)n->lowY | bit);
        else
            n->lowY = (s16)((u16)n->lowY & ~bit);
        k = (k + 1) & 7;
        CollisionNode* child = collision_nodeChild(n);
        n = child != nullptr ? child : collision_nodeNext(n);
    }
}

void collision_updateViewNode(s32 v) {
    collision_selectArea(COLLISION_SET_MAP);
    if (collision_curTree == nullptr) return;  // no level built: no leaf to find or row to decode
    const Player* p = player_get(v);
    s32 x = (s32)p->eye[0], z = (s32)p->eye[2];
    CollisionNode* node = collision_findNode(x, z);
    s32 leaf = node != nullptr ? collision_leafNumber(node) : 0;
    if (leaf != collision_viewLeaf[v]) {
        // Stored before the decode, since func_150A6760 picks its row from collision_viewLeaf[v].
        collision_viewLeaf[v] = (s16)leaf;
        port_traced_decode_node_bits(v);
    }
}
