// The players' level links (the level-exit zones): the pending map and start
// index of each player, the fade-out that starts them and what follows it.
#include "game/levels/level_link_state.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "game/levels/start_points.h"
#include "game/player/player_record.h"
#include "port_ram.h"

// Each player's link is a target map here and a start index in the next array, and the map byte is
// also the state: LEVEL_LINK_NONE means nothing is pending. player_enterLevelLink fills the slot
// and starts a fade-out; player_updateLevelLinks polls it and, once the fade is done, respawns the
// character within the map or requests a level change.
GAME_BSS2 u8 levelLink_targetMaps[16];
GAME_BSS2 u8 levelLink_startIndexes[16];

namespace {

enum : s32 {
    LINK_PLAYERS = 16,
    LINK_FADE_OUT_TICKS = 10,
    LINK_FADE_IN_TICKS = 50,
    LINK_FADE_TO_BLACK = 1,
    LINK_FADE_FROM_BLACK = 0,
    LINK_CHANGE_KIND = 1,  // a level change request of the links
};
enum : u16 { LINK_HOLD_FLAG = 0x10 };  // holdFlags bit 4: held while the link runs

bool link_validPlayer(s32 player) { return player >= 0 && player < LINK_PLAYERS; }

}  // namespace

void player_resetViewStates(s32 startIndex) {
    memset(levelLink_targetMaps, LEVEL_LINK_NONE, sizeof levelLink_targetMaps);
    memset(levelLink_startIndexes, 0, sizeof levelLink_startIndexes);
    // Slot 0 gets a start index without a pending map, so the update functions ignore it.
    levelLink_startIndexes[0] = (u8)startIndex;
}

void player_enterLevelLink(Character* ch, s32 map, s32 startIndex) {
    if (ch->health == 0) return;
    // A character put at a start point with a positive start value takes no link.
    if (ch->brain != nullptr && ch->brain->aimStance > 0) return;
    if (ch->player != nullptr) {
        s32 p = ((Player*)ch->player)->playerNumber;
        // A link already pending wins, so standing in the zone does not restart the fade at every
        // call.
        if (!link_validPlayer(p) || levelLink_targetMaps[p] != LEVEL_LINK_NONE) return;
        fade_start(0, 0, 0, LINK_FADE_OUT_TICKS, LINK_FADE_TO_BLACK, p);
        levelLink_targetMaps[p] = (u8)map;
        levelLink_startIndexes[p] = (u8)startIndex;
        ch->holdFlags |= LINK_HOLD_FLAG;
    } else if (map == (s32)game_currentMap) {
        startPoint_respawnCharacter(ch, startIndex);
    }
}

void player_cancelLevelLink(s32 player) {
    if (!link_validPlayer(player)) return;
    levelLink_targetMaps[player] = LEVEL_LINK_NONE;
    // The zero-length fade to black comes first so that the fade-in starts from a black screen.
    fade_start(0, 0, 0, 0, LINK_FADE_TO_BLACK, player);
    fade_start(0, 0, 0, LINK_FADE_IN_TICKS, LINK_FADE_FROM_BLACK, player);
}

void player_updateLevelLink(s32 player) {
    if (!link_validPlayer(player) || levelLink_targetMaps[player] == LEVEL_LINK_NONE) return;
    Character* ch = player_get(player)->character;
    if (ch == nullptr) return;
    // Tested before the fade, so a death during the fade-out drops the link.
    if (ch->health == 0) {
        levelLink_targetMaps[player] = LEVEL_LINK_NONE;
        fade_start(0, 0, 0, LINK_FADE_IN_TICKS, LINK_FADE_FROM_BLACK, player);
        return;
    }
    if (!fade_isDone(player)) return;
    s32 map = levelLink_targetMaps[player];
    if (map == (s32)game_currentMap) {
        s32 index = levelLink_startIndexes[player];
        player_cancelLevelLink(player);
        startPoint_respawnCharacter(ch, index);
    } else {
        // The slot stays set, so the request repeats at each update until the slot is cleared. The
        // start index is not passed along; it remains in levelLink_startIndexes.
        game_requestLevelChange(LINK_CHANGE_KIND, map, 0, 0, 0);
    }
}

void player_updateLevelLinks() {
    if (playerRecords == nullptr) return;
    for (s32 p = 0; p <= (s32)playerCountMinusOne && p < LINK_PLAYERS; p++) player_updateLevelLink(p);
}
