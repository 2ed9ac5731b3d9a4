// The panels of a multiplayer match: the live match status over the game
// (objective markers, team scores, team icons, team totals) and the match
// table (one row per player) of the pause screen and the results page; the
// texture loads they share with the multiplayer HUD.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    MATCH_PANEL_PLAYERS = 4,
    MATCH_PANEL_TEAMS = 4,
    MATCH_ICON_TEXTURE = 3348,     // the team icon and the small digits
    MATCH_ACCURACY_MAX = 9999,
    MATCH_OBJECTIVE_WAYPOINT = 73,
    MATCH_OBJECTIVE_KIND = 37,
    MATCH_NEAR_DISTANCE = 2500,
};

// The front end's per-player bytes of the match panels.
extern s8 frontend_playerIcon[MATCH_PANEL_PLAYERS];   // negative: no row
extern s8 frontend_awards[4];                         // negative: none
extern s8 frontend_playerNames[MATCH_PANEL_PLAYERS];  // 1-based name index, 0 none
extern s32 frontend_secondCounts[MATCH_PANEL_PLAYERS];
extern s8 frontend_teamIconCounts[MATCH_PANEL_TEAMS];
extern s8 frontend_byPlayer;
extern s32 overlay_teamScoreCache[MATCH_PANEL_TEAMS];
extern s32 overlay_teamTotalsCache[2];
extern u16 overlay_carrierBits;
// The match's flag word: bit 4 a player is near the objective, bit 6 the
// second map picture.
extern u16 frontend_matchFlags;

// A 32 x 32 RGBA 32-bit texture and a 64 x 64 4-bit colour-indexed one with
// its palette, loaded into tile 0; *loaded is 0 (and nothing written) when
// the texture cannot be had.
DisplayListCommand* overlay_loadRgba32(DisplayListCommand* gfx, s32 id, s32* loaded);
DisplayListCommand* overlay_loadIndexed64(DisplayListCommand* gfx, s32 id, s32* loaded);
// A rectangle of screen pixels from texel (s, t) of the loaded texture, one
// texel a pixel.
DisplayListCommand* overlay_texelRect(DisplayListCommand* gfx, s32 x0, s32 y0, s32 x1, s32 y1, s32 s, s32 t);
// The cell of small digit d in texture 3348 (d 0..11).
void overlay_smallDigitCell(s32 d, s32* s, s32* t);

// A player's accuracy in percent: hits x 100 / shots, at most 9999, 0 without shots.
s32 overlay_accuracy(s32 hits, s32 shots);

DisplayListCommand* overlay_drawMatchStatus(DisplayListCommand* gfx, s32 unused, s32 alpha);
DisplayListCommand* overlay_drawTeamIcons(DisplayListCommand* gfx, s32 row, s32 markedTeam, s32 loadTexture,
                                          s32 refresh);
DisplayListCommand* overlay_drawTeamTotals(DisplayListCommand* gfx, s32 row, s32 refresh);
DisplayListCommand* overlay_drawMatchTable(DisplayListCommand* gfx, s32 row, s32 alpha, s32 live);
