#include "game/particles/particles_pending_scene.h"

#include "port_ram.h"

GAME_BSS u8 lighting_overrideOn;

DisplayListCommand* lighting_emitViewRecord(DisplayListCommand* gfx, s32 v) {
    port_not_ported("lighting_emitViewRecord");
    return gfx;
}
DisplayListCommand* lighting_emitPlayerLights(DisplayListCommand* gfx, s32 v) {
    port_not_ported("lighting_emitPlayerLights");
    return gfx;
}
DisplayListCommand* lighting_emitSceneLights(DisplayListCommand* gfx, s32 v) {
    port_not_ported("lighting_emitSceneLights");
    return gfx;
}
DisplayListCommand* pixelprobe_update(DisplayListCommand* gfx, s32 v) {
    port_not_ported("pixelprobe_update");
    return gfx;
}
