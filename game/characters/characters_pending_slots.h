// Character services that the slots, kinds and spawning call.
#pragma once

#include "port.h"

struct Character;

#include "game/characters/character_status.h"
// Row `index` of the game's table of form lists (kinds, one per form); null
// when the table does not hold it.
const u8* character_formList(s32 index);
// Starts the animation at a random frame.
void character_randomStartFrame(Character* ch);
// The kind's position in the level's list of kinds with sound rows, 0 when absent.
s32 character_soundRowOfKind(s32 kind);
