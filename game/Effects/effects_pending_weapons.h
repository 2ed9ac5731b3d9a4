// Effect services that the weapon and item action codes call.
#pragma once

#include "game/Effects/FxUtil/fxutil.h"

#include "game/objects/weapons/weapon_fire.h"
#include "game/particles/charfx.h"
#include "port.h"

struct Character;

// Start handler 49: a character burst on the character.
