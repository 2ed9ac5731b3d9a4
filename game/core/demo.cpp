/*
 * Replays recorded input by overwriting the first player's pad record and the frame's tick counts
 * from one table entry a call.
 */
#include "game/core/demo.h"

#include "game/flow/frame_state.h"
#include "game/particles/pad_state.h"
#include "port_ram.h"

GAME_BSS DemoEntry* demo_playbackTable;
GAME_BSS s32 demo_playbackIndex;

void demo_playbackStep() {
    s32 index = demo_playbackIndex;
    const DemoEntry* e = &demo_playbackTable[index];
    PadInput* pad = &pad_players[0];
    pad->stickX = e->stickX;
    pad->stickY = e->stickY;
    // Start stays as the player holds it, so a recording can be left.
    pad->buttons = (u16)((pad->buttons & PAD_BUTTON_START) | e->buttons);

    pad_extraTicks = 0;
    // Must run before game_frameTicks is replaced: 2 ticks against 5 in the next entry give 3
    // extra. The index test keeps e[1] inside the table.
    if (index <= DEMO_ENTRIES - 2 && game_frameTicks < e[1].ticks) pad_extraTicks = (u8)(e[1].ticks - game_frameTicks);
    game_frameTicks = e->ticks;
    if (index < DEMO_ENTRIES - 1) demo_playbackIndex = index + 1;
}
