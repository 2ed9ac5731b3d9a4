// The screen as the exit and fatal paths see it. Nothing here uses the
// framebuffer yet, so the screen is never in use and both hooks do nothing.
#include "platform/platform.h"

int port_screen_finish_if_on(int status) { return status; }

void port_screen_restore_if_on() {}
