// Picture shape and HUD adjustments. The game draws its HUD for a 4:3 picture;
// on a narrower target the 2D drawer maps HUD rectangles through the region
// state kept here, which the game announces with G_NOOP marker tags around
// each HUD element.
#include "gfx/gfx_hud.h"

#include "gfx/gfx_interp.h"
#include "gfx/gfx_switches.h"
#include "gfx/gfx_triangles.h"

GfxHudState gfx_hud = {-1, -1, 1.0f, -1, -1, -1, -1};

static void gfx_hud_store(s32 value, float scale, s32 mode) {
    GfxHudState& h = gfx_hud;
    if (value == h.region_value && scale == h.region_scale && mode == h.msgbox_mode) return;
    // Triangles already batched were meant for the old region.
    gfx_flush_triangles();
    h.region_value = value;
    h.region_scale = scale;
    h.msgbox_mode = mode;
    h.region_dirty = -1;
}

void gfx_hud_region_marker(u32 tag) {
    GfxHudState& h = gfx_hud;
    u32 kind = tag >> 12 & 15;
    if (tag == GFX_HUD_REGION_END) {
        gfx_hud_store(-1, 1.0f, -1);
        h.right_limit = h.centre_column = h.left_limit = -1;
        h.region_dirty = -1;
        return;
    }
    if (kind == GFX_HUD_KIND_RIGHT) {
        h.right_limit = (s32)(tag & 0xFFF);
        return;
    }
    if (kind == GFX_HUD_KIND_LEFT) {
        h.left_limit = (s32)(tag & 0xFFF);
        return;
    }
    s32 v = (s32)(kind == GFX_HUD_KIND_MSGBOX ? tag & 0x3FF : tag & 0xFFF);
    s32 value = gfx_hud_feature_on((int)kind) ? v : -1;
    if (kind == GFX_HUD_KIND_CENTRE) h.centre_column = gfx_hud_feature_on(GFX_HUD_FEATURE_CENTRE) ? v : -1;
    float scale = 1.0f;
    s32 mode = -1;
    if (kind == GFX_HUD_KIND_MSGBOX) {
        scale = gfx_hud_msgscale();
        if (gfx_msgbox1to1_enabled()) mode = (tag >> 10 & 1) ? 2 : (s32)(tag >> 11 & 1);
    }
    gfx_hud_store(value, scale, mode);
}

void gfx_hud_frame_reset() {
    GfxHudState& h = gfx_hud;
    h.region_value = h.msgbox_mode = -1;
    h.right_limit = h.centre_column = h.left_limit = -1;
    h.region_dirty = -1;
}

float gfx_hud_spread_x(float x, float scale) {
    const GfxHudState& h = gfx_hud;
    float f = gfx_switch_float(GFX_SWF_HUD_BTNSPREAD);
    float c = (float)h.centre_column;
    if (h.centre_column < 0 || (h.left_limit >= 0 && x < (float)h.left_limit)) return x * scale;
    // Right of the centre with a right limit, everything moves as far as the
    // limit does, so the right-hand group keeps its spacing.
    if (x > c && h.right_limit >= 0) return (x + ((float)h.right_limit - c) * (f - 1.0f)) * scale;
    return (c + (x - c) * f) * scale;
}

s32 gfx_target_column(s32 x, s32 width, s32 height) {
    if (!gfx_switch(GFX_SW_FLARE) || gfx_rdp.squashed || height < 1) return x * width / 320;
    // The 4:3 picture keeps its shape, centred in the target.
    s32 column = (s32)(((float)x + 0.5f - 160.0f) * (float)height / 240.0f + (float)width / 2.0f);
    return column < 0 || column >= width ? -1 : column;
}

void gfx_picture_size(float* aspect, s32* width, s32* height) {
    *aspect = gfx_picture.aspect;
    *width = gfx_picture.width;
    *height = gfx_picture.height;
}

float gfx_hud_scale(int n) {
    if (!gfx_hud_feature_on(n)) return 1.0f;
    float sx = (float)gfx_picture.width / 288.0f, sy = (float)gfx_picture.height / 216.0f;
    return sx < sy ? sy / sx : 1.0f;
}
