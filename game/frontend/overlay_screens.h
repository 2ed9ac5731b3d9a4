// The overlay screens: the 2-D pictures, texts and fades of a front-end page,
// drawn over whatever the frame shows. The page byte picks the screen of the
// frame pass (overlay_drawPage, while the frame's list is built) and the one
// of the late pass (overlay_runPage, on its own full-screen pass after the
// views); both run before the text queue is drawn.
#pragma once

#include "game/frontend/frontend_page.h"
#include "game/frontend/overlay_draw.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : u32 {
    OVERLAY_STATUS_FRAME = 0x09000001,
    OVERLAY_STATUS_LATE = 0x09000000,
    OVERLAY_PAGES = 13,
};

typedef DisplayListCommand* (*OverlayScreenFn)(DisplayListCommand* gfx);

struct OverlayScreenTable {
    OverlayScreenFn late[OVERLAY_PAGES];
    OverlayScreenFn frame[OVERLAY_PAGES];
};

extern const OverlayScreenTable overlay_screens;

DisplayListCommand* overlay_drawPage(DisplayListCommand* gfx);
DisplayListCommand* overlay_runPage(DisplayListCommand* gfx);
DisplayListCommand* overlay_drawScreenFade(DisplayListCommand* gfx);
DisplayListCommand* overlay_idleHintScreen(DisplayListCommand* gfx);
DisplayListCommand* overlay_titleScreen(DisplayListCommand* gfx);
DisplayListCommand* overlay_pictureScreen(DisplayListCommand* gfx);
DisplayListCommand* overlay_resultsScreen(DisplayListCommand* gfx);
DisplayListCommand* overlay_textPagesScreen(DisplayListCommand* gfx);
DisplayListCommand* overlay_splashScreen(DisplayListCommand* gfx);

// The overlay screens' active screen; 2 re-seeds the random generator at
// every level start.
extern u8 overlay_activeScreen;
