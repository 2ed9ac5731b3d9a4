// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/particles/particles_pending_glow.h"

#include "port_ram.h"

GAME_BSS u8 glow_state[2];
GAME_BSS u8 light_levelLights;

GlowNode* glow_add(s32, s32) {
    port_not_ported("glow_add");
    return nullptr;
}
void glow_remove(GlowNode*) { port_not_ported("glow_remove"); }
