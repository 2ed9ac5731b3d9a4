// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/core/core_pending_lifecycle.h"

void taskMenu_reset() { port_not_ported("taskMenu_reset"); }
void heap_agePageRecords() { port_not_ported("heap_agePageRecords"); }
