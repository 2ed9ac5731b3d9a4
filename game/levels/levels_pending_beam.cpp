// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/beam.h"
#include "game/levels/bolt.h"

// Firing: the hit, the view shake and pad rumble of a player, the light,
// sparks, burst and sounds along the beam.
void objClass6_fire(FxSprite*, Character*) { port_not_ported("objClass6_fire"); }
