// The game's traps and the status word that it fills before raising one.
#pragma once

#include "port.h"

// The trap status word: a phase code while certain steps run, or an error
// status (0x0C000032 + the number of its name) just before a fatal trap.
extern u32 port_trap_status;

// The names of the game's error statuses: status PORT_STATUS_FIRST + n has
// name n. Nothing prints them; they name the codes that the game stores.
enum : u32 { PORT_STATUS_FIRST = 0x0C000032, PORT_STATUS_COUNT = 41 };
extern const char* const port_status_names[PORT_STATUS_COUNT];

// The game reporting a problem and going on: one log line with the status.
void boot_debugTrap();
// The game stopping itself: the call chain, then a fatal stop with the status.
[[noreturn]] void debug_fatalTrap();
