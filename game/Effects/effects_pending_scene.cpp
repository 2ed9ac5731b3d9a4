#include "game/Effects/effects_pending_scene.h"

void* expiryqueue_create(s32 capacity, s32 period, s32 flags) {
    port_not_ported("expiryqueue_create");
    return nullptr;
}

float fx_sceneShakeStrength(ViewShake*) {
    port_not_ported("fx_sceneShakeStrength");
    return 0.0f;
}
