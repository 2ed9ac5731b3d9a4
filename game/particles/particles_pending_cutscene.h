// The particle, light and character-effect services the cutscene player calls.
#pragma once

#include "game/particles/charfire.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "game/particles/particle_presets.h"
#include "port.h"

struct Character;
struct Player;
struct Prop;
struct Vec3f;

