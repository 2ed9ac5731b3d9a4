// The emulated controllers: one present, three that never answer, the
// serial interface's completion message, and a controller script's states
// on the frames it names.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "port_cont.h"
#include "port_eeprom.h"
#include "port_task.h"
#include "support/child.h"
#include "support/os_harness.h"

// Drives the emulated controllers inside the OS harness and checks the records and messages they
// hand back. Controller input comes from a script file or is kept empty, chosen through
// environment variables that are set before the reads and removed afterwards. Time moves only as
// the tests wait, sleep or step frames, so each result is tied to an exact point.
TEST(Controller, OnePresentControllerAndThreeThatNeverAnswer) {
    os_harness_run([] {
        port_cont_reset();
        u8 present = 0xEE;
        ControllerStatus status[PORT_CONTROLLERS];
        // Filled with 0xEE so that the zeros in the absent controllers' records must have been
        // written by the call.
        memset(status, 0xEE, sizeof status);
        EXPECT_EQ(port_os_cont_init(nullptr, &present, status), 0);
        EXPECT_EQ(present, 1);
        for (int i = 0; i < PORT_CONTROLLERS; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(status[i].type, i == 0 ? 5 : 0);
            EXPECT_EQ(status[i].status, 0);
            EXPECT_EQ(status[i].error, i == 0 ? 0 : 8);
        }

        ControllerData records[PORT_CONTROLLERS];
        memset(records, 0xEE, sizeof records);
        port_os_cont_read(records);
        for (int i = 0; i < PORT_CONTROLLERS; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(records[i].buttons, 0);
            EXPECT_EQ(records[i].stick_x, 0);
            EXPECT_EQ(records[i].stick_y, 0);
            EXPECT_EQ(records[i].error, i == 0 ? 0 : 8);
            EXPECT_EQ(records[i].spare, 0xEE) << "the last byte is left alone";
        }
    });
}

TEST(Controller, SerialDoneCarriesTheBoundMessageOnlyToTheBoundQueue) {
    os_harness_run([] {
        static MessageQueue bound, other;
        static u32 bound_buf[2], other_buf[2];
        port_os_queue_create(&bound, bound_buf, 2);
        port_os_queue_create(&other, other_buf, 2);
        port_os_set_event_queue(5, &bound, 0x55);
        u64 start = port_os_clock_now();
        port_os_si_post_done(&bound);
        port_os_si_post_done(&other);
        port_os_si_post_done(nullptr);
        EXPECT_EQ(bound.count + other.count, 0) << "posted one count later, not at once";
        u32 m = 1;
        // Waiting lets the emulated clock move on until the post falls due; a receive with flag 0
        // would find nothing yet.
        port_os_queue_receive(&bound, &m, 1);
        EXPECT_EQ(m, 0x55u);
        EXPECT_GE(port_os_clock_now(), start + 1);
        port_os_queue_receive(&other, &m, 1);
        EXPECT_EQ(m, 0u);
    });
}

// A PORT_INPUT script reaches the game through the controller read: the
// frame is the count of graphics tasks started, so each state shows from the
// read after its frame's task on.
TEST(Controller, ScriptedStatesReachTheReadOnTheirFrames) {
    // Static because the lambda below captures nothing; the process id keeps runs side by side
    // from sharing the file.
    static std::string path = test_tmp_dir("cont_script_" + std::to_string(getpid())) + "/pad.txt";
    static std::vector<ControllerData> reads;
    static long base;
    reads.clear();
    os_harness_run([] {
        // Script frames are absolute, while earlier tests in the process may have started tasks
        // already, so the script's numbers are counted from here.
        base = port_gfx_task_count();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // PORT_INPUT names it.
        std::ofstream(path) << base + 2 << " A+START\n" << base + 5 << " Z -20 30\n" << base + 6 << " -\n";
        setenv("PORT_INPUT", path.c_str(), 1);
        port_input_forget();
        port_cont_reset();
        for (int f = 0; f < 8; f++) {
            ControllerData records[PORT_CONTROLLERS];
            // Read f comes after f frames, so a state for base + 2 is first seen in reads[2].
            port_os_cont_read(records);
            reads.push_back(records[0]);
            os_harness_next_frame();
        }
        unsetenv("PORT_INPUT");
        port_input_forget();
    });
    // A state holds until the next line replaces it whole: A+START is 0x8000 + 0x1000 in reads 2
    // to 4, read 5 has only Z and the stick, and the bare "-" releases everything from read 6.
    const struct {
        u16 buttons;
        s8 x, y;
    } want[8] = {{0, 0, 0},       {0, 0, 0},       {0x9000, 0, 0},  {0x9000, 0, 0},
                 {0x9000, 0, 0}, {0x2000, -20, 30}, {0, 0, 0},       {0, 0, 0}};
    ASSERT_EQ(reads.size(), 8u);
    for (int f = 0; f < 8; f++) {
        SCOPED_TRACE(f);
        EXPECT_EQ(reads[f].buttons, want[f].buttons);
        EXPECT_EQ(reads[f].stick_x, want[f].x);
        EXPECT_EQ(reads[f].stick_y, want[f].y);
        EXPECT_EQ(reads[f].error, 0);
    }
}

// A quit from the port's menu ends the run at the next controller read, once
// no save block was written in the last 29 retraces.
TEST(Controller, AQuitFromTheMenuWaitsForTheSaveToSettle) {
    static std::string keys = test_tmp_dir("cont_quit_" + std::to_string(getpid())) + "/none.ev";
    static bool quit[3];
    // PORT_EVDEV names an empty file, so no key events can come from it during the test.
    std::ofstream(keys).close();
    setenv("PORT_EVDEV", keys.c_str(), 1);
    port_keys_forget();
    port_input_forget();
    port_cont_reset();
    os_harness_run([] {
        ControllerData records[PORT_CONTROLLERS];
        port_keys_exit_game();
        // Writing a block after the quit request starts the wait; without it the first read could
        // already quit.
        port_os_eeprom_write(nullptr, 1, (const u8*)"12345678");
        port_os_cont_read(records);
        quit[0] = port_os.quit;
        // 29 retraces after the write is still too soon; one more makes 30 and lets the quit
        // through.
        port_os_thread_sleep(29 * PORT_RETRACE_COUNTS);
        port_os_cont_read(records);
        quit[1] = port_os.quit;
        port_os_thread_sleep(PORT_RETRACE_COUNTS);
        port_os_cont_read(records);
        quit[2] = port_os.quit;
    });
    unsetenv("PORT_EVDEV");
    port_keys_forget();
    port_input_forget();
    port_cont_reset();
    EXPECT_FALSE(quit[0]);
    EXPECT_FALSE(quit[1]);
    EXPECT_TRUE(quit[2]);
}
