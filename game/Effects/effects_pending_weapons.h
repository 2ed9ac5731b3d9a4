// Effect services that the weapon and item action codes call.
#pragma once

#include "port.h"

struct Character;

// Sends message 60 {record, its id byte} to every timed task: the point
// trails and other tasks of the object end.
void fxutil_stopTasksOfObject(Character* record);
// A point trail task (kind 53) at the character's weapon muzzle of pointKind.
void fxutil_startTask65ForCharacter(Character* ch, s32 pointKind, s32 timer, s32 ownerTag, s32 list);
// Start handler 49: a character burst on the character.
void charfx_burstHandler(Character* ch);
