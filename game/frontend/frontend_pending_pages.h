// The front end's pages, screens and menus that are not ported yet, and the
// headers of those that are.
#pragma once

#include "port.h"
#include "game/frontend/ingame_page.h"
#include "game/frontend/match_start.h"
#include "game/frontend/menu_overlay.h"
#include "game/frontend/multiplayer_menus.h"
#include "game/frontend/simple_pages.h"
#include "game/frontend/single_player.h"

void frontend_pageIdle();
void frontend_pageTitle();
void frontend_pageCutsceneWait();
void frontend_pageTextPages();
void frontend_pageTextPagesEnd();
void frontend_pageWaitButton();
void frontend_pageSplash();

