// Front-end services that the frame's drawing passes call: view fades and
// zooms, the HUD, the overlay pages, sprites and the text queue.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

// Advances a view's fade time by the frame ticks.
void fade_tick(s32 v);
// Non-zero when the view's fade has run its course.
s32 fade_isDone(s32 v);
// Non-zero when the view's fade alpha is 255.
s32 fade_isOpaque(s32 v);
// The screen-wide pulse.
DisplayListCommand* fade_drawPulse(DisplayListCommand* gfx);
// A view's tint rectangle while it lasts.
DisplayListCommand* fade_emitTint(DisplayListCommand* gfx, s32 v);
// A view's fade rectangle when its alpha is not 0.
DisplayListCommand* fade_emit(DisplayListCommand* gfx, s32 v);
// The cutscene curtains.
DisplayListCommand* viewzoom_drawMask(DisplayListCommand* gfx);
// A view's zoom iris.
DisplayListCommand* viewzoom_draw(DisplayListCommand* gfx, s32 v);
// Per-frame HUD logic.
void hud_update();
// The HUD of the current view.
DisplayListCommand* hud_draw(DisplayListCommand* gfx);
// The sprite render state.
DisplayListCommand* sprite_emitRenderState(DisplayListCommand* gfx);
// The active overlay page: the frame step's entry and the late draw's.
DisplayListCommand* overlay_drawPage(DisplayListCommand* gfx);
DisplayListCommand* overlay_runPage(DisplayListCommand* gfx);
// Draws and empties the text queue.
DisplayListCommand* text_drawQueue(DisplayListCommand* gfx);
