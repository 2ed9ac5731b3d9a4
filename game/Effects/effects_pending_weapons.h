// Effect services that the weapon and item action codes call.
#pragma once

#include "game/Effects/FxUtil/fxutil.h"

#include "game/particles/charfx.h"
#include "port.h"

struct Character;

// A point trail task (kind 53) at the character's weapon muzzle of pointKind.
void fxutil_startTask65ForCharacter(Character* ch, s32 pointKind, s32 timer, s32 ownerTag, s32 list);
// Start handler 49: a character burst on the character.
