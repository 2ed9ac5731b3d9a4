// The coprocessor task start. The port has no coprocessor: each task is
// carried out at once by the high-level interpreters (graphics inline or on
// the render thread, audio by the audio-list interpreter) and its completion
// messages are scheduled on the virtual clock. Graphics tasks are counted:
// that count is the frame number of every trace, dump and statistic.
#include "port_task.h"

#include "audio/audio_output.h"
#include "game/core/sched.h"
#include "gfx/gfx_task.h"
#include "port_devices.h"
#include "port_diag.h"

// Stages of the pending graphics task of play mode.
enum : u32 { PORT_TASK_STARTED = 0, PORT_TASK_DRAWN = 1, PORT_TASK_SHOWN = 2 };

// Task-done comes 1 count after the start, display-processor-done 2 counts.
enum : u64 { PORT_SP_DONE_DELAY = 1, PORT_DP_DONE_DELAY = 2 };

static struct {
    s32 gfx_tasks;        // graphics tasks started: the frame number
    long other_tasks;     // audio and other tasks started
    double draw_seconds;  // processor time drawing, inline or on the render thread
    s32 render_mode;      // -1 until the first graphics task; above 0: render thread
    // The last graphics task started in play mode with the render thread.
    OSTask* pending;
    u32 pending_stage;
    MessageQueue* pending_dp_queue;  // null once its message is scheduled
    u32 pending_dp_message;
    u64 pending_dp_due;
    OSTask* early;  // the next task, handed over before its start
} port_sp = {0, 0, 0.0, -1, nullptr, 0, nullptr, 0, 0, nullptr};

void port_task_reset() {
    port_sp = {};
    port_sp.render_mode = -1;
}

s32 port_gfx_task_count() { return port_sp.gfx_tasks; }
long port_other_task_count() { return port_sp.other_tasks; }
double port_draw_seconds() { return port_sp.draw_seconds; }
s32 port_render_mode() { return port_sp.render_mode; }

static void port_task_start_graphics(OSTask* task, MessageQueue* sp_queue, u32 sp_message) {
    port_sp.gfx_tasks++;
    port_watch_frame(port_sp.gfx_tasks);
    if (port_sp.render_mode < 0) port_sp.render_mode = gfx_render_thread_start();

    u32 dp_message = 0;
    MessageQueue* dp_queue = port_os_get_event_queue(PORT_BINDING_DP_DONE, &dp_message);
    if (port_sp.render_mode <= 0) {
        double before = port_cpu_seconds();
        gfx_run_task_inline(task, port_sp.gfx_tasks);
        port_sp.draw_seconds += port_cpu_seconds() - before;
        port_os_event_post_message(sp_queue, sp_message, PORT_SP_DONE_DELAY);
        port_os_event_post_message(dp_queue, dp_message, PORT_DP_DONE_DELAY);
        return;
    }

    gfx_hand_over_task(task, port_sp.gfx_tasks, port_task_framebuffer(task));
    port_os_event_post_message(sp_queue, sp_message, PORT_SP_DONE_DELAY);
    if (port_play_mode()) {
        // Display-processor-done waits until the render thread reports the
        // task (port_os_gfx_done_event).
        port_sp.pending = task;
        port_sp.pending_stage = PORT_TASK_STARTED;
        port_sp.pending_dp_queue = dp_queue;
        port_sp.pending_dp_message = dp_message;
        port_sp.pending_dp_due = port_os_clock_now() + PORT_DP_DONE_DELAY;
        port_sp.early = nullptr;
    } else {
        // Headless: the done event collects the drawing first, so every run
        // draws the same frames.
        port_os_event_add(port_os_clock_now() + PORT_DP_DONE_DELAY, PORT_EVENT_GFX_DONE, dp_queue, dp_message, 0,
                          nullptr);
    }
}

void port_os_sp_task_start(OSTask* task) {
    u32 sp_message = 0;
    MessageQueue* sp_queue = port_os_get_event_queue(PORT_BINDING_SP_DONE, &sp_message);
    if (task->type == PORT_TASK_GRAPHICS) {
        port_task_start_graphics(task, sp_queue, sp_message);
        return;
    }
    port_sp.other_tasks++;
    if (task->type == PORT_TASK_AUDIO) audio_run_task(task);
    port_os_event_post_message(sp_queue, sp_message, PORT_SP_DONE_DELAY);
}

void port_os_sp_task_load(OSTask* task) {}
void port_os_sp_task_yield() {}
s32 port_os_sp_task_yielded(OSTask* task) { return 0; }

void port_os_gfx_collect_done() {
    gfx_wait_swap();
    OSTask* task = nullptr;
    s32 number = 0;
    u32 micros = 0;
    double seconds = 0.0;
    if (gfx_last_frame_info(&task, &number, &micros, &seconds)) port_sp.draw_seconds += seconds;
}

void port_os_sp_done_collect() {
    if (port_sp.render_mode > 0) port_os_gfx_collect_done();
}

void port_os_gfx_done_event() {
    if (port_sp.render_mode <= 0) return;
    OSTask* task = nullptr;
    s32 number = 0;
    u32 micros = 0;
    double seconds = 0.0;
    if (!gfx_last_frame_info(&task, &number, &micros, &seconds)) return;
    port_sp.draw_seconds += seconds;
    port_play_note_task_drawn(task, number, micros);
    if (task == port_sp.pending) port_sp.pending_stage = PORT_TASK_DRAWN;
    if (port_sp.pending_dp_queue != nullptr) {
        u64 now = port_os_clock_now();
        u64 due = port_sp.pending_dp_due > now ? port_sp.pending_dp_due : now;
        port_os_event_add(due, PORT_EVENT_MESSAGE, port_sp.pending_dp_queue, port_sp.pending_dp_message, 0,
                          nullptr);
        port_sp.pending_dp_queue = nullptr;
    }
}

void port_gfx_mark_shown(u32 frame_buffer) {
    if (port_sp.pending != nullptr && port_sp.pending_stage == PORT_TASK_DRAWN &&
        port_task_framebuffer(port_sp.pending) == frame_buffer)
        port_sp.pending_stage = PORT_TASK_SHOWN;
}

static bool port_draw_early_wanted() {
    static int wanted = -1;
    if (wanted < 0) wanted = port_env_int("PORT_DRAW_EARLY", 1) > 0;
    return wanted != 0;
}

int port_draw_early(u64 due) {
    if (port_sp.render_mode <= 0 || !port_play_mode() || !port_draw_early_wanted()) return 0;
    if (port_sp.early != nullptr || port_sp.pending == nullptr || port_sp.pending_stage != PORT_TASK_SHOWN)
        return 0;
    MessageQueue* done = port_task_done_queue(port_sp.pending);
    if (done != nullptr && done->count > 0) return 0;

    // The next task must already wait in the game scheduler's queue.
    MessageQueue* queue = sched_getGraphicsQueue();
    if (queue == nullptr || queue->count < 1) return 0;
    OSTask* next = port_sched_record_task((u8*)(uintptr_t)queue->messages[queue->first]);
    if (next == port_sp.pending || next->type != PORT_TASK_GRAPHICS) return 0;
    if (!gfx_render_idle()) return 0;
    port_sp.early = next;
    gfx_render_submit(next, port_sp.gfx_tasks + 1, port_task_framebuffer(next));
    return 1;
}
