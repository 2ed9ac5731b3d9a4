// Controller 1 as the game reads it: a PORT_INPUT script's state for the
// frame, then in play mode the handheld's keys mapped onto the N64
// controller (with the screen-off pause and the port's menu), and with
// PORT_RECORD every change written as a script line, so that a run can be
// replayed. Game's host thread only.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/input_script.h"
#include "platform/platform.h"
#include "port.h"
#include "port_devices.h"
#include "port_outputs.h"

// ---- Replay ----

struct PortInputReplay {
    bool loaded;
    s32 count;
    s32 index;  // the state in force; -1 before the first
};

static PortInputReplay port_replay = {false, 0, -1};
static InputScriptState port_replay_states[PORT_SCRIPT_STATES];

// One script for the run, read at the first controller read. Every error
// stops the run: a replay that silently went another way would mislead.
static void port_input_load() {
    port_replay.loaded = true;
    const char* path = port_getenv("PORT_INPUT");
    if (path == nullptr || path[0] == 0) return;
    static char text[PORT_SCRIPT_BYTES + 1];
    long n = port_file_read_whole(path, text, PORT_SCRIPT_BYTES);
    if (n < 0) port_fatal("[input] cannot read %s", path);
    if (n >= PORT_SCRIPT_BYTES) port_fatal("[input] %s: larger than %d bytes", path, PORT_SCRIPT_BYTES);
    text[n] = '\n';
    static PortScriptParse parse;
    if (!port_input_script_parse(text, (size_t)n + 1, path, &parse)) port_fatal("%s", parse.error);
    memcpy(port_replay_states, parse.states, sizeof(InputScriptState) * (size_t)parse.count);
    port_replay.count = parse.count;
    port_log("[input] %d states from %s\n", (int)parse.count, path);
}

void port_input_replay(long frame, uint16_t* buttons, int8_t* x, int8_t* y) {
    PortInputReplay& r = port_replay;
    if (!r.loaded) port_input_load();
    if (r.count == 0) return;
    s32 before = r.index;
    while (r.index + 1 < r.count && port_replay_states[r.index + 1].frame <= frame) r.index++;
    if (r.index < 0) {
        *buttons = 0;
        *x = 0;
        *y = 0;
        return;
    }
    const InputScriptState& s = port_replay_states[r.index];
    if (r.index != before)
        port_log("[input] frame %ld: buttons %04X stick %d %d\n", frame, (unsigned)s.buttons, (int)s.stick_x,
                 (int)s.stick_y);
    *buttons = s.buttons;
    *x = s.stick_x;
    *y = s.stick_y;
}

// ---- Key mapping ----

enum : u16 {
    PORT_HANDHELD_UP = 0x0001,
    PORT_HANDHELD_DOWN = 0x0002,
    PORT_HANDHELD_LEFT = 0x0004,
    PORT_HANDHELD_RIGHT = 0x0008,
    PORT_HANDHELD_MENU = 0x4000,
};

struct PortButtonMap {
    u16 handheld;
    u16 n64;
};

static const PortButtonMap port_button_map[10] = {
    {0x0010, 0x8000},  // A: A
    {0x0020, 0x4000},  // B: B
    {0x0040, 0x0008},  // X: C-up
    {0x0080, 0x0004},  // Y: C-down
    {0x0100, 0x0002},  // L1: C-left
    {0x0200, 0x0001},  // R1: C-right
    {0x0400, 0x2000},  // L2: Z
    {0x0800, 0x0010},  // R2: R
    {0x1000, 0x0020},  // SELECT: L
    {0x2000, 0x1000},  // START: START
};

// The d-pad drives the stick: 80 a side, 40 with MENU held; a diagonal is
// 57/80 of that on both axes, so its length stays about the same.
void port_input_map_keys(u16 mask, u16* buttons, s8* x_out, s8* y_out) {
    u16 b = 0;
    for (const PortButtonMap& m : port_button_map)
        if (mask & m.handheld) b |= m.n64;
    s32 e = (mask & PORT_HANDHELD_MENU) ? 40 : 80;
    s32 x = ((mask & PORT_HANDHELD_RIGHT) ? e : 0) - ((mask & PORT_HANDHELD_LEFT) ? e : 0);
    s32 y = 0;
    bool up = (mask & PORT_HANDHELD_UP) != 0, down = (mask & PORT_HANDHELD_DOWN) != 0;
    if (up != down) {
        s32 sign = up ? 1 : -1;
        if (x == 0) {
            y = sign * e;
        } else {
            x = 57 * x / 80;
            y = sign * (57 * e / 80);
        }
    }
    *buttons = b;
    *x_out = (s8)x;
    *y_out = (s8)y;
}

// ---- Record ----

static const char PORT_RECORD_HEADER[] =
    "# PORT_RECORD: controller 1 as the game read it, one line per change (format: port/platform/input_script; the "
    "comment is the retrace count)\n";

struct PortRecorder {
    bool decided;
    bool recording;
    s32 last_frame;
    InputScriptState last;  // the last written state
    s32 flush_retraces;
    bool quit;
    bool keys_active;
    FILE* file;
    bool tried;
    bool failed;
};

static PortRecorder port_recorder = {false, false, -1, {0, 0, 0, 0}, 0, false, true, nullptr, false, false};

void port_keys_close_record() {
    if (port_recorder.file != nullptr) fclose(port_recorder.file);
    port_recorder.file = nullptr;
}

// A write that fails (a full disk) ends the recording with one line, as a
// file that cannot be opened does: a script cut short is not replayed as
// the whole run.
static void port_keys_record_flush() {
    PortRecorder& r = port_recorder;
    if (r.file == nullptr || (fflush(r.file) == 0 && !ferror(r.file))) return;
    const char* path = port_getenv("PORT_RECORD");
    port_log("[record] cannot write %s\n", path == nullptr ? "(PORT_RECORD unset)" : path);
    fclose(r.file);
    r.file = nullptr;
    r.failed = true;
}

void port_keys_record_write(const char* text, bool flush) {
    PortRecorder& r = port_recorder;
    if (r.failed) return;
    if (!r.tried) {
        r.tried = true;
        const char* path = port_getenv("PORT_RECORD");
        if (path != nullptr && path[0] != 0 && !port_output_allowed("PORT_RECORD", path, "nothing is recorded")) {
            r.failed = true;
            return;
        }
        int fd = path != nullptr && path[0] != 0 ? port_open_file(path, O_WRONLY | O_CREAT | O_TRUNC, false, nullptr) : -1;
        if (fd >= 0) {
            r.file = fdopen(fd, "w");
            if (r.file == nullptr) close(fd);
        }
        if (r.file == nullptr) {
            port_log("[record] cannot write %s\n", path == nullptr ? "(PORT_RECORD unset)" : path);
            r.failed = true;
            return;
        }
        atexit(port_keys_close_record);
    }
    fputs(text, r.file);
    if (flush) port_keys_record_flush();
}

bool port_input_record(long frame, long retraces, uint16_t* buttons, int8_t* x, int8_t* y) {
    PortRecorder& r = port_recorder;
    if (!r.decided) {
        r.decided = true;
        const char* path = port_getenv("PORT_RECORD");
        if (path != nullptr && path[0] != 0) {
            r.recording = true;
            port_keys_record_write(PORT_RECORD_HEADER, true);
            if (!r.failed) port_log("[record] pad states to %s\n", path);
        }
    }
    port_play_screen_off(frame);
    bool quit_now = false;
    if (r.keys_active) {
        s32 mask = port_keys_read(frame, &quit_now);
        if (mask < 0) {
            r.keys_active = false;
        } else {
            if (port_keys_take_menu_request()) {
                port_play_menu(frame);
                mask = port_keys_read(frame, &quit_now);
                if (mask < 0) mask = 0;
            }
            port_input_map_keys((u16)mask, buttons, x, y);
        }
    }
    bool first_quit = quit_now && !r.quit;
    if (r.recording) {
        if (frame != r.last_frame) {
            r.last_frame = (s32)frame;
            if (*buttons != r.last.buttons || *x != r.last.stick_x || *y != r.last.stick_y) {
                r.last.frame = (s32)frame;
                r.last.buttons = *buttons;
                r.last.stick_x = *x;
                r.last.stick_y = *y;
                char line[160];
                port_input_format_line(&r.last, retraces, line, sizeof line);
                port_keys_record_write(line, false);
            }
        }
        if (retraces - r.flush_retraces > 59 || first_quit) {
            r.flush_retraces = (s32)retraces;
            port_keys_record_flush();
        }
    }
    if (quit_now) r.quit = true;
    return r.quit;
}

void port_input_forget() {
    port_keys_close_record();
    port_replay = {false, 0, -1};
    port_recorder = {false, false, -1, {0, 0, 0, 0}, 0, false, true, nullptr, false, false};
}
