/*
 * Runs a test body as a game thread: os_harness_run resets the emulation, stores the body and
 * boots, and the main thread calls it, then asks the scheduler to quit.
 */
#include "support/os_harness.h"

#include <cstdlib>

#include "port_task.h"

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

void os_harness_next_frame() {
    static MessageQueue queue;
    static u32 messages[8];
    alignas(8) static u8 record[96];
    u32 bound = 0;
    // A reset drops the bindings, so a later run sets the queue up again, while calls within one
    // run reuse it.
    if (port_os_get_event_queue(PORT_BINDING_SP_DONE, &bound) != &queue) {
        port_os_queue_create(&queue, messages, 8);
        port_os_set_event_queue(PORT_BINDING_SP_DONE, &queue, 'S');
        port_os_set_event_queue(PORT_BINDING_DP_DONE, &queue, 'D');
    }
    OSTask* task = port_sched_record_task(record);
    task->type = PORT_TASK_GRAPHICS;
    port_os_sp_task_start(task);
    u32 m = 0;
    // One message comes from each binding; taking both leaves the queue empty for the next frame.
    port_os_queue_receive(&queue, &m, 1);
    port_os_queue_receive(&queue, &m, 1);
}
