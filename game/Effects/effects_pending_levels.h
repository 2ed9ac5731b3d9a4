// Effect services that the level callbacks call.
#pragma once

#include "port.h"

struct Character;

// The shock death: kills the character with death kind 5 and starts the
// shock emitter on it.
void charShock_killCharacter(Character* ch);
