// Lighting, glow and screen-tint services that the frame's drawing passes call.
#pragma once

#include "gfx/gfx_dl.h"
#include "game/particles/glow.h"
#include "port.h"

// Clears the per-frame marks of every light (once a frame).
void lighting_clearFrame();
// The light commands at the start of a view.
DisplayListCommand* lighting_emitViewLights(DisplayListCommand* gfx, s32 v);
// Updates the view-following light of a player unless the game is paused.
void lighting_updatePlayerLight(s32 player);
