/*
 * Answers the game's low-level calls with constants or with the caller's own first argument; the
 * FPU control word is the one value remembered between calls, and the unported library functions
 * pass their own name to port_not_ported and return its result.
 */
#include "port_os_fixed.h"

static u32 port_fpu_control = PORT_FPU_CONTROL_START;

u32 port_os_boot_noop(u32 value) { return value; }
u32 port_os_tlb_unmap_range(u32 first, u32 second) { return first; }

void* port_os_dcache_invalidate(void* address, s32 length) { return address; }
void* port_os_icache_invalidate(void* address, s32 length) { return address; }
void* port_os_dcache_writeback(void* address, s32 length) { return address; }
void port_os_dcache_writeback_all() {}

// Nested disable and restore pairs need no matching, since the state is the same 1 each time and
// restoring ignores it.
u32 port_os_disable_interrupts() { return 1; }
void port_os_restore_interrupts(u32 state) {}
u32 port_os_set_int_mask(u32 mask) { return PORT_INT_MASK_ALL; }

// Stays 0 even after a set, which drops its value.
u32 port_os_get_status_register() { return 0; }
void port_os_set_status_register(u32 value) {}

// Only the stored word changes, not the host's FPU: a first call with 5 returns 0x01000800, a
// second with 7 returns 5.
u32 port_os_set_fpu_control(u32 value) {
    u32 previous = port_fpu_control;
    port_fpu_control = value;
    return previous;
}

s32 __osContAddressCrc(u16 address) { return port_not_ported("__osContAddressCrc"); }
s32 __osContGetInitData(u8* pattern, void* status) { return port_not_ported("__osContGetInitData"); }
// When the stop is skipped, buffer is left as the caller had it.
s32 __osContRamRead(MessageQueue* queue, s32 channel, u16 address, u8* buffer) {
    return port_not_ported("__osContRamRead");
}
s32 __osContRamWrite(MessageQueue* queue, s32 channel, u16 address, u8* buffer, s32 force) {
    return port_not_ported("__osContRamWrite");
}
s32 __osPackRequestData(u8 command) { return port_not_ported("__osPackRequestData"); }
s32 __osSiCreateAccessQueue() { return port_not_ported("__osSiCreateAccessQueue"); }
s32 __osSiGetAccess() { return port_not_ported("__osSiGetAccess"); }
s32 __osSiRawStartDma(s32 direction, void* ram) { return port_not_ported("__osSiRawStartDma"); }
s32 __osSiRelAccess() { return port_not_ported("__osSiRelAccess"); }
s32 debugger_readTlb() { return port_not_ported("debugger_readTlb"); }
