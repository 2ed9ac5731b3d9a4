// The front end and the speech bubbles are not ported yet.
#include "game/frontend/frontend_pending.h"

void bubble_update(ObjectHeader* inst, ObjectHeader* next) { port_not_ported("bubble_update"); }

DisplayListCommand* bubble_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 arg) {
    port_not_ported("bubble_draw");
    return gfx;
}

void frontend_playerStateStep(s32 player) { port_not_ported("frontend_playerStateStep"); }
