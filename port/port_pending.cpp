// Devices of the runtime that are not ported yet. Each issue that builds one
// moves it out of this file.
#include "port_devices.h"
#include "port_diag.h"

void port_os_vi_retrace() { port_not_ported("port_os_vi_retrace"); }
void port_os_ai_buffer_end() { port_not_ported("port_os_ai_buffer_end"); }
void port_os_sp_done_collect() { port_not_ported("port_os_sp_done_collect"); }
void port_os_gfx_done_event() { port_not_ported("port_os_gfx_done_event"); }
int port_draw_early() { return port_not_ported("port_draw_early"); }

void port_play_init() { port_not_ported("port_play_init"); }
void port_play_report() { port_not_ported("port_play_report"); }
u64 port_play_clock() {
    port_not_ported("port_play_clock");
    return port_os_clock_step();
}
int port_play_wait_due(u64 due) { return port_not_ported("port_play_wait_due"); }

void port_save_load() { port_not_ported("port_save_load"); }
void port_unpack_game_data() { port_not_ported("port_unpack_game_data"); }

void port_heap_walk(int n) { port_not_ported("port_heap_walk"); }
void port_print_end_statistics() { port_not_ported("port_print_end_statistics"); }
