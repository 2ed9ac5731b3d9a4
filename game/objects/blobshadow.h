// Blob shadows (object kind 75): a dark translucent square laid on the floor
// under a character or a prop. It shrinks and fades with the owner's height
// above the floor, turns with a character's heading, follows the floor's
// slope and is as transparent as its owner in each view.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;
struct Prop;

enum : s32 {
    BLOBSHADOW_KIND = 75,
    BLOBSHADOW_SIZE = 296,
    BLOBSHADOW_EXTENDED_SIZE = 314,
    BLOBSHADOW_MODE_CHARACTER = 0,
    BLOBSHADOW_MODE_PROP = 1,
    BLOBSHADOW_IMAGES = 4,
    BLOBSHADOW_TEXTURE_PRIORITY = 62,
};

struct BlobShadowVertex {
    s16 x, y, z;
    u16 flag;
    s16 s, t;
    u8 c[4];
};
static_assert(sizeof(BlobShadowVertex) == 16);

struct BlobShadow {
    ObjectHeader head;             // its first data byte is the state
    FixedMatrix matrices[2];       // 16: per frame parity
    BlobShadowVertex vertices[2][4];  // 144: per frame parity
    void* owner;                   // 272: a Character or a Prop
    float floorX, floorZ, floorY;  // 276
    u8 mode;                       // 288
    u8 image;                      // 289
    u8 alpha;                      // 290
    u8 drawn;                      // 291
    u8 fadeIn;                     // 292: bit 0
    u8 pad293[3];
};
static_assert(offsetof(BlobShadow, vertices) == 144);
static_assert(offsetof(BlobShadow, owner) == 272);
static_assert(offsetof(BlobShadow, mode) == 288);
static_assert(sizeof(BlobShadow) == BLOBSHADOW_SIZE);

// Texture ids of the shadow pictures, by image index.
extern u16 blobshadow_textureIds[BLOBSHADOW_IMAGES];
extern const DisplayListCommand blobshadow_leadList[];

// Null when the object system refuses or the picture of the image index is
// not known.
ObjectHeader* object_createKind75(s32 mode, void* owner, s32 imageIndex, s32 extended, s32 fadeIn);
void fxk75_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* fxk75_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
DisplayListCommand* fxk75_drawEnd(DisplayListCommand* gfx, s32 kind, s32 view);
// The size factor and alpha of a shadow whose owner stands `height` above
// its floor with base size `base`.
void blobshadow_sizeAndAlpha(float height, float base, float* factor, s32* alpha);
