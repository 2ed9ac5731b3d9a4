// The players' statistics: one setter and one getter by kind over the
// player block, the level-start resets of the block and of the two start
// values, the per-frame health copy, the HUD's per-level reset and the kind
// families.
#include "game/levels/player_stats.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/flow/level_load.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "port.h"
#include "game/frontend/match_start.h"
#include "game/frontend/hud.h"
#include "game/levels/start_points.h"
#include "port_ram.h"

GAME_BSS2 PlayerBlock player_block;
GAME_BSS2 u8 player_levelStartValues[PLAYER_START_VALUES];
GAME_BSS2 HudLevelState hud_levelState;

namespace {

enum : s32 {
    STAT_SYNCED_PLAYERS = 4,  // players whose health follows their character
};

// Each player's start value of PlayerStat.stateA.
const s8 player_startStateA[PLAYER_STATS] = {};

// The HUD's points: the six health pieces, then the display's hidden place.
const s16 hud_points[7][3] = {{-83, 0, -166}, {83, 0, -166}, {-83, 0, 0}, {83, 0, 0},
                              {-83, 0, 166},  {83, 0, 166},  {-1500, 580, -1668}};
enum : s32 { HUD_POINT_HIDDEN = 6 };
const float HUD_FOV_V = 50.0f, HUD_FOV_H = 60.6f, HUD_NEAR = 53.0f, HUD_FAR = 20000.0f, HUD_SCALE = 1.0f;

// A family's kinds, its head first; a list ends with -1.
const s16 kind_families[][22] = {
    {0, 1, 2, 3, 4, 59, 117, 128, 130, 136, 144, 150, 152, 156, 157, 159, 160, 176, 177, 178, 180, -1},
    {90, 95, 116, 122, 141, -1},
    {58, 61, -1},
    {80, 154, 155, -1},
    {16, 56, -1},
    {83, 165, -1},
    {5, 173, 174, 175, -1},
};

PlayerStat* player_stat(s32 player) {
    return player >= 0 && player < PLAYER_STATS ? &player_block.stats[player] : nullptr;
}

bool player_livesFixed() { return (frontend_optionWord & FRONTEND_OPTION_FIXED_LIVES) != 0; }

// Sums are taken in int and clamped before they are stored in the byte.
s8 stat_clampByte(s32 v, s32 low, s32 high) { return (s8)(v < low ? low : v > high ? high : v); }

}  // namespace

void player_setStat(s32 player, s32 kind, s32 value) {
    PlayerStat* s = player_stat(player);
    if (s == nullptr) return;
    switch (kind) {
    case STAT_SET_STATE_A: s->stateA = value; break;
    case STAT_SET_STATE_B: s->stateB = value; break;
    case STAT_SET_LIVES: s->lives = (s8)(player_livesFixed() ? PLAYER_FIXED_LIVES : value); break;
    case STAT_ADD_LIVES: s->lives = stat_clampByte(s->lives + value, -128, PLAYER_DEFAULT_LIVES); break;
    case STAT_LOSE_LIVES:
        if (!player_livesFixed()) s->lives = (s8)(s->lives - value);
        break;
    case STAT_SET_HEALTH: s->health = (s8)value; break;
    case STAT_ADD_HEALTH: s->health = stat_clampByte(s->health + value, -128, PLAYER_MAX_HEALTH); break;
    case STAT_LOSE_HEALTH: s->health = stat_clampByte(s->health - value, 0, 127); break;
    case STAT_SET_TAG: s->tag = (u8)value; break;
    case STAT_SET_SCORE: s->score = value; break;
    case STAT_ADD_SCORE:
        if (!(game_multiplayer && frontend_scoreFreeze != 0)) s->score += value;
        break;
    case STAT_LOSE_SCORE: s->score = s->score - value > 0 ? s->score - value : 0; break;
    default: break;
    }
}

s32 player_getStat(s32 player, s32 kind) {
    const PlayerStat* s = player_stat(player);
    if (s == nullptr) return 0;
    switch (kind) {
    case STAT_GET_PRESENT: return (player_block.presenceMask >> player) & 1;
    case STAT_GET_STATE_A: return s->stateA;
    case STAT_GET_STATE_B: return s->stateB;
    case STAT_GET_LIVES: return s->lives;
    case STAT_GET_HEALTH: return s->health;
    case STAT_GET_TAG: return s->tag;
    case STAT_GET_SCORE: return s->score;
    default: return player;
    }
}

void player_clearBlock() { memset(&player_block, 0, sizeof player_block); }

void player_resetStats(s32 modeWord, s32 presenceMask) {
    player_clearBlock();
    player_block.modeWord = (u32)modeWord;
    for (s32 n = 0; n < PLAYER_STATS; n++) {
        if ((presenceMask & (1 << n)) == 0) continue;
        PlayerStat* s = &player_block.stats[n];
        s->stateA = player_startStateA[n];
        s->health = PLAYER_DEFAULT_HEALTH;
        player_setStat(n, STAT_SET_LIVES, PLAYER_DEFAULT_LIVES);
        if (game_multiplayer) s->score = 0;
        player_levelStartValues[0] = player_levelStartValues[1] = PLAYER_START_VALUE_HIGH;
    }
    player_block.presenceMask = (u16)presenceMask;
    game_carriedValue = 0;
}

void player_setStartValues() {
    u8 v = game_multiplayer || progress_isSet(LEVEL_PROGRESS_START_VALUES) ? PLAYER_START_VALUE_HIGH
                                                                            : PLAYER_START_VALUE_LOW;
    player_levelStartValues[0] = player_levelStartValues[1] = v;
}

void player_setLevelStartValues(s32, s32 value) {
    player_levelStartValues[0] = player_levelStartValues[1] = (u8)value;
}

void player_copyCarriedValues(s32 presenceMask) {
    if (startPoints_spread) return;
    for (s32 n = 0; n < STAT_SYNCED_PLAYERS; n++)
        if (presenceMask & (1 << n)) player_block.stats[n].health = (s8)characters[n].health;
}

void level_resetCounters() {
    HudLevelState* h = &hud_levelState;
    for (s32 i = 0; i < 3; i++) h->slide[i] = (float)hud_points[HUD_POINT_HIDDEN][i];
    for (float& s : h->popScales) s = 1.0f;
    memset(h->recordBytes, 0, sizeof h->recordBytes);
    h->displayedCount = h->popCount = 0;
    h->showTimer = h->countdown = 0;
    memset(h->area, 0, sizeof h->area);
    hud_resetLevel();
    mtx_perspectiveFixed(&h->projection, &h->projectionNorm, HUD_FOV_V, HUD_FOV_H, HUD_NEAR, HUD_FAR, HUD_SCALE);
}

s32 kind_familyHead(const Character* ch) {
    s32 kind = ch->kind;
    for (const auto& family : kind_families)
        for (s32 i = 0; family[i] >= 0; i++)
            if (family[i] == kind) return family[0];
    return kind;
}

// The rule's fields of the Player record (its action code, state lock, two
// timers, word, three speeds and boost) have no known places in the record.
void level_rule24(Player*, s32, u32*) { port_left_out("level_rule24"); }
