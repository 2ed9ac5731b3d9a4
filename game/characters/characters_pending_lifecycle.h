// Character services that the level lifecycle calls.
#pragma once

#include "game/characters/character_slots.h"
#include "port.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/characters_pending_draw.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_bounds.h"
#include "game/characters/character_death.h"

extern u8 character_playerDeathFlag;  // set when a player died; the next load shows the death effect

#include "game/characters/character_reflections.h"
void character_afterPlayers();
#include "game/characters/character_status.h"
#include "game/characters/shadow.h"
#include "game/characters/character_death.h"
