// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_effectkinds.h"

void modelfx_createLightsOffPreset() { port_not_ported("modelfx_createLightsOffPreset"); }
void fxobj_characterAction84(Character*, s32, s32) { port_not_ported("fxobj_characterAction84"); }
void fx_spawnFallingJet(const FallingJetParams*, const Vec3f*, s32, s32) { port_not_ported("fx_spawnFallingJet"); }
