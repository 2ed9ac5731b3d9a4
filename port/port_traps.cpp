/*
 * Stops the run fatally; the call chain prints first because port_fatal does not return.
 */
#include "port_traps.h"

u32 port_trap_status;

void debug_fatalTrap() {
    port_print_call_chain();
    port_fatal("the game stopped itself: debug_fatalTrap, status code %08X", port_trap_status);
}
