// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_classes.h"

#include "port.h"
#include "port_ram.h"


void character_updateClass41(Character*) { port_not_ported("character_updateClass41"); }
void character_updateClassSinking(Character*) { port_not_ported("character_updateClassSinking"); }
