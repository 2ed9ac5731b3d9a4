// The main page.
#include "game/core/math_interp.h"
#include "game/frontend/main_page.h"

#include "game/core/save.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/ingame_page.h"
#include "game/frontend/match_start.h"
#include "game/frontend/menu_overlay.h"
#include "game/frontend/multiplayer_menus.h"
#include "game/frontend/simple_pages.h"
#include "game/frontend/single_player.h"
#include "game/frontend/setup.h"
#include "game/frontend/ring_camera.h"
#include "game/frontend/setup_list.h"
#include "game/frontend/text.h"
#include "game/particles/pad_state.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/sound/music.h"
#include "port_ram.h"

// Steps the menu page once per call of frontend_pageMain. Start-up save requests go out one per
// call through loadStep, and until it passes 4 the page returns before it runs a screen. Sticks
// and buttons become input words in the mode record, which the notice and then the screens read,
// so input has to be read first. The camera's approach gates the rest: below one half the menus
// are reset, below 1 confirm is masked, and the dispatch picks the screen from the menu group,
// number and sub page.
GAME_DATA2 s16 frontend_noticeCountdown = MAIN_NOTICE_START;
GAME_BSS2 s8 frontend_optionToggle;

// Steps 0 to 3 request the slot of that number, step 4 the mode settings, and later calls ask for
// the options until frontend_optionsLoaded is set.
static void frontend_startUpLoads() {
    MatchSetup& s = frontend_matchSetup;
    if (s.loadStep == 0) {
        overlay_loadScreenModels();
        save_resetSlotRecords();
        frontend_openMenuProps();
        frontend_clearPlayerObjects();
    }
    // Not an else: the first call does the setup above and requests slot 0 as well.
    if (s.loadStep <= 3) {
        save_requestLoadSlot(s.loadStep);
        s.loadStep++;
    } else if (s.loadStep == 4) {
        save_requestReadModeSettings();
        s.loadStep = MAIN_LOAD_STEPS;
    } else if (frontend_optionsLoaded == 0) {
        save_requestReadOptions();
    }
}

// Partner entries leave the slot tables: entries 2n .. 15 move down by n.
void frontend_removePartners() {
    s32 n = frontend_matchSetup.removeCount;
    if (n == 0) return;
    if (n > 0 && n < FRONTEND_SLOTS - n) {
        // Has to run upwards, as each target lies n below its source: with n = 2, entry 4 goes to
        // 2 before entry 6 overwrites it. The last n entries keep their old values.
        for (s32 i = 2 * n; i < FRONTEND_SLOTS; i++) {
            frontend_slotController[i - n] = frontend_slotController[i];
            frontend_slotTeam[i - n] = frontend_slotTeam[i];
        }
    }
    // Cleared so that the next call of the page does not move the entries again.
    frontend_matchSetup.removeCount = 0;
}

void frontend_readMenuInput() {
    ModeRecord* m = frontend_matchSetup.modeRecord;
    u8& hold = frontend_matchSetup.stickHoldMask;
    s32 ticks = (s32)game_frameTicks;
    for (s32 i = 0; i < 4; i++) {
        u16 in = 0;
        s32 x = pad_players[i].stickX, y = pad_players[i].stickY;
        // A screen fade gives no input and zeroes the stick history, so a stick still held when
        // the fade ends counts as a new push.
        if (frontend_screenFade != 0) {
            m->prevStickX[i] = 0;
            m->prevStickY[i] = 0;
            m->repeatX[i] = 0;
            hold &= (u8)~(1u << i);
        } else {
            // A direction is set only when the stick is beyond the edge now and was not on that
            // side before. The repeat code below zeroes the previous value to make a held stick
            // pass this test again.
            if (y < -MAIN_STICK_EDGE && !(m->prevStickY[i] < -MAIN_STICK_EDGE)) in |= MENU_DOWN;
            if (y > MAIN_STICK_EDGE && !(m->prevStickY[i] > MAIN_STICK_EDGE)) in |= MENU_UP;
            if (x < -MAIN_STICK_EDGE && !(m->prevStickX[i] < -MAIN_STICK_EDGE)) in |= MENU_LEFT;
            if (x > MAIN_STICK_EDGE && !(m->prevStickX[i] > MAIN_STICK_EDGE)) in |= MENU_RIGHT;
            u16 pressed = pad_pressed[i];
            if (pressed & (PAD_BUTTON_START | PAD_BUTTON_A)) in |= MENU_CONFIRM;
            if (pressed & PAD_BUTTON_B) in |= MENU_BACK;
            if (pressed & PAD_BUTTON_C_LEFT) in |= MENU_C_LEFT;
            if (pressed & PAD_BUTTON_C_RIGHT) in |= MENU_C_RIGHT;
            m->prevStickX[i] = (s8)x;
            m->prevStickY[i] = (s8)y;
            if (x >= -MAIN_STICK_EDGE && x <= MAIN_STICK_EDGE) {
                m->repeatX[i] = 0;
                // A set hold bit stops this controller's sideways repeat, and the stick's return
                // to the middle releases it.
                hold &= (u8)~(1u << i);
            } else if (!(hold & (1u << i))) {
                // With 2 ticks a frame the counter first passes 50 at 52 and drops to 40; from
                // there it takes 6 frames to reach 52 again, so later repeats come faster than the
                // first.
                s32 r = m->repeatX[i] + ticks;
                if (r > MAIN_REPEAT_AFTER) {
                    r = MAIN_REPEAT_BACK;
                    // Must follow the storing of the stick above, which would otherwise overwrite
                    // the zero.
                    m->prevStickX[i] = 0;
                }
                m->repeatX[i] = (s8)r;
            }
        }
        // The vertical counter has no hold bit and keeps running during a screen fade.
        if (y >= -MAIN_STICK_EDGE && y <= MAIN_STICK_EDGE) {
            m->repeatY[i] = 0;
        } else {
            s32 r = m->repeatY[i] + ticks;
            if (r > MAIN_REPEAT_AFTER) {
                r = MAIN_REPEAT_BACK;
                m->prevStickY[i] = 0;
            }
            m->repeatY[i] = (s8)r;
        }
        m->playerInput[i] = in;
    }
    m->menuInput = m->playerInput[0];
}

// Nothing shows until the countdown is below 212; it then fades in down to 181, holds, and fades
// out from 91 to 61. The last 60 ticks run down unseen.
void frontend_stepNotice() {
    s16& c = frontend_noticeCountdown;
    if (c <= 0) return;
    c = (s16)(c - (s32)game_frameTicks);
    if (c <= 60) return;
    s32 a;
    if (c > 180) {
        // Gives 7 at 211 and 247 at 181; less a quarter that is 6 and 186, close to the 192 of the
        // hold.
        a = 1695 - 8 * c;
        if (a < 0) a = 0;
        a -= a / 4;
    } else {
        a = (c - 60) * 8;
        if (a <= 255) {
            a -= a / 4;
        } else {
            a = 192;
            // A value from 121 to 180 goes back to 140, so with frames under 20 ticks the notice
            // stays until a confirm sets 120 and lets the fade-out run.
            if (c > 120) c = 140;
        }
        if (frontend_matchSetup.modeRecord->menuInput & MENU_CONFIRM) c = 120;
    }
    text_setColour(255, 50, 50, a);
    text_printAt(148, 192, FRONTEND_TEXT_FLAGS, "%s", frontend_text(MAIN_NOTICE_TEXT));
}

// Runs on every call while the camera is less than halfway there, so the menus open in their first
// state.
static void frontend_resetMenus() {
    ModeRecord* m = frontend_matchSetup.modeRecord;
    m->subPage = 0;
    m->cursor = 0;
    frontend_optionToggle = 0;
    frontend_resetSlots();
    frontend_resetSetupList();
    frontend_matchSetup.menuScroll = 0.0f;
    frontend_resetMultiplayerMenus();
}

static void frontend_dispatchScreen() {
    ModeRecord* m = frontend_matchSetup.modeRecord;
    if (m->menuGroup == 0) {
        if (m->menuNumber != 1) frontend_optionToggle = 0;
        switch (m->menuNumber) {
        case 1: frontend_screenOptions(); break;
        case 2: frontend_screenExtras(); break;
        case 3:
        case 4:
        case 5: frontend_screenSlot(); break;
        default: break;
        }
        return;
    }
    // Outside group 0 no save slot is chosen; ingame_leave writes a slot only when this is 0 or
    // more.
    frontend_matchSetup.slotCursor = -1;
    switch (m->subPage) {
    case 0: frontend_subPageList(); break;
    case 1: frontend_subPageTeams(); break;
    case 2: frontend_subPageOptions(); break;
    case 3: frontend_subPageResults(); break;
    case 4: frontend_subPagePlayers(); break;
    case 5: frontend_subPageComputers(); break;
    default: break;
    }
}

GAME_BSS2 s32 frontend_panelAlpha;

void frontend_pageMain() {
    MatchSetup& s = frontend_matchSetup;
    ModeRecord* m = s.modeRecord;
    if (m == nullptr) return;
    frontend_startUpLoads();
    Player* p0 = playerRecords != nullptr ? player_get(0) : nullptr;
    if (s.cutsceneRequest != 0) {
        if (p0 != nullptr) p0->modeMask[0] = CAMERA_MENU;
        cutscene_start((s32)game_currentMap, MAIN_MENU_CUTSCENE, 0, 0, 0);
        s.cutsceneRequest = 0;
        return;
    }
    frontend_removePartners();
    if (s.loadStep > 4 && frontendPage != FRONTEND_PAGE_NONE) frontend_commonUpdate();
    frontend_readMenuInput();
    if (cutscene_running) {
        // Presses made while the page timer is above 1349 are ignored.
        if (frontend_pageTimer <= 1349 && pad_pressed[0] != 0) s.skipCutscene = 1;
        return;
    }
    frontend_stepNotice();
    if (p0 != nullptr) p0->modeMask[0] = CAMERA_MENU;
    music_signal(MAIN_MENU_MUSIC_SIGNAL, m->menuGroup);
    if (s.loadStep <= 4) return;

    // An approach of 0.75 gives 128 and 1.0 gives 256, one more than a byte holds; below 0.5 the
    // value is negative. Hence the clamp.
    s32 alpha = (s32)((m->approach - 0.5f) * 512.0f);
    frontend_panelAlpha = math_clampByte(alpha);
    m->prevSubPage = m->subPage;
    if (m->approach < 0.5f) {
        frontend_resetMenus();
        return;
    }
    // The cursor may move while the panel fades in, but confirm waits for the camera to arrive.
    // The notice ran earlier and has seen the unmasked press.
    if (m->approach < 1.0f) m->menuInput &= (u16)~MENU_CONFIRM;
    frontend_dispatchScreen();
}
