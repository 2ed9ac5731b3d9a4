// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/frontend/frontend_pending_cutscene.h"

#include "port_ram.h"

GAME_BSS u8 frontend_allCutscenesViewable;
GAME_BSS u8 game_language;
GAME_BSS u8 game_subtitlesOn;
void* bubble_create(s32 a, s32 b, s32 c, s32 d, void* style, s32 owner) { return (void*)port_not_ported("bubble_create"); }
void bubble_kill(void* bubble) { port_not_ported("bubble_kill"); }
void bubble_close(void* bubble, s32 atOnce) { port_not_ported("bubble_close"); }
void bubble_setStyleBits(void* bubble, s32 set, s32 clear) { port_not_ported("bubble_setStyleBits"); }
void bubble_setColour(void* bubble, const u8* rgb) { port_not_ported("bubble_setColour"); }
