// Vertex-copy model effects (object kinds 56 and 84): one model asset drawn
// with a private copy of its vertex array per view and frame parity, so that
// a class hook may rewrite texture coordinates or positions for what each
// view sees. Two uses live here: a shine riding on a character (class 2)
// and a level decoration of nine texture-animated ring shapes (class 3).
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "game/core/rom_assets.h"
#include "port.h"

struct Character;

enum : s32 {
    VMODEL_KIND = 56,
    VMODEL_KIND_LATE = 84,
    VMODEL_ASSET_ROOT = 2,
    VMODEL_ASSET_HEADER = 40,   // the vertex array follows the header
    VMODEL_VERTEX_SIZE = 16,
    VMODEL_UPDATE_HOOKS = 4,
    VMODEL_PREDRAW_HOOKS = 7,
    VMODEL_CLASSES = 4,
    VMODEL_RELEASE_TAG = 4,     // freed three ageing passes later
    VMODEL_RING_COPY_TOTAL = 4480,  // 140 vertices, two parities, one view
    VMODEL_RING_SHAPES = 9,
    VMODEL_SHINE_VERTICES = 20,
};

enum : u8 {
    VMODEL_TIMED = 0x01,
    VMODEL_USE_VIEW_MASK = 0x02,
};

struct VModelTemplate {
    u8 flags;              // 0
    s8 updateHook;         // 1: -1 none
    s8 preDrawHook;        // 2: -1 none
    u8 byte3;
    s16 timer;             // 4: frame ticks (VMODEL_TIMED)
    u8 pad6[2];
    u32 renderWords[7];    // 8: for the class hooks
    u32 moreWords[3];      // 36
    u32 assetKind;         // 48: directory under the effect asset root
    u32 assetId;           // 52
    u8 classId;            // 56: kill, delete and message handlers
    u8 viewMask;           // 57: bit v: drawn in view v (VMODEL_USE_VIEW_MASK)
    u8 pad58[2];
};
static_assert(offsetof(VModelTemplate, timer) == 4);
static_assert(offsetof(VModelTemplate, assetKind) == 48);
static_assert(offsetof(VModelTemplate, classId) == 56);
static_assert(sizeof(VModelTemplate) == 60);

struct VModel {
    ObjectHeader head;          // 0
    VModelTemplate t;           // 16
    AssetDirEntry* asset;       // 76: starts with the display list's address
    u32 copyTotal;              // 80: bytes of all vertex copies
    DisplayListCommand* displayList;  // 84
    void* copies[2][4];         // 88: [frame parity][view]
    u8 pad120[8];
    FixedMatrix matrix[2];      // 128: per frame parity
    u8 data[16];                // 256: the vertex copies, then the class's extra data
};
static_assert(offsetof(VModel, asset) == 76);
static_assert(offsetof(VModel, copies) == 88);
static_assert(offsetof(VModel, matrix) == 128);
static_assert(offsetof(VModel, data) == 256);

enum : u32 { VMODEL_FIXED_SIZE = offsetof(VModel, data) };

// One vertex of the copies: position, flag, texture coordinates, colour.
struct VModelVertex {
    s16 x, y, z;
    u16 flag;
    s16 s, t;
    u8 r, g, b, a;
};
static_assert(sizeof(VModelVertex) == VMODEL_VERTEX_SIZE);

// The extra data of the character shine and of the ring shapes.
struct VModelShineData {
    Character* character;
    u8 id;
    u8 pad[3];
};
struct VModelRingData {
    float scrollS, scrollT, phase, phaseA, phaseB;
};

typedef s32 (*VModelUpdateHook)(VModel* m);
typedef s32 (*VModelPreDrawHook)(VModel* m, s32 view);
extern const VModelUpdateHook vmodel_updateHooks[VMODEL_UPDATE_HOOKS];
extern const VModelPreDrawHook vmodel_preDrawHooks[VMODEL_PREDRAW_HOOKS];
extern const DisplayListCommand vmodel_leadList[];
extern const DisplayListCommand vmodel_trailList[];

// kind 84 when laterGroup is non-zero; null when the asset is missing or
// malformed or the heap refuses (the asset is then released).
VModel* vmodel_create(const VModelTemplate* t, s32 laterGroup, s32 extraSize, s32 ownerTag, s32 list);
// The class's extra data (after the vertex copies).
void* vmodel_extra(VModel* m);

void vmodel_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* vmodel_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
void vmodel_onMessage(ObjectHeader* inst, void* data, s32 code);
void vmodel_kill(ObjectHeader* inst);
void vmodel_delete(ObjectHeader* inst);
void vmodel_killDefault(ObjectHeader* inst);
void vmodel_deleteDefault(ObjectHeader* inst);

VModel* vmodel_createRingShapes();
VModel* vmodel_createCharacterShine(Character* character, s32 ownerTag, s32 list);

s32 vmodel_identityMatrix(VModel* m, s32 view);
s32 vmodel_neverDraw(VModel* m, s32 view);
s32 vmodel_shineOnCharacter(VModel* m, s32 view);
s32 vmodel_faceViewer(VModel* m, s32 view);
s32 vmodel_scrollWaves(VModel* m);
void vmodel_onCharacterMessage(VModel* m, void* data, s32 code);

// The preset model effect (kind 56) of the once-per-level lights-off event:
// its template is not known, so it makes nothing (left out).
void modelfx_createLightsOffPreset();
