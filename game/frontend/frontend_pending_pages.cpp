// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/frontend/frontend_pending_pages.h"

void frontend_openMenuProps() { port_not_ported("frontend_openMenuProps"); }
void frontend_screenOptions() { port_not_ported("frontend_screenOptions"); }
void frontend_screenExtras() { port_not_ported("frontend_screenExtras"); }
void frontend_screenSlot() { port_not_ported("frontend_screenSlot"); }
