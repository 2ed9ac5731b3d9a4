// The state dump of a fatal stop, the heap walk, the report of suspicious
// values, the per-frame diagnostics hook and the end-of-run statistics.
#include "port_diag.h"

#include <cstring>

#include "game/core/heap.h"
#include "game/core/inflate.h"
#include "port/audio/audio_output.h"
#include "port/gfx/gfx_task.h"
#include "port/gfx/soft/soft_profiler.h"
#include "port_ai.h"
#include "port_calltrace.h"
#include "port_devices.h"
#include "port_os.h"
#include "port_outputs.h"
#include "port_ram.h"
#include "port_task.h"
#include "port_vi.h"

enum : u32 {
    PORT_HASH_FROM = 0x800E9D10u,  // the game heap up to the program's own data
    PORT_HASH_TO = 0x80400000u,
    PORT_SUSPICIOUS_LOGGED = 8,
};

static double port_loop_cpu_start;
static long port_suspicious_count;

static u32 port_ram_word(u32 address) {
    u32 v;
    memcpy(&v, port_ram_ptr(address), 4);
    return v;
}

void port_os_dump() {
    const char* ram_path = port_getenv("PORT_DUMP_RAM");
    const char* why = nullptr;
    if (ram_path != nullptr && ram_path[0] != 0 && port_ram_is_mapped() &&
        port_output_allowed("PORT_DUMP_RAM", ram_path, "the memory is not written there")) {
        if (port_file_write_whole(ram_path, port_ram_ptr(PORT_RAM_BASE), PORT_RAM_SIZE, &why) == 0)
            port_log("  memory written to %s\n", ram_path);
        else
            port_log("  memory not written to %s (%s)\n", ram_path, why);
    }
    if (port_getenv("PORT_HEAPWALK") != nullptr) port_heap_walk(30);
    port_log("  time %.3f s, %ld retraces\n", (double)port_os_clock_now() / (double)PORT_COUNTS_PER_SECOND,
             (long)port_os.retraces);
    for (int i = 0; i < PORT_MAX_THREADS; i++) {
        const PortThreadSlot& s = port_os.slots[i];
        if (s.state == PORT_THREAD_FREE) continue;
        port_log("  thread %d os=%p id=%d pri=%d state=%d wait_mq=%p entry=%p%s\n", i, (void*)s.thread,
                 s.thread ? (int)s.thread->id : -1, (int)s.priority, (int)s.state, (void*)s.queue,
                 (void*)s.entry, &s == port_os.current ? "  <- running" : "");
    }
}

// On the fatal path the heap may be the broken thing: a link that leaves
// the heap, or points back, ends the walk instead of being followed.
void port_heap_walk(int n) {
    u32 end = heap_end < PORT_RAM_BASE + PORT_RAM_SIZE ? heap_end : PORT_RAM_BASE + PORT_RAM_SIZE;
    u32 block = heap_firstBlock;
    for (int i = 0; i < n && block != 0; i++) {
        if (block < HEAP_START || (u64)block + HEAP_HEADER_SIZE > end) {
            port_log("  heap link %08X lies outside the heap: walk stopped\n", block);
            return;
        }
        u32 word = heap_readWord(block + 8);
        port_log("  heap %08X payload %08X size %06X tag %02X\n", block, block + 12, word & 0xFFFFFF, word >> 24);
        u32 next = heap_readWord(block);
        if (next != 0 && next <= block) {
            port_log("  heap link %08X of %08X points back: walk stopped\n", next, block);
            return;
        }
        block = next;
    }
}

void port_suspicious(const char* text, s32 value) {
    if (port_suspicious_count++ >= (long)PORT_SUSPICIOUS_LOGGED) return;
    port_log("[port] suspicious %s: %d (0x%X)\n", text, (int)value, (unsigned)value);
    port_print_call_chain();
}

void port_note_loop_start() { port_loop_cpu_start = port_cpu_seconds(); }

u32 port_heap_hash() {
    u32 hash = 0x811C9DC5u;
    for (u32 a = PORT_HASH_FROM; a < PORT_HASH_TO; a += 4) hash = (hash ^ port_ram_word(a)) * 16777619u;
    return hash;
}

void port_print_end_statistics() {
    if (port_render_mode() > 0) port_os_gfx_collect_done();
    gfx_report();
    audio_report();
    // A run that ends inside a profiling window keeps its samples.
    port_prof_finish();
    long refused = port_ai_refused_count();
    if (refused > 0) port_log("[audio] %ld buffers refused: the AI had two queued\n", refused);
    port_save_at_end();
    // The trace of the last traced frame, when the run ends inside the range.
    port_calltrace_end_frame();
    long retraces = (long)port_os.retraces;
    port_log("[port] %ld VIs (%.1f s of game time), %ld graphics tasks, %ld audio tasks, %ld buffers shown, %.2f s CPU\n",
             retraces, (double)retraces / 60.0, (long)port_gfx_task_count(), port_other_task_count(),
             port_vi_buffers_shown(), port_cpu_seconds() - port_loop_cpu_start);
    // Runs of the emulation alone (tests without the game) have no RAM to hash.
    if (port_ram_is_mapped()) port_log("[port] heap hash %08X\n", port_heap_hash());
    if (port_env_int("PORT_TIME_LOAD", 0) > 0)
        port_log("[load] inflate in all: %u streams, %u KB out, %.2f s CPU\n", inflate_totals.streams,
                 inflate_totals.bytes >> 10, inflate_totals.seconds);
    double drawing = port_draw_seconds();
    if (drawing > 0) {
        s32 tasks = port_gfx_task_count();
        port_log("[port] renderer: %.2f s CPU, %.3f ms per frame\n", drawing,
                 tasks != 0 ? drawing * 1000.0 / tasks : 0.0);
    }
}
