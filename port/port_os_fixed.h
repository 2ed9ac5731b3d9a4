// The N64 operating-system calls that mean nothing on this machine and get a
// fixed answer, and the N64 library functions that the port does not
// implement (each stops the program, or is skipped with PORT_SOFT_STUBS).
#pragma once

#include "port.h"
#include "port_os.h"

enum : u32 {
    PORT_FPU_CONTROL_START = 0x01000800,  // the FPU control word before the game sets one
    PORT_INT_MASK_ALL = 0x3FFF01,         // every interrupt enabled
};

// Boot and memory mapping: the first argument back, nothing else.
u32 port_os_boot_noop(u32 value);
u32 port_os_tlb_unmap_range(u32 first, u32 second);

// Caches: the game's RAM has none to write back or invalidate.
void* port_os_dcache_invalidate(void* address, s32 length);
void* port_os_icache_invalidate(void* address, s32 length);
void* port_os_dcache_writeback(void* address, s32 length);
void port_os_dcache_writeback_all();

// Interrupts: game threads are coroutines of one host thread and cannot
// interleave, so there is nothing to mask.
u32 port_os_disable_interrupts();             // 1, the state to hand back
void port_os_restore_interrupts(u32 state);
u32 port_os_set_int_mask(u32 mask);           // the "previous" mask: always PORT_INT_MASK_ALL

// The processor's status register and the FPU control word kept for the game.
u32 port_os_get_status_register();            // 0
void port_os_set_status_register(u32 value);
u32 port_os_set_fpu_control(u32 value);       // stores the value, returns the previous one

// N64 library functions that are not ported.
s32 __osContAddressCrc(u16 address);
s32 __osContGetInitData(u8* pattern, void* status);
s32 __osContRamRead(MessageQueue* queue, s32 channel, u16 address, u8* buffer);
s32 __osContRamWrite(MessageQueue* queue, s32 channel, u16 address, u8* buffer, s32 force);
s32 __osPackRequestData(u8 command);
s32 __osSiCreateAccessQueue();
s32 __osSiGetAccess();
s32 __osSiRawStartDma(s32 direction, void* ram);
s32 __osSiRelAccess();
s32 debugger_readTlb();
