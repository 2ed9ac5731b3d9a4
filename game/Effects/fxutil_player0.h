// Effect utilities: what the effects read of the first player's character.
#pragma once

#include "port.h"

// Byte 125 of the first character's behaviour record (it picks the
// two-handed shot of the hand-shot actions), 0 when it has none.
u8 fxutil_player0BehaviourByte();
