// Picture shape and HUD adjustments: the HUD region state that the game
// announces with marker tags in G_NOOP commands, the HUD spread of button
// columns on targets narrower than 4:3, and the mapping of a 320-wide game
// column to a target column.
#pragma once

#include "port.h"

// The HUD region state the 2D drawer reads. -1 means "none" in every s32.
struct GfxHudState {
    s32 region_value;      // value of the current region marker
    s32 msgbox_mode;       // 0, 1 or 2: how message boxes are scaled
    float region_scale;    // 1.0, or the message-box scale
    s32 right_limit;       // kind 15
    s32 centre_column;     // kind 3 with feature 8
    s32 left_limit;        // kind 14
    s32 region_dirty;      // -1 whenever the state changed (the 2D drawer's cache clears it)
};
extern GfxHudState gfx_hud;

// Region marker tags: top half 0x4856 ("HV"), kind in bits 12-15, value in
// bits 0-11 (0-9 for kind 5, whose bits 10 and 11 are message-box flags).
enum : u32 {
    GFX_HUD_REGION_END = 0x4856FFFF,
    GFX_HUD_KIND_CENTRE = 3,
    GFX_HUD_KIND_MSGBOX = 5,
    GFX_HUD_KIND_LEFT = 14,
    GFX_HUD_KIND_RIGHT = 15,
    GFX_HUD_FEATURE_CENTRE = 8,  // the kind-3 marker also sets the centre column
};

// A region marker (G_NOOP tag 0x4856xxxx).
void gfx_hud_region_marker(u32 tag);
// Frame start: the region, message-box mode and limits become -1 (the region
// scale keeps its value).
void gfx_hud_frame_reset();
// An x of the 288-wide HUD spread about the centre column, then scaled.
float gfx_hud_spread_x(float x, float scale);
// The target column of an x in the 320-wide picture of the game, or -1 when
// the aspect rule puts it outside the target.
s32 gfx_target_column(s32 x, s32 width, s32 height);
// The picture's size and aspect.
void gfx_picture_size(float* aspect, s32* width, s32* height);
// With HUD feature n on: the factor that keeps a 288 x 216 element's shape on
// a target narrower than 4:3, else 1.
float gfx_hud_scale(int n);
