// The main loop: one-time set-up of the systems that live for the whole
// program, then for ever: start or load a level as the level state asks, and
// run it until it ends or a change is requested.
#include "game/core/main_loop.h"

#include "game/collision/collision_world.h"
#include "game/core/math_random.h"
#include "game/core/texture.h"
#include "game/core/view.h"
#include "game/flow/level_load.h"
#include "game/flow/lifecycle.h"
#include "game/flow/frame_state.h"
#include "game/flow/tasklist.h"
#include "game/frontend/frontend_page.h"
#include "port.h"
#include "game/frontend/font.h"
#include "game/frontend/setup.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/menu_overlay.h"
#include "game/frontend/overlay_screens.h"
#include "game/frontend/text.h"
#include "game/levels/level_descriptor_load.h"
#include "game/levels/player_stats.h"
#include "game/frontend/fade.h"
#include "game/particles/glow.h"
#include "game/particles/pad.h"
#include "game/sound/audio_setup.h"
#include "game/sound/music.h"
#include "port_ram.h"

GAME_BSS MessageQueue game_frameQueue;
GAME_BSS static u32 game_frameQueueMessages[MAINLOOP_FRAME_QUEUE_SIZE];
GAME_BSS MainLoopDoneMessage game_gfxDoneMessages[2];

static void game_setUp() {
    sound_clearAudioHeap();
    collision_startWord = 0;
    port_os_queue_create(&game_frameQueue, game_frameQueueMessages, MAINLOOP_FRAME_QUEUE_SIZE);
    game_gfxDoneMessages[0].head.type = SCHED_MESSAGE_GFX_DONE;
    game_gfxDoneMessages[1].head.type = SCHED_MESSAGE_GFX_DONE;
    view_layoutChanged = 0;
    sched_init(&game_frameQueue);
    texture_readSizeTable();
    text_startByte = 0;
    audiomgr_init();
    music_init();
    msgbox_scanTexts();
    overlay_clearCodeWord();
    game_frameCounter = 0;
    pad_init();
    pad_initRumblePaks();
    frontend_loadDefaults();
    font_load(0);
    fade_resetAll();
    text_resetQueue();
    game_playerMode = 0;
    game_levelState = GAME_LEVEL_FRONTEND;
    game_presenceMask = 1;  // player 0 only
    view_setupByte = 1;
    progress_relocate();
}

void game_mainLoop() {
    game_setUp();
    for (;;) {
        switch (game_levelState) {
        case GAME_LEVEL_TO_FRONTEND:
        case GAME_LEVEL_FRONTEND:
            frontend_start();
            [[fallthrough]];
        case GAME_LEVEL_START:
            player_clearBlock();
            if (overlay_activeScreen == 2) math_randomSeed((s32)MATH_RANDOM_LEVEL_SEED);
            level_start(game_playerMode, game_presenceMask, (u16)game_nextMap);
            [[fallthrough]];
        case GAME_LEVEL_LOAD:
            level_load();
            game_levelState = GAME_LEVEL_RUNNING;
            break;
        default:
            break;
        }
        // The first build-a-frame message, so that the level's first frame
        // does not wait for the next graphics start.
        sched_sendFrameMessage();
        game_viewRequest = 0;
        game_runLevel();
    }
}
