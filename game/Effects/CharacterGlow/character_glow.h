// Effects that ride on a character and follow its joints: the pair of
// sparkle emitters mirrored left and right of a joint.
#pragma once

#include "port.h"

struct Character;

// Two joint-pair sparkle emitters on the character, the second the mirror
// image of the first in x; their rate grows through each spawning phase.
void fx_jointEmitterPair(Character* ch);
