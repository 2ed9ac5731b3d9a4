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

struct Character;

extern u8 frontend_teamCount;      // the team-count byte of the match set-up
extern u8 frontend_matchByte;      // the match byte
extern u8 frontend_pageRequest;    // the page request byte
extern u8 frontend_playerTeams[4]; // the team byte of each player slot; 10 sits out

void frontend_checkFadeOut();
// The per-player byte of table `table` for the current player.
s32 frontend_playerByte(s32 table);
