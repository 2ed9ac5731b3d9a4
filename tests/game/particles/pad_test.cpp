// The pad module: the frame's read (ports to players, dead zone, pressed
// buttons, injected buttons, the raw copy), the scheduled read through the
// game scheduler's event queue, the rumble pulses and motor states, and the
// refusals of a rumble start.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/demo.h"
#include "game/core/heap.h"
#include "game/core/object.h"
#include "game/core/sched.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/frontend_page.h"
#include "game/particles/pad.h"
#include "platform/platform.h"
#include "port_ram.h"
#include "support/child.h"
#include "support/game_run.h"
#include "support/os_harness.h"

namespace {

// Controller 1 holds `state` ("<buttons> <x> <y>") from frame 0 on.
void hold(const std::string& state) {
    static std::string path = test_tmp_dir("pad_" + std::to_string(getpid())) + "/pad.txt";
    std::ofstream(path) << "0 " << state << "\n";
    setenv("PORT_INPUT", path.c_str(), 1);
    port_input_forget();
}

// One frame's read with a completion already in the pad queue.
u32 read_once() {
    port_os_queue_send(&pad_queue, 0, 0);
    return pad_readAll();
}

void fresh_pads() {
    pad_init();
    for (int i = 0; i < PAD_PORTS; i++) {
        pad_playerPort[i] = (u8)i;
        pad_held[i] = pad_rawPrevious[i] = pad_injected[i] = 0;
    }
    game_currentMap = 0;
    playerCount = 1;
    frontendPage = frontend_previousPage = 0;
}

}  // namespace

TEST(Pads, ReadMapsPortsToPlayersWithDeadZoneAndPressedButtons) {
    port_map_game_ram();
    os_harness_run([] {
        fresh_pads();
        struct {
            const char* state;
            s8 x, y;  // after the dead zone
        } sticks[] = {{"A 7 -7", 0, 0}, {"A 8 -8", 1, -1}, {"A -128 127", -121, 120}, {"A 0 0", 0, 0}};
        for (const auto& c : sticks) {
            hold(c.state);
            read_once();
            EXPECT_EQ(pad_players[0].stickX, c.x) << c.state;
            EXPECT_EQ(pad_players[0].stickY, c.y) << c.state;
            EXPECT_EQ(pad_raw[0].stickX, c.x) << c.state;
            EXPECT_EQ(pad_raw[0].stickY, c.y) << c.state;
        }
        // A held since the first read: not pressed again; B newly pressed.
        hold("A+B 0 0");
        read_once();
        EXPECT_EQ(pad_players[0].buttons, 0xC000);
        EXPECT_EQ(pad_pressed[0], 0x4000);
        EXPECT_EQ(pad_rawPressed[0], 0x4000);
        EXPECT_EQ(pad_held[0], 0xC000);
        read_once();
        EXPECT_EQ(pad_pressed[0], 0);
        EXPECT_EQ(pad_connectedMask, 1) << "controllers 2 to 4 do not answer";

        // Injected buttons reach one read.
        pad_injected[0] = 0x0010;
        read_once();
        EXPECT_EQ(pad_players[0].buttons, 0xC010);
        read_once();
        EXPECT_EQ(pad_players[0].buttons, 0xC000);

        // Player 1 on port 0: filled only on map 29 or within the player count.
        pad_playerPort[0] = 4;  // player 0 has no port
        pad_playerPort[1] = 0;
        read_once();
        EXPECT_EQ(pad_players[0].buttons, 0);
        EXPECT_EQ(pad_players[1].buttons, 0) << "beyond the player count";
        game_currentMap = PAD_ALL_PLAYERS_MAP;
        read_once();
        EXPECT_EQ(pad_players[1].buttons, 0xC000);
        game_currentMap = 0;
        playerCount = 2;
        read_once();
        EXPECT_EQ(pad_players[1].buttons, 0xC000);
        EXPECT_EQ(pad_players[2].buttons, 0);

        // The answer: the table of the four player records.
        const u32* table = (const u32*)port_ram_ptr(read_once());
        for (int j = 0; j < PAD_PORTS; j++) EXPECT_EQ(table[j], (u32)(uintptr_t)&pad_players[j]);
        unsetenv("PORT_INPUT");
        port_input_forget();
    });
}

// The read is asked for through a timer on the game scheduler's queue (its
// message 6), once until the read is taken.
TEST(Pads, ScheduledReadGoesThroughTheSchedulersQueueOnce) {
    port_map_game_ram();
    os_harness_run([] {
        fresh_pads();
        static u32 sched_messages[8];
        port_os_queue_create(&sched_eventQueue, sched_messages, 8);
        pad_readDone = 1;
        u64 before = port_os_clock_now();
        pad_scheduleRead();
        pad_scheduleRead();
        EXPECT_EQ(pad_readDone, 0);
        u32 m = 0;
        port_os_queue_receive(&sched_eventQueue, &m, 1);
        EXPECT_EQ(m, (u32)SCHED_EVENT_CONTROLLER_READ);
        EXPECT_EQ(port_os_clock_now() - before, 1171u) << "25 us of the 46.875 MHz clock";
        EXPECT_EQ(port_os_queue_receive(&sched_eventQueue, &m, 0), -1) << "a second timer";
        port_os_si_post_done(&pad_queue);
        pad_readAll();
        EXPECT_EQ(pad_readDone, 1);
    });
}

// Rumble on a port made to have a pak: the level's pulse, the motor over
// frames, the pause bytes and the stop requests; on the port's own device
// (no pak) nothing starts.
TEST(Pads, RumblePulsesByLevelAndStopsOnRequest) {
    port_map_game_ram();
    os_harness_run([] {
        fresh_pads();
        pad_initRumblePaks();
        for (int p = 0; p < PAD_PORTS; p++) EXPECT_EQ(pad_rumblePresent[p], 0);
        RumbleParams params = {0, 0, 0, 8, 1, -1, 0};
        EXPECT_EQ(pad_startRumble(&params, 0, 255, 0), nullptr) << "no pak";
        // A re-probe only asks again: still no pak, no motor.
        pad_reprobeRequest = 1;
        pad_updateRumbleMotors();
        EXPECT_EQ(pad_rumblePresent[0], 0);
        EXPECT_EQ(pad_reprobeRequest, 0);

        const struct {
            s32 level;
            float on, off;
        } pulses[] = {{0, 0.0f, 99.0f}, {1, 2.0f, 7.0f}, {3, 2.0f + 10.0f / 6.0f, 7.0f - 10.0f / 6.0f},
                      {7, 7.0f, 2.0f},  {8, 20.0f, 0.0f}, {9, 20.0f, 0.0f}, {255, 20.0f, 0.0f}, {-1, 20.0f, 0.0f}};
        pad_rumblePresent[0] = 1;
        for (const auto& c : pulses) {
            pad_setRumbleLevel(0, c.level);
            EXPECT_NEAR(pad_rumbleOnTime[0], c.on, 1e-5) << c.level;
            EXPECT_NEAR(pad_rumbleOffTime[0], c.off, 1e-5) << c.level;
            EXPECT_NEAR(pad_rumblePeriod[0], c.on + c.off, 1e-5) << c.level;
            EXPECT_EQ(pad_rumbleActive[0], 1);
        }
        // Level 1: 2 on, 7 off; one unit of frame time a frame.
        game_paused = game_pauseRequest = game_pauseHold = 0;
        game_frameTime = 1.0f;
        pad_setRumbleLevel(0, 1);
        const char motor[] = "1000000001";  // phases 1..10 (10 wraps to 1)
        for (int f = 0; f < 10; f++) {
            pad_updateRumbleMotors();
            EXPECT_EQ(pad_motorOn[0], motor[f] - '0') << "frame " << f;
        }
        // A pause byte keeps the motor as it is; the fourth one stops it.
        game_pauseHold = 2;
        pad_updateRumbleMotors();
        EXPECT_EQ(pad_motorOn[0], 1);
        game_pauseHold = 0;
        pad_pauseStopRequest = 1;
        pad_updateRumbleMotors();
        EXPECT_EQ(pad_motorOn[0], 0);
        EXPECT_EQ(pad_rumbleActive[0], 0);
        EXPECT_EQ(pad_pauseStopRequest, 0);

        // Starts refused while the front end shows a page or a pause byte is set.
        frontendPage = 3;
        EXPECT_EQ(pad_startRumble(&params, 0, 255, 0), nullptr);
        frontendPage = 0;
        game_paused = 1;
        EXPECT_EQ(pad_startRumble(&params, 0, 255, 0), nullptr);
        game_paused = 0;
        // A player without a port first in the mask.
        pad_playerPort[0] = 7;
        params.playerMask = 3;
        pad_playerPort[1] = 0;
        EXPECT_EQ(pad_startRumble(&params, 0, 255, 0), nullptr);
        pad_playerPort[0] = 0;
        pad_rumblePresent[0] = 0;
    });
}

// Every block of the heap links back to the block before it, and the chain
// ends inside the heap.
static bool heap_chainIntact() {
    for (u32 b = heap_firstBlock; b != 0; b = heap_blockNext(b)) {
        u32 n = heap_blockNext(b);
        if (n != 0 && (n <= b || n >= heap_end || heap_blockPrev(n) != b)) return false;
    }
    return true;
}

// A request's block holds its parameters, its applied level and the caller's
// extra bytes behind them: neither the start nor the caller's copy of its data
// reaches the next heap block.
TEST(Pads, RumbleRequestsKeepToTheirHeapBlock) {
    game_test_fresh_heap();
    object_resetLists(0);
    object_resetWalkStack();
    os_harness_run([] {
        fresh_pads();
        game_paused = game_pauseRequest = game_pauseHold = 0;
        pad_pauseStopRequest = 0;
        game_viewRequest = 0;  // player 1 lies beyond the views, whose fades are not asked
        pad_rumblePresent[1] = 1;
        for (s32 extra : {0, (s32)sizeof(RumbleDistanceData)}) {
            RumbleParams params = {0, 0, 0, 5, 2, -1, 0};
            RumbleRequest* r = pad_startRumble(&params, extra, 255, 0);
            ASSERT_NE(r, nullptr) << extra;
            u8 data[sizeof(RumbleDistanceData)];
            memset(data, 0xFF, sizeof data);
            memcpy(r->extra, data, (size_t)extra);
            EXPECT_EQ(r->appliedLevel, 5) << extra;
            EXPECT_EQ(pad_rumbleActive[1], 1) << extra;
            EXPECT_TRUE(heap_chainIntact()) << extra << " extra bytes";
            object_free(&r->header);
        }
        pad_rumblePresent[1] = 0;
        pad_rumbleActive[1] = 0;
    });
}

// The demo page (or the page after it) plays the recording into player 1's
// record in place of the pad, keeping start; the stick is taken as recorded.
// Without a recording loaded the pads read as on any other page.
TEST(Pads, DemoPagePlaysTheRecordingOrReadsThePadsWithoutOne) {
    port_map_game_ram();
    os_harness_run([] {
        fresh_pads();
        static DemoEntry recording[DEMO_ENTRIES];
        recording[0] = {40, -3, 2, 0x4000};
        struct {
            const char* name;
            u8 page, previous;
            DemoEntry* table;
            u16 buttons;
            s8 x, y;
        } cases[] = {
            {"no recording", PAD_DEMO_PAGE, 0, nullptr, 0x9000, 13, 0},
            {"demo page", PAD_DEMO_PAGE, 0, recording, 0x5000, 40, -3},
            {"after the demo page", 0, PAD_DEMO_PAGE, recording, 0x5000, 40, -3},
        };
        hold("A+START 20 5");
        for (const auto& c : cases) {
            frontendPage = c.page;
            frontend_previousPage = c.previous;
            demo_playbackTable = c.table;
            demo_playbackIndex = 0;
            read_once();
            EXPECT_EQ(pad_players[0].buttons, c.buttons) << c.name;
            EXPECT_EQ(pad_players[0].stickX, c.x) << c.name;
            EXPECT_EQ(pad_players[0].stickY, c.y) << c.name;
            EXPECT_EQ(pad_raw[0].stickX, 13) << c.name << ": the raw copy is the pad's";
        }
        demo_playbackTable = nullptr;
        frontendPage = frontend_previousPage = 0;
        unsetenv("PORT_INPUT");
        port_input_forget();
    });
}
