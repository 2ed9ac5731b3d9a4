// The lifecycle's shared state; its routines are not ported yet.
#include "game/flow/flow_pending_mainloop.h"

#include "port_os.h"
#include "port_ram.h"

GAME_BSS u8 game_levelState;
GAME_BSS u32 game_nextMap;
GAME_BSS u16 game_playerMode;
GAME_BSS u16 game_presenceMask;
GAME_BSS s16 game_framesInFlight;
GAME_BSS u16 game_frameCounter;
GAME_BSS DisplayListCommand* game_displayListCursor;

void game_runLevel() {
    port_not_ported("game_runLevel");
    // This is where the main thread waits for its frames. Skipped, the main
    // loop would turn for ever without ever letting time pass, so the thread
    // stops here; starting it again runs the next turn of the loop.
    port_os_thread_stop(nullptr);
}

s32 level_start(u16, u16, u16) {
    port_not_ported("level_start");
    return 0;
}

void level_load() { port_not_ported("level_load"); }
