// The recorders that stand in for other modules in the death and player
// sub-behaviour tests.
#pragma once

#include <string>
#include <vector>

#include "game/characters/character.h"
#include "port.h"

// What the code under test asked of the other modules, in order.
extern std::vector<std::string> death_calls;
// Bit v: fade_isOpaque answers 1 for view v.
extern s32 death_opaqueViews;
// What collision_getPlanarDirection answers: scaled x, z, raw x, z.
extern float death_planar[4];
// The last sound word given to character_resolveSoundId.
extern u32 death_resolvedWord;
// What the kind's death hook answers.
// The behaviour record a respawn hands out.
extern CharacterBrain death_spareBrain;
