// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/particles/particles_pending_characters.h"

void charfx_grabHook(Character*, Character*) { port_not_ported("charfx_grabHook"); }
