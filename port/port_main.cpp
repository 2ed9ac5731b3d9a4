// Start-up pieces shared by main() and the tests: the floating-point mode,
// the argument rules, the boot pseudo-thread and unported functions.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/core/boot.h"
#include "port.h"
#include "port_devices.h"
#include "port_main.h"
#include "port_os.h"
#include "port_ram.h"
#include "port_texture_sizes.h"

enum : u32 { PORT_FPSCR_FZ = 0x01000000 };

static u32 port_fpscr_read() {
    u32 v;
    __asm__ volatile("vmrs %0, fpscr" : "=r"(v));
    return v;
}

void port_fpu_enable_flush_to_zero() {
    u32 v = port_fpscr_read() | PORT_FPSCR_FZ;
    __asm__ volatile("vmsr fpscr, %0" : : "r"(v));
    port_fpu_check_flush_to_zero("main");
}

void port_fpu_check_flush_to_zero(const char* thread_name) {
    u32 v = port_fpscr_read();
    if (v & PORT_FPSCR_FZ) return;
    fprintf(stderr, "[fpu] flush-to-zero is off in thread %s (FPSCR %08x)\n", thread_name, v);
    abort();
}

int port_parse_args(int argc, char** argv, PortArgs* out) {
    out->retrace_limit = 600;
    out->rom_path = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        size_t len = strlen(a);
        if (len > 0 && strspn(a, "0123456789") == len) {
            // Decimal even with a leading zero; a count beyond the signed
            // range is a usage error rather than a wrapped number.
            long long v = 0;
            for (const char* p = a; *p; p++) {
                v = v * 10 + (*p - '0');
                if (v > INT32_MAX) return -1;
            }
            out->retrace_limit = (s32)v;
        } else if (out->rom_path == nullptr && a[0] != '-') {
            out->rom_path = a;
        } else {
            return -1;
        }
    }
    return 0;
}

void port_boot_thread() {
    *(u32*)port_ram_ptr(0x80000300) = 1;           // TV type: NTSC
    *(u32*)port_ram_ptr(0x80000308) = 0xB0000000;  // cartridge base address
    *(u32*)port_ram_ptr(0x8000030C) = 0;           // reset type: cold
    *(u32*)port_ram_ptr(0x80000318) = PORT_RAM_SIZE;
    port_unpack_game_data();
    port_find_texture_sizes();
    boot_entry();
    port_fatal("boot_entry returned");
}

// ---- Unported and left-out functions ----

// Room for every placeholder of the program, so that a long run logs each
// name once, not once for each call past the table's end.
enum { PORT_NAMES_MAX = 1024 };

// The names already logged, one list per kind of message.
struct PortNameList {
    const char* names[PORT_NAMES_MAX];
    int count;
};

static PortNameList port_skipped;
static PortNameList port_left_out_names;
static int port_soft_stubs = -1;

// Whether `name` is new to the list, remembering it when there is room. A
// call site passes the same text each time, so its address is looked for
// first; two call sites may hold two copies of one name, so then the text.
static bool port_name_first_seen(PortNameList* list, const char* name) {
    for (int i = 0; i < list->count; i++)
        if (list->names[i] == name) return false;
    for (int i = 0; i < list->count; i++)
        if (strcmp(list->names[i], name) == 0) return false;
    if (list->count < PORT_NAMES_MAX) list->names[list->count++] = name;
    return true;
}

void port_not_ported_fatal(const char* name) {
    OSThread* t = port_os_current_thread();
    port_fatal("not ported yet: %s (called from thread %d)", name, t ? t->id : -1);
}

// Set to anything but an empty text or a number of 0 or less: on, as the
// other switches read ("PORT_SOFT_STUBS=0" is off).
static bool port_soft_stubs_on() {
    const char* v = port_getenv("PORT_SOFT_STUBS");
    if (v == nullptr || v[0] == 0) return false;
    char* end;
    long n = strtol(v, &end, 0);
    return end == v || *end != 0 || n > 0;
}

int port_not_ported(const char* name) {
    if (port_soft_stubs < 0) port_soft_stubs = port_soft_stubs_on();
    if (!port_soft_stubs) port_not_ported_fatal(name);
    if (port_name_first_seen(&port_skipped, name)) port_log("[port] not ported yet, skipped: %s\n", name);
    return 0;
}

int port_left_out(const char* name) {
    if (port_name_first_seen(&port_left_out_names, name))
        port_log("[port] left out, its game data is not known: %s\n", name);
    return 0;
}
