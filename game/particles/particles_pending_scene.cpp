#include "game/particles/particles_pending_scene.h"

#include "port_ram.h"

GAME_BSS u8 lighting_overrideOn;

DisplayListCommand* pixelprobe_update(DisplayListCommand* gfx, s32 v) {
    port_not_ported("pixelprobe_update");
    return gfx;
}
