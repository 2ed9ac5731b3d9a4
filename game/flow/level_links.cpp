/*
 * Finds and fires link records by a 16-bit code whose top four bits are the system and whose low
 * twelve are the id. The searches run from the front, so the first record that lists a code wins.
 * Firing applies all the codes of a record and then empties it, which keeps it from firing twice.
 * The load reads the records, converts them and shifts the codes of system 2 by the spawn-index
 * base, so that base must be set beforehand. Each further rebase would add it again.
 */
#include "game/flow/level_links.h"

#include "game/characters/character_slots.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/character_death.h"
#include "game/characters/character_motion.h"
#include "game/core/rom_assets.h"
#include "game/levels/level_link_state.h"
#include "game/levels/player_stats.h"
#include "game/levels/level_resets.h"
#include "game/core/placement_geometry.h"
#include "game/levels/placement.h"
#include "game/levels/tether.h"
#include "game/levels/waypoint.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/level_state.h"
#include "game/levels/level_env.h"
#include "game/levels/prop_passes.h"
#include "port_convert.h"
#include "port_ram.h"

GAME_BSS LevelLink* levelLinks;
GAME_BSS s32 levelLinkCount;

enum : s32 {
    LINK_SYSTEM_PROP = 2,
    LINK_SYSTEM_DRAW_RECORD = 3,
    LINK_DRAW_STATE = 2,
    LINK_SYSTEM_CHARACTER = 2,  // at load: characters by spawn index
    LINK_RECORD_SIZE = 24,
};

// The codes of a record; a count beyond the record's eight is cut to them.
static s32 levelLink_codes(const LevelLink* link) {
    // A stored count of 12 gives 8, which keeps the loops inside targets.
    return link->targetCount > LEVEL_LINK_CODES ? (s32)LEVEL_LINK_CODES : (s32)link->targetCount;
}

static s32 levelLink_find(u16 code) {
    for (s32 i = 0; i < levelLinkCount; i++) {
        const LevelLink* link = &levelLinks[i];
        // A cleared record has no codes, so the search passes over it.
        for (s32 k = 0; k < levelLink_codes(link); k++)
            if (link->targets[k] == code) return i;
    }
    return -1;
}

void levelLink_clear(s32 index) {
    if (index < 0 || index >= levelLinkCount) return;
    // The emptied record keeps its place, so the indexes of the others stay valid.
    levelLinks[index].first = 0;
    levelLinks[index].targetCount = 0;
    levelLinks[index].value = 0;
}

s32 mode_triggerLinks(s32 system, s32 id) {
    // System 2 with id 5 gives 0x2005.
    u16 code = (u16)(system * 4096 + id);
    s32 index = levelLink_find(code);
    if (index < 0) {
        s32 answer = system;
        // There is no break, so the last record in use decides the answer.
        for (s32 i = 0; i < levelLinkCount; i++)
            if (levelLinks[i].targetCount != 0) answer = levelLinks[i].targets[0];
        return answer;
    }
    const LevelLink* link = &levelLinks[index];
    s32 answer = 0;
    for (s32 k = 0; k < levelLink_codes(link); k++) {
        u16 c = link->targets[k];
        s32 entity = c & 0x0FFF;
        switch (c >> 12) {
        case LINK_SYSTEM_PROP: answer = prop_remove(entity); break;
        case LINK_SYSTEM_DRAW_RECORD: answer = character_setDrawRecordState(entity, LINK_DRAW_STATE); break;
        default: answer = entity; break;
        }
    }
    // Cleared only after the loop, which still reads the record's count and codes.
    levelLink_clear(index);
    return answer;
}

s32 levelLink_findPartner(s32 system, s32 id, s32 wanted) {
    u16 code = (u16)(system << 12 | id);
    s32 index = levelLink_find(code);
    if (index < 0) return -1;
    const LevelLink* link = &levelLinks[index];
    // For a record with 0x2005 and 0x3007, asking for (2, 5) with system 3 wanted returns 7.
    for (s32 k = 0; k < levelLink_codes(link); k++)
        if (link->targets[k] != code && (link->targets[k] >> 12) == wanted) return link->targets[k] & 0x0FFF;
    return -1;
}

void levelLinks_rebase(s32 base) {
    for (s32 i = 0; i < levelLinkCount; i++) {
        LevelLink* link = &levelLinks[i];
        for (s32 k = 0; k < levelLink_codes(link); k++) {
            u16 c = link->targets[k];
            // Base 10 turns 0x2005 into 0x200F. Id and base together must stay below 4096, or the
            // carry changes the system.
            if ((c >> 12) == LINK_SYSTEM_CHARACTER) link->targets[k] = (u16)(c + base);
        }
    }
}

void levelLinks_load(s32 map) {
    u32 size = 0;
    LevelLink* links = (LevelLink*)rom_loadAsset(&size, 4, 3, 12, map, 4);
    // Without the asset the count becomes 0, so no loop touches the null pointer.
    if (links == nullptr) size = 0;
    // Only whole records count: 100 bytes give 4, and the last 4 bytes are dropped.
    u32 count = size / LINK_RECORD_SIZE;
    port_convert_level_list(links, count * LINK_RECORD_SIZE);
    levelLinks = count != 0 ? links : nullptr;
    levelLinkCount = (s32)count;
    levelLinks_rebase(level_spawnIndexBase);
}

GAME_BSS2 u8 level_spawnIndexBase;
