// The match panels. Rows are given in quarter pixels for the status and in
// pixels for the match table, as their callers pass them.
#include "game/frontend/match_panels.h"

#include "game/characters/character.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/texture.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/flow/waypoint_routes.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/multiplayer_menus.h"
#include "game/frontend/overlay_draw.h"
#include "game/frontend/setup.h"
#include "game/frontend/text.h"
#include "game/levels/player_stats.h"
#include "port_ram.h"

// Draws the live match status, the team icons and totals, and the match table by appending to a
// display list. The drawing functions take the write position and return the new one, which the
// caller must go on with. A texture load replaces the one before it, so the order of loads and
// rectangles matters, and loaders report through a flag whether there was a texture at all. Scores
// and totals go through caches: a call with refresh set reads them anew, and one without shows
// what was read last.
GAME_DATA2 s8 frontend_playerIcon[MATCH_PANEL_PLAYERS] = {-1, -1, -1, -1};
// A negative entry is no award; otherwise the low two bits pick one of four 16 by 16 cells.
GAME_DATA2 s8 frontend_awards[4] = {-1, -1, -1, -1};
// Counts from one: 3 is text 94 + 2 = 96, while 0 falls back to 94, the same text as 1.
GAME_BSS2 s8 frontend_playerNames[MATCH_PANEL_PLAYERS];
GAME_BSS2 s32 frontend_secondCounts[MATCH_PANEL_PLAYERS];
// The length of a team's icon row; how many of them are lit comes from the score cache.
GAME_BSS2 s8 frontend_teamIconCounts[MATCH_PANEL_TEAMS];
GAME_BSS2 s8 frontend_byPlayer;
GAME_BSS2 s32 overlay_teamScoreCache[MATCH_PANEL_TEAMS];
GAME_BSS2 s32 overlay_teamTotalsCache[2];
// Bit i stands for player i; status_scan builds the word anew each time.
GAME_BSS2 u16 overlay_carrierBits;
GAME_BSS2 u16 frontend_matchFlags;

namespace {

// OPTION_TOTALS covers two ways of counting. The bits of OPTION_PLAYER_TOTALS take the scores of 0
// and 1 as they are; the 0x0300 left over sums over the players, by health for 0x0100 and by match
// score otherwise.
enum : u16 {
    OPTION_TEAM_ICONS = 0x0001,
    OPTION_TEAM_SCORES = 0x0008,
    OPTION_TOTALS_BY_HEALTH = 0x0100,
    OPTION_SECOND_MARKERS = 0x4000,
    OPTION_TOTALS = 0x6340,
    OPTION_PLAYER_TOTALS = 0x6040,
    FLAG_NEAR_OBJECTIVE = 0x0010,
};

enum : u32 {
    PANEL_COMBINE = dl_word(DL_OP_COMBINE, 0x12FE25), PANEL_COMBINE_LOW = 0xFFFFF3F9u,
    TABLE_COMBINE = dl_word(DL_OP_COMBINE, 0x12D225), TABLE_COMBINE_LOW = 0xFFA7FFFFu,
    PANEL_OTHER_MODE = dl_word(DL_OP_OTHER_MODE, 0x002C3F), PANEL_OTHER_MODE_LOW = 0x00504244u,
    GREY = 0x40404040u,
};

enum : s32 {
    AWARD_TEXTURE = 2115,
    NAME_TEXT_BASE = 94,
    IN_GAME_NAME_SHIFT = 85,
    TABLE_ROW_STEP = 15,
    PARTNER_KIND = MATCH_PARTNER_KIND,
    NO_TEAM = 10,
};

// Cell d is in column d & 3 and row d >> 2: 7 is column 3, row 1, so texel 21, 8.
const s32 digitColumns[4] = {1, 8, 15, 21};
const s32 digitRows[3] = {0, 8, 16};

inline u32 panel_address(const void* p) { return (u32)(uintptr_t)p; }

// The cast turns a negative team into a large number, so one test catches both ends and a team
// outside 0 to 9 gets colour row 4.
DisplayListCommand* panel_colour(DisplayListCommand* gfx, s32 team, s32 alpha) {
    const u8* rgb = menu_teamColours[(u32)team < 10u ? team : 4];
    return dl_emit(gfx, dl_word(DL_OP_ENV_COLOUR),
                   (u32)rgb[0] << 24 | (u32)rgb[1] << 16 | (u32)rgb[2] << 8 | (u32)(alpha & 255));
}

s32 panel_teams() { return menu_teamCount > 0 ? menu_teamCount : 0; }
// The 292 pixels are split evenly, 73 each for 4 teams. With no teams the full width comes back,
// which also avoids a division by zero.
s32 panel_columnWidth() { return panel_teams() > 0 ? 292 / panel_teams() : 292; }

s32 panel_modeKind() { return menu_currentEntry()->kind; }

// Held between 0 and FRONTEND_SLOTS, because loops here index the slot tables with it.
s32 panel_players() {
    const s32 n = frontend_matchSetup.playerCount;
    return n < 0 ? 0 : n > FRONTEND_SLOTS ? FRONTEND_SLOTS : n;
}

// When there is no texture nothing is emitted and loaded stays 0. The caller must then skip its
// rectangles, or they would show whatever was loaded before.
DisplayListCommand* panel_loadImage(DisplayListCommand* gfx, const OverlayImage& image, s32* loaded) {
    *loaded = 0;
    const u32 address = texture_getAddress((s32)image.texture, nullptr, OVERLAY_TEXTURE_LEVEL, 0);
    if (address == TEXTURE_NONE) return gfx;
    s32 count = 0;
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE) | (u32)image.format << 21 | 2u << 19, address);
    gfx = overlay_setImageTile(gfx, &image, &count);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_SYNC), 0);
    // A block load takes at most 2048 texels and the command holds the count less one, hence the
    // limit of 2047. The top byte names tile 7, used here for loading.
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), 0x07000000u | (u32)((count - 1 > 2047 ? 2047 : count - 1) << 12));
    *loaded = 1;
    return gfx;
}

}  // namespace

// Loads a 32 by 32 texture of 32-bit texels through tile 7 and describes it in tile 0 for drawing.
// In the block word 0x3FF is 1024 texels less one, and in the tile size 0x7C is 31 in quarter
// texels.
DisplayListCommand* overlay_loadRgba32(DisplayListCommand* gfx, s32 id, s32* loaded) {
    *loaded = 0;
    const u32 address = texture_getAddress(id, nullptr, OVERLAY_TEXTURE_LEVEL, 0);
    if (address == TEXTURE_NONE) return gfx;
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x180000), address);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x180000), 0x07094250u);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), 0x073FF000u);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x181000), 0x00094250u);
    gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE), 0x0007C07Cu);
    *loaded = 1;
    return gfx;
}

// A 64 by 64 image of 4-bit indices is 2048 bytes, so it is loaded as 1024 texels of 16 bits and
// only afterwards described in tile 0 as 4-bit. The 0xFC in the tile size is 63 in quarter texels.
DisplayListCommand* overlay_loadIndexed64(DisplayListCommand* gfx, s32 id, s32* loaded) {
    *loaded = 0;
    const u32 address = texture_getAddress(id, nullptr, OVERLAY_TEXTURE_LEVEL, 0);
    if (address == TEXTURE_NONE) return gfx;
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x500000), address);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x500000), 0x07098260u);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), 0x073FF000u);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x400800), 0x00098260u);
    gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE), 0x000FC0FCu);
    // The palette: 16 colours 2048 bytes behind the texels, into tile 6.
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x100000), address + 2048);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_TLUT), 0x0603C000u);
    *loaded = 1;
    return gfx;
}

// Takes whole pixels and texels. The command wants quarter pixels, texel positions in 1/32 and
// steps in 1/1024: x 142 becomes 568, s 50 becomes 1600, and a step of 1024 draws one texel per
// pixel.
DisplayListCommand* overlay_texelRect(DisplayListCommand* gfx, s32 x0, s32 y0, s32 x1, s32 y1, s32 s, s32 t) {
    return overlay_emitTexRect(gfx, x0 * 4, y0 * 4, x1 * 4, y1 * 4, 0, s * 32, t * 32, 1024, 1024);
}

// Clamping keeps both tables from being read past their end: 10 gives s 15, t 16, and 50 is drawn
// as cell 11.
void overlay_smallDigitCell(s32 d, s32* s, s32* t) {
    // The texture holds twelve cells, 0..11.
    if (d < 0) d = 0;
    if (d > 11) d = 11;
    *s = digitColumns[d & 3];
    *t = digitRows[d >> 2];
}

// Whole percent, rounded down: 7 hits from 9 shots is 77. No shots gives 0 instead of a division
// by zero, and the cap covers hits that outnumber the shots.
s32 overlay_accuracy(s32 hits, s32 shots) {
    if (shots < 1) return 0;
    const s32 p = hits * 100 / shots;
    return p > MATCH_ACCURACY_MAX ? MATCH_ACCURACY_MAX : p;
}

// ---- The live match status ----

namespace {

struct StatusScan {
    bool near;
    s32 marked;   // the carrier's team, -1 none
    u8 markers;   // bits 1 (team 1), 2 (team 0), 4 (second set)
};

// Without the waypoint no player can match. The near flag is set here but not cleared, so
// overlay_drawMatchStatus has to clear it before each scan.
StatusScan status_scan(u16 options) {
    StatusScan scan = {false, -1, 0};
    overlay_carrierBits = 0;
    const s32 waypoint = waypoint_findById(MATCH_OBJECTIVE_WAYPOINT);
    float wx = 0, wy = 0, wz = 0;
    if (waypoint >= 0) waypoint_getPosition(waypoint, &wx, &wy, &wz);
    for (s32 i = 0; i < panel_players() && i < CHARACTER_SLOTS; i++) {
        const Character& c = characters[i];
        // No carrier byte is kept by the character record: only the
        // objective's nearness marks a player here.
        if (c.kind == MATCH_OBJECTIVE_KIND && waypoint >= 0) {
            const float dx = c.posX - wx, dz = c.posZ - wz;
            const float near = (float)MATCH_NEAR_DISTANCE;
            // Squares are compared to save a root, and height is left out, so a player far above
            // or below still counts as near.
            if (dx * dx + dz * dz < near * near) {
                scan.near = true;
                frontend_matchFlags |= FLAG_NEAR_OBJECTIVE;
                overlay_carrierBits |= (u16)(1u << i);
            }
        }
    }
    (void)options;
    return scan;
}

// Needs the icon texture loaded already: the team's icon and the digits are cells of the same
// image.
DisplayListCommand* status_teamScores(DisplayListCommand* gfx, s32 row, s32 alpha) {
    const s32 w = panel_columnWidth();
    for (s32 j = 0; j < panel_teams(); j++) {
        gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
        gfx = panel_colour(gfx, j, alpha);
        s32 score = player_getStat(j, STAT_GET_SCORE);
        if (score < 0) score = 0;
        if (score > 99999) score = 99999;
        s32 digits = 1;
        for (s32 v = score; v >= 10; v /= 10) digits++;
        // With 2 teams a column is 146 wide, so the digits start at 73 + 10 = 83 and at 229, with
        // the icon in the 7 pixels to their left.
        s32 x = w / 2 + 10 + j * w;
        const s32 y = row / 4;
        gfx = overlay_texelRect(gfx, x - 7, y, x, y + 7, 14, 16);
        for (s32 k = digits - 1; k >= 0; k--) {
            // p becomes 10 to the power k, so the digits come out from the left: 305 runs through
            // k = 2, 1, 0 and gives 3, 0 and 5, each 6 pixels further on.
            s32 p = 1;
            for (s32 n = 0; n < k; n++) p *= 10;
            s32 s, t;
            overlay_smallDigitCell(score / p % 10, &s, &t);
            gfx = overlay_texelRect(gfx, x, y, x + 5, y + 7, s, t);
            x += 6;
        }
    }
    return gfx;
}

// The loads here replace the icon texture, so the scores and the team icons have to be drawn
// before this.
DisplayListCommand* status_markers(DisplayListCommand* gfx, const StatusScan& scan, s32 row, s32 alpha) {
    const u16 options = frontend_matchSetup.optionBits;
    s32 loaded = 0;
    if (scan.near || scan.marked >= 0) {
        gfx = overlay_loadIndexed64(gfx, options & OPTION_SECOND_MARKERS ? 3351 : 3350, &loaded);
        if (loaded) {
            gfx = dl_emit(gfx, dl_word(DL_OP_ENV_COLOUR), 0xFFFFFF00u | (u32)(alpha & 255));
            if (scan.near) gfx = overlay_texelRect(gfx, 142, 3, 154, 18, 50, 51);
            if (scan.marked >= 0) {
                if (options & OPTION_SECOND_MARKERS) gfx = overlay_texelRect(gfx, 136, 3, 148, 18, 48, 42);
                else if (!(options & OPTION_TEAM_ICONS)) gfx = overlay_texelRect(gfx, 142, 14, 154, 25, 50, 38);
                else gfx = overlay_texelRect(gfx, 142, 3, 154, 14, 50, 26);
            }
        }
    }
    if (scan.markers == 0) return gfx;
    const bool narrow = (scan.markers & 4) != 0;
    const OverlayImage image = {narrow ? 3345u : 3344u, 256, (u16)(narrow ? 16 : 32), 32, 0, 3};
    gfx = panel_loadImage(gfx, image, &loaded);
    if (!loaded) return gfx;
    const s32 y = row / 4;
    if (scan.markers & 1) gfx = overlay_texelRect(gfx, 40, y - 4, 56, y + 12, 0, 16);
    if (scan.markers & 2) gfx = overlay_texelRect(gfx, 236, y - 4, 252, y + 12, 16, 16);
    if (scan.markers & 4) gfx = overlay_texelRect(gfx, 148, 3, 160, 18, 0, 16);
    return gfx;
}

}  // namespace

DisplayListCommand* overlay_drawMatchStatus(DisplayListCommand* gfx, s32 unused, s32 alpha) {
    MatchSetup& s = frontend_matchSetup;
    const s32 row = playerCountMinusOne > 0 ? 408 : 800;
    frontend_matchFlags &= (u16)~FLAG_NEAR_OBJECTIVE;
    gfx = dl_emit(gfx, dl_word(DL_OP_DL), panel_address(overlay_setupList));
    // Comes after the setup list, so this combine mode is in force whatever the list sets.
    gfx = dl_emit(gfx, PANEL_COMBINE, PANEL_COMBINE_LOW);
    StatusScan scan = status_scan(s.optionBits);
    // The markers blink: shown only in the later part of every 32 frames.
    if ((game_frameCounter & 31) <= 10) {
        // The carrier bits blink along with the markers, while FLAG_NEAR_OBJECTIVE stays as the
        // scan left it through all 32 frames.
        overlay_carrierBits = 0;
        scan = {false, -1, 0};
    }
    if (s.optionBits & (OPTION_TEAM_ICONS | OPTION_TEAM_SCORES)) {
        s32 loaded = 0;
        gfx = overlay_loadRgba32(gfx, MATCH_ICON_TEXTURE, &loaded);
        gfx = dl_emit(gfx, PANEL_OTHER_MODE, PANEL_OTHER_MODE_LOW);
        if (loaded && (s.optionBits & OPTION_TEAM_SCORES)) gfx = status_teamScores(gfx, row, alpha);
    }
    // With loadTexture 0 the icons rely on the load above, and with refresh 0 the number lit
    // follows the cached scores. It must therefore stay behind that block.
    if (s.optionBits & OPTION_TEAM_ICONS) gfx = overlay_drawTeamIcons(gfx, row, scan.marked, 0, 0);
    gfx = status_markers(gfx, scan, row, alpha);
    if (s.optionBits & OPTION_TOTALS) gfx = overlay_drawTeamTotals(gfx, row, 1);
    return gfx;
}

DisplayListCommand* overlay_drawTeamIcons(DisplayListCommand* gfx, s32 row, s32 markedTeam, s32 loadTexture,
                                          s32 refresh) {
    s32 loaded = 1;
    if (loadTexture) {
        gfx = overlay_loadRgba32(gfx, MATCH_ICON_TEXTURE, &loaded);
        gfx = dl_emit(gfx, PANEL_COMBINE, PANEL_COMBINE_LOW);
    }
    // With no teams set up, each possible team is looked at and centred on 146, the middle of the
    // 292 pixels.
    const s32 teams = panel_teams() > 0 ? panel_teams() : MATCH_PANEL_TEAMS;
    const s32 w = panel_teams() > 0 ? panel_columnWidth() : 292;
    // A bit is set for a team while at least one of its characters has health left.
    u32 present = 0;
    for (s32 i = 0; i < panel_players() && i < CHARACTER_SLOTS; i++)
        if (characters[i].health != 0 && (u32)frontend_slotTeam[i] < (u32)MATCH_PANEL_TEAMS)
            present |= 1u << frontend_slotTeam[i];
    const s32 y = row / 4;
    for (s32 j = 0; j < teams && j < MATCH_PANEL_TEAMS; j++) {
        // Read before the skip below, so the cache is also filled for a team whose icons are not
        // drawn; the match table prints from it.
        if (refresh) overlay_teamScoreCache[j] = player_getStat(j, STAT_GET_SCORE);
        const s32 centre = panel_teams() > 0 ? w / 2 + j * w : 146;
        if (!(present >> j & 1) || !loaded) continue;
        gfx = panel_colour(gfx, j, 255);
        const s32 count = frontend_teamIconCounts[j];
        const s32 lit = overlay_teamScoreCache[j] + (j == markedTeam ? 1 : 0);
        for (s32 k = 0; k < count; k++) {
            // The icons before lit keep the team colour; here it turns grey and stays so for the
            // rest. With count 5 and lit 2, icons 0 and 1 are coloured and 2 to 4 are grey.
            if (k == lit) gfx = dl_emit(gfx, dl_word(DL_OP_ENV_COLOUR), GREY);
            // Eight pixels an icon, half of the row on each side of the centre: 5 icons around 73
            // start at 53, 61, 69, 77 and 85.
            const s32 x = centre - 4 * count + 8 * k;
            gfx = overlay_texelRect(gfx, x, y, x + 7, y + 7, 14, 16);
        }
    }
    // The mask drops bits beyond the last team: with 2 teams and only team 0 present, bit 1 alone
    // is left and team 1 gets the mark.
    const u32 absent = ~present & ((1u << teams) - 1);
    if (absent != 0) {
        // Waits until the icons are done, because this load takes the place of their texture.
        gfx = overlay_loadIndexed64(gfx, 3351, &loaded);
        for (s32 j = 0; j < teams && loaded; j++) {
            if (!(absent >> j & 1)) continue;
            const s32 centre = panel_teams() > 0 ? w / 2 + j * w : 146;
            gfx = panel_colour(gfx, j, 255);
            gfx = overlay_texelRect(gfx, centre - 8, y - 6, centre + 8, y + 10, 48, 20);
        }
    }
    return dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
}

DisplayListCommand* overlay_drawTeamTotals(DisplayListCommand* gfx, s32 row, s32 refresh) {
    const u16 options = frontend_matchSetup.optionBits;
    const bool narrow = (options & OPTION_SECOND_MARKERS) || panel_modeKind() == 8;
    // Kind 8 goes before the option: it takes 3346, otherwise the second markers take 3345, and
    // 3344 serves the rest.
    const u32 id = !narrow ? 3344u : (options & OPTION_SECOND_MARKERS) && panel_modeKind() != 8 ? 3345u : 3346u;
    const OverlayImage image = {id, 256, (u16)(narrow ? 16 : 32), 32, 0, 3};
    if (refresh) {
        s32 totals[2] = {0, 0};
        if (options & OPTION_PLAYER_TOTALS) {
            totals[0] = player_getStat(0, STAT_GET_SCORE);
            totals[1] = player_getStat(1, STAT_GET_SCORE);
        } else {
            for (s32 i = 0; i < panel_players(); i++) {
                const s32 team = frontend_slotTeam[i];
                if (team != 0 && team != 1) continue;
                // Health is read as a signed byte and a negative value adds nothing: 200 reads as
                // -56 and counts as 0. Slots beyond the characters count as 0 too.
                s32 v = options & OPTION_TOTALS_BY_HEALTH ? (i < CHARACTER_SLOTS ? (s8)characters[i].health : 0)
                                                          : frontend_matchScore(i);
                totals[team] += v < 0 ? 0 : v;
            }
        }
        overlay_teamTotalsCache[0] = totals[0];
        overlay_teamTotalsCache[1] = totals[1];
    }
    s32 loaded = 0;
    gfx = panel_loadImage(gfx, image, &loaded);
    const s32 y = row / 4;
    if (loaded) {
        gfx = overlay_texelRect(gfx, 66, y - 4, 82, y + 12, 0, 0);
        gfx = overlay_texelRect(gfx, 198, y - 4, 214, y + 12, 0, 0);
    }
    text_setColour(192, 192, 192, 255);
    // The left number is team 1's and the right one team 0's.
    text_printAt(79, y - 3, 128, " %d", overlay_teamTotalsCache[1]);
    text_printAt(211, y - 3, 128, " %d", overlay_teamTotalsCache[0]);
    return gfx;
}

// ---- The match table ----

namespace {

DisplayListCommand* table_awards(DisplayListCommand* gfx, s32 alpha) {
    gfx = dl_emit(gfx, dl_word(DL_OP_ENV_COLOUR), 0xFFFFFF00u | (u32)(alpha & 255));
    gfx = dl_emit(gfx, TABLE_COMBINE, TABLE_COMBINE_LOW);
    s32 loaded = 0;
    gfx = overlay_loadRgba32(gfx, AWARD_TEXTURE, &loaded);
    if (!loaded) return gfx;
    s32 g = 72;
    for (s8 b : frontend_awards) {
        // A skipped award leaves no gap, as g moves on only for one that is drawn.
        if (b < 0) continue;
        // An award of 3 takes the cell at 16, 16 and an award of 2 the one at 0, 16.
        gfx = overlay_texelRect(gfx, 72, g - 2, 88, g + 14, (b & 1) * 16, ((b & 3) >> 1) * 16);
        g += 18;
    }
    return gfx;
}

// The shots and hits of a player's result record.
s32 table_hits(s32 i) { return (u16)frontend_resultCounter(i, MATCH_HITS); }
// The MATCH_SPARE counter serves as the shot count that the accuracy divides by.
s32 table_shots(s32 i) { return frontend_resultCounter(i, MATCH_SPARE); }
s32 table_secondCount(s32 i) { return frontend_resultCounter(i, MATCH_HITS_TAKEN); }

}  // namespace

// Players are taken in order, and one who is skipped leaves no empty row. Kinds 11 and 12 have no
// table: the awards take its place, and only when the call is not live.
DisplayListCommand* overlay_drawMatchTable(DisplayListCommand* gfx, s32 row, s32 alpha, s32 live) {
    const MatchSetup& s = frontend_matchSetup;
    const s32 kind = panel_modeKind();
    if (kind == 11 || kind == 12) return live ? gfx : table_awards(gfx, alpha);
    if (frontendPage != FRONTEND_PAGE_IN_GAME && frontend_byPlayer) row -= 40;
    const bool teamScores = (s.optionBits & OPTION_TEAM_ICONS) != 0;
    // Team scores need one more column, so the row starts 26 pixels further left and the columns
    // behind the scores move 30 to the right: accuracy lands at 144 instead of 140.
    const s32 base = teamScores ? 26 : 52;
    const s32 shift = teamScores ? 30 : 0;
    // The in-game text bank holds the names 85 places lower: name value 3 is text 96, and 96 - 85
    // = 11 there.
    const s32 nameShift = frontend_textBank == TEXT_BANK_IN_GAME ? IN_GAME_NAME_SHIFT : 0;
    bool first = true;
    s32 loaded = 0;
    for (s32 i = 0; i < MATCH_PANEL_PLAYERS; i++) {
        if (frontend_playerIcon[i] < 0 || frontend_participantKind[i] == PARTNER_KIND) continue;
        if (kind == 8 && (u32)frontend_slotTeam[i] >= (u32)NO_TEAM) continue;
        // Loading waits for the first row that is really drawn, so an empty table emits no load.
        if (first) {
            gfx = overlay_loadRgba32(gfx, AWARD_TEXTURE, &loaded);
            first = false;
        }
        const s32 team = frontend_slotTeam[i];
        const u8* rgb = menu_teamColours[(u32)team < 10u ? team : 4];
        text_setColour(rgb[0], rgb[1], rgb[2], alpha);
        const s32 b = frontend_playerIcon[i];
        const s32 iconX = teamScores ? 34 : 60;
        if (loaded) gfx = overlay_texelRect(gfx, iconX, row - 2, iconX + 16, row + 14, (b & 1) * 16, ((b & 3) >> 1) * 16);
        const s32 p = overlay_accuracy(table_hits(i), table_shots(i));
        const s32 name = frontend_playerNames[i] > 0 ? frontend_playerNames[i] - 1 + NAME_TEXT_BASE : NAME_TEXT_BASE;
        text_printAt(base + 60, row, 129, "%s", frontend_text(name - nameShift));
        // Printed from the cache, which the icon call at the end refreshes only after the rows, so
        // a live row shows the score of the refresh before.
        if (teamScores) text_printAt(base + 84, row, 129, "%d", overlay_teamScoreCache[(u32)team < 4u ? team : 0]);
        text_printAt(base + 88 + shift, row, 129, "%d%%", p);
        text_printAt(base + 114 + shift, row, 129, "%d", frontend_matchScore(i));
        // Kind 1 leaves this column empty; elsewhere a character of kind 9 gets an X in place of
        // the count.
        if (kind != 1) {
            const bool crossed = characters[i].kind == 9 || (i == 0 && characters[0].kind == 9);
            if (crossed) text_printAt(base + 144 + shift, row, 129, "X");
            else text_printAt(base + 144 + shift, row, 129, "%d", table_secondCount(i));
        }
        text_printAt(base + 174 + shift, row, 129, "%d", frontend_secondCounts[i]);
        row += TABLE_ROW_STEP;
    }
    const bool inGameBank = frontend_textBank == TEXT_BANK_IN_GAME;
    if (s.optionBits & OPTION_TOTALS) {
        gfx = dl_emit(gfx, dl_word(DL_OP_DL), panel_address(overlay_setupList));
        gfx = dl_emit(gfx, PANEL_COMBINE, PANEL_COMBINE_LOW);
        gfx = overlay_drawTeamTotals(gfx, 800, inGameBank);
    }
    // Loads its own texture, since the rows and totals have loaded others, and -1 matches no team,
    // so no extra icon is lit.
    if (live && teamScores) gfx = overlay_drawTeamIcons(gfx, 800, -1, 1, inGameBank);
    return gfx;
}
