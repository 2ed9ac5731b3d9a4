// Character-script services that the characters' messages call.
#pragma once

#include "port.h"

struct Character;

// The parameter table of a Character's script.
void script_setParameter(Character* ch, s32 index, u32 word);
u32 script_getParameter(Character* ch, s32 index);
// Entry `index` of the time-scale table := value (an index past it is ignored).
void script_setSharedFloat(s32 index, float value);
// The time scales that opcode 193 gives a character.
enum : s32 { CHARACTER_TIME_SCALES = 16 };
extern float character_timeScales[CHARACTER_TIME_SCALES];
void script_setRouteByte(s32 index, s32 value);
// The 16-bit word of player slot `slot`'s input record (its button word) :=
// flags; nothing for slots past the four players.
void input_setControllerFlags(s32 slot, u16 flags);
// The controller flags table, one word a player slot.
extern u16 script_controllerFlags[4];
// Three 16-bit values shared by the scripts.
extern s16 script_sharedValues[3];
