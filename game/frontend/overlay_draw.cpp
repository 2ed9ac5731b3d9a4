// The overlay's drawing blocks.
#include "game/frontend/overlay_draw.h"

#include "game/core/dl_cache.h"
#include "game/core/texture.h"
#include "game/frontend/sprite.h"
#include "port_ram.h"

// Turns images and numbers into display-list commands for textured rectangles. The emitting
// functions append at gfx and return the new end, which the caller must carry on from. An image is
// laid out as a grid in screen pixels and its tiles are loaded and drawn one by one, while digits
// pass through overlay_emitTexRect, which applies the screen scale itself; both paths end in
// overlay_packTexRect. Each load replaces the texels of the one before, so a load and its
// rectangle must stay together.
const s32 overlay_digitTextures[10] = {2226, 2192, 2219, 2216, 2178, 2177, 2210, 2209, 2176, 2191};

enum : u8 { OVERLAY_FORMAT_RGBA = 0, OVERLAY_SIZE_32 = 3 };

GAME_DATA2 OverlayImage overlay_sharedImage = {OVERLAY_SHARED_TEXTURE, 256, 32, 32, OVERLAY_FORMAT_RGBA, OVERLAY_SIZE_32};

// Entered as a sub-list, so it must end with DL_OP_ENDDL to return to the frame's list. It sets
// the environment colour to white, so a caller's own colour has to come after it.
const DisplayListCommand overlay_setupList[] = {
    {dl_word(DL_OP_TEXTURE, 0x000002), 0xFFFFFFFF}, {dl_word(DL_OP_PIPE_SYNC), 0}, {dl_word(DL_OP_ENV_COLOUR), 0xFFFFFFFF}, {dl_word(DL_OP_COMBINE, 0x12D225), 0xFFA7FFFF},
    {dl_word(DL_OP_OTHER_MODE, 0x002C3F), 0x00504244}, {dl_word(DL_OP_ENDDL), 0},
};

// By texel size: load-block increment and shift, line bytes per texel,
// load-block texel size.
static const u8 overlay_sizeIncrement[4] = {3, 1, 0, 0};
// Four 4-bit or two 8-bit texels travel as one 16-bit load texel, hence the shifts 2 and 1; the
// increments 3 and 1 round a part-filled one up.
static const u8 overlay_sizeShift[4] = {2, 1, 0, 0};
// A 32-bit texel counts 2 bytes here, not 4, because texture memory keeps its two halves in
// separate banks.
static const u8 overlay_sizeLineBytes[4] = {1, 1, 2, 2};
static const u8 overlay_sizeLoad[4] = {2, 2, 2, 3};

enum : u32 {
    OVERLAY_LOAD_TILE = 7,
    OVERLAY_CLAMP = 2,
    OVERLAY_LOAD_LIMIT = 2047,  // the load block's largest count - 1
};

// The rectangle's three commands, from corners already on the screen's scale.
static DisplayListCommand* overlay_packTexRect(DisplayListCommand* gfx, s32 x0, s32 y0, s32 x1, s32 y1, s32 tile,
                                               s32 s, s32 t, s32 dsdx, s32 dtdy) {
    // Corners are 12-bit fields without a sign, so a negative one is held to 0 before packing.
    u32 rx1 = (u32)(x1 > 0 ? x1 : 0) & 0xFFF, ry1 = (u32)(y1 > 0 ? y1 : 0) & 0xFFF;
    u32 rx0 = (u32)(x0 > 0 ? x0 : 0) & 0xFFF, ry0 = (u32)(y0 > 0 ? y0 : 0) & 0xFFF;
    // Moves the texture start by the part cut off at the left edge, so the picture slides out
    // instead of being squeezed. 10.2 times 5.10 has 12 fraction bits and the shift by 7 leaves
    // the 5 of s: x0 = -16 (4 pixels) with dsdx 1024 adds 128, which is 4 texels.
    if (x0 < 0) s -= ((s32)(s16)x0 * (s32)(s16)dsdx) >> 7;
    if (y0 < 0) t -= ((s32)(s16)y0 * (s32)(s16)dtdy) >> 7;
    // The lower right corner goes in the first word and the upper left in the second. The two half
    // commands must follow at once, as they carry the rest of the same rectangle.
    gfx = dl_emit(gfx, dl_word(DL_OP_TEXRECT) | rx1 << 12 | ry1, (u32)(tile & 7) << 24 | rx0 << 12 | ry0);
    gfx = dl_emit(gfx, dl_word(DL_OP_RDPHALF_1), (u32)(s & 0xFFFF) << 16 | (u32)(t & 0xFFFF));
    return dl_emit(gfx, dl_word(DL_OP_RDPHALF_2), (u32)(dsdx & 0xFFFF) << 16 | (u32)(dtdy & 0xFFFF));
}

DisplayListCommand* overlay_emitTexRect(DisplayListCommand* gfx, s32 x0, s32 y0, s32 x1, s32 y1, s32 tile, s32 s,
                                        s32 t, s32 dsdx, s32 dtdy) {
    if (overlay_screenScaleX != 1.0f) {
        x0 = (s32)(x0 * overlay_screenScaleX), x1 = (s32)(x1 * overlay_screenScaleX);
        y0 = (s32)(y0 * overlay_screenScaleY), y1 = (s32)(y1 * overlay_screenScaleY);
        // The steps shrink as the corners grow, so the same texels cover the larger area: at a
        // scale of 2, 1024 becomes 512.
        dsdx = (s32)(dsdx / overlay_screenScaleX), dtdy = (s32)(dtdy / overlay_screenScaleY);
    }
    return overlay_packTexRect(gfx, x0, y0, x1, y1, tile, s, t, dsdx, dtdy);
}

// The smallest m of at least 1 with 2^m >= size: 16 gives 4, 32 gives 5, 64 gives 6.
static u32 overlay_maskBits(u32 size) {
    u32 m = 1;
    while ((1u << m) < size) m++;
    return m;
}

DisplayListCommand* overlay_setImageTile(DisplayListCommand* gfx, const OverlayImage* image, s32* loadCount) {
    u32 size = image->size & 3, format = (u32)image->format & 7;
    u32 clampMask = OVERLAY_CLAMP << 18 | overlay_maskBits(image->height) << 14 | OVERLAY_CLAMP << 8 |
                    overlay_maskBits(image->width) << 4;
    // The row length in 64-bit words, rounded up: 32 texels of 32 bits give (64 + 7) / 8 = 8.
    u32 line = (u32)(image->width * overlay_sizeLineBytes[size] + 7) / 8;
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    // The load tile takes the load texel size and tile 0 below takes the real one. Both start at
    // the same place in texture memory, so what is loaded through one is read through the other.
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE) | format << 21 | (u32)overlay_sizeLoad[size] << 19, OVERLAY_LOAD_TILE << 24 | clampMask);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE) | format << 21 | size << 19 | (line & 0x1FF) << 9, clampMask);
    // The last texel's position in 10.2, so a width of 32 gives 31 * 4 = 124.
    gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE), (u32)((image->width - 1) * 4 & 0xFFF) << 12 | (u32)((image->height - 1) * 4 & 0xFFF));
    *loadCount = (image->width * image->height + overlay_sizeIncrement[size]) >> overlay_sizeShift[size];
    return gfx;
}

// One cell: the texture at address loaded and drawn at (x, y).
static DisplayListCommand* overlay_drawCell(DisplayListCommand* gfx, const OverlayImage* image, u32 address, s32 x,
                                            s32 y, s32 w, s32 h, s32 dsdx, s32 dtdy) {
    u32 size = image->size & 3, format = (u32)image->format & 7;
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE) | format << 21 | (u32)overlay_sizeLoad[size] << 19, address);
    s32 count;
    gfx = overlay_setImageTile(gfx, image, &count);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_SYNC), 0);
    // The command wants the last index, not the count. A 64 x 64 8-bit tile loads as 2048 texels
    // and just reaches the limit of 2047.
    u32 last = count - 1 > (s32)OVERLAY_LOAD_LIMIT ? OVERLAY_LOAD_LIMIT : (u32)(count - 1);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), OVERLAY_LOAD_TILE << 24 | last << 12);
    // Packs directly, because overlay_drawImage has already applied the screen scale to the
    // position, size and steps.
    return overlay_packTexRect(gfx, x * 4, y * 4, (x + w) * 4, (y + h) * 4, 0, 0, 0, dsdx, dtdy);
}

DisplayListCommand* overlay_drawImage(DisplayListCommand* gfx, const OverlayImage* image, s32 x, s32 y, float scale,
                                      s32 columns, s32 rows, s32 firstTile) {
    float scaleX = scale;
    if (firstTile < 0) firstTile = 0, scaleX = 1.0f;
    if (columns <= 0) return gfx;
    float sx = scaleX * overlay_screenScaleX, sy = scale * overlay_screenScaleY;
    // A scale that leaves no pixel would divide by 0: nothing is drawn.
    if (sx <= 0.0f || sy <= 0.0f) return gfx;
    // Whole pixels, and cells are placed at multiples of w and h, so neighbours meet without gaps
    // when a scale rounds down.
    s32 w = (s32)(image->width * sx), h = (s32)(image->height * sy);
    s32 dsdx = (s32)(1024.0f / sx), dtdy = (s32)(1024.0f / sy);
    // Centres the whole grid: 5 columns of 32 pixels around x = 146 start at 146 - 80 = 66 at a
    // scale of 1.
    s32 left = (s32)(x * overlay_screenScaleX) - columns * w / 2;
    s32 top = (s32)(y * overlay_screenScaleY) - rows * h / 2;
    u32 texture = image->texture + (u32)firstTile;
    for (s32 c = 0; c < columns; c++) {
        // Ids run down each column before moving right. A missing texture leaves its cell empty
        // but still uses up its id.
        for (s32 r = 0; r < rows; r++, texture++) {
            u32 bytes = 0;
            u32 address = texture_getAddress((s32)texture, &bytes, OVERLAY_TEXTURE_LEVEL, 0);
            if (address == SPRITE_TEXTURE_MISSING) continue;
            gfx = overlay_drawCell(gfx, image, address, left + c * w, top + r * h, w, h, dsdx, dtdy);
            // A large texture holds the next cell of its column too, from
            // the second half of its bytes.
            if (bytes > OVERLAY_CELL_BYTES && r + 1 < rows) {
                // Skips the row just filled; texture still goes up only once, since both cells
                // came from one id.
                r++;
                gfx = overlay_drawCell(gfx, image, address + bytes / 2, left + c * w, top + r * h, w, h, dsdx,
                                       dtdy);
            }
        }
    }
    // Lets the caller change the combine mode or colour straight after the image without a sync of
    // its own.
    return dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
}

DisplayListCommand* overlay_drawDigitNumber(DisplayListCommand* gfx, s32 x, s32 y, s32 value) {
    if (value < 0) value = 0;
    if (value > OVERLAY_DIGIT_MAX) value = OVERLAY_DIGIT_MAX;
    bool started = false;
    for (s32 place = 1000000; place >= 1; place /= 10) {
        s32 digit = value / place % 10;
        // Leading zeros take no room, so the number starts at x whatever its length. The ones
        // place is exempt, so 0 still shows a digit; 305 draws 3, 0 and 5 at x, x + 24 and x + 48.
        if (digit == 0 && !started && place != 1) continue;
        started = true;
        u32 address = texture_getAddress(overlay_digitTextures[digit], nullptr, 3, 0);
        if (address != SPRITE_TEXTURE_MISSING) {
            gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x180000), address);
            // The fixed words from here on equal what overlay_setImageTile works out for a 32 x 32
            // RGBA 32-bit tile: masks of 5, a line of 8 and a last texel of 1023. A change of
            // digit size has to change them all.
            gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x180000), 0x07094250);
            gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_SYNC), 0);
            gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), 0x073FF000);
            gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
            gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x181000), 0x00094250);
            gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE), 0x0007C07C);
            gfx = overlay_emitTexRect(gfx, x * 4, y * 4, (x + OVERLAY_DIGIT_SIZE) * 4, (y + OVERLAY_DIGIT_SIZE) * 4, 0, 0,
                                      0, 1024, 1024);
        }
        // Moves on even when the digit's texture is missing, so the later digits keep their
        // places.
        x += OVERLAY_DIGIT_STEP;
    }
    return gfx;
}
