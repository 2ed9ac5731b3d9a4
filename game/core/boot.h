// The game's boot: its first threads, the clearing and layout of its RAM,
// the heap, the frame buffers, the reload of its data section; and the reset
// (pre-NMI) thread.
#pragma once

#include "port_os.h"

enum : s32 {
    BOOT_IDLE_ID = 1,
    BOOT_IDLE_PRIORITY = 5,
    BOOT_MAIN_ID = 3,
    BOOT_MAIN_PRIORITY = 10,
    PRENMI_THREAD_ID = 21,
    PRENMI_THREAD_PRIORITY = 250,
    PRENMI_LATE_PRIORITY = 11,   // the reset thread's priority once the reset has begun
    PRENMI_QUEUE_SIZE = 2,
};

enum : u32 {
    BOOT_TV_TYPE = 0x80000300,       // N64 boot word: 2 means MPAL
    BOOT_RESET_TYPE = 0x8000030C,    // N64 boot word: 0 cold reset, else warm
    BOOT_TV_MPAL = 2,
    BOOT_CLEAR_COLD = 0x80043B40,    // a cold reset clears from here to the end of RAM...
    BOOT_CLEAR_WARM = 0x800E9D10,    // ...a warm one from the heap start
    BOOT_RAM_END = 0x80400000,
    BOOT_STATUS_BITS = 0x24000000,   // set in the status register at boot
    BOOT_FPU_CONTROL = 0x01000000,
    BOOT_DATA_WORD = 0x42450,        // ROM word: the packed data section's offset from here
    BOOT_DATA_END = 0x19EA88,        // ROM end of the packed data section (exclusive)
    BOOT_PAGE_POOL_PAGES = 235,
    BOOT_VI_MANAGER_PRIORITY = 254,
    PRENMI_EVENT = 14,               // the pre-NMI system event
    PRENMI_MESSAGE = 5,
    PRENMI_FIRST_WAIT = 2272727,     // counts after the reset time
    PRENMI_LAST_WAIT = 7500000,      // 0.16 s
};

// Set to 1 by the reset thread; from then on no graphics task is started or
// shown, no controller read is started and nothing is saved.
extern u8 preNmi_resetFlag;
extern u8 preNmi_screenBlanked;
extern u64 preNmi_resetTime;
extern MessageQueue preNmi_queue;

extern OSThread boot_idleThreadRecord;
extern OSThread boot_mainThreadRecord;
extern OSThread preNmi_threadRecord;

void boot_entry();
void boot_idleThread(u32 arg);
void boot_mainThread(u32 arg);
void preNmi_init();
void preNmi_thread(u32 arg);
