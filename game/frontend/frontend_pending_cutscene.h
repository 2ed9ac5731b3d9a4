// The front-end, HUD and text services the cutscene player calls.
#pragma once

#include "port.h"
#include "game/frontend/fade.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/hud.h"
#include "game/frontend/bubble.h"
#include "game/frontend/setup.h"

struct Character;
struct Player;
struct Prop;

