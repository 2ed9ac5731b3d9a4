// The start of tamsel-port: from the command line to the scheduler loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "port.h"
#include "port_diag.h"
#include "port_main.h"
#include "port_os.h"
#include "port_outputs.h"
#include "port_ram.h"
#include "port_rom.h"

// The first branch that applies decides: automatic control, then a number from the environment,
// then play mode's default. Outside play mode, without a usable setting, the clock is not touched.
static void port_choose_clock() {
    const char* mhz = port_getenv("PORT_CPU_MHZ");
    long fixed;
    if (mhz != nullptr && strcmp(mhz, "auto") == 0) {
        port_clock_auto_init((s32)port_env_int("PORT_CPU_MIN", 0), (s32)port_env_int("PORT_CPU_MAX", 0));
    } else if (port_env_number("PORT_CPU_MHZ", 10, 0, &fixed, "\"auto\" or a clock in MHz")) {
        // 0 leaves the clock alone, also in play mode.
        port_clock_set((s32)fixed, "PORT_CPU_MHZ");
    } else if (port_play_mode()) {
        port_clock_set(1200, "play mode's default");
    }
}

int port_main(int argc, char** argv) {
    port_fpu_enable_flush_to_zero();
    // Handled before the ordinary arguments, so restoring the clock needs no ROM, log or memory
    // mapping.
    if (argc == 2 && strcmp(argv[1], "--clock-restore") == 0) return port_clock_restore_saved();

    PortArgs args;
    if (port_parse_args(argc, argv, &args) != 0) {
        fprintf(stderr, "usage: %s [rom.z64|.v64|.n64] [VIs to run]\n", argv[0]);
        return 2;
    }
    port_outputs_note_rom(args.rom_path);
    port_log_open();
    // Line buffering sends each complete line out at once, so little is lost if the program dies.
    setvbuf(stderr, nullptr, _IOLBF, 0);
    port_install_fault_handlers();
    port_choose_clock();
    bool trace = port_getenv("PORT_TRACE_BOOT") != nullptr;
    if (trace) fprintf(stderr, "[port] mapping memory\n");
    // Must come before the mapping, which would overwrite a wrongly placed program instead of
    // reporting it.
    port_check_layout();
    port_map_game_ram();
    if (trace) fprintf(stderr, "[port] memory mapped\n");
    port_watch_frame(0);

    u32 size = 0;
    // Comes back only with a usable image, so the pointer needs no test.
    const u8* rom = port_rom_find(args.rom_path, &size);
    port_cart_set_image(rom, size);
    port_os_run(args.retrace_limit);
    return 0;
}
