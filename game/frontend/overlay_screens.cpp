// The overlay screens of the front-end pages.
#include "game/core/math_interp.h"
#include "game/frontend/overlay_screens.h"

#include "game/core/demo.h"
#include "game/core/dl_cache.h"
#include "game/core/view.h"
#include "game/core/video.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/match_panels.h"
#include "game/frontend/match_start.h"
#include "game/frontend/pause_screen.h"
#include "game/frontend/menu_overlay.h"
#include "game/frontend/simple_pages.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text.h"
#include "game/particles/pad.h"
#include "port_traps.h"

#include "port_ram.h"
// Draws the front end's screens by page number, in two passes. overlay_drawPage lays down the
// black fade, then the page's frame screen, then the controller notice; overlay_runPage calls the
// page's late screen and drops its commands if the frame's list has grown beyond its budget. Most
// screens work out their opacity afresh from frontend_pageTimer, so they keep no fade state of
// their own. They share the text scale and overlay_sharedImage, which a screen must set back after
// changing them.
GAME_BSS u8 overlay_activeScreen;

enum : u8 {
    IMAGE_RGBA = 0,
    IMAGE_I = 4,
    IMAGE_8 = 1,
    IMAGE_32 = 3,
};

static const OverlayImage overlay_image1755 = {1755, 256, 32, 32, IMAGE_RGBA, IMAGE_32};
static const OverlayImage overlay_image2412 = {2412, 256, 32, 32, IMAGE_RGBA, IMAGE_32};
static const OverlayImage overlay_image2558 = {2558, 256, 32, 32, IMAGE_RGBA, IMAGE_32};
// Drawn over overlay_image2558 with the same centre and grid, as its glow; a change of one layout
// needs the other changed too.
static const OverlayImage overlay_image2548 = {2548, 256, 32, 32, IMAGE_I, IMAGE_8};
static const OverlayImage overlay_image2506 = {2506, 256, 32, 32, IMAGE_RGBA, IMAGE_32};
// The glow of overlay_image2506, under the same rule.
static const OverlayImage overlay_image2482 = {2482, 256, 32, 32, IMAGE_I, IMAGE_8};

// A null entry means that the page has no screen in that pass, and both callers test for it. No
// page has a screen in both passes, and pages 5, 7, 9, 10 and 12 have none.
const OverlayScreenTable overlay_screens = {
    {overlay_pauseScreen, nullptr, nullptr, overlay_menuScreen, nullptr, nullptr, overlay_resultsScreen, nullptr,
     nullptr, nullptr, nullptr, overlay_splashScreen, nullptr},
    {nullptr, overlay_idleHintScreen, overlay_titleScreen, nullptr, overlay_pictureScreen, nullptr, nullptr, nullptr,
     overlay_textPagesScreen, nullptr, nullptr, nullptr, nullptr},
};


static DisplayListCommand* overlay_callSetup(DisplayListCommand* gfx) {
    return dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)overlay_setupList);
}

// Each part is masked to a byte, not clamped: 256 would turn into 0 and -2 into 254. Callers
// therefore limit their ramps first.
static DisplayListCommand* overlay_envColour(DisplayListCommand* gfx, s32 r, s32 g, s32 b, s32 a) {
    return dl_emit(gfx, dl_word(DL_OP_ENV_COLOUR), (u32)(r & 255) << 24 | (u32)(g & 255) << 16 | (u32)(b & 255) << 8 | (u32)(a & 255));
}

// Replaces the combine and other modes, so a screen that draws pictures afterwards has to call
// overlay_callSetup again, as overlay_splashScreen does.
static DisplayListCommand* overlay_blackFill(DisplayListCommand* gfx, s32 alpha) {
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE, 0x082C3F), 0x00504340);
    gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE, 0xFFFFFF), 0xFFFEFB7D);
    gfx = overlay_envColour(gfx, 0, 0, 0, alpha);
    return view_fillRect(gfx, 0, 0, video_screenWidth, video_screenHeight);
}

// The level is the opacity of the black: 0 leaves the picture as it is and 255 hides it.
DisplayListCommand* overlay_drawScreenFade(DisplayListCommand* gfx) { return overlay_blackFill(gfx, frontend_screenFade); }

// The notice that asks for a controller.
static void overlay_noControllerNotice() {
    if (frontend_tvType() == 0) return;
    s32 text = -1;
    if (game_multiplayer && frontend_matchSetup.controllerCount > 1) {
        // With several players one pad among the first four is enough to hold the notice back;
        // otherwise the first pad must be there.
        if (pad_connectedMask & 0x0F) return;
        // Text ids belong to the bank that is loaded, so the same notice has a different id in
        // each. With another bank text stays -1 and nothing is printed.
        text = frontend_textBank == TEXT_BANK_MENU ? 51 : frontend_textBank == TEXT_BANK_IN_GAME ? 22 : -1;
    } else {
        if (pad_connectedMask & 1) return;
        text = frontend_textBank == TEXT_BANK_MENU ? 50 : frontend_textBank == TEXT_BANK_IN_GAME ? 21 : -1;
    }
    if (text < 0) return;
    text_setColour(255, 255, 255, 255);
    text_printAt(148, 200, FRONTEND_TEXT_FLAGS, "%s", frontend_text(text));
}

DisplayListCommand* overlay_drawPage(DisplayListCommand* gfx) {
    port_trap_status = OVERLAY_STATUS_FRAME;
    // The fade comes before the page's screen, so it darkens what is already in the list and the
    // screen's own pictures lie on top of it.
    if (frontend_screenFade != 0) gfx = overlay_drawScreenFade(gfx);
    if (frontendPage < OVERLAY_PAGES && overlay_screens.frame[frontendPage] != nullptr)
        gfx = overlay_screens.frame[frontendPage](gfx);
    overlay_noControllerNotice();
    port_trap_status = 0;
    return gfx;
}

DisplayListCommand* overlay_runPage(DisplayListCommand* gfx) {
    // Kept so that the late screen can be dropped as a whole.
    DisplayListCommand* entry = gfx;
    port_trap_status = OVERLAY_STATUS_LATE;
    if (frontendPage < OVERLAY_PAGES && overlay_screens.late[frontendPage] != nullptr)
        gfx = overlay_screens.late[frontendPage](gfx);
    // The pause screen's model goes with the level's blocks.
    if (frontendPage != FRONTEND_PAGE_IN_GAME) overlay_pauseModel = nullptr;
    // Counts from the start of this frame's list, so earlier drawing uses up the budget too. A
    // count equal to the budget still passes. Going back to entry only takes back commands; values
    // the screen wrote, such as frontend_screenFade, stay.
    s32 count = (s32)(gfx - game_frameDisplayLists[game_frameParity]);
    if (game_displayListBudget < count) gfx = entry;
    port_trap_status = 0;
    return gfx;
}

DisplayListCommand* overlay_idleHintScreen(DisplayListCommand* gfx) {
    s32 t = frontend_pageTimer;
    if (t > 1500) {
        // Starts at 8 on tick 1501 and is full from tick 1532.
        s32 a = (t - 1500) * 8;
        text_setColour(255, 255, 255, a > 255 ? 255 : a);
        text_printAt(220, 304, 1, "%s", frontend_text(116));
    }
    return gfx;
}

DisplayListCommand* overlay_titleScreen(DisplayListCommand* gfx) {
    if (game_currentMap == FRONTEND_IDLE_MAP) return gfx;
    s32 t = frontend_pageTimer;
    gfx = overlay_callSetup(gfx);
    // Full from tick 32, held until 300, then 254 at 301 falling by 2 a tick to 0 at 428. Later
    // values are negative and would wrap in overlay_envColour, hence the test below.
    s32 a = t <= 300 ? (8 * t > 255 ? 255 : 8 * t) : 2 * (428 - t);
    if (a > 0) {
        gfx = overlay_envColour(gfx, 255, 255, 255, a);
        gfx = overlay_drawImage(gfx, &overlay_image2412, 146, 99, 1.0f, 5, 6, 0);
    }
    gfx = overlay_envColour(gfx, 255, 255, 255, 255);
    gfx = overlay_drawImage(gfx, &overlay_image2558, 146, 203, 1.0f, 5, 2, 0);
    // Needs no sync before it, because overlay_drawImage ends with one.
    gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE, 0xFFD3FF), 0xFFA6FF7F);
    gfx = overlay_envColour(gfx, 32, 255, 32, frontend_glowLevel);
    gfx = overlay_drawImage(gfx, &overlay_image2548, 146, 203, 1.0f, 5, 2, 0);
    gfx = sprite_emitRenderState(gfx);
    // Fades to black over the last 16 steps of the demo before index 492: d = 16 or more gives 0,
    // d = 8 gives 127, and d = 0 or below gives 255. The value is only stored here;
    // overlay_drawPage draws it when it next runs.
    s32 d = 492 - demo_playbackIndex;
    frontend_screenFade = (u8)(d < 0 ? 255 : 255 - (16 * d > 255 ? 255 : 16 * d));
    return gfx;
}

DisplayListCommand* overlay_pictureScreen(DisplayListCommand* gfx) {
    s32 t = frontend_pageTimer;
    gfx = overlay_callSetup(gfx);
    s32 a = 4 * t > 255 ? 255 : 4 * t;
    gfx = overlay_envColour(gfx, 255, 255, 255, a);
    gfx = overlay_drawImage(gfx, &overlay_image2506, 146, 108, 1.0f, 8, 3, 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE, 0xFFD3FF), 0xFFA6FF7F);
    // Scales the glow by the picture's own fade so that both appear together. The + 1 makes a full
    // fade return the glow level unchanged; at a = 127 a level of 200 gives 100.
    gfx = overlay_envColour(gfx, 255, 128, 32, ((a + 1) * frontend_glowLevel) >> 8);
    gfx = overlay_drawImage(gfx, &overlay_image2482, 146, 108, 1.0f, 8, 3, 0);
    return sprite_emitRenderState(gfx);
}

DisplayListCommand* overlay_resultsScreen(DisplayListCommand* gfx) {
    // The opacity comes from the match set-up instead of the page timer, and 0 skips the table
    // altogether.
    s32 alpha = frontend_matchSetup.overlayAlpha;
    if (alpha == 0) return gfx;
    return overlay_drawMatchTable(gfx, 106, alpha, 0);
}

DisplayListCommand* overlay_textPagesScreen(DisplayListCommand* gfx) {
    s32 index = frontend_textPageIndex;
    if (index < 0) return gfx;
    s32 t = frontend_pageTimer;
    // Full from tick 64; the second ramp starts above 255 at tick 360 and reaches 0 at 425, so the
    // change between the two doesn't show.
    s32 alpha = t < 360 ? (4 * t > 255 ? 255 : 4 * t) : math_clampByte((425 - t) * 4);
    // A page runs from index to the next line that starts with '*' or to the end of the text. The
    // end is tested first, so no line beyond the last is read.
    s32 n = 0;
    while (index + n < frontend_textCount && frontend_text(index + n)[0] != '*') n++;
    // Pages of more than 13 lines are set closer together.
    s32 step = n <= 13 ? 17 : 11;
    // Centres the lines within 208 rows, without the heading's extra 12: 10 lines start at (208 -
    // 170) / 2 = 19 and the second one lands at 48.
    s32 y = (208 - step * n) / 2;
    for (s32 i = 0; i < n; i++) {
        if (i == 0)
            text_setColour(255, 0, 0, alpha);
        else
            text_setColour(255, 255, 255, alpha);
        text_printAt(148, y, 1, "%s", frontend_text(index + i));
        y += i == 0 ? step + 12 : step;
    }
    return gfx;
}

DisplayListCommand* overlay_splashScreen(DisplayListCommand* gfx) {
    // Comes before the early return, so the screen is black even when nothing else is drawn.
    gfx = overlay_blackFill(gfx, 255);
    if (frontend_tvType() == 0) return gfx;
    gfx = overlay_callSetup(gfx);
    s32 t = frontend_pageTimer;
    if (t <= 239) {
        // Grows from 0.75 to 1.5 at tick 135 and holds there. The opacity stays full until tick
        // 180 and is 0 from 212, which leaves a black pause before the next part.
        float scale = (float)t / 180.0f + 0.75f;
        text_setScale(scale > 1.5f ? 1.5f : scale);
        text_setColour(255, 0, 0, math_clampByte(1695 - 8 * t));
        text_printAt(148, 105, 1, "%s", frontend_text(142));
        text_setScale(1.0f);
    } else if (t < 540) {
        // The second part is full from tick 272 to 480 and gone by 512.
        s32 a = t < 300 ? (8 * (t - 240) > 255 ? 255 : 8 * (t - 240)) : math_clampByte(4095 - 8 * t);
        // The backdrop gets a quarter of the opacity, at most 63, and is drawn ahead of the other
        // picture.
        gfx = overlay_envColour(gfx, 255, 255, 255, a / 4);
        gfx = overlay_drawImage(gfx, &overlay_image2412, 146, 103, 1.0f, 5, 6, 0);
        gfx = overlay_envColour(gfx, 255, 255, 255, a);
        gfx = overlay_drawImage(gfx, &overlay_image1755, 146, 28, 1.0f, 2, 1, 0);
        static const s16 lines[3] = {157, 170, 188};
        for (s32 i = 0; i < 3; i++) {
            text_setColour(255, 255, 255, a);
            text_printAt(148, lines[i], 1, "%s", frontend_text(129 + i));
        }
        text_setScale(0.9f);
        // Ten lines, 10 rows apart from 45 to 135, in a slightly smaller size; the scale is put
        // back straight after.
        for (s32 i = 0; i < 10; i++) {
            text_setColour(255, 255, 255, a);
            text_printAt(148, 45 + 10 * i, 1, "%s", frontend_text(132 + i));
        }
        text_setScale(1.0f);
        OverlayImage& shared = overlay_sharedImage;
        // Borrows the shared record for a single 16 x 16 tile. Format and texel size keep their
        // usual values, so only these three fields need setting back.
        shared.texture = 2204, shared.width = 16, shared.height = 16;
        gfx = overlay_envColour(gfx, 255, 255, 255, a);
        gfx = overlay_drawImage(gfx, &shared, 199, 176, 1.0f, 1, 1, 0);
        shared.texture = OVERLAY_SHARED_TEXTURE, shared.width = 32, shared.height = 32;
    } else {
        // The third part is full from tick 572 to 780 and gone by 812.
        s32 a = t < 600 ? (8 * (t - 540) > 255 ? 255 : 8 * (t - 540)) : math_clampByte(6495 - 8 * t);
        gfx = overlay_envColour(gfx, 255, 0, 0, a);
        OverlayImage& shared = overlay_sharedImage;
        // Changes five fields, and all five are set back below. One 64 x 64 tile at 8 bits is 4096
        // bytes, and three of them side by side span 192 pixels from x = 52 at a screen scale of
        // 1.
        shared.texture = 2141, shared.width = 64, shared.height = 64, shared.format = IMAGE_I, shared.size = IMAGE_8;
        gfx = overlay_drawImage(gfx, &shared, 148, 105, 1.0f, 3, 1, 0);
        shared.texture = OVERLAY_SHARED_TEXTURE, shared.width = 32, shared.height = 32;
        shared.format = IMAGE_RGBA, shared.size = IMAGE_32;
    }
    return gfx;
}
