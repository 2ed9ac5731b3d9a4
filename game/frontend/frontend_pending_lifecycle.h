// Front-end, HUD and text services that the level lifecycle calls.
#pragma once

#include "port.h"
#include "game/frontend/font.h"
#include "game/frontend/frontend_pending_draw.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/setup.h"
#include "game/frontend/msgbox.h"

extern u32 hud_pointer;  // the HUD record
extern u8 frontend_matchStart;  // set when a match starts
extern u8 fade_mode;  // the fade mode byte
extern u8 frontend_matchEntrance;  // the entrance of the match set-up

