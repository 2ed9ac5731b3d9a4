// The character-effect services the effect callbacks call.
#pragma once

#include "port.h"

struct Character;

// 1 and the first link of that kind in the character's effect links.
s32 charfx_findKind(Character* ch, s32 kind, void** outLink);
