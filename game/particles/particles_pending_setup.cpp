// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/particles/particles_pending_setup.h"

Light* lighting_createLight(s32, s32, s32, s32, s32, s32, s32, s32, s32, s32) {
    port_not_ported("lighting_createLight");
    return nullptr;
}
void lighting_offerAmbient(s32, s32, s32, s32) { port_not_ported("lighting_offerAmbient"); }
