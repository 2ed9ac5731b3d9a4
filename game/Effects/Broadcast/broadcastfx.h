// Effect services that the effect and light broadcasts (message system 14)
// and the game modes call: per-character effects, the effect creators and
// their stop, an effect stop, a level effect, the stop of the task-kind-66
// spawner, and the steering rate of a character the computer players turn.
#pragma once

#include "port.h"

struct Character;

void fx_characterEffectA(Character* ch);
void fx_characterEffectB(Character* ch);
// The creators answer the new instance (its index as the broadcast's target
// code takes it), or 0 when nothing was made.
s32 effectCreator4(const s32* extras);
s32 effectCreator5(const s32* extras, Character* ch, float value);
s32 effectCreator6(const s32* extras, float value);
// The stop of the creators' effect (broadcast stops 4 to 6); answers the
// broadcast's answer.
s32 effectCreator_stop(s32 action);
void fx_stopEffect8();
void fx_levelEffect51();
void taskKind66_stop(s32 value);
void character_setSteerRate(Character* ch, float rate);
