// The front end's pages, screens and menus that are not ported yet, and the
// headers of those that are.
#pragma once

#include "port.h"
#include "game/frontend/ingame_page.h"
#include "game/frontend/match_start.h"
#include "game/frontend/menu_overlay.h"
#include "game/frontend/multiplayer_menus.h"
#include "game/frontend/simple_pages.h"

void frontend_pageIdle();
void frontend_pageTitle();
void frontend_pageCutsceneWait();
void frontend_pageTextPages();
void frontend_pageTextPagesEnd();
void frontend_pageWaitButton();
void frontend_pageSplash();

// Opens the props of the station the menu camera stands in.
void frontend_openMenuProps();

// The single-player screens.
void frontend_screenOptions();
void frontend_screenExtras();
void frontend_screenSlot();
