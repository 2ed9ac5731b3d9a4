// The multiplayer HUD panel and the radar. Positions are screen pixels; a
// view's rectangle comes from its View record.
#include "game/frontend/hud_panels.h"

#include "game/characters/character.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/texture.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/match_panels.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/multiplayer_menus.h"
#include "game/frontend/overlay_draw.h"
#include "game/frontend/setup.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text.h"
#include "game/levels/player_stats.h"
#include "port_ram.h"

// Draws the multiplayer panel over every player's view, and the radar for both kinds of game.
// hud_drawScorePanel reads the match's option bits and calls one helper for each element switched
// on; each helper loads its texture once and then loops over the views. One index stands for the
// view, the participant slot and the character alike, so the three must stay in the same order.
// Display-list helpers return the advanced write pointer, which the caller has to carry on with,
// while texts go through text_printAt instead.
const u8 hud_iconRowFirst[HUD_ICON_ROWS] = {4, 16, 25, 39, 53};
// Rows 0 to 2 end where the next begins (4 + 12 = 16); row 3 ends at 51, two texels short of row
// 4, which ends at 63.
const u8 hud_iconRowHeight[HUD_ICON_ROWS] = {12, 9, 14, 12, 10};

namespace {

enum : u16 {
    PANEL_HEALTH = 0x0002,
    PANEL_WEAPONS = 0x0004,
    PANEL_LIVES = 0x0010,
    PANEL_RADAR = 0x0020,
    PANEL_SCORE = 0x0400,
    PANEL_TEAM_NAME = 0x0800,
    PANEL_MAP = 0x1000,
    // Tested in frontend_matchFlags, unlike the panel bits above, which belong to the set-up's
    // optionBits.
    MATCH_FLAG_SECOND_MAP = 0x0040,
};

enum : u32 {
    PANEL_SETUP_COMBINE = dl_word(DL_OP_COMBINE, 0xFFFFFF), PANEL_SETUP_COMBINE_LOW = 0xFFFCF279u,
    ICON_RENDER_MODE = dl_word(DL_OP_OTHER_MODE, 0x00AC3F), ICON_RENDER_MODE_LOW = 0x00504244u,
    RADAR_OTHER_MODE_LOW = 0x00504244u,
};

enum : s32 {
    NO_PLAYER_KIND = 10,
    NO_ICON_CLASS = 31,
    ICON_WIDTH = 25,           // the s offsets step by this
    MAP_ONLY = 26,             // the shifted band of many kinds shows on this map only
    TEAM_TEXT_BASE = 8,
    RADAR_SIZE = 32,
    PANEL_DIGIT_W = 5, PANEL_DIGIT_H = 7,
    MAP_TEXTURE = 3313, MAP_TEXTURE_SECOND = 3314,
};

// The panel's set-up list.
const DisplayListCommand hud_panelSetup[] = {
    {dl_word(DL_OP_TEXTURE, 2), 0xFFFFFFFFu},
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {PANEL_SETUP_COMBINE, PANEL_SETUP_COMBINE_LOW},
    {dl_word(DL_OP_ENDDL), 0},
};

// The kinds of the weapon icons; kinds not listed have none.
const HudWeaponIcon hud_weaponIcons[] = {
    {9, 0, 0, 0, 1, 0},   {20, 1, 0, 0, 1, 0},  {63, 1, 0, 0, 1, 0},  {21, 2, 25, 0, 1, 0}, {22, 0, 25, 0, 1, 0},
    {24, 2, 0, 0, 1, 0},  {65, 2, 0, 0, 1, 0},  {32, 1, 50, 0, 1, 0}, {33, 4, 0, 0, 1, 0},  {34, 3, 0, 0, 1, 0},
    {35, 3, 25, 0, 1, 0}, {36, 4, 25, 0, 1, 0}, {37, 4, 50, 0, 1, 0}, {50, 3, 50, 0, 0, 0}, {51, 3, 50, 0, 0, 0},
    {64, 1, 25, 3, 1, 0},
    {10, 1, 25, 4, 1, 1}, {11, 1, 25, 4, 1, 1}, {12, 1, 25, 4, 1, 1}, {13, 1, 25, 4, 1, 1}, {14, 1, 25, 4, 1, 1},
    {15, 1, 25, 4, 1, 1}, {16, 1, 25, 4, 1, 1}, {17, 1, 25, 4, 1, 1}, {18, 1, 25, 4, 1, 1}, {19, 1, 25, 4, 1, 1},
    {23, 1, 25, 4, 1, 1}, {25, 1, 25, 4, 1, 1}, {26, 1, 25, 4, 1, 1}, {27, 1, 25, 4, 1, 1}, {28, 1, 25, 4, 1, 1},
    {29, 1, 25, 4, 1, 1}, {30, 1, 25, 4, 1, 1}, {31, 1, 25, 4, 1, 1}, {39, 1, 25, 4, 1, 1}, {40, 1, 25, 4, 1, 1},
    {41, 1, 25, 4, 1, 1}, {42, 1, 25, 4, 1, 1}, {43, 1, 25, 4, 1, 1}, {44, 1, 25, 4, 1, 1}, {45, 1, 25, 4, 1, 1},
    {46, 1, 25, 4, 1, 1}, {47, 1, 25, 4, 1, 1}, {48, 1, 25, 4, 1, 1}, {49, 1, 25, 4, 1, 1}, {52, 1, 25, 4, 1, 1},
    {53, 1, 25, 4, 1, 1}, {54, 1, 25, 4, 1, 1}, {57, 1, 25, 4, 1, 1}, {59, 1, 25, 4, 1, 1}, {60, 1, 25, 4, 1, 1},
    {61, 1, 25, 4, 1, 1}, {62, 1, 25, 4, 1, 1},
};

inline u32 panel_address(const void* p) { return (u32)(uintptr_t)p; }

struct PanelView {
    s32 left, top, right, bottom;
};

PanelView panel_view(s32 v) {
    const View* view = view_get(v);
    return {(s32)view->left, (s32)view->top, (s32)view->right, (s32)view->bottom};
}

// Exactly 1 means no scaling; every other value switches the panel to its second set of sizes and
// spacings.
bool panel_scaled() { return overlay_screenScaleX != 1.0f; }

// The stored number is one less than the count, so 0 still gives one view and 3 gives views 0 to
// 3.
s32 panel_views() { return playerCountMinusOne + 1; }

bool panel_hasPlayer(s32 i) { return frontend_participantKind[i] != NO_PLAYER_KIND; }

// The carried count of kinds 50 and 51 is kept by no field of the character
// record: such a character shows no icons.
s32 panel_carriedCount(const Character&) { return 0; }

DisplayListCommand* panel_healthDigits(DisplayListCommand* gfx, const s16* offsets) {
    s32 loaded = 0;
    gfx = overlay_loadRgba32(gfx, MATCH_ICON_TEXTURE, &loaded);
    // Without the texture the rectangles would show whatever was loaded before, so nothing is
    // drawn.
    if (!loaded) return gfx;
    for (s32 i = 0; i < panel_views(); i++) {
        if (!panel_hasPlayer(i)) continue;
        const PanelView v = panel_view(i);
        s32 s, t;
        overlay_smallDigitCell(hud_healthDigit(characters[i].health), &s, &t);
        // Only the inset follows the screen scale; the digit itself stays 5 by 7 pixels.
        const s32 x = v.left + offsets[4], y = v.top + offsets[4];
        gfx = overlay_texelRect(gfx, x, y, x + PANEL_DIGIT_W, y + PANEL_DIGIT_H, s, t);
    }
    return gfx;
}

void panel_texts(u16 options, const s16* offsets) {
    for (s32 i = 0; i < panel_views(); i++) {
        if (!panel_hasPlayer(i)) continue;
        const PanelView v = panel_view(i);
        const s32 middle = (v.left + v.right) / 2, y = v.top + offsets[4];
        // In an unscaled view from 0 to 320 the middle is 160, so the score starts at 152 and the
        // team name at 176. Scaling doubles both distances.
        if (options & PANEL_SCORE) text_printAt(middle - (panel_scaled() ? 16 : 8), y, 0x41, "%d", frontend_matchScore(i));
        if (options & PANEL_TEAM_NAME)
            text_printAt(middle + (panel_scaled() ? 32 : 16), y, 0x41, "(%s)",
                         frontend_text(TEAM_TEXT_BASE + frontend_slotTeam[i]));
    }
}

DisplayListCommand* panel_weaponIcons(DisplayListCommand* gfx, u16 options) {
    s32 loaded = 0;
    gfx = hud_loadIconSheet(gfx, 0, &loaded);
    if (!loaded) return gfx;
    for (s32 i = 0; i < panel_views(); i++) {
        if (!panel_hasPlayer(i)) continue;
        const Character& c = characters[i];
        // Leaves out the whole column for such a character, the row of lives included.
        if (c.classId == NO_ICON_CLASS || c.carriedBy != 0) continue;
        const PanelView v = panel_view(i);
        s32 y = v.bottom;
        const HudWeaponIcon* icon = hud_weaponIcon(c.kind);
        if (icon != nullptr && icon->row >= 0 && (!icon->mapOnly || game_currentMap == MAP_ONLY)) {
            const s32 count = icon->count != 0 ? icon->count : panel_carriedCount(c);
            const s32 h = hud_iconRowHeight[icon->row];
            for (s32 k = 0; k < count; k++) {
                // y starts at the view's bottom and is lowered before each icon, so icons stack
                // upwards and y ends at the top of the highest one.
                y -= HUD_ICON_STEP;
                gfx = overlay_texelRect(gfx, v.left + 4, y, v.left + 4 + ICON_WIDTH, y + h, icon->s,
                                        hud_iconRowFirst[icon->row] + icon->shift);
            }
        }
        if (options & PANEL_LIVES) {
            const s32 lives = player_getStat(i, 4);
            // The lives sit just above the icon stack, or above the view's bottom when there is
            // none. Each mark is 5 pixels wide with a pitch of 6; at most 16 are drawn, so the row
            // ends 99 pixels from the view's left edge. A negative count draws none.
            for (s32 k = 0; k < lives && k < 16; k++)
                gfx = overlay_texelRect(gfx, v.left + 4 + 6 * k, y - 8, v.left + 9 + 6 * k, y - 3, 49, 5);
        }
    }
    return gfx;
}

DisplayListCommand* panel_maps(DisplayListCommand* gfx) {
    const u32 id = frontend_matchFlags & MATCH_FLAG_SECOND_MAP ? MAP_TEXTURE_SECOND : MAP_TEXTURE;
    // The picture is 32 texels wide, so 64 draws it at twice its size and 99 at about 3.09 times.
    // Half of this, 32 or 49 pixels, is its distance from the view's right and top edges.
    const s32 size = panel_scaled() ? 99 : 64;
    const OverlayImage map = {id, 256, 32, 32, 3, 1};
    for (s32 i = 0; i < panel_views(); i++) {
        if (!panel_hasPlayer(i) || characters[i].health == 0) continue;
        const PanelView v = panel_view(i);
        // The map picture in the view's upper right; its dots need the
        // level's map extents, which no record holds.
        gfx = overlay_drawImage(gfx, &map, v.right - size / 2, v.top + size / 2, (float)size / 32.0f, 1, 1, 0);
    }
    return gfx;
}

}  // namespace

// Returns the first entry for the kind, or null when it has none, which callers must test. The
// result points into the constant table and needs no freeing.
const HudWeaponIcon* hud_weaponIcon(s32 kind) {
    for (const HudWeaponIcon& icon : hud_weaponIcons)
        if (icon.kind == kind) return &icon;
    return nullptr;
}

s32 hud_healthDigit(s32 health) {
    // The small-digit texture has cells for 0..11 only: more health shows 11.
    if (health < 0) return 0;
    return health >= HUD_HEALTH_DIGITS ? HUD_HEALTH_DIGITS - 1 : health;
}

// The render mode is emitted only after a successful load and stays in force for what follows, so
// the caller must test *loaded before it draws from the sheet.
DisplayListCommand* hud_loadIconSheet(DisplayListCommand* gfx, s32 sheet, s32* loaded) {
    gfx = overlay_loadIndexed64(gfx, HUD_ICON_SHEET + sheet, loaded);
    if (*loaded) gfx = dl_emit(gfx, ICON_RENDER_MODE, ICON_RENDER_MODE_LOW);
    return gfx;
}

// The order matters: the set-up list and the white text colour come before all the elements, and
// the offsets are worked out before the helpers that index them. The table needs at least nine
// entries, because hud_drawRadar reads offsets[8].
DisplayListCommand* hud_drawScorePanel(DisplayListCommand* gfx) {
    const u16 options = frontend_matchSetup.optionBits;
    gfx = dl_emit(gfx, dl_word(DL_OP_DL), panel_address(hud_panelSetup));
    text_setColour(255, 255, 255, 255);
    s16 offsets[HUD_PANEL_OFFSETS];
    s32 step = 1024;
    for (s32 i = 0; i < HUD_PANEL_OFFSETS; i++) offsets[i] = (s16)i;
    if (panel_scaled()) {
        // At a scale of 1.5 the step is 682 and offset 3 becomes 4, as both casts cut the fraction
        // off.
        step = (s32)(1024.0f / overlay_screenScaleX);
        for (s32 i = 0; i < HUD_PANEL_OFFSETS; i++) offsets[i] = (s16)((float)i * overlay_screenScaleX);
    }
    if (options & PANEL_HEALTH) gfx = panel_healthDigits(gfx, offsets);
    panel_texts(options, offsets);
    if (options & (PANEL_WEAPONS | PANEL_LIVES)) gfx = panel_weaponIcons(gfx, options);
    // A pause request takes away the map and the radar but leaves the digits, texts and icons.
    if (game_pauseRequest) return gfx;
    if (options & PANEL_MAP) gfx = panel_maps(gfx);
    if (options & PANEL_RADAR) gfx = hud_drawRadar(gfx, step, offsets, 0x2C30, 0);
    return gfx;
}

DisplayListCommand* panel_drawRadarBlips(DisplayListCommand* gfx);

// Loads the picture once and then draws one rectangle in the lower left of each view whose
// character is alive. With single set, only view 0 is drawn and the participant table is not
// asked.
DisplayListCommand* hud_drawRadar(DisplayListCommand* gfx, s32 textureStep, const s16* offsets, s32 renderMode,
                                  s32 single) {
    const float s = single ? 1.329f : 1.0f;
    const u32 address = texture_getAddress(HUD_RADAR_TEXTURE, nullptr, OVERLAY_TEXTURE_LEVEL, 0);
    if (address == TEXTURE_NONE) return gfx;
    // 32 x 32 intensity-alpha 8-bit texels, loaded as 16-bit words.
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x700000), address);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x700000), 0x07094250u);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_SYNC), 0);
    // 32 * 32 one-byte texels are 512 words of 16 bits, so the last word's index is 511, 0x1FF.
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), 0x071FF000u);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x680800), 0x00094250u);
    gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE), 0x0007C07Cu);
    // The mask keeps the mode out of the command's top byte. The 0x0F is added, not or-ed, so the
    // mode's lowest hex digit must be 0, as in 0x2C30, which becomes 0x2C3F.
    gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE) + ((u32)renderMode & 0xFFFFFF) + 0x0F, RADAR_OTHER_MODE_LOW);
    const s32 views = single ? 1 : panel_views();
    for (s32 i = 0; i < views; i++) {
        if (!single && !panel_hasPlayer(i)) continue;
        if (characters[i].health < 1) continue;
        const View* view = view_get(i);
        const float factor = panel_scaled() ? 0.858f * view->scaleY : 1.1655011f;
        // Unscaled, the single-player radar is 32 * 1.1655 * 1.329, cut to 49 pixels, and a
        // multiplayer one 37. When scaled, the view's own vertical scale sets the size.
        const s32 size = (s32)((float)RADAR_SIZE * factor * s);
        const PanelView v = panel_view(i);
        const s32 x0 = v.left + offsets[8], y1 = v.bottom - offsets[8];
        gfx = dl_emit(gfx, dl_word(DL_OP_ENV_COLOUR), 0xFFFFFFFFu);
        // Corners are given in quarter pixels, hence the factor 4. The steps fit 32 texels into
        // the size: 1024 * 32 / 49 = 668 for the single radar. Only the horizontal step takes in
        // the caller's screen scale, and a size of 0 is replaced by 1 to keep the division valid.
        gfx = overlay_emitTexRect(gfx, x0 * 4, (y1 - size) * 4, (x0 + size) * 4, y1 * 4, 0, 0, 0,
                                  textureStep * RADAR_SIZE / (size > 0 ? size : 1), 1024 * RADAR_SIZE / (size > 0 ? size : 1));
    }
    return panel_drawRadarBlips(gfx);
}

// The blips of the other characters on the radar: their colour table is the
// game's data, which no piece gives, and the character record holds no radar
// colour index; nothing is drawn.
DisplayListCommand* panel_drawRadarBlips(DisplayListCommand* gfx) {
    port_left_out("panel_drawRadarBlips");
    return gfx;
}
