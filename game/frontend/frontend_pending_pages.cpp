// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/frontend/frontend_pending_pages.h"

void frontend_pageInGame() { port_not_ported("frontend_pageInGame"); }
void frontend_pageResults() { port_not_ported("frontend_pageResults"); }
