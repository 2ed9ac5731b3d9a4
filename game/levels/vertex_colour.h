// Vertex-colour animation: the level's colour keys move chosen vertices of
// the scene and of props from their colours at level init toward key colours
// by a factor out of 256.
#pragma once

#include <cstddef>

#include "port.h"

enum : s32 {
    VTXCOLOUR_SCENE_ROWS = 4,     // rows 0-3: scene blocks 0-3; row 4 + n: prop n
    VTXCOLOUR_ALL_KEYS = 255,
    VTXCOLOUR_FLAG_SCENE = 1,
    VTXCOLOUR_FLAG_PROPS = 2,
    VTXCOLOUR_FLAG_PER_KEY = 4,
    VTXCOLOUR_NO_START = 0xFFFF,  // a prop without saved colours
};

struct ColourKey {
    u8* colours;   // 0: red, green, blue per listed vertex
    u16* indices;  // 4: per listed vertex, its index in the vertex array
    s32 count;     // 8
};
static_assert(sizeof(ColourKey) == 12);
static_assert(offsetof(ColourKey, indices) == 4);
static_assert(offsetof(ColourKey, count) == 8);

// The level's colour-key rows, loaded with its scene blocks.
extern u8 vtxColour_rowCount;
extern u8* vtxColour_keyCounts;     // per row
extern ColourKey** vtxColour_keys;  // per row

struct VtxColourSaved {
    u8* colours;                                // 3 bytes per saved vertex
    u8* blockStarts[VTXCOLOUR_SCENE_ROWS];      // null: the block saved nothing
    u8*** keyTables;                            // per row, per key, 3 bytes per listed vertex
    u16* propStarts;                            // per prop, first saved colour
    u16 count;
};
extern VtxColourSaved vtxColour_saved;

void vtxColour_saveInitial();
void vtxColour_apply(s32 row, s32 kind, u16 factor, s32 key, s32 propIndex);
void vtxColour_applyScene(s32 factor, s32 key);
void vtxColour_applyProp(s32 factor, s32 key, s32 propId);
