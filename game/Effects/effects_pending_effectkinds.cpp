// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_effectkinds.h"

ParticleSystem* psys_createWithParams(const ParticleSystemTemplate*, const void*, s32, s32, s32, s32, s32, const void*,
                                      s32, s32) {
    port_not_ported("psys_createWithParams");
    return nullptr;
}
