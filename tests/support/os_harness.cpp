#include "support/os_harness.h"

#include <cstdlib>

static OSThread os_harness_main;
static void (*os_harness_body)();

static void os_harness_main_thread(u32) {
    os_harness_body();
    port_request_quit();
}

static void os_harness_boot() {
    port_os_thread_create(&os_harness_main, 3, os_harness_main_thread, 0, nullptr, 10);
    port_os_thread_start(&os_harness_main);
}

void os_harness_run(void (*body)(), s32 retrace_limit) {
    setenv("PORT_SOFT_STUBS", "1", 1);
    port_fpu_enable_flush_to_zero();
    port_os_reset();
    os_harness_body = body;
    port_os_run_boot(retrace_limit, os_harness_boot);
}
