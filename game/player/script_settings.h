// The script settings' state that the characters' messages and the modes
// read and write: the parameter table, the time scales, the route byte, the
// controller flags and the values shared by the scripts.
#pragma once

#include "port.h"

struct Character;

// The parameter table of a Character's script (op 34 and op 35 of the
// characters' command messages write it, question 178 reads it).
void script_setParameter(Character* ch, s32 index, u32 word);
u32 script_getParameter(Character* ch, s32 index);
// Entry `index` of the time-scale table := value (an index past it is ignored).
void script_setSharedFloat(s32 index, float value);
// The time scales that opcode 193 gives a character.
enum : s32 { CHARACTER_TIME_SCALES = 16 };
extern float character_timeScales[CHARACTER_TIME_SCALES];
// A byte of the route table := value at index.
void script_setRouteByte(s32 index, s32 value);
// The controller flags table, one word a player slot.
extern u16 script_controllerFlags[4];
// Three 16-bit values shared by the scripts.
extern s16 script_sharedValues[3];
