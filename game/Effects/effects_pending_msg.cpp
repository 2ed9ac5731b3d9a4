// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_msg.h"

#include "port_ram.h"

// Defines the storage of swarm_flag, which the header shares with other files, and the bodies
// behind the message handlers' effect calls. No routine here reads or writes the flag.
GAME_BSS u8 swarm_flag;

void propfx_reset(Prop* prop) { port_not_ported("propfx_reset"); }
void fx_characterEffectA(Character* ch) { port_not_ported("fx_characterEffectA"); }
void fx_characterEffectB(Character* ch) { port_not_ported("fx_characterEffectB"); }
// The creators pass on the result of port_not_ported as their own, so it has to stay convertible
// to s32; extras is not read.
s32 effectCreator4(const s32* extras) { return (s32)port_not_ported("effectCreator4"); }
s32 effectCreator5(const s32* extras, Character* ch, float value) { return (s32)port_not_ported("effectCreator5"); }
s32 effectCreator6(const s32* extras, float value) { return (s32)port_not_ported("effectCreator6"); }
s32 effectCreator_stop(s32 action) { return (s32)port_not_ported("effectCreator_stop"); }
void fx_stopEffect8() { port_not_ported("fx_stopEffect8"); }
void fx_levelEffect51() { port_not_ported("fx_levelEffect51"); }
void taskKind66_stop(s32 value) { port_not_ported("taskKind66_stop"); }
void character_setSteerRate(Character* ch, float rate) { port_not_ported("character_setSteerRate"); }
