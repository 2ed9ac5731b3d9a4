// The lights and pixel probes of the level's scene pass.
#pragma once

#include "gfx/gfx_dl.h"
#include "game/particles/glow.h"
#include "port.h"

extern u8 lighting_overrideOn;  // while set the view's lighting record is not written

// The view's lighting record.
DisplayListCommand* lighting_emitViewRecord(DisplayListCommand* gfx, s32 v);
// The view's lights at its player's position.
DisplayListCommand* lighting_emitPlayerLights(DisplayListCommand* gfx, s32 v);
// The lights between scene sets 1 and 2.
DisplayListCommand* lighting_emitSceneLights(DisplayListCommand* gfx, s32 v);
