// The multiplayer HUD: per player, in that player's view, the health digit,
// score, team name and the icons of what the player's character holds; the
// map picture; and the radar, which the single-player HUD shows too when
// the level turns it on.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    HUD_ICON_SHEET = 3350,
    HUD_ICON_ROWS = 5,
    HUD_ICON_STEP = 18,           // icons stack upwards this far apart
    HUD_HEALTH_DIGITS = 12,       // the small-digit cells 0..11
    HUD_RADAR_TEXTURE = 3315,
    HUD_PANEL_OFFSETS = 33,
};

// A character kind's weapon icon: sheet row, s offset in texels, band shift;
// count 0 the character's carried count.
struct HudWeaponIcon {
    u8 kind;
    s8 row;       // -1: no icon
    u8 s;
    u8 shift;     // texels the band moves down
    u8 count;     // 0: the carried count
    u8 mapOnly;   // drawn on map 26 only
};

extern const u8 hud_iconRowFirst[HUD_ICON_ROWS];
extern const u8 hud_iconRowHeight[HUD_ICON_ROWS];

// The icon of a character kind; null when the kind has none.
const HudWeaponIcon* hud_weaponIcon(s32 kind);
// The small-digit cell the health digit shows for a health value.
s32 hud_healthDigit(s32 health);

DisplayListCommand* hud_drawScorePanel(DisplayListCommand* gfx);
DisplayListCommand* hud_loadIconSheet(DisplayListCommand* gfx, s32 sheet, s32* loaded);
DisplayListCommand* hud_drawRadar(DisplayListCommand* gfx, s32 textureStep, const s16* offsets, s32 renderMode,
                                  s32 single);
