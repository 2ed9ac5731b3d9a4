// Character services of the player's class and the corpse rules that the
// scripted classes call, not built yet.
#pragma once

#include "port.h"

struct Character;

// Runs the requests that scripts and messages leave in flagsC.
void character_applyFlagRequests(Character* ch);
// Disposes of a dead Character when its kind's corpse rules allow; 1 when it
// was disposed of or changed.
s32 character_disposeCorpseWhenDue(Character* ch);
// Touches the players that touched the Character (a mount that fades them out).
void character_touchPlayers(Character* ch);
