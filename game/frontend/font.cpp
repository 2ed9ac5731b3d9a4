// The proportional font.
#include "game/core/math_trig.h"
#include "game/frontend/font.h"
#include "game/core/dl_words.h"

#include <math.h>
#include <string.h>

#include "game/core/heap.h"
#include "game/core/pi.h"
#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/frontend/overlay_draw.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text.h"
#include "port_ram.h"
#include "game/core/dl_cache.h"

// Unpacks a run-length coded font from ROM into one 8-bit texture per glyph, then measures strings
// and turns them into display list commands. font_load must run before text is measured or drawn:
// it fills the shared size and texture tables and gives the animated pictures their frame lists.
// Measuring and drawing both sort each byte through font_classify, which picks a glyph, blank,
// control code, inline picture or repeat. Drawing walks the bytes once, carrying colour, pulse,
// bounce and the previous item from byte to byte, while the pen moves right. The pulse and wave
// phases outlive a call, so those effects run on from one draw to the next.
const u32 font_romRanges[4][2] = {{0x40F10, 0x42450}, {0, 0}, {0, 0}, {0, 0}};

// The position of a byte here is its glyph slot, and records in the ROM font are decoded into
// slots in this same order, so entries can't be moved alone. Letters are listed as capitals
// because font_classify folds a to z first: 0x61 becomes 0x41, which is slot 10, after the ten
// digits.
const u8 FontGlyphOrder[FONT_GLYPHS] = {
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39,
    0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D,
    0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A,
    0x26, 0x5C, 0x5E, 0x3A, 0x2C, 0x24, 0x22, 0x3D, 0x21, 0x2E, 0x3E, 0x23, 0x7B, 0x28,
    0x5B, 0x3C, 0x2D, 0x25, 0x2B, 0x3F, 0x7D, 0x29, 0x5D, 0x3B, 0x2F, 0x7E, 0x27,
    0xC4, 0xE4, 0xD6, 0xF6, 0xDC, 0xFC, 0xDF, 0xC0, 0xE0, 0xC2, 0xE2, 0xC7, 0xE7, 0xC9, 0xE9, 0xC8,
    0xEB, 0xCA, 0xEA, 0xCB, 0xEA, 0xCE, 0xEE, 0xCF, 0xEF, 0xD4, 0xF4, 0xDB, 0xF4, 0xD9, 0xFA,
    0x40,
};

// Per slot: width, height, the shift right applied to the pen before drawing, and the shift down
// from the line's top. Width and height are the record's bytes plus one.
GAME_BSS2 u8 font_glyphSizes[FONT_GLYPHS][4];
// One byte a texel, with the shade in the high four bits. Rows are padded to a multiple of 8
// bytes, so a glyph 10 wide uses 16 bytes a row.
GAME_BSS2 u8 font_glyphTextures[FONT_GLYPHS][FONT_GLYPH_TEXTURE];
GAME_BSS2 u8 font_lastColour[4];
// The two phases are bytes, so they wrap at 256, which the cosines below treat as one full turn.
GAME_BSS2 u8 font_pulseOn, font_pulsePhase, font_bounceOn, font_wavePhase;
GAME_BSS2 u8 font_lastChar;
GAME_BSS2 u8 font_stateByte;
// The high byte is the frame number for the ten and four frame rules, so a frame lasts 256 counts;
// the two frame rule changes every 1024.
GAME_BSS2 u16 font_pictureAnim;

// The inline pictures' frame lists (addresses, so that the sprite path reads
// them as lists).
GAME_DATA2 u32 font_framesB1[10] = {2023, 2024, 2025, 2026, 2027, 2028, 2027, 2026, 2025, 2024};
GAME_DATA2 u32 font_framesB2[4] = {4096, 4097, 4098, 4099};
GAME_DATA2 u32 font_framesB3[4] = {4320, 4321, 4322, 4323};
GAME_DATA2 u32 font_framesB4[4] = {4235, 4236, 4237, 4238};
GAME_DATA2 u32 font_framesB5[4] = {3069, 3070, 3071, 3072};
GAME_DATA2 u32 font_framesBB[2] = {1659, 1660};

enum : u8 { FONT_RGBA = 0, FONT_16BIT = 2, FONT_32BIT = 3 };
enum : u8 { FONT_FRAME_FIXED = 0, FONT_FRAME_TEN = 1, FONT_FRAME_FOUR = 2, FONT_FRAME_TWO = 3 };

// One inline picture. The width and height are unscaled; scale shrinks them, and rise lifts the
// picture by that many pixels (a negative rise lowers it). A tint of 0 makes font_drawString send
// its own combiner setting before the sprite.
struct FontPicture {
    SpriteInfo info;
    u8 frameRule;
    u8 width, height;
    u8 tint;
    float rise, scale;
};

// Indexed by code minus the first picture code, so the row order is fixed. Rows with texture 0 are
// the animated ones, whose list address font_setFrameLists writes; that is why the table isn't
// const.
static FontPicture font_pictures[FONT_CODE_PICTURE_LAST - FONT_CODE_PICTURE_FIRST + 1] = {
    {{2164, 0, 0, 32, 32, FONT_RGBA, FONT_32BIT}, FONT_FRAME_FIXED, 32, 18, 1, 3.1f, 1.0f},
    {{2168, 0, 0, 32, 32, FONT_RGBA, FONT_32BIT}, FONT_FRAME_FIXED, 32, 18, 1, 3.1f, 1.0f},
    {{2985, 0, 0, 32, 32, FONT_RGBA, FONT_16BIT}, FONT_FRAME_FIXED, 32, 27, 1, 2.0f, 0.603f},
    {{3744, 0, 0, 32, 32, FONT_RGBA, FONT_16BIT}, FONT_FRAME_FIXED, 32, 27, 1, 2.0f, 0.603f},
    {{4695, 0, 0, 32, 32, FONT_RGBA, FONT_16BIT}, FONT_FRAME_FIXED, 32, 27, 1, 2.0f, 0.603f},
    {{1689, 0, 0, 32, 32, FONT_RGBA, FONT_16BIT}, FONT_FRAME_FIXED, 32, 27, 1, 2.0f, 0.603f},
    {{7731, 0, 0, 16, 32, FONT_RGBA, FONT_16BIT}, FONT_FRAME_FIXED, 16, 17, 1, -1.6f, 1.0f},
    {{2941, 0, 0, 32, 16, FONT_RGBA, FONT_16BIT}, FONT_FRAME_FIXED, 46, 16, 1, 2.0f, 1.0f},
    {{3668, 0, 0, 32, 16, FONT_RGBA, FONT_16BIT}, FONT_FRAME_FIXED, 46, 16, 1, 2.0f, 1.0f},
    {{0, 0, 0, 32, 32, FONT_RGBA, FONT_32BIT}, FONT_FRAME_TEN, 38, 24, 1, 2.0f, 0.726f},
    {{0, 0, 0, 16, 16, FONT_RGBA, FONT_16BIT}, FONT_FRAME_FOUR, 12, 16, 0, 2.0f, 1.0f},
    {{0, 0, 0, 16, 16, FONT_RGBA, FONT_16BIT}, FONT_FRAME_FOUR, 12, 16, 0, 2.0f, 1.0f},
    {{0, 0, 0, 16, 16, FONT_RGBA, FONT_16BIT}, FONT_FRAME_FOUR, 12, 16, 0, 2.0f, 1.0f},
    {{0, 0, 0, 16, 16, FONT_RGBA, FONT_16BIT}, FONT_FRAME_FOUR, 12, 16, 0, 2.0f, 1.0f},
    {{4225, 0, 0, 16, 16, FONT_RGBA, FONT_16BIT}, FONT_FRAME_FIXED, 16, 12, 0, 2.0f, 1.0f},
    {{3361, 0, 0, 16, 16, FONT_RGBA, FONT_16BIT}, FONT_FRAME_FIXED, 16, 12, 0, 2.0f, 1.0f},
    {{3746, 0, 0, 16, 16, FONT_RGBA, FONT_16BIT}, FONT_FRAME_FIXED, 16, 12, 0, 2.0f, 1.0f},
    {{4535, 0, 0, 16, 16, FONT_RGBA, FONT_16BIT}, FONT_FRAME_FIXED, 16, 12, 0, 2.0f, 1.0f},
    {{3309, 0, 0, 32, 16, FONT_RGBA, FONT_16BIT}, FONT_FRAME_FIXED, 55, 12, 0, 0.2f, 1.0f},
    {{0, 0, 0, 16, 16, FONT_RGBA, FONT_16BIT}, FONT_FRAME_TWO, 12, 16, 0, 2.0f, 1.0f},
};

// The list pictures take their frame-list addresses once.
static void font_setFrameLists() {
    // The texture field is 32 bits wide, so these lists must sit at addresses that fit in it. Each
    // list must also be as long as its row's frame rule can reach: 10, 4 or 2 entries.
    font_pictures[0xB1 - FONT_CODE_PICTURE_FIRST].info.texture = (u32)(uintptr_t)font_framesB1;
    font_pictures[0xB2 - FONT_CODE_PICTURE_FIRST].info.texture = (u32)(uintptr_t)font_framesB2;
    font_pictures[0xB3 - FONT_CODE_PICTURE_FIRST].info.texture = (u32)(uintptr_t)font_framesB3;
    font_pictures[0xB4 - FONT_CODE_PICTURE_FIRST].info.texture = (u32)(uintptr_t)font_framesB4;
    font_pictures[0xB5 - FONT_CODE_PICTURE_FIRST].info.texture = (u32)(uintptr_t)font_framesB5;
    font_pictures[0xBB - FONT_CODE_PICTURE_FIRST].info.texture = (u32)(uintptr_t)font_framesBB;
}

// With the counter at 0x0C00 the high byte is 12, so the ten frame rule gives 2, the four frame
// rule 0 and the two frame rule 1. Fixed pictures stay on frame 0.
static s32 font_pictureFrame(const FontPicture* p) {
    switch (p->frameRule) {
    case FONT_FRAME_TEN: return (font_pictureAnim >> 8) % 10;
    case FONT_FRAME_FOUR: return (font_pictureAnim >> 8) & 3;
    case FONT_FRAME_TWO: return (font_pictureAnim >> 10) & 1;
    default: return 0;
    }
}

// A code outside the picture range gets a plain 12 by 16 cell. font_drawString relies on this by
// passing 0 for the codes that show the last picture again.
void font_glyphMetrics(u8 code, float* width, float* height, float* rise, s32* tint, float* scale) {
    if (code >= FONT_CODE_PICTURE_FIRST && code <= FONT_CODE_PICTURE_LAST) {
        const FontPicture& p = font_pictures[code - FONT_CODE_PICTURE_FIRST];
        *width = p.width, *height = p.height, *rise = p.rise, *tint = p.tint, *scale = p.scale;
        return;
    }
    *width = 12.0f, *height = 16.0f, *rise = 2.0f, *tint = 0, *scale = 1.0f;
}

// After the header each byte is one run: the high four bits are the shade and the low four the
// length minus one, so 0xF3 is four texels of 0xF0. Runs don't carry over to the next row; what
// passes the padded row end is dropped.
void font_decodeGlyph(const u8* record, u32 size, s32 index, s32) {
    if (index < 0 || index >= FONT_GLYPHS || size < FONT_RECORD_HEADER) return;
    s32 width = record[0] + 1, height = record[1] + 1;
    u8* sizes = font_glyphSizes[index];
    sizes[0] = (u8)width, sizes[1] = (u8)height, sizes[2] = record[2], sizes[3] = record[3];
    s32 stride = (width + 7) & ~7;
    u8* texture = font_glyphTextures[index];
    memset(texture, 0, FONT_GLYPH_TEXTURE);
    // Rows 0 and height + 1 stay blank; a glyph too large for its texture
    // is clipped at the texture's end.
    u32 read = FONT_RECORD_HEADER;
    for (s32 row = 1; row <= height; row++) {
        // Odd rows are stored with the two 4-byte halves of every 8 bytes swapped, so column 1
        // lands at 5 and column 5 at 1. Texture memory expects this, and the block load in
        // font_drawGlyph has a zero line step, so the hardware doesn't swap them itself.
        s32 flip = row & 1 ? 4 : 0;
        // Column 0 stays blank like row 0, which is why the pen later advances by the width minus
        // one.
        s32 column = 1;
        while (column < width) {
            if (read >= size) return;  // a truncated record leaves the rest blank
            u8 run = record[read++];
            for (s32 n = (run & 0xF) + 1; n > 0; n--, column++) {
                s32 at = row * stride + (column ^ flip);
                if (column < stride && at < FONT_GLYPH_TEXTURE) texture[at] = run & 0xF0;
            }
        }
    }
}

void font_load(s32 fontIndex) {
    font_setFrameLists();
    u32 start = font_romRanges[fontIndex & 3][0], end = font_romRanges[fontIndex & 3][1];
    u32 length = end - start;
    // An empty range leaves the glyph tables as they were; only the first font has data.
    if (end <= start) return;
    if (length > FONT_LOAD_BUFFER) length = FONT_LOAD_BUFFER;
    u8* buffer = (u8*)heap_alloc(FONT_LOAD_BUFFER, HEAP_TAG_LEVEL, 2, 1, HEAP_MODE_STOP);
    pi_readRom(start, buffer, length, 1);
    u32 at = 0;
    // The offset never passes the length, because it grows only by sizes smaller than what is
    // left, so this unsigned subtraction can't wrap.
    for (s32 glyph = 0; glyph < FONT_GLYPHS && length - at >= 16; glyph++) {
        const u8* r = buffer + at;
        // Big-endian distance from this record to the next. Zero ends the font; a size reaching
        // the end of the data marks the last record, which is decoded with only the bytes that
        // remain.
        u32 size = (u32)r[4] << 24 | (u32)r[5] << 16 | (u32)r[6] << 8 | r[7];
        if (size == 0) break;
        font_decodeGlyph(r, size < length - at ? size : length - at, glyph, fontIndex);
        if (size >= length - at) break;
        at += size;
    }
    heap_free(buffer);
}

void font_resetState() { font_stateByte = 0; }

// What a byte stands for.
enum : u8 {
    FONT_KIND_GLYPH,
    FONT_KIND_SPACE,
    FONT_KIND_CONTROL,
    FONT_KIND_PICTURE,
    FONT_KIND_LAST_PICTURE,
    FONT_KIND_REPEAT,
};

// The order of the tests matters: a byte listed in the glyph table is a glyph even if it also lies
// in a control or picture range. The glyph slot is written only when the result is a glyph.
static u8 font_classify(u8 c, s32* glyph) {
    if (c == FONT_CODE_SPACE || c == FONT_CODE_SPACE_ALT) return FONT_KIND_SPACE;
    u8 key = c >= 0x61 && c <= 0x7A ? (u8)(c - 0x20) : c;
    for (s32 i = 0; i < FONT_GLYPHS; i++)
        if (FontGlyphOrder[i] == key) return *glyph = i, FONT_KIND_GLYPH;
    if (c >= FONT_CODE_PLAIN && c <= FONT_CODE_BOUNCE) return FONT_KIND_CONTROL;
    if (c >= FONT_CODE_PICTURE_FIRST && c <= FONT_CODE_PICTURE_LAST) return FONT_KIND_PICTURE;
    if (c == FONT_CODE_REPEAT) return FONT_KIND_REPEAT;
    if (c > FONT_CODE_REPEAT) return FONT_KIND_LAST_PICTURE;
    // The tables hold no glyph past the last one: such a byte is a blank.
    if (c >= FONT_GLYPHS) return FONT_KIND_SPACE;
    *glyph = c;
    return FONT_KIND_GLYPH;
}

// Widths are summed in unscaled units and the screen scale is applied once at the end. The width
// is that of the widest line, and an empty string still has one line's height.
void font_measureString(const char* text, s32* width, s32* height, s32* rise) {
    s32 w = 0, h = 0, r = 0, widest = 0, line = 0;
    if (text[0] == 0) h = FONT_LINE_HEIGHT;
    for (const u8* p = (const u8*)text; *p != 0; p++) {
        u8 c = *p;
        if (c == FONT_CODE_REPEAT) {
            // A repeat code adds no width and takes the next byte with it. If it is the last byte
            // the walk must stop here, or the skip would step over the terminator.
            if (p[1] == 0) break;
            p++;
            continue;
        }
        if (c == FONT_CODE_NEWLINE) {
            if (w > widest) widest = w;
            w = 0;
            // A line is never lower than the standard height, even when empty. The text after the
            // final newline is added after the loop, so a trailing newline adds no further line.
            h += line > FONT_LINE_HEIGHT ? line : FONT_LINE_HEIGHT;
            line = 0;
            continue;
        }
        s32 g = 0;
        switch (font_classify(c, &g)) {
        case FONT_KIND_SPACE:
            w += FONT_SPACE_WIDTH;
            if (line < FONT_LINE_HEIGHT) line = FONT_LINE_HEIGHT;
            break;
        case FONT_KIND_GLYPH: {
            const u8* s = font_glyphSizes[g];
            // Matches the two pen moves in font_drawGlyph: the left shift plus the width minus
            // one.
            w += s[0] + s[2] - 1;
            if (line < s[1] + s[3]) line = s[1] + s[3];
            break;
        }
        case FONT_KIND_PICTURE:
        case FONT_KIND_LAST_PICTURE: {
            float pw, ph, pr, ps;
            s32 tint;
            font_glyphMetrics(c, &pw, &ph, &pr, &tint, &ps);
            w += (s32)(pw * ps);
            // A picture of 32 by 27 at scale 0.603 with rise 2 adds 19 to the width and needs a
            // height of 16 - 2 + 1 = 15.
            s32 ph2 = (s32)((float)(s32)(ph * ps) - pr) + 1;
            if (line < ph2) line = ph2;
            // Reports the largest rise in whole pixels: 3.1 counts as 3, and a negative rise never
            // replaces the starting 0.
            if (r < (s32)pr) r = (s32)pr;
            break;
        }
        default: break;
        }
    }
    if (w < widest) w = widest;
    h += line;
    *width = (s32)(w * overlay_screenScaleX);
    *height = (s32)(h * overlay_screenScaleY);
    *rise = (s32)(r * overlay_screenScaleX);
}


static inline u32 font_rgba(const u8* c) { return (u32)c[0] << 24 | (u32)c[1] << 16 | (u32)c[2] << 8 | c[3]; }

static const DisplayListCommand font_emptyList[] = {{dl_word(DL_OP_ENDDL), 0}};

// One glyph at the pen; returns the advanced cursor and moves the pen.
static DisplayListCommand* font_drawGlyph(DisplayListCommand* gfx, s32 g, float* penX, float penY, float bounce,
                                          float sx, float sy, s32* tileW, s32* tileH) {
    const u8* m = font_glyphSizes[g];
    s32 w = m[0], h = m[1];
    *penX += m[2] * sx / 4096.0f;
    float x = *penX, y = penY + (m[3] - bounce) * sy / 4096.0f;
    const View* view = view_get(game_currentView);
    // A glyph outside the view sends no commands, but the pen still moves below, so later glyphs
    // keep their places.
    bool shows = x < view->right && x + w * overlay_screenScaleX > view->left && y < view->bottom &&
                 y + h * overlay_screenScaleY > view->top;
    s32 isx = (s32)sx, isy = (s32)sy;
    // Scales under one unit would divide by 0: such a glyph is left out.
    if (shows && isx != 0 && isy != 0) {
        s32 stride = (w + 7) & ~7;
        // The tile setup depends only on the glyph's size, so it is sent again only when the size
        // changes. The caller starts both values at -1 to force it for the first glyph.
        if (w != *tileW || h != *tileH) {
            gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x880000) + ((u32)((w + 7) / 8) << 9), 0x03080200);
            gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE), 0x03000000 + (((u32)(stride - 1) << 14) & 0xFFF000) + ((u32)h << 2));
            *tileW = w, *tileH = h;
        }
        gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x900000), (u32)(uintptr_t)font_glyphTextures[g]);
        // The block is loaded as 16-bit units, hence the half, and covers rows 0 to h. A glyph 10
        // by 12 has a 16-byte row, so n = 16 * 13 / 2 = 104; the count field holds n - 1 and is
        // capped at 2047.
        s32 n = stride * (h + 1) / 2;
        gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), n - 1 > 2046 ? 0x017FF000 : 0x01000000 + ((u32)(n - 1) << 12));
        s32 wide = (s32)(w * sx) / 4096, high = (s32)(h * sy) / 4096;
        // The rectangle starts on a whole pixel row, so the fraction of y moves the texture
        // instead. Texture places are in 32nds: y = 20.25 at full scale gives 32 - 8 = 24, three
        // quarters into blank row 0, while a whole y starts exactly at row 1.
        s32 t = ((32 - (s32)((y - (s32)y) * 32.0f)) * 4096) / isy;
        // Corners are in quarter pixels. The texture step is in 1024ths, so a scale of 4096 gives
        // 0x400000 / 4096 = 1024, one texel a pixel, and 2048 gives two.
        gfx = overlay_emitTexRect(gfx, (s32)(x * 4.0f), (s32)y * 4, (s32)((x + wide) * 4.0f), ((s32)y + high) * 4, 3,
                                  0, t, 0x400000 / isx, 0x400000 / isy);
    }
    *penX += (w - 1) * sx / 4096.0f;
    return gfx;
}

// Scales are fixed point with 4096 as full size. Exactly length bytes are walked with no test for
// a terminator, so length must not exceed the text. Effects start switched off on each call, and a
// null text returns before any state changes.
DisplayListCommand* font_drawString(DisplayListCommand* gfx, const char* text, u8 r, u8 g, u8 b, u8 a, s32 length,
                                    float x, float y, float scaleX, float scaleY) {
    if (text == nullptr) return gfx;
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    font_wavePhase = (u8)(font_wavePhase + 6 * game_frameTicks);
    u8 colour[4] = {r, g, b, a};
    gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR, 0x000100), font_rgba(colour));
    memcpy(font_lastColour, colour, 4);
    font_pulseOn = font_bounceOn = 0;
    const View* view = view_get(game_currentView);
    float sx = scaleX * view->scaleX * overlay_screenScaleX, sy = scaleY * view->scaleY * overlay_screenScaleY;
    if (length <= 0) return gfx;
    float pulse = 0.0f;
    u8 waveStep = 0;
    s32 tileW = -1, tileH = -1;
    s32 prevKind = FONT_KIND_GLYPH, prevGlyph = 0, prevCode = 0;
    const FontPicture* picture = nullptr;
    s32 pictureFrame = 0;
    const u8* p = (const u8*)text;
    for (s32 i = 0; i < length; i++) {
        DisplayListCommand* before = gfx;
        // Control codes only change the local colour; the command goes out here, ahead of the next
        // byte, so a run of colour codes sends one command per byte at most.
        if (memcmp(colour, font_lastColour, 4) != 0) {
            gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR, 0x000100), font_rgba(colour));
            memcpy(font_lastColour, colour, 4);
        }
        if (font_pulseOn) {
            // Swings alpha between 127 and the text's own value: alpha 255 at half pulse gives 64
            // + 127 = 191. For text fainter than 127 the sum would exceed its alpha, so the cap
            // holds it steady.
            s32 pulsed = (s32)((font_lastColour[3] - 127) * pulse + 127);
            if (pulsed > font_lastColour[3]) pulsed = font_lastColour[3];
            u8 c[4] = {font_lastColour[0], font_lastColour[1], font_lastColour[2], (u8)pulsed};
            gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR, 0x000100), font_rgba(c));
        }
        float bounce = 0.0f;
        if (font_bounceOn) {
            // Lifts by 0 to 3 units. Each byte is 78/256 of a turn on from the one before, so
            // neighbours move out of step: phase 0 lifts by 3.0 and the next by about 1.0.
            bounce = (cosf((u8)(waveStep + font_wavePhase) * MATH_TWO_PI / 256.0f) + 1.0f) * 1.5f;
            waveStep = (u8)(waveStep + 78);
        }
        u8 c = p[i];
        s32 glyph = 0;
        s32 kind = font_classify(c, &glyph);
        if (kind == FONT_KIND_REPEAT) {
            // Replays the last item that wasn't a control code, so a letter, a red code and a
            // repeat draw the letter again in red. With nothing before it, a repeat draws glyph
            // slot 0.
            kind = prevKind, glyph = prevGlyph, c = (u8)prevCode;
        }
        font_lastChar = c;
        if (kind == FONT_KIND_CONTROL) {
            switch (c) {
            case FONT_CODE_PLAIN:
                colour[0] = r, colour[1] = g, colour[2] = b, colour[3] = a;
                font_pulseOn = font_bounceOn = 0;
                break;
            // The colour codes leave alpha alone, so faded text stays faded.
            case FONT_CODE_RED: colour[0] = 255, colour[1] = 0, colour[2] = 0; break;
            case FONT_CODE_GREEN: colour[0] = 0, colour[1] = 255, colour[2] = 0; break;
            case FONT_CODE_BLUE: colour[0] = 0, colour[1] = 0, colour[2] = 255; break;
            case FONT_CODE_YELLOW: colour[0] = 255, colour[1] = 255, colour[2] = 0; break;
            case FONT_CODE_PULSE:
                font_pulseOn = 1;
                font_pulsePhase = (u8)(font_pulsePhase + 8 * game_frameTicks);
                // Worked out once, when the code is met, so all the text after it shares one
                // brightness. Every pulse code also moves the shared phase on.
                pulse = (cosf(font_pulsePhase * MATH_TWO_PI / 256.0f) + 1.0f) / 2.0f;
                break;
            default: font_bounceOn = 1; break;
            }
        } else if (kind == FONT_KIND_PICTURE) {
            // The pointer and frame outlive this byte, so a later last-picture code draws the same
            // picture. If there has been none, that code draws nothing but still moves the pen.
            picture = &font_pictures[c - FONT_CODE_PICTURE_FIRST];
            pictureFrame = font_pictureFrame(picture);
        }
        gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
        if (kind == FONT_KIND_SPACE) {
            x += FONT_SPACE_WIDTH * overlay_screenScaleX;
            font_lastChar = 0xFF;
        } else if (kind == FONT_KIND_GLYPH) {
            gfx = font_drawGlyph(gfx, glyph, &x, y, bounce, sx, sy, &tileW, &tileH);
            font_lastChar = 0xFF;
        } else if (kind == FONT_KIND_PICTURE || kind == FONT_KIND_LAST_PICTURE) {
            float pw, ph, rise, ps;
            s32 tint;
            font_glyphMetrics(kind == FONT_KIND_PICTURE ? c : (u8)0, &pw, &ph, &rise, &tint, &ps);
            if (bounce != 0.0f) rise += bounce;
            float hw = (float)((s32)pw / 2) * ps * view->scaleX * overlay_screenScaleX;
            float hh = (float)((s32)ph / 2) * ps * view->scaleY * overlay_screenScaleY;
            if (picture != nullptr) {
                gfx = sprite_beginRenderState(gfx);
                gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE, 0x002C3F), 0x00504844);
                if (tint == 0) gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE, 0xFFB3FF), 0xFF65FEFF);
                SpriteParams params = {};
                params.scaleX = (s16)(s32)(ps * sx);
                params.scaleY = (s16)(s32)(ps * sy);
                params.alpha = colour[3];
                sprite_modeFlag = 1;
                gfx = sprite_draw(gfx, &picture->info, pictureFrame * 256, &params, 0, 0, 0, 2, 3);
                if (sprite_lastTexture != SPRITE_TEXTURE_MISSING)
                    gfx = sprite_drawCentred(gfx, &params, x + hw, y + hh - rise);
                gfx = dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)font_emptyList);
                // The sprite path changes the render state, so the text state has to be put back
                // before the next glyph.
                gfx = dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)text_renderStateList);
            }
            // Moves on by three quarters of the scaled width: the plain 12 wide cell has a half
            // width of 6 and advances 9 at unit view and screen scale.
            x += 1.5f * hw;
            sprite_modeFlag = 0;
        }
        // Control codes are kept out of the history, so a repeat reaches past them.
        if (kind != FONT_KIND_CONTROL) prevKind = kind, prevGlyph = glyph, prevCode = c;
        if (gfx - game_frameDisplayLists[game_frameParity] > game_displayListBudget) {
            // Over budget, the commands of the current byte are dropped whole, so the list ends
            // after a complete item and the rest of the string isn't drawn.
            return before;
        }
    }
    return gfx;
}
