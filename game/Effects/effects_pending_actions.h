// Effect services that the characters' action codes and pending events call.
#pragma once

#include "port.h"

struct Character;

// The resting effect at a character: particles with sound 438 or 439.
void fx_restEffect(Character* ch);
// One of the fixed particle-system effects chosen by type (0 to 5); null
// when it is not made.
void* psys_createByType(s32 type);
// An effect task of kind 39 on a character and, when given, a second one.
void fxtask_characterKind39(Character* ch, Character* second, s32 firstDelay, s32 animation);
// The weapon hand attack of hand 0 or 1: the muzzle, the aim point 9999
// units ahead in the behaviour record, a ray into the shot record and the
// alert of the character hit.
void weapon_handAttack(Character* ch, s32 hand);
// Muzzle particles along the character's hand direction.
void weapon_muzzleParticles(Character* ch);
