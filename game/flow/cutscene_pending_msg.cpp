// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/flow/cutscene_pending_msg.h"

#include "port_ram.h"

GAME_BSS u8 cutscene_slotNumber;
GAME_BSS u8 cutscene_lastNumber;
GAME_BSS u8 cutscene_nextNumber;
GAME_BSS u8 cutscene_nextMap;
GAME_BSS u8 cutscene_chainAtEnd;
GAME_BSS u8 cutscene_unskippable;
GAME_BSS u8 cutscene_skipped;

void cutscene_setPlacementTarget(s32 x, s32 y, s32 z, float heading, s32 next) { port_not_ported("cutscene_setPlacementTarget"); }
void cutscene_targetFromCharacter(Character* ch, s32 next) { port_not_ported("cutscene_targetFromCharacter"); }
