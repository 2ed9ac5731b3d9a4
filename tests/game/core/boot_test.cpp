// The game's boot on the real scheduler loop, from a builder cartridge: the
// threads with their ids and priorities, the RAM cleared for a cold and a
// warm reset, the frame buffers from the top of the heap, the data section
// reloaded, the page pool, then (from the main loop's set-up) the scheduler with
// its cleared frame buffers and its retrace messages; the reset flag keeping
// the main thread from starting; tamsel-port itself booting to the main
// loop; the frame-buffer fill colour; the reset thread.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "game/core/boot.h"
#include "game/core/heap.h"
#include "game/core/main_loop.h"
#include "game/core/sched.h"
#include "game/core/video.h"
#include "game/flow/frame_state.h"
#include "game/particles/pad_state.h"
#include "port_page_pool.h"
#include "port_unpack.h"
#include "support/os_harness.h"
#include "boot_fixture.h"

namespace {

// ---- Boot on the real loop ----

struct BootScenario {
    bool warm;
    bool resetSet;  // the reset flag is already set when the idle thread runs
};
BootScenario g_scenario;

// A test thread that calls boot_entry in place of the runtime's boot
// pseudo-thread and then, at a priority below every game thread but the
// parked idle thread, looks at what boot and the main loop's set-up left:
// the scheduler with the frame queue.
OSThread g_driver;
MessageQueue g_clientQueue;
u32 g_clientMessages[8];
SchedClient g_client;

// Markers in the RAM that boot clears (or keeps), written before boot.
struct Marker {
    u32 address;
    bool clearedCold, clearedWarm;
};
const Marker kMarkers[] = {
    {0x80043B3F, false, false},  // just below the area
    {0x80043B40, true, false},   // its first byte after a cold reset
    {0x800B0DC0, true, false},   // the game's second zero-filled variables
    {0x800E9D0F, true, false},   // just below the heap
    {0x803F5000, true, true},    // the graphics output buffer above the heap
};

// A byte of the data section that the unpacking filled from the game-data
// stream (offset 0x1E10 of the stream lands at 0x80084930).
const u32 kSectionByte = 0x80084930;

void expect_thread(s32 id, s32 priority, u32 state) {
    PortThreadSlot* s = boot_slot_of(id);
    ASSERT_NE(s, nullptr) << "thread " << id;
    EXPECT_EQ(s->priority, priority) << "thread " << id;
    EXPECT_EQ(s->thread->priority, priority) << "thread " << id;
    EXPECT_EQ(s->state, state) << "thread " << id;
}

void check_after_boot() {
    expect_thread(BOOT_IDLE_ID, 0, PORT_THREAD_RUNNABLE);  // parked
    if (g_scenario.resetSet) {
        expect_thread(BOOT_MAIN_ID, BOOT_MAIN_PRIORITY, PORT_THREAD_STOPPED);  // created, never started
        EXPECT_EQ(boot_slot_of(PRENMI_THREAD_ID), nullptr);
        return;
    }
    // The main loop's set-up has run and its first level runs: the main
    // thread waits for its next frame message.
    expect_thread(BOOT_MAIN_ID, BOOT_MAIN_PRIORITY, PORT_THREAD_BLOCKED);
    expect_thread(PRENMI_THREAD_ID, PRENMI_THREAD_PRIORITY, PORT_THREAD_BLOCKED);
    u32 m = 0;
    EXPECT_EQ(port_os_get_event_queue(PRENMI_EVENT, &m), &preNmi_queue);
    EXPECT_EQ(m, (u32)PRENMI_MESSAGE);

    for (const Marker& k : kMarkers) {
        bool cleared = g_scenario.warm ? k.clearedWarm : k.clearedCold;
        EXPECT_EQ(*port_ram_ptr(k.address), cleared ? 0 : 0xA5) << std::hex << k.address;
    }
    // Reloaded from the ROM: the value of the unpacking, not the one set since.
    EXPECT_EQ(*port_ram_ptr(kSectionByte), cart_stream_pattern(0x1E10));

    // The frame buffers are the top two blocks of the fresh heap: the first
    // ends in the 64-byte slack just below the heap's end.
    EXPECT_EQ((u32)(uintptr_t)video_frameBuffers[0], 0x803D6300u);
    EXPECT_EQ((u32)(uintptr_t)video_frameBuffers[1], 0x803B7600u);
    for (u16* fb : video_frameBuffers) {
        u32 block = (u32)(uintptr_t)fb - HEAP_HEADER_SIZE;
        EXPECT_EQ(heap_blockTag(block), (u32)HEAP_TAG_PERMANENT);
        EXPECT_GE(heap_blockSize(block), VIDEO_BUFFER_BYTES);
    }
    // The page pool is there.
    EXPECT_EQ(port_page_count, 235);
    EXPECT_NE(port_page_pool_address, 0u);
    EXPECT_EQ(*port_ram_ptr(port_page_bitmap_last | 0x80000000u), 0x07);
    EXPECT_EQ(heap_use8MB, 0);
    EXPECT_EQ(heap_end, (u32)HEAP_END);
}

void check_scheduler() {
    // The main loop has started the scheduler with its frame queue.
    EXPECT_EQ(sched_clientQueue, &game_frameQueue);
    expect_thread(SCHED_THREAD_ID, SCHED_THREAD_PRIORITY, PORT_THREAD_BLOCKED);

    // Both frame buffers black with the alpha bit; the depth buffer from the
    // bottom of the heap.
    for (u16* fb : video_frameBuffers) {
        u32 bad = 0;
        for (u32 i = 0; i < VIDEO_WIDTH * VIDEO_HEIGHT; i++) bad += fb[i] != 0x0001;
        EXPECT_EQ(bad, 0u);
    }
    ASSERT_NE(video_depthBuffer, nullptr);
    EXPECT_LT(video_depthBuffer, video_frameBuffers[1]);
    EXPECT_EQ(heap_blockTag((u32)(uintptr_t)video_depthBuffer - HEAP_HEADER_SIZE), (u32)HEAP_TAG_PERMANENT);

    // A client hears of every retrace.
    g_client.flags = 0;
    port_os_queue_create(&g_clientQueue, g_clientMessages, 8);
    sched_addClient(&g_client, &g_clientQueue);
    s64 first = 0;
    for (int i = 0; i < 3; i++) {
        u32 m = 0;
        port_os_queue_receive(&g_clientQueue, &m, 1);
        if (i == 0) first = port_os.retraces;
        EXPECT_EQ(port_os.retraces, first + i);
        EXPECT_EQ(m, (u32)(uintptr_t)&sched_retraceMessage);
        EXPECT_EQ(((SchedMessage*)(uintptr_t)m)->type, SCHED_MESSAGE_RETRACE);
    }
    // The level's frames are shown from the two buffers.
    const u16* shown = (const u16*)port_os_vi_current_framebuffer();
    EXPECT_TRUE(shown == video_frameBuffers[0] || shown == video_frameBuffers[1]);
}

void driver(u32) {
    // Runs first, like the boot pseudo-thread: the boot words, the unpacking.
    *(u32*)port_ram_ptr(BOOT_TV_TYPE) = 1;
    *(u32*)port_ram_ptr(BOOT_RESET_TYPE) = g_scenario.warm ? 1 : 0;
    port_unpack_game_data();
    for (const Marker& k : kMarkers) *port_ram_ptr(k.address) = 0xA5;
    *port_ram_ptr(kSectionByte) ^= 0xFF;
    preNmi_resetFlag = g_scenario.resetSet;

    boot_entry();
    // Below the game's threads: boot runs to its end first.
    port_os_thread_set_priority(nullptr, 2);

    check_after_boot();
    if (!g_scenario.resetSet) check_scheduler();
    port_request_quit();
}

void driver_boot() {
    port_os_thread_create(&g_driver, 99, driver, 0, nullptr, 200);
    port_os_thread_start(&g_driver);
}

void run_boot_scenario(BootScenario s) {
    g_scenario = s;
    unsetenv("PORT_SOFT_STUBS");
    port_fpu_enable_flush_to_zero();
    boot_cart_image();
    boot_reset_devices();
    port_os_run_boot(0, driver_boot);
}

}  // namespace

TEST(Boot, BootsToTheMainLoopAfterAColdOrWarmReset) {
    if (in_scenario("cold") || in_scenario("warm") || in_scenario("reset")) {
        run_boot_scenario({in_scenario("warm"), in_scenario("reset")});
        return;
    }
    // Each boot clears the RAM: each runs in a process of its own.
    boot_cart_path();
    for (const char* s : {"cold", "warm", "reset"}) {
        ChildResult r = run_scenario("Boot.BootsToTheMainLoopAfterAColdOrWarmReset", s);
        EXPECT_EQ(r.status, 0) << s << "\n" << r.out << r.err;
        bool mainLoop = strcmp(s, "reset") != 0;
        // The main loop's set-up reaches the front end's start, and the level
        // start of its splash map.
        EXPECT_EQ(boot_contains(r.err, "[port] left out, its game data is not known: level_microcodeByte\n"), mainLoop)
            << s << r.err;
    }
}

TEST(Boot, TamselPortBootsToTheMainLoop) {
    ChildResult r = run_child(tamsel_port_path(), {boot_cart_path(), "30"},
                              {{"PORT_ROM_NOCHECK", "1"},
                               {"PORT_SOFT_STUBS", "", true},
                               {"PORT_MAX_SECONDS", "60"},
                               {"PORT_LOG", "", true}});
    EXPECT_EQ(r.status, 0) << r.err;
    // 30 retraces: the level's frames ran, one graphics task each.
    EXPECT_TRUE(boot_contains(r.err, "[port] left out, its game data is not known: heap_agePageRecords\n")) << r.err;
    EXPECT_TRUE(boot_contains(r.err, "[port] 30 VIs (0.5 s of game time), 15 graphics tasks")) << r.err;
    EXPECT_FALSE(boot_contains(r.err, "FATAL")) << r.err;
}

// ---- The frame-buffer fill ----

TEST(Video, ClearFrameBuffersFillsBothWithOneRgba5551Colour) {
    static u16 fb[2][VIDEO_WIDTH * VIDEO_HEIGHT];
    u16* saved[2] = {video_frameBuffers[0], video_frameBuffers[1]};
    s32 savedWidth = video_screenWidth, savedHeight = video_screenHeight;
    video_screenWidth = VIDEO_WIDTH;
    video_screenHeight = VIDEO_HEIGHT;

    // Not yet allocated: nothing is written.
    video_frameBuffers[0] = nullptr;
    video_frameBuffers[1] = fb[1];
    fb[1][0] = 0x1234;
    video_clearFrameBuffers(255, 255, 255);
    EXPECT_EQ(fb[1][0], 0x1234);

    const struct {
        s32 r, g, b;
        u16 pixel;
    } cases[] = {
        {0, 0, 0, 0x0001},   {255, 255, 255, 0xFFFF}, {255, 0, 0, 0xF801},
        {0, 255, 0, 0x07C1}, {0, 0, 255, 0x003F},     {8, 8, 8, 0x0843},  // the lowest bit of each channel
        {7, 7, 3, 0x0001},                                                 // below it: black
    };
    video_frameBuffers[0] = fb[0];
    for (const auto& c : cases) {
        video_clearFrameBuffers(c.r, c.g, c.b);
        for (int f = 0; f < 2; f++) {
            EXPECT_EQ(fb[f][0], c.pixel) << c.r << " " << c.g << " " << c.b;
            EXPECT_EQ(fb[f][VIDEO_WIDTH * VIDEO_HEIGHT - 1], c.pixel) << c.r << " " << c.g << " " << c.b;
        }
    }
    video_frameBuffers[0] = saved[0];
    video_frameBuffers[1] = saved[1];
    video_screenWidth = savedWidth;
    video_screenHeight = savedHeight;
}

// ---- The reset thread ----

namespace {

struct ResetCase {
    u8 rumble;           // the rumble set-up ran
    u8 readDone;         // no controller read pending
    u8 motorOnAfter[4];  // motors of the ports with a rumble pak (1 and 3) are stopped
    s32 padQueueAfter;   // a pending read's completion is taken first
};
const ResetCase* g_reset;
u32 g_padMessages[8];
u64 g_resetSent, g_resetDone;

void blocker(u32) {
    MessageQueue q;
    u32 m;
    port_os_queue_create(&q, &m, 1);
    port_os_queue_receive(&q, nullptr, 1);
}

void reset_body() {
    port_os_queue_create(&pad_queue, g_padMessages, 8);
    port_os_queue_send(&pad_queue, 'R', 0);  // the completion of a read
    pad_rumbleEnabled = g_reset->rumble;
    pad_readDone = g_reset->readDone;
    const u8 present[4] = {0, 1, 0, 1};
    for (int p = 0; p < 4; p++) {
        pad_rumblePresent[p] = present[p];
        pad_motorOn[p] = 1;
    }
    // The game's main thread, below this one.
    port_os_thread_create(&boot_mainThreadRecord, BOOT_MAIN_ID, blocker, 0, nullptr, 4);
    port_os_thread_start(&boot_mainThreadRecord);

    preNmi_init();
    expect_thread(PRENMI_THREAD_ID, PRENMI_THREAD_PRIORITY, PORT_THREAD_BLOCKED);
    EXPECT_EQ(preNmi_resetFlag, 0);

    u32 m = 0;
    MessageQueue* q = port_os_get_event_queue(PRENMI_EVENT, &m);
    ASSERT_EQ(q, &preNmi_queue);
    g_resetSent = port_os_clock_now();
    port_os_queue_send(q, m, 0);  // the pre-NMI: the reset thread runs to its end
    g_resetDone = port_os_clock_now();

    EXPECT_EQ(preNmi_resetFlag, 1);
    EXPECT_EQ(preNmi_screenBlanked, 1);
    expect_thread(PRENMI_THREAD_ID, PRENMI_LATE_PRIORITY, PORT_THREAD_STOPPED);
    EXPECT_EQ(port_os_thread_lookup(&boot_mainThreadRecord)->state, (u32)PORT_THREAD_STOPPED);
    for (int p = 0; p < 4; p++) EXPECT_EQ(pad_motorOn[p], g_reset->motorOnAfter[p]) << "port " << p;
    EXPECT_EQ(pad_queue.count, g_reset->padQueueAfter);
    EXPECT_GE(g_resetDone - preNmi_resetTime, (u64)PRENMI_LAST_WAIT);
    EXPECT_GE(preNmi_resetTime, g_resetSent);
}

}  // namespace

TEST(PreNmi, ResetThreadSetsTheFlagStopsThreadsAndMotorsThenWaits) {
    const ResetCase cases[] = {
        {0, 1, {1, 1, 1, 1}, 1},  // no rumble: the motors are left alone
        {1, 1, {1, 0, 1, 0}, 1},
        {1, 0, {1, 0, 1, 0}, 0},
    };
    for (const ResetCase& c : cases) {
        g_reset = &c;
        boot_reset_devices();
        os_harness_run(reset_body);
        preNmi_resetFlag = 0;
        preNmi_screenBlanked = 0;
        pad_rumbleEnabled = 0;
        pad_readDone = 1;
    }
    boot_reset_devices();
}
