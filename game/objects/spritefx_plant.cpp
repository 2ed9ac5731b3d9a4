// The burst's sprite emitter parameters are game data that no description
// gives: it logs once that it is left out and spawns nothing.
#include "game/objects/spritefx_plant.h"

void spritefx_plantBurst(s32 x, s32 y, s32 z, s32 a, s32 mode, s32 ownerTag, s32 list) {
    (void)x, (void)y, (void)z, (void)a, (void)mode, (void)ownerTag, (void)list;
    port_left_out("spritefx_plantBurst");
}
