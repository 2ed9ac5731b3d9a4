// A beam firing (at a character, or with none): the hit, the view shake and
// pad rumble of a player, a light, sparks on the hit polygon, a flat quad
// burst and sounds along the beam. Their values (the hit's strength, the
// shake, the light, the burst and the sounds) are not given: left out.
#include "game/levels/beam.h"

void objClass6_fire(FxSprite*, Character*) { port_left_out("objClass6_fire"); }
