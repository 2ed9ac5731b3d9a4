// The front end's page machine, its shared state and its text banks.
#include "game/core/math_interp.h"
#include "game/frontend/frontend_page.h"

#include <cstring>

#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "port.h"
#include "game/frontend/font.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/overlay_screens.h"
#include "game/frontend/hud.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/ingame_page.h"
#include "game/frontend/match_start.h"
#include "game/frontend/menu_overlay.h"
#include "game/frontend/multiplayer_menus.h"
#include "game/frontend/simple_pages.h"
#include "game/frontend/single_player.h"
#include "game/frontend/main_page.h"
#include "game/frontend/setup.h"
#include "game/levels/level_resets.h"
#include "game/frontend/text.h"
#include "game/particles/pad.h"
#include "game/particles/pad_state.h"
#include "game/sound/music.h"
#include "game/sound/sound_effects.h"
#include "port_ram.h"
#include "port_traps.h"

// Steps the front end once per frame: frontend_update samples player 1's buttons, loads the text
// bank that the current page needs, and runs the handler that frontendPage selects. A handler
// moves on by writing frontendPage, either directly or through the transition page, which darkens
// the screen and then calls frontend_pendingAction. Pages share the globals below and
// frontend_matchSetup, so the fade, glow and input state carries over from one page to the next.
// Texts are pointers into one loaded block, and they live only as long as that bank does.
GAME_DATA2 MatchSetup frontend_matchSetup = {
    0, 0, FRONTEND_FADE_RATE, 1000, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f,
    nullptr, nullptr, 0, 0, 0, 0.0f,
};
GAME_BSS2 ModeRecord frontend_modeRecord;

GAME_BSS u8 frontendPage;
GAME_BSS u8 frontend_previousPage;
GAME_BSS2 s32 frontend_pageTimer;
GAME_BSS2 u8 frontend_screenFade;
GAME_BSS2 u8 frontend_glowLevel;
GAME_BSS2 u8 frontend_glowFalling;
GAME_BSS2 u16 frontendInput;
// Counts calls of frontend_update, not game ticks.
GAME_BSS2 s8 frontend_inputLockFrames;
GAME_BSS2 FrontendAction frontend_pendingAction;
GAME_BSS2 u8 frontend_bubbleOpacity;
GAME_DATA2 s16 frontend_textPageIndex = -2;
GAME_BSS2 u8 game_levelEntryByte;
GAME_BSS u8 frontend_teamCount;
GAME_BSS u8 frontend_matchByte;
GAME_BSS u8 frontend_pageRequest;
GAME_BSS u8 frontend_playerTeams[4];
// Nothing in this game sets it: only seen cutscenes can be skipped.
GAME_BSS u8 frontend_allCutscenesViewable;

GAME_BSS2 s8 frontend_textBank;
GAME_BSS2 u8 frontend_textLanguage;
GAME_BSS2 void* frontend_textBlock;
GAME_BSS2 const char** frontend_textTable;
GAME_BSS2 s32 frontend_textCount;
GAME_BSS2 const char** frontend_extraTextTable;

static const char frontend_emptyText[1] = "";

// Indexed by the FRONTEND_PAGE_ values, so the order here must match that enum; the transition
// handler, for example, must stay at index 7.
const FrontendPageHandler FrontendPageTable[FRONTEND_PAGES] = {
    frontend_pageInGame,    frontend_pageIdle,          frontend_pageNone,         frontend_pageMain,
    frontend_pageTitle,     frontend_pageCutsceneWait,  frontend_pageResults,      frontend_pageTransition,
    frontend_pageTextPages, frontend_pageTextPagesEnd,  frontend_pageWaitButton,   frontend_pageSplash,
};

// ---- The frame step ----

void frontend_update() {
    // Taken before the handler runs, so that a page change made inside it shows up in the
    // comparison at the end of the step.
    u8 remembered = frontendPage;
    frontend_bubbleOpacity = 255;
    port_trap_status = FRONTEND_STATUS;
    text_setFlags(FRONTEND_TEXT_FLAGS);

    frontendInput = pad_pressed[0];
    if (frontend_inputLockFrames != 0) {
        frontend_inputLockFrames--;
        frontendInput = 0;
    }

    // Loaded before the handler, which can then print at once. If the handler switches pages, the
    // new page's bank comes in on the next call, still ahead of its first step.
    frontend_loadTextBank(frontendPage == FRONTEND_PAGE_IN_GAME      ? TEXT_BANK_IN_GAME
                          : frontendPage == FRONTEND_PAGE_TEXT_PAGES ? TEXT_BANK_TEXT_PAGES
                                                                     : TEXT_BANK_MENU);
    if (frontendPage < FRONTEND_PAGES) FrontendPageTable[frontendPage]();

    // Tested after the handler has run. On entering and during a transition, the timer and
    // previous page stay as they were; when the pending action sets a new page, the timer restarts
    // and the previous page becomes the transition page itself.
    if (frontendPage != FRONTEND_PAGE_TRANSITION) {
        frontend_pageTimer += (s32)game_frameTicks;
        if (frontendPage != remembered) {
            frontend_pageTimer = 0;
            frontend_previousPage = remembered;
        }
    }
    port_trap_status = 0;
}

// A float to an integer as the game's conversion does: towards zero.
static s32 frontend_toInt(float v) { return (s32)v; }

void frontend_commonUpdate() {
    if (frontend_screenFade != 0) {
        // Worked out in signed 32 bits so an overshoot can be caught: fade 10 at rate 8 over 2
        // ticks gives -6, stored as 0, where a byte would wrap to 250.
        s32 v = (s32)frontend_screenFade - (s32)frontend_matchSetup.screenFadeRate * (s32)game_frameTicks;
        frontend_screenFade = (u8)(v < 0 ? 0 : v);
    }
    const ModeRecord* m = frontend_matchSetup.modeRecord;
    // Overrides the falling fade during the second half of the flight into station 0: approach
    // 0.75 gives 131, and 1.0 gives 262, which no longer fits a byte and needs the clamp.
    if (m != nullptr && m->station == 0 && m->approachSpeed > 0.0f && m->approach > 0.5f) {
        s32 v = frontend_toInt((m->approach - 0.5f) * 524.0f);
        frontend_screenFade = (u8)math_clampByte(v);
    }
}

// Ends a transition at full black with brightness and fade rate back to normal. Resetting the rate
// matters after a zoom exit, because 255 is a marker there and would clear the next page's fade in
// a single tick. The action has to change frontendPage: the pointer stays set, so on the fade path
// the transition page would otherwise fire it again on the next frame.
static void frontend_fireAction() {
    MatchSetup& s = frontend_matchSetup;
    frontend_screenFade = 255;
    s.frontendBrightness = 1.0f;
    s.screenFadeRate = FRONTEND_FADE_RATE;
    if (frontend_pendingAction != nullptr) frontend_pendingAction();
}

void frontend_pageTransition() {
    MatchSetup& s = frontend_matchSetup;
    // Uses the fade left by the previous call, so 51 gives a brightness of 0.8.
    s.frontendBrightness = 1.0f - (float)frontend_screenFade / 255.0f;
    if (s.screenFadeRate != FRONTEND_ZOOM_EXIT) {
        if (frontend_screenFade != 255) {
            // Reaching 255 does not fire the action yet; the next call does. With 250, rate 8 and
            // 2 ticks, 266 is capped to 255.
            s32 v = (s32)frontend_screenFade + (s32)game_frameTicks * (s32)s.screenFadeRate;
            frontend_screenFade = (u8)(v > 255 ? 255 : v);
            return;
        }
        frontend_fireAction();
        return;
    }
    FadeView& view = fade_views[0];
    if (view.irisValue > 0.87f) {
        // On the zoom path the fade byte doubles as a tick counter. Up to 84 the iris rate is held
        // close to zero, after that it is raised again, and the action waits for both a full iris
        // and a count above 109.
        frontend_screenFade = (u8)((frontend_screenFade + game_frameTicks) % 256);
        if (frontend_screenFade <= 84) {
            view.irisRate = 0.000001f;
            return;
        }
        view.irisRate = 0.011111111f;
    }
    if (view.irisValue >= 1.0f && frontend_screenFade > 109) frontend_fireAction();
}

void frontend_pageNone() {}

// Moves the glow up and down between 0 and 255, reflecting any overshoot at the ends: 252 rising
// by 8 becomes 250 and falling, 4 falling by 8 becomes 4 and rising.
void frontend_glowStep() {
    s32 step = 8 * (s32)game_frameTicks;
    s32 v = frontend_glowFalling == 0 ? frontend_glowLevel + step : frontend_glowLevel - step;
    if (v > 255) {
        v = 510 - v;
        frontend_glowFalling ^= 1;
    } else if (v < 0) {
        v = -v;
        frontend_glowFalling ^= 1;
    }
    frontend_glowLevel = (u8)v;
}

// ---- Entering the front end ----

void frontend_start() {
    MatchSetup& s = frontend_matchSetup;
    frontend_loadDefaults();
    frontend_pageTimer = 0;
    // Makes the next request for a bank load it, whichever bank was recorded before.
    frontend_textBank = TEXT_BANK_NONE;
    frontend_textBlock = nullptr;
    s.extraTextBlock = nullptr;
    if (s.modeRecord == nullptr) frontend_clearModeRecord();
    progress_reset();
    game_levelEntryByte = 0;
    frontendPage = FRONTEND_PAGE_SPLASH;
    game_requestLevelChange(GAME_CHANGE_NEW_GAME_FRONTEND, FRONTEND_SPLASH_MAP, 0, 0, 1);
    // Set by hand, since frontend_update records only changes that happen during its own handler
    // call.
    frontend_previousPage = FRONTEND_PAGE_SPLASH;
}

void frontend_restartMenu() {
    frontend_pageTimer = 0;
    frontend_glowFalling = 0;
    frontend_glowLevel = 0;
    frontend_inputLockFrames = 2;
    frontend_gotoMainMenu();
}

void frontend_gotoMainMenu() {
    MatchSetup& s = frontend_matchSetup;
    game_levelEntryByte = 0;
    game_requestLevelChange(GAME_CHANGE_NEW_GAME_FRONTEND, FRONTEND_MENU_MAP, 0, 0, 1);
    s.loadStep = 0;
    s.cutsceneRequest = 1;
    // The record may not be set yet, in which case the menu position is left alone.
    if (s.modeRecord != nullptr) {
        s.modeRecord->menuGroup = 0;
        s.modeRecord->station = 5;
        s.modeRecord->menuNumber = 5;
    }
    frontendPage = FRONTEND_PAGE_MAIN;
    // The next two updates read no buttons, so a press that ended the last page does not act on
    // the main page.
    frontend_inputLockFrames = 2;
}

void frontend_reset() {
    MatchSetup& s = frontend_matchSetup;
    game_levelEntryByte = 0;
    game_requestLevelChange(GAME_CHANGE_NEW_GAME_FRONTEND, FRONTEND_MENU_MAP, 0, 0, 1);
    // Gives each player the port of the same number again, undoing any remapping.
    for (u8 i = 0; i < PAD_PORTS; i++) pad_playerPort[i] = i;
    frontendPage = FRONTEND_PAGE_MAIN;
    s.loadStep = 0;
    game_paused = 0;
    sound_reset();
    music_reset();
    s.playerCount = 1;
    s.controllerCount = 1;
}

void frontend_clearRequest() { frontend_pageRequest = 0; }

// The game-state command's fade-out check: no piece gives what it checks or
// what it starts.
void frontend_checkFadeOut() { port_left_out("frontend_checkFadeOut"); }

// ---- Text banks ----

// Fills `table` with up to `room` starts of the NUL-separated strings of the
// block: the first at its first byte, each next one at the first non-NUL byte
// after the previous one's end, none at or beyond the block's end. Returns
// the number found (with a null table: counts them all).
static s32 frontend_walkTexts(const char* block, u32 size, const char** table, s32 room) {
    s32 n = 0;
    u32 at = 0;
    // Runs of NULs count as one separator, so empty strings take no index, except for one at the
    // very start. The six bytes A B NUL NUL C NUL give two texts, at offsets 0 and 4.
    while (at < size && (table == nullptr || n < room)) {
        if (table != nullptr) table[n] = block + at;
        n++;
        while (at < size && block[at] != 0) at++;
        while (at < size && block[at] == 0) at++;
    }
    return n;
}

static void frontend_freeTextBank() {
    if (frontend_textBlock != nullptr) heap_free(frontend_textBlock);
    if (frontend_matchSetup.extraTextBlock != nullptr) {
        heap_free(frontend_matchSetup.extraTextBlock);
        // The extra table exists only alongside the extra block, so it is released with it.
        if (frontend_extraTextTable != nullptr) heap_free(frontend_extraTextTable);
    }
    if (frontend_textTable != nullptr) heap_free(frontend_textTable);
    frontend_textBlock = nullptr;
    frontend_matchSetup.extraTextBlock = nullptr;
    frontend_textTable = nullptr;
    frontend_extraTextTable = nullptr;
    frontend_textCount = 0;
}

void frontend_loadTextBank(s32 bank) {
    frontend_applyLanguage();
    u8 language = (u8)frontend_setupValues[FRONTEND_SETUP_LANGUAGE];
    if (language != frontend_textLanguage) {
        frontend_textLanguage = language;
        // Forces a reload below even when the same bank is asked for, because the loaded texts are
        // in the old language.
        frontend_textBank = TEXT_BANK_NONE;
    }
    // The usual way out, as frontend_update asks for a bank every frame.
    if (bank == frontend_textBank) return;
    frontend_freeTextBank();
    // Recorded before loading, so a failed load is not repeated each frame; lookups return empty
    // texts meanwhile.
    frontend_textBank = (s8)bank;
    if (bank == TEXT_BANK_NONE) return;

    u32 size = 0;
    void* block = rom_loadAsset(&size, 4, 3, 28, (s32)language, bank - 1);
    if (block == nullptr) {
        // The page goes on with empty texts.
        port_log("[frontend] text bank %d of language %d cannot be loaded\n", bank, (int)language);
        return;
    }
    frontend_textBlock = block;
    s32 count = frontend_walkTexts((const char*)block, size, nullptr, 0);
    // The first walk only counts, to size this table. The two spare entries hold empty texts and
    // are left out of frontend_textCount, so frontend_text does not reach them.
    frontend_textTable = (const char**)heap_alloc((u32)(count + 2) * sizeof(char*), HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_STOP);
    frontend_textCount = frontend_walkTexts((const char*)block, size, frontend_textTable, count);
    frontend_textTable[count] = frontend_emptyText;
    frontend_textTable[count + 1] = frontend_emptyText;
    if (bank != TEXT_BANK_MENU) return;

    u32 extraSize = 0;
    void* extra = rom_loadAsset(&extraSize, 4, 3, 28, (s32)language, 2);
    if (extra == nullptr) {
        port_log("[frontend] text bank 3 of language %d cannot be loaded\n", (int)language);
        return;
    }
    frontend_matchSetup.extraTextBlock = extra;
    frontend_extraTextTable =
        (const char**)heap_alloc(FRONTEND_EXTRA_TEXTS * sizeof(char*), HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_STOP);
    // The walk ends with the bank: the remaining entries are empty texts.
    s32 found = frontend_walkTexts((const char*)extra, extraSize, frontend_extraTextTable, FRONTEND_EXTRA_TEXTS);
    for (s32 i = found; i < (s32)FRONTEND_EXTRA_TEXTS; i++) frontend_extraTextTable[i] = frontend_emptyText;
}

// Nulling the pointers keeps a later frontend_loadTextBank from freeing memory that is already
// gone, and bank NONE makes it load again. Text pointers fetched earlier must not be used after
// this.
void frontend_forgetTextBank() {
    frontend_textBank = TEXT_BANK_NONE;
    frontend_textBlock = nullptr;
    frontend_matchSetup.extraTextBlock = nullptr;
    frontend_textTable = nullptr;
    frontend_extraTextTable = nullptr;
    frontend_textCount = 0;
}

// The result is not null and belongs to the bank: do not free it or keep it across a bank or
// language change.
const char* frontend_text(s32 n) {
    if (frontend_textTable == nullptr || n < 0 || n >= frontend_textCount) return frontend_emptyText;
    return frontend_textTable[n];
}

const char* frontend_extraText(s32 n) {
    // The fixed limit is enough because the loader fills the entries past the last text found;
    // while another bank is loaded the table is null.
    if (frontend_extraTextTable == nullptr || n < 0 || n >= (s32)FRONTEND_EXTRA_TEXTS) return frontend_emptyText;
    return frontend_extraTextTable[n];
}

