// The front end's pages, screens and menus that are not ported yet.
#pragma once

#include "port.h"

void frontend_pageInGame();
void frontend_pageIdle();
void frontend_pageTitle();
void frontend_pageCutsceneWait();
void frontend_pageResults();
void frontend_pageTextPages();
void frontend_pageTextPagesEnd();
void frontend_pageWaitButton();
void frontend_pageSplash();

// The overlay screens' models (the code-entry screen's letters).
void overlay_loadScreenModels();
// Opens the props of the station the menu camera stands in.
void frontend_openMenuProps();

// The single-player screens.
void frontend_screenOptions();
void frontend_screenExtras();
void frontend_screenSlot();
// The multiplayer set-up menus.
void frontend_subPageList();
void frontend_subPageTeams();
void frontend_subPageOptions();
void frontend_subPageResults();
void frontend_subPagePlayers();
void frontend_subPageComputers();
