// The main loop on the real scheduler loop, booted from a builder cartridge:
// its set-up and first turn (the front end's level start and load), then
// turn after turn by the level state. The level runner is a placeholder that
// stops the main thread; starting the thread again runs the next turn.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot_fixture.h"
#include "game/core/boot.h"
#include "game/core/main_loop.h"
#include "game/core/math_random.h"
#include "game/core/sched.h"
#include "game/core/view.h"
#include "game/flow/flow_pending_mainloop.h"
#include "game/flow/frame_state.h"
#include "game/frontend/frontend_pending_mainloop.h"
#include "port_unpack.h"

namespace {

OSThread g_driver;

// Takes every message of the frame queue; returns how many were the
// scheduler's build-a-frame message (and fails on any other).
int drain_frame_queue() {
    int frames = 0;
    u32 m = 0;
    while (port_os_queue_receive(&game_frameQueue, &m, 0) == 0) {
        EXPECT_EQ(m, (u32)(uintptr_t)&sched_retraceMessage);
        frames++;
    }
    return frames;
}

struct Turn {
    u8 state;
    u8 overlay;      // the active overlay screen
    u8 stateAfter;
    bool seeded;     // the random generator starts again from the level seed
};

void check_turns() {
    // After set-up and the first turn (state 5: front end, start, load).
    EXPECT_EQ(boot_slot_of(BOOT_MAIN_ID)->state, (u32)PORT_THREAD_STOPPED);
    EXPECT_EQ(sched_clientQueue, &game_frameQueue);
    EXPECT_EQ(game_frameQueue.capacity, MAINLOOP_FRAME_QUEUE_SIZE);
    for (const auto& m : game_gfxDoneMessages) EXPECT_EQ(m.head.type, SCHED_MESSAGE_GFX_DONE);
    EXPECT_EQ(game_levelState, GAME_LEVEL_RUNNING);
    EXPECT_EQ(game_playerMode, 0);
    EXPECT_EQ(game_presenceMask, 1);
    EXPECT_EQ(view_setupByte, 1);
    EXPECT_EQ(view_layoutChanged, 0);
    EXPECT_EQ(game_viewRequest, 0);
    EXPECT_EQ(drain_frame_queue(), 1);

    math_randomSeed((s32)MATH_RANDOM_LEVEL_SEED);
    const u64 seeded = math_randomState;
    const u64 scrambled = 0x123456789ull;
    const Turn turns[] = {
        {GAME_LEVEL_FRONTEND, 2, 0, true}, {GAME_LEVEL_TO_FRONTEND, 2, 0, true}, {GAME_LEVEL_START, 2, 0, true},
        {GAME_LEVEL_START, 0, 0, false},   {GAME_LEVEL_LOAD, 2, 0, false},       {GAME_LEVEL_RUNNING, 2, 0, false},
        {GAME_LEVEL_HALT, 2, 4, false},    {7, 2, 7, false},
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE("state " + std::to_string(t.state) + ", overlay " + std::to_string(t.overlay));
        game_levelState = t.state;
        overlay_activeScreen = t.overlay;
        game_viewRequest = 3;
        math_randomState = scrambled;
        port_os_thread_start(&boot_mainThreadRecord);  // above this thread: one turn, then it stops again

        EXPECT_EQ(boot_slot_of(BOOT_MAIN_ID)->state, (u32)PORT_THREAD_STOPPED);
        EXPECT_EQ(game_levelState, t.stateAfter);
        EXPECT_EQ(math_randomState, t.seeded ? seeded : scrambled);
        EXPECT_EQ(game_viewRequest, 0);
        EXPECT_EQ(drain_frame_queue(), 1);
    }
}

void driver(u32) {
    *(u32*)port_ram_ptr(BOOT_TV_TYPE) = 1;
    *(u32*)port_ram_ptr(BOOT_RESET_TYPE) = 0;
    port_unpack_game_data();
    boot_entry();
    port_os_thread_set_priority(nullptr, 2);  // boot and the main loop's first turn run now
    check_turns();
    port_request_quit();
}

}  // namespace

TEST(MainLoop, SetsUpThenStartsOrLoadsByTheLevelState) {
    if (in_scenario("run")) {
        setenv("PORT_SOFT_STUBS", "1", 1);
        port_fpu_enable_flush_to_zero();
        boot_cart_image();
        boot_reset_devices();
        port_os_run_boot(0, [] {
            port_os_thread_create(&g_driver, 99, driver, 0, nullptr, 200);
            port_os_thread_start(&g_driver);
        });
        return;
    }
    // Boot clears the RAM: the run has a process of its own.
    boot_cart_path();
    ChildResult r = run_scenario("MainLoop.SetsUpThenStartsOrLoadsByTheLevelState", "run");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out << r.err;

    // The placeholders' first calls, in the order of the set-up and of the
    // first turn.
    const char* calls[] = {"sound_clearAudioHeap", "audiomgr_init",   "music_init",    "msgbox_scanTexts",
                           "overlay_clearWord",    "pad_init",        "pad_initRumblePaks",
                           "frontend_loadDefaults", "font_load",      "fade_resetAll", "text_resetQueue",
                           "frontend_start",       "player_clearBlock", "level_start", "level_load",
                           "game_runLevel"};
    size_t at = 0;
    for (const char* name : calls) {
        size_t p = r.err.find("[port] not ported yet, skipped: " + std::string(name) + "\n", at);
        ASSERT_NE(p, std::string::npos) << name << " missing or out of order\n" << r.err;
        at = p;
    }
}
