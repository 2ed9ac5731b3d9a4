// The game's screen text: a print queue of one record per line (or icon),
// styled by the current position, colour, scale, flags and anchor, formatted
// from a format string and argument words, and drawn into the frame's display
// list once a pass, after which the queue is empty and the style back at its
// defaults.
#pragma once

#include <stddef.h>

#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/frontend/font.h"

struct Character;

enum : s32 {
    TEXT_LINE_CHARS = 63,      // characters of one line; the zero follows
    TEXT_FIELD = 64,
    TEXT_ARGS = 16,            // argument words one print can use
    TEXT_LINE_STEP = 11,       // the current y moves down by this after a line
    TEXT_CONVERSION_CHARS = 7, // characters of a conversion behind its "%"
    TEXT_ICONS = 92,
    TEXT_DEFAULT_X = 10,
    TEXT_DEFAULT_Y = 10,
    TEXT_ANCHOR_FAR = 30000,
};

enum : u8 {
    TEXT_FLAG_CENTRE = 1,
    TEXT_FLAG_SCREEN_PIXELS = 64,  // x and y are not screen-scaled
    TEXT_FLAG_SHADOW = 128,
};

// One queued line (or icon); a block of the game heap.
struct TextRecord {
    Character* anchor;  // the character the text floats above, or none
    float scale;        // 1.0: the font's own size
    s16 x, y;           // anchored: y is the height above the anchor
    u8 flags;
    u8 icon;            // 1..92, 0 a text line
    u8 colour[4];       // red, green, blue, alpha
    u8 style[4];        // copied from the current style; nothing reads them
    TextRecord* next;
    char text[TEXT_FIELD];
};
static_assert(offsetof(TextRecord, scale) == 4);
static_assert(offsetof(TextRecord, x) == 8);
static_assert(offsetof(TextRecord, flags) == 12);
static_assert(offsetof(TextRecord, colour) == 14);
static_assert(offsetof(TextRecord, style) == 18);
static_assert(offsetof(TextRecord, next) == 24);
static_assert(offsetof(TextRecord, text) == 28);
static_assert(sizeof(TextRecord) == 92);

// A row of the icon table (row n - 1 for icon code n).
struct TextIcon {
    u8 across, down;
    u8 scale;   // in 1/128
    u8 flags;   // TEXT_ICON_PULSE, TEXT_ICON_SMALL_TILES
    u32 texture;
};
static_assert(sizeof(TextIcon) == 8);

enum : u8 {
    TEXT_ICON_PULSE = 1,        // the previous row's picture pulses under this one
    TEXT_ICON_SMALL_TILES = 2,  // 16 x 16 tiles instead of 32 x 32
};

// The current style of the next printed text.
struct TextStyle {
    s16 x, y;
    u8 flags;
    u8 colour[4];
    u8 style[4];
    float scale;
    Character* anchor;
    u16 anchorHeight;
};

extern const TextIcon TextIconTable[TEXT_ICONS];
// The render state every text draw calls.
extern const DisplayListCommand text_renderStateList[];
extern TextStyle text_style;
extern TextRecord* text_queueHead;
extern TextRecord* text_queueTail;
extern u32 text_drawPasses;
// The controller count of the match set-up: anchored text is drawn twice as
// large when more than one controller plays.
extern u8 frontend_controllerCount;

// Sets x, y and flags of the style, then formats like text_format.
void text_printAt(s32 x, s32 y, s32 flags, const char* format, ...);
// Formats at the current position.
void text_printf(const char* format, ...);
// Appends one record per line of the format; args holds TEXT_ARGS words.
void text_format(const char* format, const u32* args);
void text_setPosition(s32 x, s32 y);
void text_setFlags(s32 flags);
void text_setColour(s32 r, s32 g, s32 b, s32 a);
void text_setScale(float scale);
// The next printed text floats height units above the character.
void text_setAnchor(Character* ch, s32 height);
// Draws and empties the queue; the style goes back to its defaults.
DisplayListCommand* text_drawQueue(DisplayListCommand* gfx);
// Forgets the queue without drawing or freeing it (its blocks go with the
// level's) and resets the style.
void text_resetQueue();

// A byte of the text printer, cleared once at start.
extern u8 text_startByte;
