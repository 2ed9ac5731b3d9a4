/*
 * Storage only: the drawing passes read the parity, list start and budget kept here.
 */
#include "game/flow/frame_state.h"

#include "port_ram.h"

GAME_BSS u8 game_frameParity;
GAME_BSS DisplayListCommand* game_frameDisplayLists[2];
GAME_BSS DisplayListCommand* game_frameListBody[2];
GAME_BSS s32 game_displayListBudget;
GAME_BSS u32 game_frameTicks;
GAME_BSS s32 game_viewRequest;
