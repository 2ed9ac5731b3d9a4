// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/particles/particles_pending_msg.h"

void charfx_attach(void*, Character*, s32) { port_not_ported("charfx_attach"); }
void charkind_spawnEffect(Character* ch, s32 variant, s32 duration, s32 updateHook, s32 secondHook, s32 lightCode,
                          s32 thirdHook, s32 extraBytes, s32 ownerTag, s32 list) { port_not_ported("charkind_spawnEffect"); }
