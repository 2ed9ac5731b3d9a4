// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/sound/sound_pending_msg.h"

#include "port_ram.h"

// Each of these five routines ignores its arguments and hands its own name to port_not_ported. The
// three with a result return that call's value cast to s32, so no handle or offset mask is worked
// out here.
s32 soundmsg_playRandomOnProp(Prop* prop, s32 id, const s32* extras) { return (s32)port_not_ported("soundmsg_playRandomOnProp"); }
s32 soundmsg_playRandomAtPlacement(Placement* placement, s32 id, const s32* extras) { return (s32)port_not_ported("soundmsg_playRandomAtPlacement"); }
s32 soundmsg_playRandomOnCharacter(Character* ch, s32 id, s32 mask, const s32* extras) { return (s32)port_not_ported("soundmsg_playRandomOnCharacter"); }
void soundmsg_playObjectSound(Character* ch, s32 id) { port_not_ported("soundmsg_playObjectSound"); }
void soundmsg_moveToCharacter(s32 handle, Character* ch, s32 a, s32 b) { port_not_ported("soundmsg_moveToCharacter"); }
