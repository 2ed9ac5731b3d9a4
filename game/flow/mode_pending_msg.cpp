// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/flow/mode_pending_msg.h"

#include "port_ram.h"

// Holds the zero-initialised storage that the game modes share, indexed by slot, beside routines
// that ignore their arguments and just pass their own name to port_not_ported.
GAME_BSS float mode_slotValues[MODE_SLOTS];
GAME_BSS float mode_slotVelocities[MODE_SLOTS];
GAME_BSS u8 mode_slotFlags[MODE_SLOTS];
GAME_BSS s8 mode_slotTable[MODE_SLOTS];
GAME_BSS s8 mode_botLevel;
GAME_BSS s32 mode_word;

// The result is whatever port_not_ported returns, cast to s32, so it does not depend on the slot.
s32 mode_slotValue(s32 slot) { return (s32)port_not_ported("mode_slotValue"); }
void mode_clearSlotValue(s32 slot) { port_not_ported("mode_clearSlotValue"); }
s32 mode_kindValue(s32 kind) { return (s32)port_not_ported("mode_kindValue"); }
void mode_releaseItem(s32, s32) { port_not_ported("mode_releaseItem"); }
void modeObject_step(s32, s32, float) { port_not_ported("modeObject_step"); }
