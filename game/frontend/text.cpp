// The text printer is not ported yet.
#include "game/frontend/text.h"

const DisplayListCommand text_renderStateList[] = {
    {0xE7000000, 0}, {0xEF002C0F, 0x00504244}, {0xF5900000, 0x01080200}, {0xFCFFB3FF, 0xFF65FEFF}, {0xDF000000, 0},
};

void text_resetQueue() { port_not_ported("text_resetQueue"); }
