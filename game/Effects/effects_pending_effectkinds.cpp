// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_effectkinds.h"

ParticleSystem* psys_createWithParams(const ParticleSystemTemplate*, const void*, s32, s32, s32, s32, s32, const void*,
                                      s32, s32) {
    port_not_ported("psys_createWithParams");
    return nullptr;
}
s32 modelfx_hookFadeIn(ModelEffect*) {
    port_not_ported("modelfx_hookFadeIn");
    return 1;
}
s32 modelfx_hookOffsets(ModelEffect*) {
    port_not_ported("modelfx_hookOffsets");
    return 1;
}
DisplayListCommand* modelfx_hookMoneySegments(DisplayListCommand* gfx, ModelEffect*, s32, u8*, s32* draw) {
    port_not_ported("modelfx_hookMoneySegments");
    *draw = 0;
    return gfx;
}
void fxobj_characterAction84(Character*, s32, s32) { port_not_ported("fxobj_characterAction84"); }
void fx_spawnFallingJet(const FallingJetParams*, const Vec3f*, s32, s32) { port_not_ported("fx_spawnFallingJet"); }
