// The port's menu (RESUME or EXIT GAME, with a confirmation), drawn over a
// dimmed copy of the game's last picture, and the drawing both port screens
// share: filled boxes and text in the built-in font on 640x480 surfaces,
// shown through the present thread as pictures of frame -1 (so the volume
// meter never lands on them).
//
// Game's host thread only: the surfaces reach the present thread by copy.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/menu.h"
#include "platform/platform.h"
#include "platform/screen_shared.h"
#include "port.h"

// 30 turns a second.
static const u64 PORT_MENU_TURN_NS = 33333333;

PortMenuSurfaces port_menu_surfaces;

// ---- Drawing ----

void port_text_blocks(PortBlockFill fill, void* target, s32 x, s32 y, s32 scale, const char* text, u32 colour) {
    for (const char* p = text; *p != 0; p++, x += 8 * scale) {
        u8 c = (u8)*p;
        if (c < 32 || c > 126) continue;
        const u8* glyph = port_font8x8[c - 32];
        for (s32 i = 0; i < 8; i++)
            for (s32 j = 0; j < 8; j++)
                if (glyph[i] & (1u << j)) fill(target, x + j * scale, y + i * scale, scale, scale, colour);
    }
}

void port_menu_fill(MenuSurface* s, s32 x0, s32 y0, s32 x1, s32 y1, u32 colour) {
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > s->width - 1) x1 = s->width - 1;
    if (y1 > s->height - 1) y1 = s->height - 1;
    for (s32 y = y0; y <= y1; y++) {
        u32* row = (u32*)((u8*)s->pixels + (size_t)y * (size_t)s->pitch);
        for (s32 x = x0; x <= x1; x++) row[x] = colour;
    }
}

static void port_menu_block(void* target, s32 x, s32 y, s32 w, s32 h, u32 colour) {
    port_menu_fill((MenuSurface*)target, x, y, x + w - 1, y + h - 1, colour);
}

void port_menu_draw_text(MenuSurface* s, s32 x, s32 y, s32 scale, const char* text, u32 colour) {
    port_text_blocks(port_menu_block, s, x, y, scale, text, colour);
}

// Centred on row y: the text's middle row (of an 8-row glyph) lies on it.
void port_menu_draw_text_centred(MenuSurface* s, s32 y, s32 scale, const char* text, u32 colour) {
    s32 x = (s->width - scale * (s32)strlen(text) * 8) / 2;
    port_menu_draw_text(s, x, y - 4 * scale, scale, text, colour);
}

// ---- Surfaces, showing and saving ----

static void port_menu_surface(MenuSurface* s) {
    s->pixels = (u32*)port_xmalloc(PORT_MENU_PIXELS * 4);
    s->width = PORT_MENU_W;
    s->height = PORT_MENU_H;
    s->pitch = PORT_MENU_W * 4;
}

void port_menu_init_surfaces() {
    PortMenuSurfaces& m = port_menu_surfaces;
    if (m.raw != nullptr) return;
    port_menu_surface(&m.background);
    port_menu_surface(&m.shown);
    m.raw = (u32*)port_xmalloc(PORT_MENU_PIXELS * 4);
}

// "%s/menu_%03d.ppm" under PORT_OUT (else /tmp), numbered in the run; the
// name is built with a length check.
static int port_menu_pictures;

void port_menu_forget_pictures() { port_menu_pictures = 0; }

void port_menu_save_picture(const MenuSurface* s) {
    const char* dir = port_getenv("PORT_OUT");
    if (dir == nullptr || dir[0] == 0) dir = "/tmp";
    char path[1024];
    int n = snprintf(path, sizeof path, "%s/menu_%03d.ppm", dir, port_menu_pictures++);
    if (n < 0 || n >= (int)sizeof path) {
        port_log("[menu] picture: the folder's name is too long: %s\n", dir);
        return;
    }
    // A picture that cannot be saved is skipped, and said so.
    if (port_ppm_save(path, (const u8*)s->pixels, (u32)s->pitch))
        port_log("[menu] picture -> %s\n", path);
    else
        port_log("[menu] picture %s not written: %s\n", path, strerror(errno));
}

void port_menu_show() {
    static int shot = -1;
    if (shot < 0) shot = port_env_int("PORT_MENU_SHOT", 0) > 0 ? 1 : 0;
    MenuSurface* s = &port_menu_surfaces.shown;
    port_present_picture(s->pixels, s->width, s->height, -1);
    if (shot) port_menu_save_picture(s);
}

// ---- The menu ----

enum {
    PORT_MENU_RESUME = 0,
    PORT_MENU_EXIT = 1,
    PORT_MENU_TOP = (480 - 236) / 2,
    PORT_MENU_LEFT = (640 - 420) / 2,
};

// Buttons of the handheld's key mask as the menu reads them.
enum : u16 {
    PORT_MENU_KEY_UP = 0x0001,
    PORT_MENU_KEY_DOWN = 0x0002,
    PORT_MENU_KEY_A = 0x0010,
    PORT_MENU_KEY_B = 0x0020,
    PORT_MENU_KEY_START = 0x2000,
    PORT_MENU_KEY_MENU = 0x4000,
};

// The game's picture, each channel at 2/5 of its value, stretched (not
// turned) to 640x480; black when there was no picture to copy.
static void port_menu_background() {
    PortMenuSurfaces& m = port_menu_surfaces;
    m.copied = port_present_copy_last(m.raw, PORT_MENU_PIXELS, &m.raw_width, &m.raw_height) != 0;
    u32* dst = m.background.pixels;
    if (!m.copied) {
        memset(dst, 0, PORT_MENU_PIXELS * 4);
        return;
    }
    u32 w = (u32)m.raw_width, h = (u32)m.raw_height;
    for (u32 y = 0; y < PORT_MENU_H; y++) {
        const u32* src = m.raw + (size_t)(y * h / PORT_MENU_H) * w;
        for (u32 x = 0; x < PORT_MENU_W; x++) {
            u32 p = src[x * w / PORT_MENU_W];
            u32 r = ((p >> 16) & 0xff) * 2 / 5, g = ((p >> 8) & 0xff) * 2 / 5, b = (p & 0xff) * 2 / 5;
            dst[(size_t)y * PORT_MENU_W + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
}

static void port_menu_compose(s32 selected, bool confirming) {
    PortMenuSurfaces& m = port_menu_surfaces;
    MenuSurface* s = &m.shown;
    const s32 top = PORT_MENU_TOP, left = PORT_MENU_LEFT;
    memcpy(s->pixels, m.background.pixels, PORT_MENU_PIXELS * 4);
    port_menu_fill(s, left - 2, top - 2, left + 421, top + 237, PORT_COLOUR_FRAME);
    port_menu_fill(s, left, top, left + 419, top + 235, PORT_COLOUR_PANEL);
    port_menu_draw_text_centred(s, top + 34, 2, "TAMSEL'S WOLLIMAR", PORT_COLOUR_TEXT);
    port_menu_fill(s, left + 30, top + 62, left + 389, top + 63, PORT_COLOUR_FRAME);
    static const char* const items[2] = {"RESUME", "EXIT GAME"};
    static const s32 rows[2] = {top + 100, top + 144};
    port_menu_fill(s, left + 20, rows[selected] - 18, left + 399, rows[selected] + 17, PORT_COLOUR_BAR);
    for (s32 i = 0; i < 2; i++)
        port_menu_draw_text_centred(s, rows[i], 3, items[i], i == selected ? PORT_COLOUR_HIGHLIGHT : PORT_COLOUR_TEXT);
    if (confirming)
        port_menu_draw_text_centred(s, top + 192, 2, "ARE YOU SURE? (A)", PORT_COLOUR_HIGHLIGHT);
    else
        port_menu_draw_text_centred(s, top + 192, 2, "A: SELECT   B/MENU: BACK", PORT_COLOUR_HINT);
}

enum PortMenuClose { PORT_MENU_OPEN, PORT_MENU_CLOSE_RESUME, PORT_MENU_CLOSE_EXIT };

struct PortMenuRun {
    s32 selected;
    bool confirming;
    bool redraw;
};

static PortMenuClose port_menu_press(PortMenuRun* r, u16 press) {
    if (press & (PORT_MENU_KEY_UP | PORT_MENU_KEY_DOWN)) {
        r->selected ^= 1;
        r->confirming = false;
        r->redraw = true;
    } else if (press & (PORT_MENU_KEY_A | PORT_MENU_KEY_START)) {
        if (r->selected == PORT_MENU_RESUME) return PORT_MENU_CLOSE_RESUME;
        if (r->confirming) return PORT_MENU_CLOSE_EXIT;
        r->confirming = true;
        r->redraw = true;
    } else if (press & PORT_MENU_KEY_B) {
        if (!r->confirming) return PORT_MENU_CLOSE_RESUME;
        r->confirming = false;
        r->redraw = true;
    } else if (press & PORT_MENU_KEY_MENU) {
        return PORT_MENU_CLOSE_RESUME;
    }
    return PORT_MENU_OPEN;
}

bool port_menu_run(long frame) {
    port_menu_init_surfaces();
    PortMenuSurfaces& m = port_menu_surfaces;
    port_menu_background();
    port_keys_reset(1);
    port_log("[menu] open at frame %ld\n", frame);
    PortMenuRun r = {PORT_MENU_RESUME, false, true};
    long turns = 0;
    PortMenuClose close = PORT_MENU_OPEN;
    for (;;) {
        u64 start = port_now_ns();
        if (port_quit_signal_seen() || port_keys_quit_requested()) {
            close = PORT_MENU_CLOSE_RESUME;
            break;
        }
        u16 press;
        while (close == PORT_MENU_OPEN && (press = port_keys_next_press(frame + 1 + turns)) != 0)
            close = port_menu_press(&r, press);
        turns++;
        if (close != PORT_MENU_OPEN) break;
        if (r.redraw) {
            port_menu_compose(r.selected, r.confirming);
            port_menu_show();
            r.redraw = false;
        }
        port_sleep_until_ns(start + PORT_MENU_TURN_NS);
    }
    port_keys_reset(0);
    if (close == PORT_MENU_CLOSE_EXIT) {
        port_keys_exit_game();
        port_log("[menu] closed after %ld turns: %s\n", turns, "EXIT GAME");
        return true;
    }
    // The game's picture back at once, not only with its next frame.
    if (m.copied) port_present_picture(m.raw, m.raw_width, m.raw_height, -1);
    port_log("[menu] closed after %ld turns: %s\n", turns, "resume");
    return false;
}
