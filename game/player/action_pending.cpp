// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/action_entries.h"

#include "port.h"

void action_notPorted() { port_not_ported("action_table"); }
