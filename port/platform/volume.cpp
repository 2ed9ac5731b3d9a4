// The volume meter. The firmware changes the volume itself on the volume
// keys and would show its own meter, which the port's pictures overwrite;
// so for a little over two seconds after a volume key the present thread
// draws a meter of its own over every game picture: the level from the
// audio-out device (or a PORT_VOLUME_STATE file) as 20 steps and a number,
// and, when the firmware shows one, a bar along the screen's edge.
//
// Threads: the key goes in on the game's host thread, everything else runs
// on the present thread; they share only the last key's time, one atomic
// 64-bit word.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include "platform/menu.h"
#include "platform/platform.h"
#include "platform/platform_devices.h"
#include "platform/volume.h"
#include "port.h"

enum {
    PORT_VOLUME_STEPS = 20,
    PORT_VOLUME_BAR_MAX = 32,
    PORT_VOLUME_PATH_MAX = 512,
    PORT_VOLUME_MODEL_DEFAULT = 354,
    PORT_VOLUME_MODEL_LINEAR = 285,
    PORT_VOLUME_KEY_DOWN = 114,
    PORT_VOLUME_KEY_UP = 115,
};

// Somewhat longer than the firmware's own meter stays.
static const u64 PORT_VOLUME_SHOWN_NS = 2100000000;
// Re-read the level at most this often while the meter is up.
static const u64 PORT_VOLUME_REREAD_NS = 40000000;

struct PortVolumeState {
    u64 last_key;  // atomic
    bool set_up;
    char level_file[PORT_VOLUME_PATH_MAX];  // empty: the device
    bool level_file_too_long;               // the stand-in named cannot be read
    s32 model;
    s32 bar_width;
    bool shown;
    u64 last_read;
    s32 level;  // -1 unknown
    s32 db;
};

struct PortVolumeFiles {
    char device_model[PORT_VOLUME_PATH_MAX];
    char osd_panel[PORT_VOLUME_PATH_MAX];
    char meter_width[PORT_VOLUME_PATH_MAX];
};

static PortVolumeState port_volume;
static PortVolumeFiles port_volume_files = {
    "/tmp/deviceModel",
    "/mnt/SDCARD/.tmp_update/config/.osdPanel",
    "/mnt/SDCARD/.tmp_update/config/display/meterWidth",
};

void port_volume_use_paths(const PortVolumePaths* paths) {
    PortVolumeFiles f;
    int a = snprintf(f.device_model, sizeof f.device_model, "%s", paths->device_model);
    int b = snprintf(f.osd_panel, sizeof f.osd_panel, "%s/.osdPanel", paths->config_dir);
    int c = snprintf(f.meter_width, sizeof f.meter_width, "%s/display/meterWidth", paths->config_dir);
    if (a < 0 || b < 0 || c < 0 || a >= PORT_VOLUME_PATH_MAX || b >= PORT_VOLUME_PATH_MAX ||
        c >= PORT_VOLUME_PATH_MAX) {
        port_log("[vol] a path is too long: the handheld's own paths stay\n");
        return;
    }
    port_volume_files = f;
    memset(&port_volume, 0, sizeof port_volume);
}

// ---- The key ----

// With MENU held the firmware takes the volume keys for the brightness.
void port_volume_key(int code, bool menu_held) {
    if (menu_held || (code != PORT_VOLUME_KEY_DOWN && code != PORT_VOLUME_KEY_UP)) return;
    __atomic_store_n(&port_volume.last_key, port_now_ns(), __ATOMIC_RELEASE);
}

// ---- Level and dB ----

s32 port_volume_read_int(const char* path, s32 fallback) {
    // O_NONBLOCK: a FIFO of that name gives nothing instead of holding the
    // caller until some process writes into it.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fallback;
    char buf[32];
    ssize_t n = read(fd, buf, 31);
    close(fd);
    if (n <= 0) return fallback;
    buf[n] = 0;
    char* end = nullptr;
    errno = 0;
    long v = strtol(buf, &end, 10);
    if (end == buf || errno != 0 || v < INT32_MIN || v > INT32_MAX) return fallback;
    return (s32)v;
}

// Model 285 has a linear scale up to -3 dB; the others a logarithmic one up
// to +3 dB.
s32 port_volume_db_on(s32 model, s32 level) {
    if (level <= 0) return -60;
    s32 db = model == PORT_VOLUME_MODEL_LINEAR ? 57 * level / 20 - 60 : (s32)lround(log10(level + 1.0) * 48) - 60;
    return db < -60 ? -60 : db > 30 ? 30 : db;
}

s32 port_volume_db(s32 level) { return port_volume_db_on(port_volume.model, level); }

// The level whose dB lies nearest, the lower one on a tie.
static s32 port_volume_level_of(s32 db) {
    s32 best = 0;
    for (s32 level = 1; level <= PORT_VOLUME_STEPS; level++)
        if (abs(port_volume_db(level) - db) < abs(port_volume_db(best) - db)) best = level;
    return best;
}

static void port_volume_set_up() {
    PortVolumeState& v = port_volume;
    v.set_up = true;
    const char* file = port_getenv("PORT_VOLUME_STATE");
    v.level_file[0] = 0;
    v.level_file_too_long = false;
    if (file != nullptr && file[0] != 0) {
        // A path cut to fit would name another file: the level is unknown.
        int n = snprintf(v.level_file, sizeof v.level_file, "%s", file);
        if (n < 0 || n >= (int)sizeof v.level_file) {
            v.level_file_too_long = true;
            port_log("[vol] PORT_VOLUME_STATE is %zu bytes long, longer than a path may be here: the level is "
                     "unknown\n",
                     strlen(file));
        }
    }
    v.model = port_volume_read_int(port_volume_files.device_model, PORT_VOLUME_MODEL_DEFAULT);
    const char* meter = port_getenv("PORT_VOLUME_METER");
    s32 w = 0;
    if (meter != nullptr && meter[0] != 0) {
        long width = port_env_int("PORT_VOLUME_METER", 0);
        if (width < 0 || width > PORT_VOLUME_BAR_MAX)
            port_env_refuse("PORT_VOLUME_METER", meter, "a width from 0 to 32 pixels", "held to that range");
        w = width < 0 ? 0 : width > PORT_VOLUME_BAR_MAX ? PORT_VOLUME_BAR_MAX : (s32)width;
    } else if (access(port_volume_files.osd_panel, F_OK) == 0)
        w = port_volume_read_int(port_volume_files.meter_width, 0);
    v.bar_width = w < 0 ? 0 : w > PORT_VOLUME_BAR_MAX ? PORT_VOLUME_BAR_MAX : w;
}

static void port_volume_read_level(u64 now) {
    PortVolumeState& v = port_volume;
    s32 level = -1, db = 0;
    if (v.level_file[0] != 0) {
        s32 value = v.level_file_too_long ? -1 : port_volume_read_int(v.level_file, -1);
        if (value >= 0) {
            level = value > PORT_VOLUME_STEPS ? PORT_VOLUME_STEPS : value;
            db = port_volume_db(level);
        }
    } else if (port_devices->mixer_volume != nullptr && port_devices->mixer_volume(&db) == 0) {
        level = port_volume_level_of(db);
    } else {
        db = 0;
    }
    const char* what = !v.shown ? "shown" : (level != v.level || db != v.db) ? "changed" : nullptr;
    if (what != nullptr)
        port_log("[vol] %s: level %d of %d (%s %d dB)\n", what, (int)level, (int)PORT_VOLUME_STEPS,
                 v.level_file[0] != 0 ? "stand-in" : "mi_ao", (int)db);
    v.level = level;
    v.db = db;
    v.last_read = now;
    v.shown = true;
}

// ---- Drawing, turned as the present thread turns pictures ----

struct PortVolumePage {
    u8* page;
    u32 line;
};

// Picture rows y0..y1 and columns x0..x1 (inclusive, clipped to 640x480),
// written at (639 - x, 479 - y).
static void port_volume_fill(const PortVolumePage* p, s32 x0, s32 y0, s32 x1, s32 y1, u32 colour) {
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > PORT_MENU_W - 1) x1 = PORT_MENU_W - 1;
    if (y1 > PORT_MENU_H - 1) y1 = PORT_MENU_H - 1;
    for (s32 y = y0; y <= y1; y++) {
        u32* row = (u32*)(p->page + (size_t)(PORT_MENU_H - 1 - y) * p->line);
        for (s32 x = x0; x <= x1; x++) row[PORT_MENU_W - 1 - x] = colour;
    }
}

static void port_volume_block(void* target, s32 x, s32 y, s32 w, s32 h, u32 colour) {
    port_volume_fill((const PortVolumePage*)target, x, y, x + w - 1, y + h - 1, colour);
}

void port_volume_draw_meter(u8* page, u32 line_length, s32 x, s32 y, const char* text) {
    PortVolumePage p = {page, line_length};
    port_text_blocks(port_volume_block, &p, x, y, 2, text, PORT_COLOUR_TEXT);
}

static void port_volume_draw(u8* page, u32 line_length) {
    const PortVolumeState& v = port_volume;
    PortVolumePage p = {page, line_length};
    const s32 w = v.bar_width, n = v.level >= 0 ? v.level : 0;
    if (w > 0) {
        port_volume_fill(&p, 0, 0, w - 1, 479 - 24 * n, PORT_COLOUR_PANEL);
        port_volume_fill(&p, 0, 480 - 24 * n, w - 1, 479, PORT_COLOUR_HIGHLIGHT);
    }
    port_volume_fill(&p, w + 6, 122, w + 65, 357, PORT_COLOUR_FRAME);
    port_volume_fill(&p, w + 8, 124, w + 63, 355, PORT_COLOUR_PANEL);
    port_volume_draw_meter(page, line_length, w + 12, 134, "VOL");
    for (s32 i = 0; i < PORT_VOLUME_STEPS; i++)
        port_volume_fill(&p, w + 18, 312 - 8 * i, w + 53, 317 - 8 * i, i < n ? PORT_COLOUR_HIGHLIGHT : PORT_COLOUR_BAR);
    char number[12];
    if (v.level >= 0)
        snprintf(number, sizeof number, "%d", (int)v.level);
    else
        snprintf(number, sizeof number, "?");
    port_volume_draw_meter(page, line_length, w + 8 + (56 - 16 * (s32)strlen(number)) / 2, 330, number);
}

void port_volume_update(uint8_t* page, uint32_t line_length, bool game_frame) {
    PortVolumeState& v = port_volume;
    u64 last = __atomic_load_n(&v.last_key, __ATOMIC_ACQUIRE);
    if (last == 0) return;
    u64 now = port_now_ns();
    if (now - last > PORT_VOLUME_SHOWN_NS) {
        v.shown = false;
        return;
    }
    if (!game_frame) return;
    if (!v.set_up) port_volume_set_up();
    if (!v.shown || now - v.last_read >= PORT_VOLUME_REREAD_NS) port_volume_read_level(now);
    port_volume_draw(page, line_length);
}
