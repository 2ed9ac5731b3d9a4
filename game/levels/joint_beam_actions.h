// The joint beam's character actions, apart from the beam's record (whose
// name another module's record shares).
#pragma once

#include "port.h"

struct Character;

// Stop request (message 67 {character, id, side}) to every effect sprite:
// the character's beams of that side end, and its side-less effects.
void dbobj_stopJointBeams(Character* ch, s32 side);
