// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_classes.h"

#include "port.h"
#include "port_ram.h"


void character_updateClassNpc(Character*) { port_not_ported("character_updateClassNpc"); }
void character_updateClassMissile(Character*) { port_not_ported("character_updateClassMissile"); }
void character_updateClass7(Character*) { port_not_ported("character_updateClass7"); }
void character_updateClass9(Character*) { port_not_ported("character_updateClass9"); }
void character_updateClass10(Character*) { port_not_ported("character_updateClass10"); }
void character_updateClass11(Character*) { port_not_ported("character_updateClass11"); }
void character_updateClassFlyer(Character*) { port_not_ported("character_updateClassFlyer"); }
void character_updateClass16(Character*) { port_not_ported("character_updateClass16"); }
void character_updateClass19(Character*) { port_not_ported("character_updateClass19"); }
void character_updateClass21(Character*) { port_not_ported("character_updateClass21"); }
void character_updateClass24(Character*) { port_not_ported("character_updateClass24"); }
void character_updateClass26(Character*) { port_not_ported("character_updateClass26"); }
void character_updateClass28(Character*) { port_not_ported("character_updateClass28"); }
void character_updateClass30(Character*) { port_not_ported("character_updateClass30"); }
void character_updateClass31(Character*) { port_not_ported("character_updateClass31"); }
void character_updateClass32(Character*) { port_not_ported("character_updateClass32"); }
void character_updateClass33(Character*) { port_not_ported("character_updateClass33"); }
void character_updateClass35(Character*) { port_not_ported("character_updateClass35"); }
void character_updateClass36(Character*) { port_not_ported("character_updateClass36"); }
void character_updateClass37(Character*) { port_not_ported("character_updateClass37"); }
void character_updateClass38(Character*) { port_not_ported("character_updateClass38"); }
void character_updateClass40(Character*) { port_not_ported("character_updateClass40"); }
void character_updateClass41(Character*) { port_not_ported("character_updateClass41"); }
void character_updateClassSinking(Character*) { port_not_ported("character_updateClassSinking"); }
void character_levelHookBefore1(Character*) { port_not_ported("character_levelHookBefore1"); }
void character_levelHookAfter1(Character*) { port_not_ported("character_levelHookAfter1"); }
