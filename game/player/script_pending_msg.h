// Character-script services that the characters' messages call.
#pragma once

#include "port.h"

struct Character;

// The parameter table of a Character's script.
void script_setParameter(Character* ch, s32 index, u32 word);
u32 script_getParameter(Character* ch, s32 index);
void script_setSharedFloat(s32 index, float value);
void script_setRouteByte(s32 index, s32 value);
// The controller flags of a slot's input record.
void input_setControllerFlags(s32 slot, u16 flags);
// The controller flags table, one word a player slot.
extern u16 script_controllerFlags[4];
// Three 16-bit values shared by the scripts.
extern s16 script_sharedValues[3];
