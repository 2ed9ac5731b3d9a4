// The simple pages of the front end: splash, idle, title, cutscene wait,
// text pages and the wait for a button; and the front end's start.
#pragma once

#include "port.h"

enum : s32 {
    FRONTEND_IDLE_MAP = 33,
    SPLASH_SKIP_AFTER = 330,       // A skips only after this
    SPLASH_FIRST_SKIP_TO = 480,
    SPLASH_SECOND_SKIP_FROM = 600,
    SPLASH_SECOND_SKIP_TO = 720,
    SPLASH_END = 840,
    SPLASH_SKIP_CLASS_UPDATE = 0x200,  // third flag word: the class update is skipped
    TITLE_TIME_OUT = 1200,         // the title page leaves by itself after this
    TEXT_PAGES_BLOCK_TIME = 445,
    TEXT_PAGES_END_WAIT = 120,
    TEXT_PAGES_END_CUTSCENE = 6,
    TEXT_PAGES_END_HOLD = 100,
};

static const float SPLASH_PARK_HEIGHT = 1000.0f;

// The TV-type word of the boot area (0 PAL).
s32 frontend_tvType();
// Pending actions of the transition page.
void frontend_returnToMenu();
void frontend_startMenuCutscene();
// The menu record cleared as at the front end's start.
void frontend_clearModeRecord();
// The first text of the block after the one that starts at `from`; -1 when
// the sequence ends.
s32 frontend_nextTextBlock(s32 from);

// The pages of this module (rows of the page table).
void frontend_pageIdle();
void frontend_pageTitle();
void frontend_pageCutsceneWait();
void frontend_pageTextPages();
void frontend_pageTextPagesEnd();
void frontend_pageWaitButton();
void frontend_pageSplash();
