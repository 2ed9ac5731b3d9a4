// Front-end, fade, HUD and text services that the message handlers call, and
// the front end's bytes that they read and set.
#pragma once

#include "port.h"
#include "game/frontend/fade.h"
#include "game/frontend/text.h"
#include "game/frontend/setup.h"

struct Character;

extern u8 frontend_teamCount;      // the team-count byte of the match set-up
extern u8 frontend_matchByte;      // the match byte
extern u8 frontend_pageRequest;    // the page request byte
extern u8 frontend_playerTeams[4]; // the team byte of each player slot; 10 sits out

void frontend_enterFromGame(s32 page);
void frontend_checkFadeOut();
s32 frontend_matchQuery();
// The per-player byte of table `table` for the current player.
s32 frontend_playerByte(s32 table);
// The pending byte of a slot in the match table, its bit 7 cleared after reading.
s32 frontend_takeMatchPending(s32 slot);
// The signed byte of the match table at an index.
s32 frontend_matchTableByte(s32 index);
void hud_setExtraPanel(s32 panel);
void msgbox_markCharacter(Character* ch, s32 mark);
