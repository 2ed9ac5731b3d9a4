// The port's own screens (the menu and the ROM message) and what the volume
// meter shares with them: 640x480 surfaces of 0xAARRGGBB words, and text in
// the built-in 8x8 font at integer scales.
#pragma once

#include "port.h"

enum {
    PORT_MENU_W = 640,
    PORT_MENU_H = 480,
    PORT_MENU_PIXELS = PORT_MENU_W * PORT_MENU_H,
    PORT_WRAP_LINES = 17,
    PORT_WRAP_COLUMNS = 36,
};

enum : u32 {
    PORT_COLOUR_TEXT = 0xFFECECEC,
    PORT_COLOUR_HIGHLIGHT = 0xFFFFC040,
    PORT_COLOUR_HINT = 0xFF808080,
    PORT_COLOUR_PANEL = 0xFF101418,
    PORT_COLOUR_FRAME = 0xFF505860,
    PORT_COLOUR_BAR = 0xFF283038,
};

struct MenuSurface {
    u32* pixels;
    s32 width;
    s32 height;
    s32 pitch;  // bytes
};
static_assert(sizeof(MenuSurface) == 16);

// The glyphs of the characters 32 to 126: one byte a row from the top, the
// least significant bit leftmost.
extern const u8 port_font8x8[95][8];

// Text as filled blocks: every lit glyph bit of every character (32..126;
// others draw nothing but still advance 8 x scale) becomes one call of
// `fill` with the block's top-left corner and size.
typedef void (*PortBlockFill)(void* target, s32 x, s32 y, s32 w, s32 h, u32 colour);
void port_text_blocks(PortBlockFill fill, void* target, s32 x, s32 y, s32 scale, const char* text, u32 colour);

// Rows y0..y1 and columns x0..x1 (inclusive), clipped to the surface.
void port_menu_fill(MenuSurface* s, s32 x0, s32 y0, s32 x1, s32 y1, u32 colour);
void port_menu_draw_text(MenuSurface* s, s32 x, s32 y, s32 scale, const char* text, u32 colour);
void port_menu_draw_text_centred(MenuSurface* s, s32 y, s32 scale, const char* text, u32 colour);

// The three surfaces: the menu's background, the surface drawn and shown,
// and the copy of the game's last picture.
struct PortMenuSurfaces {
    MenuSurface background;
    MenuSurface shown;
    u32* raw;  // up to PORT_MENU_PIXELS
    s32 raw_width, raw_height;
    bool copied;
};
extern PortMenuSurfaces port_menu_surfaces;
void port_menu_init_surfaces();
void port_menu_show();
void port_menu_save_picture(const MenuSurface* s);
// Tests: the next picture is numbered 0 again.
void port_menu_forget_pictures();

// Wrapping of the ROM message: at most 17 lines of at most 36 characters.
struct PortWrap {
    char lines[PORT_WRAP_LINES][PORT_WRAP_COLUMNS + 1];
    s32 line;    // lines ended so far
    s32 column;  // in the current line
    bool full;   // an 18th line would have begun
};
void port_menu_wrap_line(PortWrap* w);
s32 port_menu_wrap(PortWrap* w, const char* text);
