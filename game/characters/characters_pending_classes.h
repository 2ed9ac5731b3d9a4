// The class handlers and level hooks of the update pass that are not built yet.
#pragma once

#include "port.h"

struct Character;

void character_updateClassNpc(Character* ch);
void character_updateClassMissile(Character* ch);
void character_updateClass7(Character* ch);
void character_updateClass9(Character* ch);
void character_updateClass10(Character* ch);
void character_updateClass11(Character* ch);
void character_updateClassFlyer(Character* ch);
void character_updateClass16(Character* ch);
void character_updateClass19(Character* ch);
void character_updateClass21(Character* ch);
void character_updateClass24(Character* ch);
void character_updateClass26(Character* ch);
void character_updateClass28(Character* ch);
void character_updateClass30(Character* ch);
void character_updateClass31(Character* ch);
void character_updateClass32(Character* ch);
void character_updateClass33(Character* ch);
void character_updateClass35(Character* ch);
void character_updateClass36(Character* ch);
void character_updateClass37(Character* ch);
void character_updateClass38(Character* ch);
void character_updateClass40(Character* ch);
void character_updateClass41(Character* ch);
void character_updateClassSinking(Character* ch);

// The per-level character hooks run before and after every class handler.
void character_levelHookBefore1(Character* ch);
void character_levelHookAfter1(Character* ch);
// The per-kind texture animation pass.

