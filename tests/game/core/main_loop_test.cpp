// The main loop on the real scheduler loop, booted from a builder cartridge:
// its set-up and first turn (the front end's level start and load), then
// turn after turn by the level state that the test sets while a level runs.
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
#include "game/flow/level_load.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/mode.h"
#include "game/flow/mode_object.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_state.h"
#include "game/frontend/frontend_page.h"
#include "port.h"
#include "game/frontend/font.h"
#include "game/frontend/setup.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/menu_overlay.h"
#include "game/frontend/overlay_screens.h"
#include "game/frontend/text.h"
#include "port_task.h"
#include "port_unpack.h"

namespace {

OSThread g_driver;

// Lets the game run for n retraces: this thread waits on a timer of its own.
void wait_retraces(int n) {
    static MessageQueue q;
    static u32 messages[1];
    static TimerRecord timer;
    port_os_queue_create(&q, messages, 1);
    port_os_set_timer(&timer, (u64)n * PORT_RETRACE_COUNTS, 0, &q, 1);
    port_os_queue_receive(&q, nullptr, 1);
}

struct Turn {
    u8 state;
    u8 overlay;      // the active overlay screen
    u8 stateAfter;
    bool started;    // level_start ran
    bool loaded;     // level_load ran
};

// Marks that a level start or load replaces: the start clears the cutscene
// byte, a load reads a fresh descriptor.
void mark_level() {
    cutscene_pendingByte = 0x5A;
    level_descriptor->byte04 = 0x5A;
}

void check_turns() {
    // The first frame's controller read waits for the game scheduler's
    // timer: one retrace later its task is out.
    wait_retraces(1);
    // After set-up and the first turn (state 5: front end, start, load) the
    // level runs: the main thread waits for its next frame message.
    EXPECT_EQ(boot_slot_of(BOOT_MAIN_ID)->state, (u32)PORT_THREAD_BLOCKED);
    EXPECT_EQ(sched_clientQueue, &game_frameQueue);
    EXPECT_EQ(game_frameQueue.capacity, MAINLOOP_FRAME_QUEUE_SIZE);
    for (const auto& m : game_gfxDoneMessages) EXPECT_EQ(m.head.type, SCHED_MESSAGE_GFX_DONE);
    EXPECT_EQ(game_levelState, GAME_LEVEL_RUNNING);
    EXPECT_EQ(game_playerMode, 0);
    EXPECT_EQ(game_presenceMask, 1);
    EXPECT_EQ(view_layoutChanged, 0);
    EXPECT_EQ(game_viewRequest, 0);
    ASSERT_NE(level_descriptor, nullptr);
    // The front end's start put the game on the splash page of map 37.
    EXPECT_EQ(game_currentMap, 37u);
    EXPECT_EQ(frontendPage, FRONTEND_PAGE_SPLASH);
    EXPECT_EQ(frontend_previousPage, FRONTEND_PAGE_SPLASH);
    EXPECT_EQ(frontend_matchSetup.modeRecord, &frontend_modeRecord);

    math_randomSeed((s32)MATH_RANDOM_LEVEL_SEED);
    const u64 seeded = math_randomState;
    const u64 scrambled = 0x123456789ull;
    // A change asked for while the level runs: the level ends once its frames
    // in flight are back, and the loop turns by the new state. States 4 and
    // above start nothing, so the loop stays in a level that builds no frames:
    // they come last.
    const Turn turns[] = {
        {GAME_LEVEL_FRONTEND, 2, 0, true, true},
        {GAME_LEVEL_TO_FRONTEND, 2, 0, true, true},
        {GAME_LEVEL_START, 2, 0, true, true},
        {GAME_LEVEL_START, 0, 0, true, true},
        {GAME_LEVEL_LOAD, 0, 0, false, true},
        {GAME_LEVEL_HALT, 0, GAME_LEVEL_HALT, false, false},
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE("state " + std::to_string(t.state) + ", overlay " + std::to_string(t.overlay));
        mark_level();
        game_levelState = t.state;
        overlay_activeScreen = t.overlay;
        game_viewRequest = 3;
        math_randomState = scrambled;
        // The level's end first sends the level load's queued save to the
        // EEPROM, one block per 16 ms.
        wait_retraces(32);

        EXPECT_EQ(boot_slot_of(BOOT_MAIN_ID)->state, (u32)PORT_THREAD_BLOCKED);
        EXPECT_EQ(game_levelState, t.stateAfter);
        EXPECT_EQ(cutscene_pendingByte, t.started ? 0 : 0x5A);
        EXPECT_EQ(level_descriptor->byte04, t.loaded ? 0 : 0x5A);
        // With overlay screen 2 the generator starts from the seed at each
        // level start and again at each frame; otherwise nothing seeds it
        // (a load that spawns characters draws their blink timers from it).
        if (t.overlay == 2) EXPECT_EQ(math_randomState, seeded);
        else if (t.loaded) EXPECT_NE(math_randomState, seeded);
        else EXPECT_EQ(math_randomState, scrambled);
        EXPECT_EQ(game_viewRequest, 0);
    }
    // Halted: the main thread still takes its messages but builds no frame.
    s32 tasks = port_gfx_task_count();
    wait_retraces(8);
    EXPECT_EQ(port_gfx_task_count(), tasks);
    EXPECT_EQ(boot_slot_of(BOOT_MAIN_ID)->state, (u32)PORT_THREAD_BLOCKED);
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

    // The placeholders' first calls, in the order of the set-up, of the
    // first turn's level start and load (page pool, views, assets,
    // collision, characters, players, microcode) and of the first frame.
    // (Both routines' data is not known: left-outs, logged as such.)
    const char* calls[] = {"left out, its game data is not known: level_microcodeByte",
                           "left out, its game data is not known: heap_agePageRecords"};
    size_t at = 0;
    for (const char* name : calls) {
        size_t p = r.err.find("[port] " + std::string(name) + "\n", at);
        ASSERT_NE(p, std::string::npos) << name << " missing or out of order\n" << r.err;
        at = p;
    }
}
