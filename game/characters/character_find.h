// Finding characters: by spawn index, by id, and the spawn record of an id.
// The finders search slots 0 to 24; the id scan all 26.
#pragma once

#include "game/characters/character.h"
#include "port.h"

Character* character_findBySpawnIndex(s32 n);
// Its slot, or -1.
s32 character_slotOfSpawnIndex(s32 n);
Character* character_scanById(s32 id);
// Null for id 0, else the id scan.
Character* character_findById(s32 id);
// Its slot; -1 for id 0 or none.
s32 character_slotOfId(s32 id);
// The first slot of the class (a free slot is class 0); slot 25 when none.
Character* character_findByClass(u32 classId, s32* slotOut);
Character* character_findByPlayer(s32 n);
Character* character_findByKind(s32 kind);
// The index of the first spawn record with that id; -1 for id 0, no records or none.
s32 character_findSpawnRecord(s32 id);
