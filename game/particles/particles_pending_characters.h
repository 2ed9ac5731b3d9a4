// Character-effect and lighting services that the characters' slots and
// spawning call.
#pragma once

#include "game/particles/charfx.h"
#include "port.h"

struct Character;

// A light state for a character's per-view light buffers.
void* lighting_allocLightState();
