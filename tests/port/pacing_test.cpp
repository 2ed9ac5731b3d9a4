// Play mode's real-time clock driven by hand: the monotonic time, the vsync
// and the watch thread's wake count are given to each step.
#include <gtest/gtest.h>

#include "port_devices.h"
#include "port_task.h"

namespace {

const u64 kOrigin = 5000000000ull;  // 5 s after boot
const u64 kMs = 1000000;

class Pacing : public ::testing::Test {
protected:
    void SetUp() override {
        port_play_forget();
        port_play_time.real_time = true;
        port_play_time.origin = kOrigin;
        port_os_clock_set(0);
    }
    void TearDown() override {
        port_play_forget();
        port_os_clock_set(0);
    }
    // Real time in ms after the origin as it stood at the start.
    static void at(u64 ms, u32 wakes = 0) { port_play_advance(kOrigin + ms * kMs, 0, 0, wakes); }
};

TEST_F(Pacing, TheClockFollowsRealTimeAndDropsWhatItCannotCatchUp) {
    at(100);
    EXPECT_EQ(port_os_clock_now(), 100 * kMs * 3 / 64);
    at(90);  // never back
    EXPECT_EQ(port_os_clock_now(), 100 * kMs * 3 / 64);

    // A stall of 2 s: the clock moves 1/3 s, the rest is slipped.
    u64 before = port_os_clock_now();
    at(2100);
    EXPECT_EQ(port_os_clock_now(), before + 15625000);
    EXPECT_NEAR((double)port_pacing.lag_total, 2000e6 - 1e9 / 3, 1e3);
    u64 lag = port_pacing.lag_total;

    // After a system sleep of 10 s the wake drops the whole lag: the clock
    // stays, and afterwards moves only by the time since the wake.
    before = port_os_clock_now();
    testing::internal::CaptureStderr();
    at(12100, 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(port_os_clock_now(), before);
    EXPECT_NEAR((double)(port_pacing.lag_total - lag), 10000e6, 1e3);
    EXPECT_NE(err.find("[play] after the wake: 10000 ms of lag dropped, the game goes on from where it stopped\n"),
              std::string::npos)
        << err;
    at(12116, 1);
    EXPECT_NEAR((double)(port_os_clock_now() - before), 16e6 * 3 / 64, 2);
}

TEST_F(Pacing, TheRetracesLockOntoTheVsyncAtMost200UsAVsync) {
    const u32 period = 16666666;
    struct Case {
        s64 offset_ns;       // the vsync after the retrace's due time
        s64 origin_moves;    // by the first vsync
    } cases[] = {
        {1300000, 200000},    // (1.3 - 0.3) / 4 = 0.25 ms: clamped
        {700000, 100000},     // a quarter of 0.4 ms
        {300000, 0},          // where it belongs
        {-500000, -200000},   // before the retrace: the grid moves back
    };
    for (const Case& c : cases) {
        SetUp();
        u64 vsync = kOrigin + 10ull * period + (u64)c.offset_ns;
        port_play_advance(vsync + kMs, vsync, period, 0);
        EXPECT_NEAR((double)(s64)(port_play_time.origin - kOrigin), (double)c.origin_moves, 10.0) << c.offset_ns;
        EXPECT_EQ(port_pacing.vsyncs_used, 1u);
        // The same vsync again changes nothing.
        u64 origin = port_play_time.origin;
        port_play_advance(vsync + 2 * kMs, vsync, period, 0);
        EXPECT_EQ(port_play_time.origin, origin);
    }
    // A panel slower than 60 Hz: the origin follows its period too.
    SetUp();
    u64 vsync = kOrigin + 10ull * 16800000 + 300000;
    port_play_advance(vsync, vsync - 16800000, 16800000, 0);
    u64 origin = port_play_time.origin;
    port_play_advance(vsync + kMs, vsync, 16800000, 0);
    EXPECT_GT(port_play_time.origin, origin);
}

TEST_F(Pacing, ASwapPresentsOnlyANewlyDrawnPicture) {
    u8 record[128] = {};
    OSTask* task = port_sched_record_task(record);
    *(u32*)(record + PORT_SCHED_TASK_FRAMEBUFFER) = 0x80100000;
    port_play_note_task_drawn(task, 7, 4000);
    EXPECT_EQ(port_pacing.drawn_frame, 7);
    port_play_present_frame(0x80200000);  // another buffer
    EXPECT_EQ(port_pacing.swaps_without_picture, 1);
    port_play_present_frame(0xA0100000);  // the drawn one, in the uncached view
    EXPECT_EQ(port_pacing.presented_frame, 7);
    port_play_present_frame(0x80100000);  // already presented
    EXPECT_EQ(port_pacing.swaps_without_picture, 2);
    EXPECT_EQ(port_pacing.draw_ns, 4000000u);
}

}  // namespace
