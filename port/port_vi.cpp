// The video interface. The retrace is the game's heartbeat: its scheduler
// thread waits for the retrace message and paces frames, sound and controller
// reads by it. The swap names the frame buffer to show from the next retrace
// on. Each retrace also flushes the save file when due, ends the run at the
// retrace limit and, in play mode, keeps the pacing statistics.
#include "port_vi.h"

#include "game/core/inflate.h"
#include "port_devices.h"
#include "port_task.h"

enum : u32 { PORT_LOAD_REPORT_RETRACES = 60 };
// The save file is written once this many retraces have passed without a
// further block write, so a burst of writes becomes one file write.
enum : s64 { PORT_SAVE_QUIET_RETRACES = 59 };

static struct {
    MessageQueue* queue;
    u32 message;
    u32 interval;
    u32 current;  // the frame buffer shown now
    u32 next;     // the one the last swap named
    long shown;   // changes of the shown buffer
} port_vi = {nullptr, 0, 1, 0, 0, 0};

// Load timing (PORT_TIME_LOAD): figures at the last report.
static struct {
    double cpu_seconds;
    double inflate_seconds;
    u32 streams;
    u32 bytes;
} port_vi_load;

void port_vi_reset() {
    port_vi = {};
    port_vi.interval = 1;
    port_vi_load = {};
}

long port_vi_buffers_shown() { return port_vi.shown; }

void port_os_vi_set_event(MessageQueue* queue, u32 message, u32 interval) {
    port_vi.queue = queue;
    port_vi.message = message;
    port_vi.interval = interval == 0 ? 1 : interval;
}

void port_os_vi_swap_buffer(void* frame_buffer) {
    u32 fb = (u32)(uintptr_t)frame_buffer;
    port_vi.next = fb;
    port_gfx_mark_shown(fb);
    if (port_play_mode()) port_play_present_frame(fb);
}

void* port_os_vi_current_framebuffer() { return (void*)(uintptr_t)port_vi.current; }
void* port_os_vi_next_framebuffer() { return (void*)(uintptr_t)port_vi.next; }

s32 port_os_vi_manager_create(s32 priority) { return priority; }
void* port_os_vi_set_mode(void* mode) { return mode; }
u32 port_os_vi_setting_noop(u32 value) { return value; }
u32 port_os_prenmi_video_noop(u32 value) { return value; }

static bool port_time_load() {
    static int on = -1;
    if (on < 0) on = port_env_int("PORT_TIME_LOAD", 0) > 0;
    return on != 0;
}

// Every 60 retraces: the processor and inflate time since the last report,
// logged when the game inflated something meanwhile.
static void port_vi_load_report(long count) {
    double cpu = port_cpu_seconds();
    const InflateTotals& t = inflate_totals;
    if (t.streams != port_vi_load.streams)
        port_log("[load] VIs %ld-%ld: %.0f ms CPU, inflate %.0f ms (%u streams, %u KB out)\n",
                 count - (long)PORT_LOAD_REPORT_RETRACES, count, (cpu - port_vi_load.cpu_seconds) * 1000.0,
                 (t.seconds - port_vi_load.inflate_seconds) * 1000.0, t.streams - port_vi_load.streams,
                 (t.bytes - port_vi_load.bytes) >> 10);
    port_vi_load.cpu_seconds = cpu;
    port_vi_load.inflate_seconds = t.seconds;
    port_vi_load.streams = t.streams;
    port_vi_load.bytes = t.bytes;
}

void port_os_vi_retrace() {
    s64 count = ++port_os.retraces;
    if (port_time_load() && count % PORT_LOAD_REPORT_RETRACES == 0) port_vi_load_report((long)count);
    if (port_vi.next != port_vi.current) {
        port_vi.current = port_vi.next;
        port_vi.shown++;
    }
    if (port_vi.queue != nullptr && (u32)count % port_vi.interval == 0)
        port_os_queue_post(port_vi.queue, port_vi.message);
    s64 last_write = 0;
    // Never a record half written: while the game's frames stall its writer
    // may hold blocks for longer than the quiet.
    if (port_eeprom_dirty(&last_write) && count - last_write > PORT_SAVE_QUIET_RETRACES && !port_save_in_progress())
        port_save_flush();
    if (port_os.retrace_limit != 0 && count >= port_os.retrace_limit) port_request_quit();
    if (port_play_mode()) port_play_statistics();
}
