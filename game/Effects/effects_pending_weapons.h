// Effect services that the weapon and item action codes call.
#pragma once

#include "game/Effects/Blood/blood.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/ModelShot/modelshot.h"

#include "game/objects/weapons/weapon_fire.h"
#include "game/particles/charfx.h"
#include "port.h"

struct Character;
struct RayHit;
struct Vec3f;
