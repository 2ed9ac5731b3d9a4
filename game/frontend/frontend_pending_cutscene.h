// The front-end, HUD and text services the cutscene player calls.
#pragma once

#include "port.h"
#include "game/frontend/fade.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/hud.h"
#include "game/frontend/bubble.h"

struct Character;
struct Player;
struct Prop;

extern u8 frontend_allCutscenesViewable;
extern u8 game_language;
extern u8 game_subtitlesOn;
