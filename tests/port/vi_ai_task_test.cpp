// The emulated video interface, audio interface and coprocessor task start,
// run on the real scheduler loop: retraces and their messages, the buffer
// swap, audio buffers ending on the virtual clock, and the done messages of
// coprocessor tasks at their virtual times.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/inflate.h"
#include "port_ai.h"
#include "port_eeprom.h"
#include "port_os.h"
#include "port_ram.h"
#include "port_task.h"
#include "port_vi.h"
#include "support/child.h"
#include "support/os_harness.h"

namespace {

struct Received {
    u32 message;
    s64 retrace;
    u64 time;
};

MessageQueue g_queue;
u32 g_queue_buf[8];
std::vector<Received> g_got;

// Takes one message from g_queue, noting when it came.
void receive() {
    u32 m = 0;
    port_os_queue_receive(&g_queue, &m, 1);
    g_got.push_back({m, port_os.retraces, port_os_clock_now()});
}

class Devices : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        port_vi_reset();
        port_ai_reset();
        port_task_reset();
        g_got.clear();
        port_os_queue_create(&g_queue, g_queue_buf, 8);
    }
};

class VideoInterface : public Devices {};
class AudioInterface : public Devices {};
class TaskStart : public Devices {};

}  // namespace

// ---- Video interface ----

TEST_F(VideoInterface, RetracesEvery781250CountsMessageEveryNthAndTheLimitEndsTheRun) {
    struct Case {
        u32 interval;
        s32 limit;
        std::vector<s64> retraces;  // at which the message arrives
    };
    static const Case* c;
    std::vector<s64> all(600);
    for (int i = 0; i < 600; i++) all[i] = i + 1;
    const Case cases[] = {
        {1, 4, {1, 2, 3, 4}},
        {2, 7, {2, 4, 6}},
        {0, 3, {1, 2, 3}},  // 0 is taken as 1
        {1, 600, all},      // the program's default limit: 10 s of game time
    };
    for (const Case& each : cases) {
        c = &each;
        reset();
        os_harness_run(
            [] {
                port_os_vi_set_event(&g_queue, 0x11, c->interval);
                for (;;) receive();  // the limit ends the run
            },
            each.limit);
        SCOPED_TRACE("interval " + std::to_string(each.interval) + ", limit " + std::to_string(each.limit));
        EXPECT_EQ(port_os.retraces, each.limit);
        EXPECT_TRUE(port_os.quit);
        ASSERT_EQ(g_got.size(), each.retraces.size());
        for (size_t i = 0; i < g_got.size(); i++) {
            // The message of the last retrace still arrives before the loop sees the quit.
            EXPECT_EQ(g_got[i].message, 0x11u);
            EXPECT_EQ(g_got[i].retrace, each.retraces[i]);
            EXPECT_EQ(g_got[i].time, (u64)each.retraces[i] * 781250u);
        }
    }
}

TEST_F(VideoInterface, SwappedBufferIsShownFromTheNextRetrace) {
    static void* seen[6];
    static long shown[3];
    os_harness_run([] {
        port_os_thread_sleep(10);  // between retraces 0 and 1
        port_os_vi_swap_buffer((void*)0x80200000);
        seen[0] = port_os_vi_current_framebuffer();
        seen[1] = port_os_vi_next_framebuffer();
        port_os_thread_sleep(781250);  // past retrace 1
        seen[2] = port_os_vi_current_framebuffer();
        shown[0] = port_vi_buffers_shown();
        // Two swaps between retraces: only the second is shown.
        port_os_vi_swap_buffer((void*)0x80300000);
        port_os_vi_swap_buffer((void*)0x80380000);
        port_os_thread_sleep(781250);
        seen[3] = port_os_vi_current_framebuffer();
        shown[1] = port_vi_buffers_shown();
        // Swapping to the buffer already shown changes nothing.
        port_os_vi_swap_buffer((void*)0x80380000);
        port_os_thread_sleep(781250);
        seen[4] = port_os_vi_current_framebuffer();
        seen[5] = port_os_vi_next_framebuffer();
        shown[2] = port_vi_buffers_shown();
    });
    EXPECT_EQ(seen[0], nullptr);
    EXPECT_EQ(seen[1], (void*)0x80200000);
    EXPECT_EQ(seen[2], (void*)0x80200000);
    EXPECT_EQ(seen[3], (void*)0x80380000);
    EXPECT_EQ(seen[4], (void*)0x80380000);
    EXPECT_EQ(seen[5], (void*)0x80380000);
    EXPECT_EQ(shown[0], 1);
    EXPECT_EQ(shown[1], 2);
    EXPECT_EQ(shown[2], 2);
}

TEST_F(VideoInterface, LoadTimingReportsEvery60RetracesWhenTheGameInflated) {
    if (in_scenario("load")) {
        os_harness_run(
            [] {
                port_os_thread_sleep(30 * 781250);
                inflate_totals.seconds += 0.5;
                inflate_totals.streams += 2;
                inflate_totals.bytes += 3000;
                port_os_thread_sleep(120 * 781250);  // to retrace 150: nothing inflated in 60-120
                inflate_totals.seconds += 0.25;
                inflate_totals.streams += 1;
                inflate_totals.bytes += 2048;
                for (;;) port_os_thread_sleep(781250);
            },
            180);
        return;
    }
    ChildResult r = run_scenario("VideoInterface.LoadTiming*", "load", {{"PORT_TIME_LOAD", "1"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[load] VIs 0-60: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" ms CPU, inflate 500 ms (2 streams, 2 KB out)\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[load] VIs 60-120"), std::string::npos) << r.err;
    // Each report covers the time since the one before.
    EXPECT_NE(r.err.find("[load] VIs 120-180: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" ms CPU, inflate 250 ms (1 streams, 2 KB out)\n"), std::string::npos) << r.err;

    r = run_scenario("VideoInterface.LoadTiming*", "load");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("[load]"), std::string::npos) << r.err;
}

TEST_F(VideoInterface, SaveIsWrittenWhen60RetracesPassWithoutABlockWrite) {
    static std::string path;
    static std::vector<std::string> files;
    path = test_tmp_dir("vi_save") + "/save.eep";
    setenv("PORT_SAVE", path.c_str(), 1);
    os_harness_run([] {
        static const u8 block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        auto at_retrace = [](s64 n) {
            port_os_thread_sleep((u64)n * 781250 - port_os_clock_now());
            std::ifstream f(path, std::ios::binary);
            files.push_back(f ? std::string(std::istreambuf_iterator<char>(f), {}) : "none");
        };
        at_retrace(100);
        port_os_eeprom_write(nullptr, 3, block);
        at_retrace(150);  // a further write moves the flush from 160 to 210
        port_os_eeprom_write(nullptr, 4, block);
        at_retrace(160);
        at_retrace(209);
        at_retrace(210);
    });
    unsetenv("PORT_SAVE");
    ASSERT_EQ(files.size(), 5u);
    for (int i = 0; i < 4; i++) EXPECT_EQ(files[i], "none") << i;
    std::string image(2048, '\0');
    image.replace(24, 8, "\1\2\3\4\5\6\7\10", 8);
    image.replace(32, 8, "\1\2\3\4\5\6\7\10", 8);
    EXPECT_EQ(files[4], image);
}

// ---- Audio interface ----

TEST_F(AudioInterface, BuffersEndOnTheVirtualClockAtMostTwoQueued) {
    static u8 samples[2940];
    static u64 start;
    static u32 length[3], status[4];
    static s32 taken[4];
    os_harness_run([] {
        port_os_set_event_queue(6, &g_queue, 0xA1);
        EXPECT_EQ(port_os_ai_set_frequency(0), 22050u);
        status[0] = port_os_ai_get_status();
        start = port_os_clock_now();
        taken[0] = port_os_ai_set_next_buffer(samples, 2940);  // 735 frames: two retraces at 22,050 Hz
        length[0] = port_os_ai_get_length();
        status[1] = port_os_ai_get_status();
        taken[1] = port_os_ai_set_next_buffer(samples, 0);  // nothing queued
        port_os_thread_sleep(781250);
        length[1] = port_os_ai_get_length();
        taken[2] = port_os_ai_set_next_buffer(samples, 2940);
        status[2] = port_os_ai_get_status();
        taken[3] = port_os_ai_set_next_buffer(samples, 100);  // a third is refused
        // The second buffer starts at the new rate; the first keeps its end.
        EXPECT_EQ(port_os_ai_set_frequency(44100), 44100u);
        receive();
        receive();
        status[3] = port_os_ai_get_status();
        length[2] = port_os_ai_get_length();
    });
    EXPECT_EQ(status[0], 0u);
    EXPECT_EQ(status[1], 0x40000000u);
    EXPECT_EQ(status[2], 0xC0000000u);
    EXPECT_EQ(status[3], 0u);
    EXPECT_EQ(taken[0], 0);
    EXPECT_EQ(taken[1], 0);
    EXPECT_EQ(taken[2], 0);
    EXPECT_EQ(taken[3], -1);
    EXPECT_EQ(port_ai_refused_count(), 1);
    EXPECT_EQ(length[0], 2940u);
    EXPECT_EQ(length[1], 1472u);  // 367 of 735 frames played, rounded to whole frames
    EXPECT_EQ(length[2], 0u);
    ASSERT_EQ(g_got.size(), 2u);
    EXPECT_EQ(g_got[0].message, 0xA1u);
    EXPECT_EQ(g_got[0].time, start + 1562500);
    EXPECT_EQ(g_got[1].time, start + 1562500 + 781250);
}

// The next buffer starts where the playing one ended, however late the game
// gives way for that end to be seen: buffers that waited in the queue play
// back to back, and the interface keeps its rate.
TEST_F(AudioInterface, TheNextBufferStartsWhereThePlayingOneEnded) {
    static u8 samples[2940];
    static u64 start, late_by;
    os_harness_run([] {
        port_os_set_event_queue(6, &g_queue, 0xA1);
        start = port_os_clock_now();
        port_os_ai_set_next_buffer(samples, 2940);  // two retraces at 22,050 Hz
        port_os_ai_set_next_buffer(samples, 2940);
        // Busy past the first end without giving way: no event fires.
        while (port_os_clock_now() < start + 1562500 + 100000) port_os_get_count();
        receive();
        late_by = g_got[0].time - (start + 1562500);
        receive();
    });
    ASSERT_EQ(g_got.size(), 2u);
    EXPECT_GE(late_by, 100000u);
    EXPECT_EQ(g_got[1].time, start + 2 * 1562500);
}

// ---- Coprocessor task start ----

TEST_F(TaskStart, DoneMessagesComeAtTheirVirtualTimes) {
    struct Case {
        u32 type;
        std::vector<u32> messages;  // task-done 'S' one count after the start, DP-done 'D' two
    };
    static const Case* c;
    static u64 start;
    const Case cases[] = {
        {PORT_TASK_GRAPHICS, {'S', 'D'}},
        {PORT_TASK_AUDIO, {'S'}},
        {3, {'S'}},  // any other type is only completed
    };
    // The audio task is run by the audio-list interpreter, which reads the
    // game's RAM (here it finds no microcode it knows and skips the task).
    port_map_game_ram();
    for (const Case& each : cases) {
        c = &each;
        reset();
        os_harness_run([] {
            // A graphics task lies inside the scheduler's task record.
            alignas(8) static u8 record[96];
            OSTask* task = port_sched_record_task(record);
            task->type = c->type;
            port_os_set_event_queue(4, &g_queue, 'S');
            port_os_set_event_queue(9, &g_queue, 'D');
            start = port_os_clock_now();
            port_os_sp_task_start(task);
            for (size_t i = 0; i < c->messages.size(); i++) receive();
            port_os_thread_sleep(100);
            EXPECT_EQ(g_queue.count, 0);
        });
        SCOPED_TRACE("type " + std::to_string(each.type));
        ASSERT_EQ(g_got.size(), each.messages.size());
        for (size_t i = 0; i < g_got.size(); i++) {
            EXPECT_EQ(g_got[i].message, each.messages[i]);
            EXPECT_EQ(g_got[i].time, start + 1 + i);
        }
        bool graphics = each.type == PORT_TASK_GRAPHICS;
        EXPECT_EQ(port_gfx_task_count(), graphics ? 1 : 0);
        EXPECT_EQ(port_other_task_count(), graphics ? 0 : 1);
    }
}
