// The full-screen message about a missing or wrong ROM: the text wrapped
// into 17 lines of 36 characters under the game's title, shown until a
// button is pressed, a quit signal comes or the time is up. The text also
// goes to the log, one line each, so that a run without a screen keeps it.
#include <cstring>

#include "platform/menu.h"
#include "platform/platform.h"
#include "port.h"

// ---- Wrapping ----

void port_menu_wrap_line(PortWrap* w) {
    char* line = w->lines[w->line];
    s32 end = w->column;
    while (end > 0 && line[end - 1] == ' ') end--;
    line[end] = 0;
    w->line++;
    w->column = 0;
    if (w->line == PORT_WRAP_LINES) {
        w->full = true;
        return;
    }
    memset(w->lines[w->line], 0, sizeof w->lines[0]);
}

static void port_wrap_put(PortWrap* w, const char* p, s32 n) {
    memcpy(w->lines[w->line] + w->column, p, (size_t)n);
    w->column += n;
}

static s32 port_ceil_div(s32 a, s32 b) { return (a + b - 1) / b; }

// A word longer than a line is spread evenly over as few lines as it needs:
// it starts on a new line when that saves a line or when too little of the
// current one is left for a fair share.
static void port_wrap_long_word(PortWrap* w, const char* p, s32 n) {
    const s32 cols = PORT_WRAP_COLUMNS;
    s32 pieces = port_ceil_div(w->column + n, cols);
    if (w->column > 0 && (port_ceil_div(n, cols) < pieces || cols - w->column <= 17)) {
        port_menu_wrap_line(w);
        if (w->full) return;
        pieces = port_ceil_div(n, cols);
    }
    s32 left = n;
    while (left > 0) {
        s32 take = port_ceil_div(left, pieces > 0 ? pieces : 1);
        if (take > cols - w->column) take = cols - w->column;
        port_wrap_put(w, p, take);
        p += take;
        left -= take;
        pieces--;
        if (left > 0) {
            port_menu_wrap_line(w);
            if (w->full) return;
        }
    }
}

// The number of lines.
s32 port_menu_wrap(PortWrap* w, const char* text) {
    memset(w, 0, sizeof *w);
    const s32 cols = PORT_WRAP_COLUMNS;
    const char* p = text;
    while (*p != 0 && !w->full) {
        if (*p == '\n') {
            port_menu_wrap_line(w);
            p++;
            continue;
        }
        if (*p == ' ') {
            if (w->column > 0 && w->column < cols) w->lines[w->line][w->column++] = ' ';
            p++;
            continue;
        }
        s32 n = 0;
        while (p[n] != 0 && p[n] != ' ' && p[n] != '\n') n++;
        if (n <= cols) {
            if (w->column + n > cols) port_menu_wrap_line(w);
            if (!w->full) port_wrap_put(w, p, n);
        } else {
            port_wrap_long_word(w, p, n);
        }
        p += n;
    }
    if (!w->full && (w->column > 0 || w->line == 0)) port_menu_wrap_line(w);
    return w->line;
}

// ---- The screen ----

static void port_rom_message_log(const char* text) {
    const char* p = text;
    while (*p != 0) {
        const char* end = strchr(p, '\n');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        if (len > 0) port_log("[rom] screen: %.*s\n", (int)len, p);
        p += len;
        if (*p == '\n') p++;
    }
}

static void port_rom_message_compose(const PortWrap* w, s32 lines) {
    MenuSurface* s = &port_menu_surfaces.shown;
    port_menu_fill(s, 0, 0, s->width - 1, s->height - 1, PORT_COLOUR_PANEL);
    port_menu_draw_text_centred(s, 40, 3, "TAMSEL'S WOLLIMAR", PORT_COLOUR_TEXT);
    port_menu_fill(s, 32, 60, 607, 61, PORT_COLOUR_FRAME);
    for (s32 k = 0; k < lines; k++)
        port_menu_draw_text(s, 32, 76 + 20 * k, 2, w->lines[k], k == 0 ? PORT_COLOUR_HIGHLIGHT : PORT_COLOUR_TEXT);
    port_menu_draw_text_centred(s, 452, 2, "ANY BUTTON: BACK TO THE MENU", PORT_COLOUR_HINT);
}

void port_rom_message_show(const char* text, int timeout_seconds) {
    port_rom_message_log(text);
    if (port_env_int("PORT_PLAY", 0) <= 0) return;
    port_screen_init();
    if (!port_screen_in_use()) return;
    port_menu_init_surfaces();
    bool quit = false;
    port_keys_read(0, &quit);
    port_keys_reset(1);

    static PortWrap wrap;
    s32 lines = port_menu_wrap(&wrap, text);
    port_rom_message_compose(&wrap, lines);
    port_menu_show();
    port_log("[rom] the message is on the screen (%d lines) until a button is pressed or %d s pass\n", (int)lines,
             timeout_seconds);

    const u64 turn = 33333333;
    u64 start = port_now_ns();
    const char* reason = nullptr;
    for (long k = 0; reason == nullptr; k++) {
        if (port_quit_signal_seen())
            reason = "a quit signal";
        else if (port_keys_next_press(k) != 0)
            reason = "a button";
        else if (port_now_ns() - start >= (u64)timeout_seconds * 1000000000ull)
            reason = "the time is up";
        else
            port_sleep_until_ns(start + (u64)(k + 1) * turn);
    }
    port_keys_reset(0);
    port_log("[rom] message closed after %.1f s: %s\n", (double)(port_now_ns() - start) / 1e9, reason);
}
