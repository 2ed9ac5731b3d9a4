// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_presets.h"

// Takes the light-effect calls of the level presets and reports each under its own name. The light
// passed in is neither read nor changed.
void light_spawnPresetD(Light*, s32, s32) { port_not_ported("light_spawnPresetD"); }
void light_spawnPresetE(Light*, s32, s32) { port_not_ported("light_spawnPresetE"); }
void light_spawnPresetF(Light*, s32, s32) { port_not_ported("light_spawnPresetF"); }
void light_spawnPresetG(Light*, s32, s32) { port_not_ported("light_spawnPresetG"); }
void light_spawnPresetH(Light*, s32, s32) { port_not_ported("light_spawnPresetH"); }
void light_spawnPresetI(Light*, s32, s32) { port_not_ported("light_spawnPresetI"); }
// Unlike presets D to I, this one gets no light, only two numbers.
void light_spawnPresetN(s32, s32) { port_not_ported("light_spawnPresetN"); }
void fxobj_spawnOnLight(Light*) { port_not_ported("fxobj_spawnOnLight"); }
