// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/particles/particles_pending_lifecycle.h"

#include "port_ram.h"

GAME_BSS u32 pad_rumbleRequest;
GAME_BSS u32 glow_list;
GAME_BSS s32 particle_settingWord;

void glow_testVisibility() { port_not_ported("glow_testVisibility"); }
void glow_frameHook() { port_not_ported("glow_frameHook"); }
void lighting_frameEndHook() { port_not_ported("lighting_frameEndHook"); }
void fxcache_reset() { port_not_ported("fxcache_reset"); }
