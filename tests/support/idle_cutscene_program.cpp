// The game program that the front end's menu test runs: the whole game, the
// real start and pages, but for one step of the idle page (page 1, map 33):
// once the map is in, the page starts the map's cutscene 0 itself. In the
// game that map's cutscene, whose event 103 leaves the page for the main
// menu, is started by the level's scripted events, whose descriptor table is
// static game data that no builder cartridge carries. The rest of the page
// is the game's own (game/frontend/simple_pages.cpp).
#include "game/core/save.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/setup.h"
#include "port.h"

enum : u32 { IDLE_MAP = 33 };

void frontend_pageIdle() {
    static bool started;
    frontend_matchSetup.screenFadeRate = 4;
    frontend_screenFade = 0;
    if (frontend_optionsLoaded == 0) save_requestReadOptions();
    if (!started && game_currentMap == IDLE_MAP && cutscene_running == 0) {
        started = true;
        port_log("[test] the idle page starts map 33's cutscene 0\n");
        cutscene_start((s32)IDLE_MAP, 0, 0, 0, 0);
    }
}
