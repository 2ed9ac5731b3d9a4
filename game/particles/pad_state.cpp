// The pad module's state that the game's scheduler and its reset thread reach: the controller queue, the read-done
// flag and the rumble records.

#include "game/particles/pad_state.h"

#include "port_ram.h"

GAME_BSS u32 pad_rumbleRequest;

GAME_BSS MessageQueue pad_queue;
GAME_DATA u8 pad_readDone = 1;
GAME_BSS u8 pad_rumbleEnabled;
GAME_BSS u8 pad_rumblePresent[PAD_PORTS];
GAME_BSS u8 pad_motorOn[PAD_PORTS];
GAME_BSS PadPakRecord pad_pakRecords[PAD_PORTS];
GAME_BSS PadInput pad_players[PAD_PORTS];
GAME_BSS u16 pad_pressed[PAD_PORTS];
GAME_BSS u8 pad_extraTicks;
