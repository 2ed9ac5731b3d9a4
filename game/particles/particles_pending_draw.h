// Lighting, glow and screen-tint services that the frame's drawing passes call.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

// Clears the per-frame marks of every light (once a frame).
void lighting_clearFrame();
// The light commands at the start of a view.
DisplayListCommand* lighting_emitViewLights(DisplayListCommand* gfx, s32 v);
// Updates the view-following light of a player unless the game is paused.
void lighting_updatePlayerLight(s32 player);
// The visible glows and lens flares of the current view.
DisplayListCommand* glow_draw(DisplayListCommand* gfx, u32 map);
// The full-screen tint rectangle while a tint level is set.
DisplayListCommand* screentint_draw(DisplayListCommand* gfx);
