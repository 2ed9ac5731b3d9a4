// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/frontend/frontend_pending_msg.h"

#include "port_ram.h"

GAME_BSS u8 frontend_teamCount;
GAME_BSS u8 frontend_matchByte;
GAME_BSS u8 frontend_pageRequest;
GAME_BSS u8 frontend_playerTeams[4];

void frontend_enterFromGame(s32 page) { port_not_ported("frontend_enterFromGame"); }
void frontend_checkFadeOut() { port_not_ported("frontend_checkFadeOut"); }
s32 frontend_getSetupFlag() { return (s32)port_not_ported("frontend_getSetupFlag"); }
s32 frontend_matchQuery() { return (s32)port_not_ported("frontend_matchQuery"); }
s32 frontend_playerByte(s32 table) { return (s32)port_not_ported("frontend_playerByte"); }
s32 frontend_takeMatchPending(s32 slot) { return (s32)port_not_ported("frontend_takeMatchPending"); }
s32 frontend_matchTableByte(s32 index) { return (s32)port_not_ported("frontend_matchTableByte"); }
s32 fade_stateByte(s32 v) { return (s32)port_not_ported("fade_stateByte"); }
void text_printf(const char* format, ...) { port_not_ported("text_printf"); }
void text_printAt(s32 x, s32 y, s32 flag, const char* format, ...) { port_not_ported("text_printAt"); }
void text_setColour(s32 r, s32 g, s32 b, s32 a) { port_not_ported("text_setColour"); }
void text_setAnchor(Character* ch, s32 anchor) { port_not_ported("text_setAnchor"); }
void text_setSplitPosition(s32 x, s32 y) { port_not_ported("text_setSplitPosition"); }
void hud_setExtraPanel(s32 panel) { port_not_ported("hud_setExtraPanel"); }
void msgbox_markCharacter(Character* ch, s32 mark) { port_not_ported("msgbox_markCharacter"); }
