// Character services that the action codes, pending events and carry
// routines call, not built yet: the weapon and item codes.
#pragma once

#include "game/characters/character_death.h"
#include "game/characters/character_raycast.h"
#include "game/characters/reaction.h"
#include "port.h"

struct ActionCall;
struct Character;
struct RayHit;

// The handler of the weapon and item codes (2, 9, 10, 12, 18 to 22, 24, 25,
// 33 to 36, 38, 52, 55 to 60, 63 to 65).
void character_runItemAction(ActionCall* call);
// Clears the owner's attach state, tells the effect sprites the owner is gone and frees the child.
void character_dropHeldChild(Character* child, Character* owner);
