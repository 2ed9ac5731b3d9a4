// Effect-kind services that the characters' canned effect presets call.
#pragma once

#include "port.h"

struct Character;

void fx_spawnCharacterEffectA(Character* ch, s32 owner, s32 list);
// impact_bulletHit is in game/objects/impact_character.h.
#include "game/objects/impact_character.h"
