// Effect services that the level callbacks call.
#pragma once

#include "port.h"

struct Character;

// The shock death: kills the character with death kind 5 and starts the
// shock emitter on it.
void charShock_killCharacter(Character* ch);
// The mass effect's per-frame update; track is the cutscene track whose
// running flag pauses its timers (0 from the level hook).
void massfx_update(s32 track);
