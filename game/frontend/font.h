// The game's proportional font: run-length glyph records read from the ROM
// once and decoded into 8-bit intensity textures, strings measured and drawn
// glyph by glyph, with control bytes for colour, pulse, bounce and inline
// pictures.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    FONT_GLYPHS = 95,
    FONT_GLYPH_TEXTURE = 224,     // bytes of one glyph's texture
    FONT_LOAD_BUFFER = 10240,
    FONT_RECORD_HEADER = 8,
    FONT_SPACE_WIDTH = 4,
    FONT_LINE_HEIGHT = 12,
};

enum : u8 {
    FONT_CODE_SPACE = 0x20,
    FONT_CODE_SPACE_ALT = 0x60,
    FONT_CODE_NEWLINE = 0x0A,
    FONT_CODE_PLAIN = 0xA1,
    FONT_CODE_RED = 0xA2,
    FONT_CODE_GREEN = 0xA3,
    FONT_CODE_BLUE = 0xA4,
    FONT_CODE_YELLOW = 0xA5,
    FONT_CODE_PULSE = 0xA6,
    FONT_CODE_BOUNCE = 0xA7,
    FONT_CODE_PICTURE_FIRST = 0xA8,
    FONT_CODE_PICTURE_LAST = 0xBB,
    FONT_CODE_REPEAT = 0xBC,
};

// ROM start and end of each font's glyph records (only font 0 has them).
extern const u32 font_romRanges[4][2];
extern const u8 FontGlyphOrder[FONT_GLYPHS];
// Per glyph: width, height, x offset, y offset.
extern u8 font_glyphSizes[FONT_GLYPHS][4];
extern u8 font_glyphTextures[FONT_GLYPHS][FONT_GLYPH_TEXTURE];

// The drawing state that runs on across calls.
extern u8 font_lastColour[4];
extern u8 font_pulseOn, font_pulsePhase, font_bounceOn, font_wavePhase;
extern u8 font_lastChar;
extern u8 font_stateByte;
// Raised by the level effects; picks the frames of the animated pictures.
extern u16 font_pictureAnim;

void font_load(s32 fontIndex);
// Decodes one record of at most size bytes into glyph index's tables.
void font_decodeGlyph(const u8* record, u32 size, s32 index, s32 fontIndex);
void font_glyphMetrics(u8 code, float* width, float* height, float* rise, s32* tint, float* scale);
// A zero-terminated string's size in pixels.
void font_measureString(const char* text, s32* width, s32* height, s32* rise);
// length bytes of the text with (x, y) the top left of the line; scales in 1/4096.
DisplayListCommand* font_drawString(DisplayListCommand* gfx, const char* text, u8 r, u8 g, u8 b, u8 a, s32 length,
                                    float x, float y, float scaleX, float scaleY);
void font_resetState();
