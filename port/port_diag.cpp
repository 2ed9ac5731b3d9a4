// The state dump of a fatal stop and the per-frame diagnostics hook.
#include "port_diag.h"

#include "port_os.h"
#include "port_ram.h"

void port_os_dump() {
    const char* ram_path = port_getenv("PORT_DUMP_RAM");
    if (ram_path != nullptr && port_ram_is_mapped() &&
        port_file_write_whole(ram_path, port_ram_ptr(PORT_RAM_BASE), PORT_RAM_SIZE) == 0)
        port_log("  memory written to %s\n", ram_path);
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

void port_watch_frame(long frame) {
    // The write watch and the RAM dumps are not ported yet; they are asked
    // for only through their settings.
    static int asked = -1;
    if (asked < 0) {
        const char* watch = port_getenv("PORT_WATCH");
        const char* dumps = port_getenv("PORT_RAMDUMP");
        asked = (watch && watch[0]) || (dumps && dumps[0]);
    }
    if (asked) port_not_ported("port_watch_frame");
}
