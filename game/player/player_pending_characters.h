// Player services that the characters' slots and spawning call.
#pragma once

#include "port.h"

struct CharacterBrain;

// Points player n's behaviour-record link at a behaviour record.
void player_linkBrain(s32 player, CharacterBrain* brain);

