// The lights are not ported yet.
#include "game/particles/lighting_pending.h"

void* lighting_allocLightBuffer(s32 sets) {
    port_not_ported("lighting_allocLightBuffer");
    return nullptr;
}
