// The joint trails some character kinds shed when a cutscene or a script
// asks for sprites from them: one parameter row per kind.
#pragma once

#include "port.h"

struct Character;
struct TimedTask;

// A joint trail with the row of the character's kind; null for a null
// character, another kind or a refused task.
TimedTask* burst_fxSpritesForCharacter(Character* ch, s32 timer, s32 ownerTag, s32 list);
