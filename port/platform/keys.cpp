// The handheld's keys: evdev key events from /dev/input/event0..15 (or a
// PORT_EVDEV file of recorded events) become a mask of the handheld's
// buttons, the MENU gesture (MENU pressed and released alone) asks for the
// port's menu, presses are queued while the menu is open, the volume keys go
// to the volume meter, and the quit request (EXIT GAME or a quit signal)
// travels with the mask.
//
// Everything runs on the game's host thread; the quit handler only stores
// the signal number and arms an alarm.
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "platform/platform_devices.h"
#include "port.h"

enum {
    PORT_KEY_DEVICES = 16,
    PORT_KEY_CODES = 768,
    PORT_KEY_QUEUE = 16,
    PORT_KEY_OTHER_CODES = 6,
    PORT_KEY_EV_SYN = 0,
    PORT_KEY_EV_KEY = 1,
    PORT_KEY_SYN_REPORT = 0,
    PORT_KEY_SYN_DROPPED = 3,
    PORT_KEY_MENU_CODE = 1,
    PORT_KEY_VOLUME_DOWN = 114,
    PORT_KEY_VOLUME_UP = 115,
    PORT_KEY_MENU_BIT = 0x4000,
    PORT_KEY_READ_BLOCK = 512,
};

// The MENU release is judged this long after it, so that a key pressed
// right after MENU still counts as part of the gesture.
static const u64 PORT_KEY_MENU_SETTLE_US = 60000;

struct PortKeyRow {
    u16 code;
    u16 bit;
};

// Linux key code to the handheld's button bit.
static const PortKeyRow port_key_table[15] = {
    {103, 0x0001},  // KEY_UP: d-pad up
    {108, 0x0002},  // KEY_DOWN: d-pad down
    {105, 0x0004},  // KEY_LEFT: d-pad left
    {106, 0x0008},  // KEY_RIGHT: d-pad right
    {57, 0x0010},   // KEY_SPACE: A
    {29, 0x0020},   // KEY_LEFTCTRL: B
    {42, 0x0040},   // KEY_LEFTSHIFT: X
    {56, 0x0080},   // KEY_LEFTALT: Y
    {18, 0x0100},   // KEY_E: L1
    {20, 0x0200},   // KEY_T: R1
    {15, 0x0400},   // KEY_TAB: L2
    {14, 0x0800},   // KEY_BACKSPACE: R2
    {97, 0x1000},   // KEY_RIGHTCTRL: SELECT
    {28, 0x2000},   // KEY_ENTER: START
    {1, 0x4000},    // KEY_ESC: MENU
};

struct MenuHoldRecord {
    bool holding;
    bool released;  // MENU went up; the decision is pending
    bool other_key;
    s32 presses;
    s32 others;
    u64 start_us;
    u64 release_us;
    s32 start_frame;
    u16 other_codes[PORT_KEY_OTHER_CODES];  // 0: a key was already down when MENU went down
};

struct KeyState {
    s32 mode = -1;  // -1 not opened yet, 0 no keys, 1 devices, 2 event file
    s32 devices[PORT_KEY_DEVICES];
    bool dropping[PORT_KEY_DEVICES];  // the device lost events: skip to its next report
    s32 device_count;
    s32 event_clock;
    u8 down[PORT_KEY_CODES / 8];
    u16 held;
    u16 held_in_menu;
    bool menu_open;
    u16 queue[PORT_KEY_QUEUE];
    u32 queue_write, queue_read;
    bool menu_requested;
    bool exit_requested;
    volatile sig_atomic_t quit_signal;
    u32 quit_logged;
    s32 frame;
    PortKeyEvent buffered;
    u32 buffered_bytes;  // of a record not yet whole
    bool has_buffered;
    bool events_from_fifo;
    bool fifo_end_logged;
    MenuHoldRecord hold;
};

static KeyState port_keys;

static u16 port_key_bit(u16 code) {
    for (const PortKeyRow& row : port_key_table)
        if (row.code == code) return row.bit;
    return 0;
}

static bool port_key_any_down(const u8* down) {
    for (int i = 0; i < PORT_KEY_CODES / 8; i++)
        if (down[i] != 0) return true;
    return false;
}

// ---- Quit signals ----

void port_keys_quit_signal(int sig) {
    if (port_keys.quit_signal == 0) {
        port_keys.quit_signal = sig;
        alarm(5);
        return;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// Only where nobody handles the signal yet: the screen's own handler, set up
// earlier in play mode, stays in charge.
void port_keys_install_quit_handler(int sig) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
    struct sigaction sa = {};
    sa.sa_handler = port_keys_quit_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// ---- Opening ----

// Keys a device reports down: each one counts as down, and held when it is a
// button of the table.
static void port_keys_take_down(const u8* bits) {
    KeyState& k = port_keys;
    for (const PortKeyRow& row : port_key_table)
        if (bits[row.code / 8] & (1u << (row.code % 8))) k.held |= row.bit;
    for (int i = 0; i < PORT_KEY_CODES / 8; i++) k.down[i] |= bits[i];
}

static void port_keys_open_device(int index) {
    char path[32];
    snprintf(path, sizeof path, "/dev/input/event%d", index);
    int fd = port_devices->evdev_open(path);
    if (fd < 0) {
        if (errno != ENOENT) port_log("[keys] %s: %s\n", path, strerror(errno));
        return;
    }
    KeyState& k = port_keys;
    char name[128];
    if (port_devices->evdev_name(fd, name, sizeof name) < 0) snprintf(name, sizeof name, "?");
    u8 bits[PORT_KEY_CODES / 8] = {};
    if (port_devices->evdev_keys(fd, bits, sizeof bits) >= 0) port_keys_take_down(bits);
    if (port_devices->evdev_monotonic(fd) < 0)
        port_log("[keys] %s: event times stay on the real-time clock\n", path);
    else
        k.event_clock = CLOCK_MONOTONIC;
    port_log("[keys] %s (%s)\n", path, name);
    k.devices[k.device_count++] = fd;
}

static void port_keys_open() {
    KeyState& k = port_keys;
    const char* file = port_getenv("PORT_EVDEV");
    if (file != nullptr && file[0] != 0) {
        // A file of events, or a FIFO that another program writes them into:
        // neither the open nor a read waits for that program. A device
        // (/dev/zero would give events without end) or a folder is refused.
        int fd = open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) port_fatal("[keys] cannot read %s", file);
        struct stat st;
        if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)))
            port_fatal("[keys] cannot read %s: not a file of events", file);
        k.devices[0] = fd;
        k.device_count = 1;
        k.mode = 2;
        k.events_from_fifo = S_ISFIFO(st.st_mode);
        port_log("[keys] stand-in events from %s%s\n", file,
                 k.events_from_fifo ? " (a FIFO: taken as they come, never waited for)" : "");
        return;
    }
    if (port_env_int("PORT_PLAY", 0) <= 0) {
        k.mode = 0;
        return;
    }
    k.event_clock = CLOCK_REALTIME;
    for (int i = 0; i < PORT_KEY_DEVICES; i++) port_keys_open_device(i);
    if (k.device_count == 0) port_log("[keys] no input device opens: no buttons\n");
    port_keys_install_quit_handler(SIGTERM);
    port_keys_install_quit_handler(SIGINT);
    port_keys_install_quit_handler(SIGHUP);
    k.mode = 1;
}

// ---- The MENU gesture ----

static void port_keys_clear_hold() { memset(&port_keys.hold, 0, sizeof port_keys.hold); }

static bool port_keys_device_reports_down() {
    if (port_keys.mode != 1) return false;
    for (int i = 0; i < port_keys.device_count; i++) {
        u8 bits[PORT_KEY_CODES / 8] = {};
        if (port_devices->evdev_keys(port_keys.devices[i], bits, sizeof bits) >= 0 && port_key_any_down(bits))
            return true;
    }
    return false;
}

void port_keys_menu_hold(u64 t) {
    KeyState& k = port_keys;
    MenuHoldRecord& h = k.hold;
    if (!h.released || t < h.release_us || t - h.release_us < PORT_KEY_MENU_SETTLE_US) return;
    const char* decision;
    bool menu = false;
    if (h.other_key)
        decision = "no menu (another key during the hold)";
    else if (port_key_any_down(k.down) || port_keys_device_reports_down())
        decision = "no menu (a key still down at the release)";
    else if (k.exit_requested)
        decision = "no menu (quitting)";
    else {
        decision = "the menu";
        menu = true;
    }
    char others[80];
    int len = 0;
    if (h.others == 0) len = snprintf(others, sizeof others, "none");
    for (int i = 0; i < h.others && i < PORT_KEY_OTHER_CODES; i++)
        len += snprintf(others + len, sizeof others - len, "%s%u", i ? " " : "", (unsigned)h.other_codes[i]);
    if (h.others > PORT_KEY_OTHER_CODES)
        snprintf(others + len, sizeof others - len, " +%d", (int)(h.others - PORT_KEY_OTHER_CODES));
    port_log("[keys] MENU hold at frame %ld: %.2f s, pressed %d time%s, other keys %s: %s\n", (long)h.start_frame,
             (double)(h.release_us - h.start_us) / 1e6, (int)h.presses, h.presses == 1 ? "" : "s", others, decision);
    if (menu) {
        k.menu_requested = true;
        port_log("[keys] MENU alone: the menu\n");
    }
    port_keys_clear_hold();
}

// ---- Events ----

static void port_keys_press(u16 code, u16 bit, u64 t) {
    KeyState& k = port_keys;
    MenuHoldRecord& h = k.hold;
    if (k.menu_open) {
        k.held_in_menu |= bit;
        if (bit != 0 && k.queue_write - k.queue_read <= PORT_KEY_QUEUE - 1)
            k.queue[k.queue_write++ % PORT_KEY_QUEUE] = bit;
    } else if (code == PORT_KEY_MENU_CODE) {
        if (h.holding) {
            h.presses++;
            h.released = false;
        } else {
            h.holding = true;
            h.presses = 1;
            h.start_frame = k.frame;
            h.start_us = t;
            // Any key down besides MENU itself (recorded as code 0).
            u8 others[PORT_KEY_CODES / 8];
            memcpy(others, k.down, sizeof others);
            others[PORT_KEY_MENU_CODE / 8] &= (u8) ~(1u << (PORT_KEY_MENU_CODE % 8));
            if (port_key_any_down(others)) {
                h.other_key = true;
                h.other_codes[0] = 0;
                h.others = 1;
            }
        }
    } else if (h.holding) {
        h.other_key = true;
        if (h.others < PORT_KEY_OTHER_CODES) h.other_codes[h.others] = code;
        h.others++;
    }
    k.held |= bit;
}

void port_keys_event(const PortKeyEvent* e) {
    KeyState& k = port_keys;
    if (e->type != PORT_KEY_EV_KEY) return;
    if (e->code == PORT_KEY_VOLUME_DOWN || e->code == PORT_KEY_VOLUME_UP)
        port_volume_key(e->code, (k.down[0] & (1u << PORT_KEY_MENU_CODE)) != 0);
    if (e->value == 2) return;  // auto-repeat
    u64 t = (u64)e->seconds * 1000000u + e->micros;
    if (!k.menu_open) port_keys_menu_hold(t);
    u16 bit = port_key_bit(e->code);
    if (e->code < PORT_KEY_CODES) {
        u8 mask = (u8)(1u << (e->code % 8));
        if (e->value != 0)
            k.down[e->code / 8] |= mask;
        else
            k.down[e->code / 8] &= (u8)~mask;
    }
    if (e->value != 0) {
        port_keys_press(e->code, bit, t);
        return;
    }
    MenuHoldRecord& h = k.hold;
    if (e->code == PORT_KEY_MENU_CODE && h.holding && !h.released && !k.menu_open) {
        h.released = true;
        h.release_us = t;
    }
    k.held &= (u16)~bit;
    k.held_in_menu &= (u16)~bit;
}

static u64 port_keys_clock_us() {
    struct timespec ts;
    clock_gettime(port_keys.event_clock, &ts);
    return (u64)ts.tv_sec * 1000000u + (u64)ts.tv_nsec / 1000u;
}

// A device whose event buffer ran over (the reads came too late) drops what
// it held and says so with SYN_DROPPED; the events up to its next
// SYN_REPORT are the tail of a lost packet. A release among the lost events
// would leave its key held for good (and every MENU gesture refused), so at
// that report the keys are read again from the devices, and a MENU hold in
// progress, which can no longer be judged, is dropped.
static void port_keys_resync() {
    KeyState& k = port_keys;
    port_log("[keys] an input device dropped events (read too late): the keys held read again from the devices\n");
    memset(k.down, 0, sizeof k.down);
    k.held = 0;
    for (int i = 0; i < k.device_count; i++) {
        u8 bits[PORT_KEY_CODES / 8] = {};
        if (port_devices->evdev_keys(k.devices[i], bits, sizeof bits) >= 0) port_keys_take_down(bits);
    }
    k.held_in_menu &= k.held;
    port_keys_clear_hold();
}

void port_keys_poll_devices() {
    KeyState& k = port_keys;
    for (int i = 0; i < k.device_count; i++) {
        u8 block[PORT_KEY_READ_BLOCK];
        for (;;) {
            long n = port_devices->evdev_read(k.devices[i], block, sizeof block);
            if (n <= 0) break;
            for (long at = 0; at + (long)sizeof(PortKeyEvent) <= n; at += sizeof(PortKeyEvent)) {
                PortKeyEvent e;
                memcpy(&e, block + at, sizeof e);
                if (e.type == PORT_KEY_EV_SYN && e.code == PORT_KEY_SYN_DROPPED) {
                    k.dropping[i] = true;
                } else if (k.dropping[i]) {
                    if (e.type == PORT_KEY_EV_SYN && e.code == PORT_KEY_SYN_REPORT) {
                        k.dropping[i] = false;
                        port_keys_resync();
                    }
                } else {
                    port_keys_event(&e);
                }
            }
        }
    }
    if (!k.menu_open) port_keys_menu_hold(port_keys_clock_us());
}

// Event-file mode: the seconds field of each record is the frame from which
// it applies, so each frame counts as one second of the file's time line.
void port_keys_replay_until(long frame) {
    KeyState& k = port_keys;
    for (;;) {
        if (!k.has_buffered) {
            // A FIFO may hand over part of a record: the rest follows.
            u8* into = (u8*)&k.buffered + k.buffered_bytes;
            ssize_t n = read(k.devices[0], into, sizeof k.buffered - k.buffered_bytes);
            if (n == 0 && k.events_from_fifo && !k.fifo_end_logged) {
                k.fifo_end_logged = true;
                port_log("[keys] %s: no process writes the events (now or any more)\n", port_getenv("PORT_EVDEV"));
            }
            if (n <= 0) break;
            k.buffered_bytes += (u32)n;
            if (k.buffered_bytes < sizeof k.buffered) {
                if (k.events_from_fifo) continue;
                break;
            }
            k.buffered_bytes = 0;
            k.has_buffered = true;
        }
        if ((long)k.buffered.seconds > frame) break;
        k.has_buffered = false;
        port_keys_event(&k.buffered);
    }
    if (!k.menu_open) port_keys_menu_hold((u64)frame * 1000000u + 999999u);
}

static void port_keys_take_events(long frame) {
    if (port_keys.mode == 2)
        port_keys_replay_until(frame);
    else if (port_keys.mode == 1)
        port_keys_poll_devices();
}

// ---- Interfaces ----

s32 port_keys_read(long frame, bool* quit) {
    KeyState& k = port_keys;
    if (k.mode < 0) port_keys_open();
    *quit = false;
    if (k.mode == 0) return -1;
    k.frame = (s32)frame;
    port_keys_take_events(frame);
    if (k.quit_signal != 0) {
        if (!k.quit_logged) {
            k.quit_logged = 1;
            port_log("[keys] signal %d: quitting\n", (int)k.quit_signal);
        }
        alarm(5);
    }
    *quit = k.exit_requested || k.quit_signal != 0;
    return (s32)(u16)(k.held & ~k.held_in_menu);
}

bool port_keys_take_menu_request() {
    bool r = port_keys.menu_requested;
    port_keys.menu_requested = false;
    return r;
}

void port_keys_reset(int menu_open) {
    KeyState& k = port_keys;
    k.menu_open = menu_open != 0;
    port_keys_clear_hold();
    k.queue_read = k.queue_write = 0;
}

u16 port_keys_next_press(long frame) {
    KeyState& k = port_keys;
    if (k.mode > 0) port_keys_take_events(frame);
    if (k.queue_read == k.queue_write) return 0;
    return k.queue[k.queue_read++ % PORT_KEY_QUEUE];
}

void port_keys_exit_game() {
    port_keys.exit_requested = true;
    port_log("[keys] EXIT GAME: quitting\n");
}

bool port_keys_quit_requested() { return port_keys.quit_signal != 0; }

void port_keys_forget() {
    for (int i = 0; i < port_keys.device_count; i++) close(port_keys.devices[i]);
    port_keys = KeyState();
}
