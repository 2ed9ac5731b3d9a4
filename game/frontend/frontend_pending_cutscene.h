// The front-end, HUD and text services the cutscene player calls.
#pragma once

#include "port.h"
#include "game/frontend/fade.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/hud.h"

struct Character;
struct Player;
struct Prop;

extern u8 frontend_allCutscenesViewable;
extern u8 game_language;
extern u8 game_subtitlesOn;
void* bubble_create(s32 a, s32 b, s32 c, s32 d, void* style, s32 owner);
void bubble_kill(void* bubble);
void bubble_close(void* bubble, s32 atOnce);
void bubble_setStyleBits(void* bubble, s32 set, s32 clear);
void bubble_setColour(void* bubble, const u8* rgb);
