// Front-end, fade, HUD and text services that the message handlers call, and
// the front end's bytes that they read and set.
#pragma once

#include "port.h"
#include "game/frontend/fade.h"
#include "game/frontend/text.h"
#include "game/frontend/setup.h"
#include "game/frontend/hud.h"
#include "game/frontend/match_start.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/frontend_page.h"

