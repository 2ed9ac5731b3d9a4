// The graphics display-list command as the game writes it and the interpreter
// reads it.
#pragma once

#include "port.h"

// One command: two 32-bit words in host byte order, the opcode in the top
// byte of the first.
struct DisplayListCommand {
    u32 w0;
    u32 w1;
};
static_assert(sizeof(DisplayListCommand) == 8);
