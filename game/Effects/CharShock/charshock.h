// The character shock death.
#pragma once

#include "port.h"

struct Character;

// Kills the character with death kind 5 and starts the shock's sparks on it.
void charShock_killCharacter(Character* ch);
