// Level links: records of up to eight target codes that change together
// when one of them is triggered. The level's loader fills the records.
#pragma once

#include "game/levels/start_points.h"
#include "port.h"

enum : s32 {
    LEVEL_LINK_CODES = 8,
};

extern LevelLink* levelLinks;
extern s32 levelLinkCount;

// Fires the first record in use that lists the code (system << 12 | id):
// every code of it is applied in order (system 2: the prop is removed;
// system 3: the draw record goes to state 2) and the record is cleared. The
// answer is the last code's result (its id for other systems); when no
// record lists the code, the first code of the last record in use looked
// at, or the system when there is none.
s32 mode_triggerLinks(s32 system, s32 id);
// The id of the first other code of system `wanted` in the first record
// that lists (system, id); -1 when none.
s32 levelLink_findPartner(s32 system, s32 id, s32 wanted);
// Clears record index (below the count).
void levelLink_clear(s32 index);
// Loads the level's links (3/12/level/4); none without the asset.
void levelLinks_load(s32 map);
// Adds the level's spawn-index base to every link code of system 2.
void levelLinks_rebase(s32 base);

// Added to the spawn indexes of the level's link codes; written by the
// level's object loader.
extern u8 level_spawnIndexBase;
