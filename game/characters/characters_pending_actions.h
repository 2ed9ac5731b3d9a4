// Character services that the action codes, pending events and carry
// routines call, not built yet.
#pragma once

#include "game/characters/character_death.h"
#include "game/characters/character_raycast.h"
#include "game/characters/reaction.h"
#include "port.h"

struct ActionCall;
struct Character;
struct RayHit;

// Clears the owner's attach state, tells the effect sprites the owner is gone and frees the child.
void character_dropHeldChild(Character* child, Character* owner);
