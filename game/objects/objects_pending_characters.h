// Effect-kind services that the characters' canned effect presets call.
#pragma once

#include "port.h"

struct Character;

void fx_spawnCharacterEffectA(Character* ch, s32 owner, s32 list);
// The impact of a shot on the world at `point` along `direction`, with the
// surface triangle (null: none) and the impact kind 0 to 5.
void impact_bulletHit(const float* point, const float* direction, const s16* triangle, s32 kind, s32 owner,
                      s32 list);
