// The level's props: one 160-byte record per placement of the level's two
// placement tables, built at level load, with the matrices that draw them
// (one array per frame parity: every change reaches both).
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Prop;
typedef void (*PropRoutine)(Prop* prop);

// One placement record as loaded and converted (68 bytes).
struct PropPlacement {
    s16 position[3];     // 0
    s16 rotation[3];     // 6
    u32 modelWord;       // 12: 0 model named by index; 1 or 2 scene block n
    u32 model;           // 16: model index or scene block number
    u32 kind;            // 20: below 0xFFFF a prop-kind index, else the update routine
    u32 kindData0;       // 24
    u32 word28;          // 28
    float scale[3];      // 32
    u8 byte44;           // 44
    u8 byte45;           // 45
    u16 sizeA;           // 46
    u16 sizeB;           // 48
    u8 collision;        // 50
    u8 id;               // 51: 0 assign one
    u8 byte52;           // 52
    u8 pad53[3];         // 53
    u32 kindData1;       // 56
    u8 flags;            // 60
    u8 byte61;           // 61
    u16 word62;          // 62
    u16 word64;          // 64
    u16 pad66;           // 66
};
static_assert(sizeof(PropPlacement) == 68);
static_assert(offsetof(PropPlacement, modelWord) == 12);
static_assert(offsetof(PropPlacement, scale) == 32);
static_assert(offsetof(PropPlacement, byte44) == 44);
static_assert(offsetof(PropPlacement, sizeA) == 46);
static_assert(offsetof(PropPlacement, collision) == 50);
static_assert(offsetof(PropPlacement, kindData1) == 56);
static_assert(offsetof(PropPlacement, flags) == 60);
static_assert(offsetof(PropPlacement, word62) == 62);
static_assert(offsetof(PropPlacement, word64) == 64);

struct Prop {
    float rotation[3];              // 0
    u8* tableBlock;                 // 12: the model's table block (0 when shared or a scene block)
    s16 position[3];                // 16
    u16 vertexCount;                // 22
    u32 lift;                       // 24
    DisplayListCommand* displayList;  // 28
    u8* drawVertices[2];            // 32: the vertices drawn in each frame parity
    u8* modelVertices;              // 40
    float scale[3];                 // 44
    PropRoutine update;             // 56
    u32 kindData0;                  // 60
    u32 kindData1;                  // 64
    void* modelThird;               // 68
    u32 word72;                     // 72
    u8 byte76;                      // 76
    u8 byte77;                      // 77
    u8 mode;                        // 78
    u8 collision;                   // 79: class (bits 5 and 6) and flags
    u16 sizeA;                      // 80
    u16 sizeB;                      // 82
    u16 half84;                     // 84
    u16 hitPolyCount;               // 86
    u32 firstHitPoly;               // 88
    u8 bytes92[16];                 // 92
    u16 word108;                    // 108
    u8 byte110;                     // 110
    u8 flags;                       // 111: PROP_FLAG_*
    u8 modelFlags;                  // 112: PROP_MODEL_*
    u8 index;                       // 113
    u8 id;                          // 114: 1 to 254; 255 none
    u8 byte115;                     // 115
    u16 sound;                      // 116
    u16 half118;                    // 118
    PropRoutine second;             // 120
    u32 word124;                    // 124
    u32 floor[2];                   // 128
    u16 half136;                    // 136
    u16 half138;                    // 138
    u16 half140;                    // 140
    u8 byte142;                     // 142
    u8 byte143;                     // 143
    u16 word144;                    // 144
    u8 kindByte;                    // 146
    u8 byte147;                     // 147
    u32 word148;                    // 148
    u32 word152;                    // 152
    void* modelSecond;              // 156
};
static_assert(sizeof(void*) == 4);
static_assert(sizeof(Prop) == 160);
static_assert(offsetof(Prop, tableBlock) == 12);
static_assert(offsetof(Prop, position) == 16);
static_assert(offsetof(Prop, vertexCount) == 22);
static_assert(offsetof(Prop, displayList) == 28);
static_assert(offsetof(Prop, drawVertices) == 32);
static_assert(offsetof(Prop, modelVertices) == 40);
static_assert(offsetof(Prop, scale) == 44);
static_assert(offsetof(Prop, update) == 56);
static_assert(offsetof(Prop, modelThird) == 68);
static_assert(offsetof(Prop, byte76) == 76);
static_assert(offsetof(Prop, mode) == 78);
static_assert(offsetof(Prop, sizeA) == 80);
static_assert(offsetof(Prop, hitPolyCount) == 86);
static_assert(offsetof(Prop, firstHitPoly) == 88);
static_assert(offsetof(Prop, word108) == 108);
static_assert(offsetof(Prop, flags) == 111);
static_assert(offsetof(Prop, modelFlags) == 112);
static_assert(offsetof(Prop, id) == 114);
static_assert(offsetof(Prop, sound) == 116);
static_assert(offsetof(Prop, second) == 120);
static_assert(offsetof(Prop, floor) == 128);
static_assert(offsetof(Prop, half138) == 138);
static_assert(offsetof(Prop, byte142) == 142);
static_assert(offsetof(Prop, word144) == 144);
static_assert(offsetof(Prop, kindByte) == 146);
static_assert(offsetof(Prop, word148) == 148);
static_assert(offsetof(Prop, modelSecond) == 156);

// A row of the prop-kind table (12 bytes).
struct PropKindEntry {
    PropRoutine update;
    PropRoutine second;
    u8 byte;
    u8 pad[3];
};
static_assert(sizeof(PropKindEntry) == 12);

// A row of the model-kind defaults (12 bytes), by model index.
struct PropModelDefaults {
    u16 half76;   // offsets 76 and 77
    u8 mode;      // 78
    u8 collision; // 79
    u16 sizeA;    // 80
    u16 sizeB;    // 82
    u16 word108;  // 108
    u16 word144;  // 144
};
static_assert(sizeof(PropModelDefaults) == 12);

enum : u32 {
    PROP_SIZE = 160,
    PROP_PLACEMENT_SIZE = 68,
    PROP_KIND_ROUTINE = 0xFFFF,     // kinds at or above this are the update routine itself
    PROP_KIND_WITH_BEHAVIOUR = 22,  // counts as having behaviour without a routine
    PROP_ID_NONE = 255,
    PROP_COLLISION_CLASS_MASK = 0x60,
    PROP_COLLISION_CLASS_NONE = 0x20,  // takes no part in collision
    PROP_MODEL_INDEX_SPECIAL = 113,    // sets kind data 1 to 14
    PROP_VERTEX_SIZE = 16,
};

enum : u8 {
    PROP_FLAG_COLLISION = 0x80,
    PROP_FLAG_STATIC = 0x20,      // no behaviour: placed on the floor at load
    PROP_FLAG_KIND_BITS = 0x0F,
    PROP_MODEL_OWN_VERTICES = 0x01,
    PROP_MODEL_KIND_BIT = 0x04,   // prop kinds 40 and 66
    PROP_MODEL_CLEARED_BIT = 0x08,
    PROP_MODE_PASSIVE = 3,
};

// The props and their side arrays (all tag 1 heap blocks).
extern Prop* prop_array;
extern s32 prop_count;
extern u8 prop_firstSetCount;
extern FixedMatrix* prop_matrices[2];      // one 64-byte matrix per prop and frame parity
extern u32* prop_levelWords;                // cleared at each level start
extern u8* prop_levelBytes;
extern u32* prop_wordArrays[4];
extern u32* prop_buildWords;                // cleared at build
extern FixedMatrix prop_identity[2];
extern s32 prop_radiusShortfalls;           // a stored size below the computed radius
extern u8 prop_specialIndex;                // 255 none
extern DisplayListCommand* prop_specialDisplayList;
extern u8* prop_specialVertices;

// Builds the level's props from its two placement tables; `map` names them.
void level_loadProps(s32 map, s32 flag);
// The prop initialisation of the level load.
void level_initProps();
// Stores the special prop's display list and vertices; resets the index.
void level_selectSpecialProp();
// The bounding radius of a model's vertices under the three scales.
s32 prop_boundingRadius(const u8* vertices, s32 count, const float scale[3]);
// Relocates the segment-0 matrix move-memory addresses of a list by base.
void prop_relocateMoveMem(DisplayListCommand* list, u32 base, const u8* end);
