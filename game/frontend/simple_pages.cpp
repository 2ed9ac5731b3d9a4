// The simple pages of the front end: the splash sequence at game start, the
// idle page that waits for the options, the title picture after a game, the
// wait for a menu cutscene, the timed text pages with their closing cutscene,
// and the page that waits for a button. Their pictures and texts are drawn
// by the overlay screens; these handlers move time, react to buttons and
// choose the next page. t is the page timer, in frame ticks.
#include "game/frontend/simple_pages.h"

#include "game/characters/character.h"
#include "game/core/boot.h"
#include "game/core/save.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/match_panels.h"
#include "game/frontend/match_start.h"
#include "game/frontend/pause_screen.h"
#include "game/frontend/ingame_page.h"
#include "game/frontend/menu_overlay.h"
#include "game/frontend/multiplayer_menus.h"
#include "game/frontend/single_player.h"
#include "game/frontend/setup.h"
#include "game/particles/pad.h"
#include "game/particles/pad_state.h"
#include "game/sound/mpeg_player.h"
#include "port_ram.h"

static void frontend_commonUnlessNone() {
    if (frontendPage != FRONTEND_PAGE_NONE) frontend_commonUpdate();
}

s32 frontend_tvType() { return *(s32*)port_ram_ptr(BOOT_TV_TYPE); }

void frontend_pageSplash() {
    frontend_commonUnlessNone();
    Character& parked = characters[0];
    parked.posY = SPLASH_PARK_HEIGHT;
    parked.flagsC |= SPLASH_SKIP_CLASS_UPDATE;
    // With a zero TV type the splash never ends.
    if (frontend_tvType() == 0) {
        frontend_pageTimer = 0;
        return;
    }
    s32& t = frontend_pageTimer;
    if (t > SPLASH_SKIP_AFTER && (frontendInput & PAD_BUTTON_A)) {
        if (t < SPLASH_FIRST_SKIP_TO)
            t = SPLASH_FIRST_SKIP_TO;
        else if (t > SPLASH_SECOND_SKIP_FROM && t < SPLASH_SECOND_SKIP_TO)
            t = SPLASH_SECOND_SKIP_TO;
    }
    if (t > SPLASH_END) {
        game_levelEntryByte = 0;
        frontend_inputLockFrames = 2;
        frontendPage = FRONTEND_PAGE_IDLE;
        game_requestLevelChange(GAME_CHANGE_NEW_GAME_FRONTEND, FRONTEND_IDLE_MAP, 0, 0, 1);
        frontend_screenFade = 255;
    }
}

void frontend_pageIdle() {
    frontend_matchSetup.screenFadeRate = 4;
    frontend_screenFade = 0;
    if (frontend_optionsLoaded == 0) save_requestReadOptions();
}

void frontend_returnToMenu() {
    MatchSetup& s = frontend_matchSetup;
    s.overlayAlpha = 0;
    s.loadStep = 0;
    s.cutsceneRequest = 0;
    game_levelEntryByte = 0;
    for (u8 i = 0; i < PAD_PORTS; i++) pad_playerPort[i] = i;
    frontendPage = FRONTEND_PAGE_MAIN;
    game_requestLevelChange(GAME_CHANGE_NEW_GAME_FRONTEND, FRONTEND_MENU_MAP, 0, 0, 1);
}

void frontend_pageTitle() {
    frontend_commonUnlessNone();
    frontend_glowStep();
    if (frontend_pageTimer > TITLE_TIME_OUT)
        frontendInput |= PAD_BUTTON_A;
    else if (frontendInput == 0)
        return;
    frontend_pendingAction = frontend_returnToMenu;
    frontend_matchSetup.screenFadeRate = FRONTEND_FADE_RATE;
    frontendPage = FRONTEND_PAGE_TRANSITION;
}

// Pre-match cutscenes: map, cutscene A, cutscene B (team byte 0 set).
struct MenuCutscene {
    s16 map;
    u8 a, b;
};
static_assert(sizeof(MenuCutscene) == 4);
static const MenuCutscene frontend_menuCutscenes[6] = {
    {26, 1, 1}, {36, 1, 1}, {45, 1, 3}, {43, 1, 2}, {48, 3, 4}, {63, 1, 3},
};

void frontend_startMenuCutscene() {
    const MenuEntry* e = menu_currentEntry();
    if (e->cutscene < 0) {
        frontend_startMatch();
        return;
    }
    if (e->cutscene < 6) {
        const MenuCutscene& c = frontend_menuCutscenes[e->cutscene];
        cutscene_start(c.map, frontend_slotTeam[0] != 0 ? c.b : c.a, 0, 0, 0);
    }
    MatchSetup& s = frontend_matchSetup;
    s.cutsceneRequest = 1;
    s.playerCount = 1;
    s.controllerCount = 1;
    frontendPage = FRONTEND_PAGE_CUTSCENE_WAIT;
}

void frontend_pageCutsceneWait() {
    MatchSetup& s = frontend_matchSetup;
    if (s.cutsceneRequest != 0) {
        s.cutsceneRequest = 0;
        return;
    }
    frontend_commonUnlessNone();
    if (frontendInput == 0) {
        if (cutscene_running) return;
    } else if (cutscene_running && mpeg_getState() == 1) {
        mpeg_setVolume(0, 11744);
    }
    frontend_pendingAction = frontend_startMatch;
    s.screenFadeRate = FRONTEND_FADE_RATE;
    frontendPage = FRONTEND_PAGE_TRANSITION;
}

// The index of the block after the one that starts at `from`: the text after
// the next '*' text; -1 when the bank ends first or the next block is a '='.
s32 frontend_nextTextBlock(s32 from) {
    s32 i = from;
    for (;;) {
        if (i >= frontend_textCount) return -1;  // the bank ended without a '*'
        if (frontend_text(i)[0] == '*') break;
        i++;
    }
    i++;
    if (i >= frontend_textCount || frontend_text(i)[0] == '=') return -1;
    return i;
}

void frontend_pageTextPages() {
    frontend_commonUnlessNone();
    s32& t = frontend_pageTimer;
    s16& index = frontend_textPageIndex;
    if (index == -1) {
        if (t > TEXT_PAGES_END_WAIT) {
            index = 0;
            t = 0;
            frontend_matchSetup.overlayAlpha = 255;
            frontendPage = FRONTEND_PAGE_TEXT_PAGES_END;
            game_requestLevelChange(GAME_CHANGE_NEW_GAME_FRONTEND, FRONTEND_MENU_MAP, 0, 0, 1);
        }
        return;
    }
    s32 from = index;
    if (index == -2) {
        index = 0;
        from = 0;
    }
    if (t > TEXT_PAGES_BLOCK_TIME && index >= 0) {
        index = (s16)frontend_nextTextBlock(from);
        t = 0;
    }
}

void frontend_pageTextPagesEnd() {
    if (frontend_textPageIndex == 0) {
        frontend_textPageIndex = -1;
        cutscene_start(FRONTEND_MENU_MAP, TEXT_PAGES_END_CUTSCENE, 0, 0, 0);
    }
    frontend_commonUnlessNone();
    if (!fade_allActive()) {
        frontend_pageTimer = 0;
        return;
    }
    if (frontend_pageTimer > TEXT_PAGES_END_HOLD) {
        frontend_clearModeRecord();
        frontend_matchSetup.loadStep = 0;
        game_levelEntryByte = 0;
        frontend_pageTimer = 0;
        frontendPage = FRONTEND_PAGE_IDLE;
        game_requestLevelChange(GAME_CHANGE_NEW_GAME_FRONTEND, FRONTEND_IDLE_MAP, 0, 0, 1);
    }
}

void frontend_pageWaitButton() {
    if (frontendInput & (PAD_BUTTON_A | PAD_BUTTON_L)) frontendPage = FRONTEND_PAGE_TITLE;
}

void frontend_clearModeRecord() {
    MatchSetup& s = frontend_matchSetup;
    if (s.modeRecord == nullptr) s.modeRecord = &frontend_modeRecord;
    ModeRecord* m = s.modeRecord;
    m->ringProgress = m->ringSpeed = m->approach = m->approachSpeed = m->offsetWeight = 0.0f;
    m->offset[0] = m->offset[1] = m->offset[2] = 0.0f;
    m->menuInput = 0;
    m->flyState = m->station = 0;
    m->menuGroup = m->subPage = 0;
    m->cursor = 0;
    m->rotateOnce = m->rotatePending = 0;
}
