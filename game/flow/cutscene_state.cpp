#include "game/flow/cutscene_state.h"

#include "port_ram.h"

GAME_BSS u8 cutscene_running;
GAME_BSS u8 cutscene_slotNumber;
GAME_BSS u8 cutscene_lastNumber;
GAME_BSS u8 cutscene_nextNumber;
GAME_BSS u8 cutscene_nextMap;
GAME_BSS u8 cutscene_chainAtEnd;
GAME_BSS u8 cutscene_unskippable;
GAME_BSS u8 cutscene_skipped;
GAME_BSS u8 cutscene_pendingStart;
GAME_BSS u8 cutscene_pendingContinues;
GAME_BSS u8 cutscene_pendingByte;
GAME_BSS u8 cutscene_hookIndex;
GAME_BSS s32 cutscene_hookArgument;
GAME_BSS u8 cutscene_playerBytes[3];
GAME_BSS u8 cutscene_levelBytes[4];
GAME_BSS u32 cutscene_levelWords[6];

GAME_BSS2 u8 cutscene_holdCountdown;
GAME_BSS2 u8 cutscene_entryFlag;
GAME_BSS2 u8 cutscene_startedFlag;

// Where the cutscene camera keeps the target that the entry cutscene gives it,
// and what reads it, is not known: the values are dropped.
void cutscene_setCameraTarget(float, float, float, float) { port_left_out("cutscene_setCameraTarget"); }
