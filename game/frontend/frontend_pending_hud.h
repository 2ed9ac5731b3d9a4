// The multiplayer HUD panel and the radar, not ported yet.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

// The multiplayer HUD of all views.
DisplayListCommand* hud_drawScorePanel(DisplayListCommand* gfx);
// The radar: its texture step, the 33 pixel offsets, the render-mode word and
// the single-player flag.
DisplayListCommand* hud_drawRadar(DisplayListCommand* gfx, s32 textureStep, const s16* offsets, s32 renderMode,
                                  s32 single);
