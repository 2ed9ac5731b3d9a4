#pragma once

#include "port.h"

// Readies the state the pickups' real routines read for a test: player 0 in
// play with no lives, no fade or zoom on view 0, and the remains' model held
// as a level leaves it.
void pickup_fakes_reset();
