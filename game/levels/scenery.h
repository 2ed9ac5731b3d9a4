// Camera-sorted scenery: the level's scenery items kept sorted along the
// world axis the camera looks along, so that a frame only walks the items
// near the camera.
#pragma once

#include "game/sound/scenery_item.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : u8 {
    SCENERY_AXIS_X = 0,
    SCENERY_AXIS_Z = 1,
};

extern u8 scenery_axis;   // the axis of the items' current order

// The sort axis and walk direction (+1 or -1) for a camera heading in degrees.
s32 scenery_axisForHeading(float headingDeg, s32* direction);
// Sorts the items first..last (both included) along the current axis,
// ascending; the recursion always takes the smaller part, so its depth stays
// logarithmic even on an already sorted array.
void scenery_sort(SceneryItem* first, SceneryItem* last);

// ---- The frame's quads ----
//
// The item's bytes 6 to 13 as the drawing reads them: byte 6 the type (bits
// 0-3) and colour, 7 the frame byte, 9 the type hook, 11 the rustle state,
// 12 the half width, 13 the height / 4.

enum : s32 {
    SCENERY_TYPES = 15,
    SCENERY_TYPE_TEXTURES = 26,
    SCENERY_QUAD_BYTES = 64,       // four 16-byte vertices
    SCENERY_QUADS_PER_LOAD = 4,    // one vertex load of 16
    SCENERY_QUERY_RANGE = 1500,
    SCENERY_NEAR_VIEW = 140,       // drawn only beyond this from the view
    SCENERY_FADE_VIEW = 240,       // faded in up to this
    SCENERY_RUSTLE_ORIGIN = 0x21,
    SCENERY_RUSTLE_CAMERA = 0x22,
    SCENERY_RUSTLE_IDLE = 0x20,
    SCENERY_ORIGIN_REACH = 80,
    SCENERY_CAMERA_REACH = 48,
    SCENERY_COLOUR_BITS = 0x9F,
    SCENERY_FAR = 0x7FFF,
};

// One type's texture slot: the packed block waiting to be inflated, the
// inflated block, whether a drawn item used it this frame, and the address
// of each of its 26 frames.
struct SceneryTextureSlot {
    u8* compressed;
    u8* texture;
    u8 used;
    u8 pad9[3];
    u32 frames[SCENERY_TYPE_TEXTURES];
};
static_assert(sizeof(SceneryTextureSlot) == 12 + 4 * SCENERY_TYPE_TEXTURES);

// What the level's scenery set-up gives each type: the frame's size in
// texels (16-bit RGBA), the format byte (0: the type rustles), the frame of
// a rustling item, and the table the item's frame byte indexes (null: the
// frame byte is the frame).
struct SceneryTypeInfo {
    u16 width;
    u16 height;
    u8 format;
    u8 rustleFrame;
    u8 frameCount;       // entries of frameTable
    u8 pad7;
    const u8* frameTable;
};
static_assert(sizeof(SceneryTypeInfo) == 12);

extern s32 scenery_maxDrawn;                  // quads a frame at most
extern u8* scenery_vertexBuffers[2];          // per frame parity
extern u16* scenery_quadTextures[2];          // type x 26 + frame, per drawn quad
extern s32 scenery_drawnCount;                // quads of this frame
extern s16 scenery_nearest[SCENERY_TYPES];    // nearest item of each type this frame
extern SceneryTextureSlot scenery_slots[SCENERY_TYPES];
extern SceneryTypeInfo scenery_types[SCENERY_TYPES];
extern s16 scenery_origin[3];                 // x = 0: none
extern const DisplayListCommand scenery_renderSetup[];

void scenery_setOrigin(s32 x, s32 y, s32 z);
// Builds this frame's quads around (x, y, z) for a view at (viewX, viewY,
// viewZ) looking along headingDeg.
void scenery_query(s32 x, s32 y, s32 z, s32 range, float headingDeg, s32 viewX, s32 viewY, s32 viewZ);
// The frame's walk around the first character for the first player's view;
// then the texture of each type no drawn item used is released.
void scenery_update();
// This frame's quads: once a view, in the first of the world's two passes
// that draws scenery (pass 1 in single player, pass 2 in split screen).
DisplayListCommand* scenery_emit(DisplayListCommand* gfx, s32 pass);
// Inflates every type's packed texture block waiting in its slot.
void scenery_inflatePending();
// The frame's end: the waiting texture blocks are inflated.
void scenery_endFrame();

struct Player;
// One item of the level's per-frame scenery list (left out: the list and the
// level value it takes are not given).
void scenery_addFrameItem(s16 x, s16 y, s16 z, Player* player, s32 sizeA, s32 sizeB);
