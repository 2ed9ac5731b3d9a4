// Effect services that spawning calls.
#pragma once

#include "port.h"

// Switches on the effect pass that walks the characters.
void fx_enableCharacterPass();
