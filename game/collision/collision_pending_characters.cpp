/*
 * Reports the call by name through port_not_ported and writes none of its outputs.
 */
#include "game/collision/collision_pending_characters.h"

void collision_getPlanarDirection(const void*, const s16*, float*, float*, s32, float*, float*) {
    port_not_ported("collision_getPlanarDirection");
}
