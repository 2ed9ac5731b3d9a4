// Character-effect services the character trails call that are not built
// yet.
#pragma once

#include "port.h"

struct Character;

// Whether the character's effect links refer to the effect instance.
s32 charfx_findEffect(Character* ch, void* effect);
