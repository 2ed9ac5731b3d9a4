// The overlay's drawing blocks: the screen rectangle with edge clipping and
// screen scaling, the image record and its tiled drawer, and the
// digit-texture number.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    OVERLAY_DIGIT_MAX = 9999999,
    OVERLAY_DIGIT_STEP = 24,
    OVERLAY_DIGIT_SIZE = 32,
};

extern const s32 overlay_digitTextures[10];

// An image: a grid of tiles, each its own texture, ids counting up from the
// first.
struct OverlayImage {
    u32 texture;
    u16 spare;   // 256 in every record; not read
    u16 width;   // tile size in texels
    u16 height;
    u8 format;   // 0 RGBA, 2 colour-indexed, 3 intensity-alpha, 4 intensity
    u8 size;     // 0 4-bit, 1 8-bit, 2 16-bit, 3 32-bit
};
static_assert(sizeof(OverlayImage) == 12);

enum : u32 {
    OVERLAY_SHARED_TEXTURE = 1980,
    OVERLAY_TEXTURE_LEVEL = 3,      // the retention level the overlay loads textures with
    OVERLAY_CELL_BYTES = 4096,      // a texture beyond this fills two cells of its column
};

// The writable record that callers point at another texture and size for
// one draw and then set back ({1980, 256, 32, 32, RGBA, 32-bit}).
extern OverlayImage overlay_sharedImage;
// The static set-up list of the 2-D mode.
extern const DisplayListCommand overlay_setupList[];

// One textured rectangle: corners in 10.2, s and t in 10.5, steps in 5.10.
DisplayListCommand* overlay_emitTexRect(DisplayListCommand* gfx, s32 x0, s32 y0, s32 x1, s32 y1, s32 tile, s32 s,
                                        s32 t, s32 dsdx, s32 dtdy);
// The tile set-up of a block load of one tile of the image; *loadCount
// receives the block load's texel count.
DisplayListCommand* overlay_setImageTile(DisplayListCommand* gfx, const OverlayImage* image, s32* loadCount);
// columns x rows tiles of the image centred on (x, y); a first tile below 0
// starts at tile 0 with a horizontal scale of 1.0.
DisplayListCommand* overlay_drawImage(DisplayListCommand* gfx, const OverlayImage* image, s32 x, s32 y, float scale,
                                      s32 columns, s32 rows, s32 firstTile);
// value (held to 0..9999999) in digit pictures from (x, y), no leading zeros.
DisplayListCommand* overlay_drawDigitNumber(DisplayListCommand* gfx, s32 x, s32 y, s32 value);
