// The game's boot. The runtime's boot pseudo-thread enters boot_entry, which
// starts the idle thread; the idle thread sets up the cartridge DMA manager
// and starts the main thread, which starts the reset thread, clears and lays
// out the RAM, sets up the heap, the frame buffers and the page pool, reloads
// the data section from the ROM and goes on into the main loop.
#include "game/core/boot.h"

#include <cstring>

#include "game/core/heap.h"
#include "game/core/inflate.h"
#include "game/core/main_loop.h"
#include "game/core/pi.h"
#include "game/core/video.h"
#include "game/particles/pad_state.h"
#include "game/sound/audio_heap.h"
#include "game/sound/speech.h"
#include "game/sound/audiomgr.h"
#include "port_cart.h"
#include "port_cont.h"
#include "port_heap_hooks.h"
#include "port_os_fixed.h"
#include "port_page_pool.h"
#include "port_ram.h"
#include "port_unpack.h"
#include "port_vi.h"

// All of this lies below the area that boot clears: the idle thread and the
// reset thread exist before the clear, and the DMA manager's queues too.
GAME_BSS u8 preNmi_resetFlag;
GAME_BSS u8 preNmi_screenBlanked;
GAME_BSS u64 preNmi_resetTime;
GAME_BSS MessageQueue preNmi_queue;
GAME_BSS static u32 preNmi_messages[PRENMI_QUEUE_SIZE];

GAME_BSS OSThread boot_idleThreadRecord;
GAME_BSS OSThread boot_mainThreadRecord;
GAME_BSS OSThread preNmi_threadRecord;

void boot_entry() {
    port_os_tlb_unmap_range(1, 31);
    port_os_boot_noop(0);
    port_os_set_status_register(port_os_get_status_register() | BOOT_STATUS_BITS);
    port_os_set_fpu_control(BOOT_FPU_CONTROL);
    port_os_thread_create(&boot_idleThreadRecord, BOOT_IDLE_ID, boot_idleThread, 0, nullptr, BOOT_IDLE_PRIORITY);
    port_os_thread_start(&boot_idleThreadRecord);
}

void boot_idleThread(u32 arg) {
    pi_init();
    port_os_thread_create(&boot_mainThreadRecord, BOOT_MAIN_ID, boot_mainThread, arg, nullptr, BOOT_MAIN_PRIORITY);
    if (!preNmi_resetFlag) port_os_thread_start(&boot_mainThreadRecord);
    // A thread of priority 0 is never chosen again: the idle thread parks
    // itself here for the rest of the run.
    for (;;) port_os_thread_set_priority(nullptr, 0);
}

// Reads the packed data section from the ROM, inflates it and has the runtime
// put the data section back as it was unpacked.
static void boot_reloadDataSection() {
    u32 word = 0;
    port_os_pi_read_word(BOOT_DATA_WORD, &word);
    u32 start = word + BOOT_DATA_WORD;
    u32 length = BOOT_DATA_END - start;
    void* packed = port_heap_alloc(length, HEAP_TAG_LEVEL, 2, HEAP_MODE_STOP);
    pi_readRom(start, packed, length, 1);
    port_unpack_block(packed, length, (void*)(uintptr_t)heap_decompressArea);
    port_load_game_data();
    heap_free(packed);
}

void boot_mainThread(u32 arg) {
    preNmi_init();

    u32 clearFrom = *(u32*)port_ram_ptr(BOOT_RESET_TYPE) == 0 ? BOOT_CLEAR_COLD : BOOT_CLEAR_WARM;
    memset(port_ram_ptr(clearFrom), 0, BOOT_RAM_END - clearFrom);
    port_os_icache_invalidate(port_ram_ptr(BOOT_CLEAR_COLD), (s32)(BOOT_RAM_END - BOOT_CLEAR_COLD));
    port_os_dcache_writeback(port_ram_ptr(BOOT_CLEAR_COLD), (s32)(BOOT_RAM_END - BOOT_CLEAR_COLD));

    heap_use8MB = 0;
    heap_setBounds();
    heap_init();
    inflate_buildFixedTables();

    // The frame buffers come from the top of the heap, everything else from
    // the bottom.
    for (s32 f = 0; f < 2; f++)
        video_frameBuffers[f] =
            (u16*)heap_alloc(VIDEO_BUFFER_BYTES, VIDEO_BUFFER_TAG, VIDEO_BUFFER_ALIGN_CLASS, 1, HEAP_MODE_STOP);

    port_os_vi_manager_create(BOOT_VI_MANAGER_PRIORITY);
    boot_reloadDataSection();

    port_page_pool_address = 0;
    port_page_pool_create(BOOT_PAGE_POOL_PAGES);
    port_page_pool_reset(0);

    game_mainLoop();
}

void preNmi_init() {
    port_os_queue_create(&preNmi_queue, preNmi_messages, PRENMI_QUEUE_SIZE);
    port_os_set_event_queue(PRENMI_EVENT, &preNmi_queue, PRENMI_MESSAGE);
    port_os_thread_create(&preNmi_threadRecord, PRENMI_THREAD_ID, preNmi_thread, 0, nullptr, PRENMI_THREAD_PRIORITY);
    port_os_thread_start(&preNmi_threadRecord);
}

// Stops the rumble motors: once the pending controller read (if any) has come
// back, the queue is free for the motor calls.
static void preNmi_stopMotors() {
    if (!pad_rumbleEnabled) return;
    if (!pad_readDone) port_os_queue_receive(&pad_queue, nullptr, 1);
    for (s32 port = 0; port < PAD_PORTS; port++) {
        if (!pad_rumblePresent[port]) continue;
        port_os_motor_init(&pad_queue, &pad_pakRecords[port], port);
        port_os_motor_stop(&pad_pakRecords[port]);
        pad_motorOn[port] = 0;
    }
}

static void preNmi_waitUntil(u64 counts) {
    while (port_os_get_time() - preNmi_resetTime < counts) {
    }
}

void preNmi_thread(u32 arg) {
    if (!preNmi_resetFlag) port_os_queue_receive(&preNmi_queue, nullptr, 1);
    preNmi_resetFlag = 1;
    // The DMA manager's second thread is never created here: nothing to stop.
    port_os_thread_stop(&boot_mainThreadRecord);
    audiomgr_stopThread();
    preNmi_resetTime = port_os_get_time();
    port_os_prenmi_video_noop(1);
    preNmi_screenBlanked = 1;
    port_os_thread_set_priority(nullptr, PRENMI_LATE_PRIORITY);
    preNmi_stopMotors();
    preNmi_waitUntil(PRENMI_FIRST_WAIT);
    preNmi_waitUntil(PRENMI_LAST_WAIT);
    port_os_dcache_writeback_all();
    // The N64 spins here until the reset; on one host thread a spin would
    // stop everything, so the thread leaves the run instead.
    for (;;) port_os_thread_stop(nullptr);
}
