// The recorders that stand in for other modules in the death and player
// sub-behaviour tests.
#pragma once

#include <string>
#include <vector>

#include "game/characters/character.h"
#include "port.h"

// What the code under test asked of the other modules, in order.
extern std::vector<std::string> death_calls;
// The fades, view zooms and level change as the real routines leave them:
// death_resetViews() marks every view unfaded and unzoomed and no level
// change asked for; then death_levelChange() is "" or "map M" (" entry E"
// when an entrance was given), death_fade(v) "" or "D to black" / "D from
// black" (D the duration), death_zoom(v) "" or "zoom" (started) / "stopped".
enum : s32 { DEATH_NO_FADE = 12345 };
void death_resetViews();
std::string death_levelChange();
std::string death_fade(s32 view);
std::string death_zoom(s32 view);
// Completes view v's fade.
void death_makeOpaque(s32 view);
// What collision_getPlanarDirection answers: scaled x, z, raw x, z.
extern float death_planar[4];
// The last sound word given to character_resolveSoundId.
extern u32 death_resolvedWord;
// What the kind's death hook answers.
// The behaviour record a respawn hands out.
extern CharacterBrain death_spareBrain;
