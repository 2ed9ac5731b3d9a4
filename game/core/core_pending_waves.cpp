// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/core/core_pending_waves.h"

// The parameters are unnamed because no body here reads them. With PORT_SOFT_STUBS the call
// returns with the output buffer as it was, so a caller must not count on finding vertices in it.
void vtxWave_radial(u8*, s32, const void*, const u8*, const u8*) { port_not_ported("vtxWave_radial"); }
void vtxWave_radialScaled(u8*, s32, const void*, const u8*, const float*, const u8*) {
    port_not_ported("vtxWave_radialScaled");
}
void vtxWave_axes(u8*, s32, const void*, const u8*, const u8*, const u8*) { port_not_ported("vtxWave_axes"); }
void vtxWave_axesScaled(u8*, s32, const void*, const u8*, const u8*, const float*, const u8*) {
    port_not_ported("vtxWave_axesScaled");
}
void vtxWave_directional(u8*, s32, const void*, const u8*, const u8*, const float*, const u8*) {
    port_not_ported("vtxWave_directional");
}
