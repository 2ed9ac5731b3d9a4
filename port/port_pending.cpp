// Devices of the runtime that are not ported yet. Each issue that builds one
// moves it out of this file.
#include "port_devices.h"
#include "port_diag.h"

void port_play_report() { port_not_ported("port_play_report"); }
u64 port_play_clock() {
    port_not_ported("port_play_clock");
    return port_os_clock_step();
}
int port_play_wait_due(u64 due) { return port_not_ported("port_play_wait_due"); }
void port_play_statistics() { port_not_ported("port_play_statistics"); }
int port_play_note_task_drawn(OSTask* task, s32 frame, u32 micros) {
    return port_not_ported("port_play_note_task_drawn");
}
void port_play_present_frame(u32 frame_buffer) { port_not_ported("port_play_present_frame"); }

