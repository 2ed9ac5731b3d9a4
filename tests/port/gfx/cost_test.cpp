// The end-of-run report's text on a fixed set of task costs and render
// thread figures.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_log.h"
#include "gfx/gfx_ram_images.h"
#include "gfx/gfx_render.h"
#include "gfx/gfx_task.h"
#include "port_os.h"

namespace {

std::string report() {
    testing::internal::CaptureStderr();
    gfx_report();
    return testing::internal::GetCapturedStderr();
}

class CostReport : public ::testing::Test {
protected:
    void SetUp() override {
        gfx_cost_forget();
        gfx_render_forget();
        gfx_task_costs = {};
        gfx_ram_pending.micros = 0;  // the RAM-image tests' write-back time
    }
    void TearDown() override { SetUp(); }
    void add(u32 micros, u32 cost_3d) {
        gfx_task_costs.cost[GFX_COST_3D] = cost_3d;
        gfx_cost_add_task(gfx_task_costs.frame_index++, micros);
    }
};

// The costs' clock: microseconds of the monotonic clock, wrapping at 32 bits.
TEST(CostClock, MicrosecondsOfTheMonotonicClock) {
    auto micros = [] {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return (u32)((u64)ts.tv_sec * 1000000u + (u64)ts.tv_nsec / 1000u);
    };
    for (int k = 0; k < 3; k++) {
        const u32 before = micros();
        const u32 now = gfx_now_us();
        const u32 after = micros();
        EXPECT_LE(now - before, after - before);
    }
}

TEST_F(CostReport, GroupsOf300FramesWithTheirHistogram) {
    EXPECT_EQ(report(), "");  // no task drawn: nothing
    // 300 tasks of exactly 8 ms (the second bucket), then 149 just below it
    // and one of 100 ms (over every bound).
    for (int i = 0; i < 300; i++) add(8000, 1500);
    for (int i = 0; i < 149; i++) add(7999, 0);
    add(100000, 0);
    std::string r = report();
    const char* want =
        "[gfx] drawing cost by wall clock, per 300 frames: mean ms, max ms | 3D 2D tex comp clear (mean ms) | frames "
        "under 8 12 16.7 25 33.3 50 100 ms, over\n"
        "[gfx]     0    8.00    8.00 |   1.50   0.00   0.00   0.00   0.00 | 0 300 0 0 0 0 0 0\n"
        "[gfx]   300    8.61  100.00 |   0.00   0.00   0.00   0.00   0.00 | 149 0 0 0 0 0 0 1\n"
        "[gfx] 450 frames, 8.20 ms mean wall per frame; second core: ";
    EXPECT_EQ(r.substr(0, strlen(want)), want) << r;
    EXPECT_NE(r.find("[gfx] images into RAM: 0.000 ms mean per frame (0.00% of drawing)\n"), std::string::npos) << r;
    EXPECT_EQ(r.find("render thread"), std::string::npos) << r;
}

// Past the groups' 120,000 frames the means still divide what was summed by
// the frames summed: every frame of 10 ms, 1 ms of it writing images into RAM.
TEST_F(CostReport, MeansPastTheLastGroupCountEveryFrame) {
    for (int i = 0; i < 150000; i++) add(10000, 0);
    gfx_ram_pending.micros = 150000u * 1000u;
    const std::string r = report();
    EXPECT_NE(r.find("[gfx] 150000 frames, 10.00 ms mean wall per frame; "), std::string::npos) << r.substr(r.size() - 400);
    EXPECT_NE(r.find("[gfx] images into RAM: 1.000 ms mean per frame (10.00% of drawing)\n"), std::string::npos)
        << r.substr(r.size() - 400);
}

TEST_F(CostReport, TheRenderThreadsLinesOutsidePlayMode) {
    // Play mode is read once a process (ctest runs each test in its own).
    if (port_play_mode()) GTEST_SKIP() << "play mode was read as on earlier in this process";
    add(5000, 0);
    RenderState& g = gfx_render;
    g.on = 1;
    g.done = 5;
    g.cores_name = "split";
    g.zrow_wait = 0;
    g.copy_split = 1;
    g.stats.waits[GFX_WAIT_HAND_OVER] = 2;
    g.stats.wait_ns[GFX_WAIT_HAND_OVER] = 3000000;
    g.stats.waits[GFX_WAIT_SYNC] = 1;
    g.stats.wait_ns[GFX_WAIT_SYNC] = 500000;
    g.stats.copy_tasks = 4;
    g.stats.copy_bytes = 4 * 10240;
    g.stats.build_ns = 4 * 250000;
    g.stats.copy_ns = 4 * 100000;
    g.stats.ram_waits = 1;
    g.stats.ram_wait_ns = 1500000;
    g.stats.second_half_render = 3;
    g.stats.kind_waits[GFX_KIND_TICK] = 7;
    std::string r = report();
    EXPECT_EQ(r.substr(0, r.find("[gfx] drawing cost")),
              "[gfx] render thread: 5 tasks; the game waited for it 2 times at a hand-over (3.0 ms), 0 at a present "
              "(0.0 ms), 1 at a sync (0.5 ms); cores not pinned\n"
              "[gfx] the RSP's inputs copied at each start: 10.0 KB and 0.250 ms a task (the game thread; 0.100 ms of it "
              "the copy); 1 tasks drew into RAM and were waited for until those draws were done (1.5 ms; 0 to their "
              "end)\n"
              "[gfx] the copy's second half: on the render thread for 3 of 4 tasks\n"
              "[gfx] the camera's depth row: PORT_ZROW_WAIT=0, waited for at each task's start\n");
}

}  // namespace
