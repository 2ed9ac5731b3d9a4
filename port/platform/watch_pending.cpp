// The watch thread, the quit signals, the port's menu and the volume meter,
// as the screen, the keys and the controller call them; not ported yet.
#include "platform/platform.h"
#include "port.h"

void* port_watch_thread(void* arg) {
    port_not_ported("port_watch_thread");
    return nullptr;
}
void port_screen_quit_signal(int sig) { port_not_ported("port_screen_quit_signal"); }
bool port_quit_signal_seen() { return port_not_ported("port_quit_signal_seen") != 0; }
uint32_t port_wake_count() { return (uint32_t)port_not_ported("port_wake_count"); }
bool port_screen_is_off() { return port_not_ported("port_screen_is_off") != 0; }
void port_present_note_lateness(long retraces, uint32_t draw_us) { port_not_ported("port_present_note_lateness"); }
bool port_menu_run(long frame) { return port_not_ported("port_menu_run") != 0; }
void port_volume_key(int code, bool menu_held) { port_not_ported("port_volume_key"); }
void port_volume_update(uint8_t* page, uint32_t line_length, bool game_frame) { port_not_ported("port_volume_update"); }
