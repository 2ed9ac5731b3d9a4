// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/flow/cutscene_pending_lifecycle.h"

#include "port_ram.h"

// Holds the cutscene number plus one, so cutscene 0 is stored as 1 and 0 means no request. While
// it is set, cutscene_start refuses every further start.
GAME_BSS u8 cutscene_pendingStart;
// Becomes 1 when cutscene_start defers a chained cutscene (running state 2) to the level change, 0
// for one deferred from idle.
GAME_BSS u8 cutscene_pendingContinues;
GAME_BSS u8 cutscene_pendingByte;
GAME_BSS u8 cutscene_hookIndex;
GAME_BSS s32 cutscene_hookArgument;
GAME_BSS u8 cutscene_playerBytes[3];
GAME_BSS u8 cutscene_levelBytes[4];
GAME_BSS u32 cutscene_levelWords[6];
GAME_BSS u8 mode_objectFlag;

void cutscene_advanceTime(s32) { port_not_ported("cutscene_advanceTime"); }
// Takes the pass first, then the slot.
void cutscene_fireEvents(s32, s32) { port_not_ported("cutscene_fireEvents"); }
void cutscene_updateTracks(s32) { port_not_ported("cutscene_updateTracks"); }
void cutscene_applyActors(s32) { port_not_ported("cutscene_applyActors"); }
void cutscene_checkEnd(s32) { port_not_ported("cutscene_checkEnd"); }
void cutscene_reset(s32) { port_not_ported("cutscene_reset"); }
void cutscene_start(s32, s32, s32, s32, s32) { port_not_ported("cutscene_start"); }
void cutscene_updateActors() { port_not_ported("cutscene_updateActors"); }
void modeObject_updateAll() { port_not_ported("modeObject_updateAll"); }
