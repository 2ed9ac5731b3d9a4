// The game's traps and the status word that it fills before raising one.
#pragma once

#include "port.h"

// The trap status word: a phase code while certain steps run, or an error
// status (0x0C000032 + the number of its name) just before a fatal trap.
extern u32 port_trap_status;

// The game stopping itself: the call chain, then a fatal stop with the status.
[[noreturn]] void debug_fatalTrap();
