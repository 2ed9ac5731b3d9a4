// Character-effect and lighting services that the characters' slots and
// spawning call.
#pragma once

#include "port.h"

struct Character;

// Stops all character effects of a character.
void charfx_stopAll(Character* ch);
// Starts the character effects a fresh character carries.
void charfx_startForCharacter(Character* ch);
// A light state for a character's per-view light buffers.
void* lighting_allocLightState();
// The character effects' answer to a character grabbing another.
void charfx_grabHook(Character* grabber, Character* grabbed);
