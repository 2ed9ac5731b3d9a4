// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/frontend/frontend_pending_pages.h"

void frontend_pageInGame() { port_not_ported("frontend_pageInGame"); }
void frontend_pageIdle() { port_not_ported("frontend_pageIdle"); }
void frontend_pageTitle() { port_not_ported("frontend_pageTitle"); }
void frontend_pageCutsceneWait() { port_not_ported("frontend_pageCutsceneWait"); }
void frontend_pageResults() { port_not_ported("frontend_pageResults"); }
void frontend_pageTextPages() { port_not_ported("frontend_pageTextPages"); }
void frontend_pageTextPagesEnd() { port_not_ported("frontend_pageTextPagesEnd"); }
void frontend_pageWaitButton() { port_not_ported("frontend_pageWaitButton"); }
void frontend_pageSplash() { port_not_ported("frontend_pageSplash"); }
void overlay_loadScreenModels() { port_not_ported("overlay_loadScreenModels"); }
void frontend_openMenuProps() { port_not_ported("frontend_openMenuProps"); }
void frontend_screenOptions() { port_not_ported("frontend_screenOptions"); }
void frontend_screenExtras() { port_not_ported("frontend_screenExtras"); }
void frontend_screenSlot() { port_not_ported("frontend_screenSlot"); }
void frontend_subPageList() { port_not_ported("frontend_subPageList"); }
void frontend_subPageTeams() { port_not_ported("frontend_subPageTeams"); }
void frontend_subPageOptions() { port_not_ported("frontend_subPageOptions"); }
void frontend_subPageResults() { port_not_ported("frontend_subPageResults"); }
void frontend_subPagePlayers() { port_not_ported("frontend_subPagePlayers"); }
void frontend_subPageComputers() { port_not_ported("frontend_subPageComputers"); }
