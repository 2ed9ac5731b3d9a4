// The port's menu and the volume meter, as the controller, the keys and the
// screen call them; not ported yet.
#include "platform/platform.h"
#include "port.h"

bool port_menu_run(long frame) { return port_not_ported("port_menu_run") != 0; }
void port_volume_key(int code, bool menu_held) { port_not_ported("port_volume_key"); }
void port_volume_update(uint8_t* page, uint32_t line_length, bool game_frame) { port_not_ported("port_volume_update"); }
