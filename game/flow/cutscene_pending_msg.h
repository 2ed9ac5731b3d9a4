// The cutscene player's state that the cutscene messages read and set, and
// its placement targets.
#pragma once

#include "port.h"

struct Character;

extern u8 cutscene_slotNumber;    // the number of the cutscene in slot 0
extern u8 cutscene_lastNumber;    // the last cutscene started from idle
extern u8 cutscene_nextNumber;    // the chain request: number + 1, 0 none
extern u8 cutscene_nextMap;       // and its map
extern u8 cutscene_chainAtEnd;    // chain into the next cutscene at the end
extern u8 cutscene_unskippable;
extern u8 cutscene_skipped;       // the last cutscene was skipped

// The placement target (next = 1: the target of the next cutscene).
void cutscene_setPlacementTarget(s32 x, s32 y, s32 z, float heading, s32 next);
void cutscene_targetFromCharacter(Character* ch, s32 next);
