/*
 * Answers a scene shake's strength with 0 after reporting the call.
 */
#include "game/Effects/effects_pending_scene.h"

float fx_sceneShakeStrength(ViewShake*) {
    port_not_ported("fx_sceneShakeStrength");
    return 0.0f;
}
