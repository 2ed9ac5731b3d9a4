// Character state that the pad code reads.
#pragma once

#include "port.h"

// The number of human players (1 to 4); the front end sets it.
extern s8 playerCount;
