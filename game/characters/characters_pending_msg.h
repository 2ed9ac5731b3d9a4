// Character services that the characters' messages call.
#pragma once

#include "game/characters/character_slots.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_spawn.h"
#include "port.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_route.h"

struct Character;
struct CharacterSpawnRecord;

#include "game/characters/character_status.h"
#include "game/characters/character_death.h"

// The kind's own death effects of a corpse: 0 free it, 1 leave a still
// corpse, 2 leave it as it is.
s32 character_runKindDeathHook(Character* ch);
// Command 120 case 3: landing on another character.
void character_landOn(Character* ch, Character* other);
// Sets the state of a draw record; answers its result.
// The player-death flags.
extern u8 character_playerDeathFlags[2];
