// Lighting services that the views call.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

// A per-view light buffer of the given number of light sets.
void* lighting_allocLightBuffer(s32 sets);

// The light set of an object at an integer position (ambient of its zone,
// the view light and its nearest point lights), written into its light
// buffer, and the commands that load it.
DisplayListCommand* lighting_shadeObject(DisplayListCommand* gfx, s32 view, s32 x, s32 y, s32 z, s32 dim, void* buffer,
                                         s32 entriesPerSlot, void* ambientRecord, u8* countOut, u32 mask,
                                         u8* smoothing, u32 flags, void** pickedOut);
