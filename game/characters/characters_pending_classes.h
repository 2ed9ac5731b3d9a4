// The class handlers and level hooks of the update pass that are not built yet.
#pragma once

#include "port.h"

struct Character;

// character_updateClass26 and character_updateClass32 are in game/Effects/ClassHooks/classhooks.h.
#include "game/Effects/ClassHooks/classhooks.h"
void character_updateClass41(Character* ch);
void character_updateClassSinking(Character* ch);

// The per-kind texture animation pass.

