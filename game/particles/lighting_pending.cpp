// The lights are not ported yet.
#include "game/particles/lighting_pending.h"

// Lets callers of two lighting services link: both report their name through port_not_ported, and
// if that returns, the caller gets its display-list pointer back unchanged or a null buffer.
DisplayListCommand* lighting_shadeObject(DisplayListCommand* gfx, s32 view, s32 x, s32 y, s32 z, s32 dim, void* buffer,
                                         s32 entriesPerSlot, void* ambientRecord, u8* countOut, u32 mask,
                                         u8* smoothing, u32 flags, void** pickedOut) {
    port_not_ported("lighting_shadeObject");
    return gfx;
}

void* lighting_allocLightBuffer(s32 sets) {
    port_not_ported("lighting_allocLightBuffer");
    return nullptr;
}
