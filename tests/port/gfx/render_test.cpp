// Tasks drawn on the render thread: the pictures equal those drawn inline
// while the game overwrites its RAM right after each hand-over; early tasks
// are accepted or drawn again; the waits for draws into RAM and the depth
// row; the frame deadline's wait ends when a frame is ready.
//
// The render thread, once started, runs to the end of the test program; each
// test forgets the shared state and starts it again (the second start finds
// the thread waiting).
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "game/core/sched.h"
#include "gfx/gfx_render.h"
#include "gfx/gfx_task.h"
#include "port_devices.h"
#include "port_fpu.h"
#include "port_task.h"
#include "port_vi.h"
#include "soft/soft_state.h"
#include "support/child.h"
#include "port_os.h"

namespace {

enum : u32 {
    FB = FRAME_FB,
    VERTS = FRAME_VERTS,
    ZROW = 0x80300000,
    UNKNOWN = 0x80340000,
};

// A texture rectangle into a RAM image counts as the real drawing does, and
// every texture rectangle takes a while, so the game can catch the render
// thread in the middle of a task.
GfxStep slow_texrect(const DisplayListCommand&, const DisplayListCommand**) {
    if (((gfx_rdp.cimg_address ^ FB) & 0x1FFFFFFFu) != 0) gfx_count_depth_row_read();
    usleep(5000);
    return GFX_NEXT;
}

class RenderThread : public GfxTest {
protected:
    SoftStateSaver saved{SOFT_KEEP_TARGETS};
    GfxCommandHandler tri1 = gfx_dl_table[G_TRI1];
    GfxCommandHandler texrect = gfx_dl_table[G_TEXRECT];
    OSTask task = {};

    void SetUp() override {
        GfxTest::SetUp();
        // The render thread inherits this thread's floating-point mode, as
        // it does the program's main thread's.
        port_fpu_enable_flush_to_zero();
        for (s32& o : gfx_soft_switches.option) o = -1;
        gfx_dl_table[G_TRI1] = gfx_stand_in_triangle;
        gfx_dl_table[G_TEXRECT] = slow_texrect;
        gfx_frame_forget();
        gfx_render_forget();
        gfx_snapshot_forget();
        port_vi_reset();
        port_os_vi_swap_buffer((void*)(uintptr_t)FB);
        task.type = PORT_TASK_GRAPHICS;
        task.data_ptr = LIST_A;
    }
    void TearDown() override {
        gfx_wait_swap();
        gfx_render_forget();
        gfx_snapshot_forget();
        gfx_frame_forget();
        port_vi_reset();
        gfx_dl_table[G_TRI1] = tri1;
        gfx_dl_table[G_TEXRECT] = texrect;
        GfxTest::TearDown();
    }
    // The thread, once made, runs to the end of the process and its start
    // line is written then: only the first start of this program shows it.
    static bool thread_made;
    void start() {
        ScopedEnv async("PORT_ASYNC_DRAW", "1");
        ScopedEnv draw("PORT_GFX", "1");
        ASSERT_EQ(gfx_render_thread_start(), 1);
        thread_made = true;
    }
    s32 done() {
        pthread_mutex_lock(&gfx_render.mutex);
        s32 n = gfx_render.done;
        pthread_mutex_unlock(&gfx_render.mutex);
        return n;
    }
};
bool RenderThread::thread_made = false;

// What the game does once a task is handed over: it goes on and overwrites
// the lists and vertices of the frame.
void scribble() {
    memset(port_ram_ptr(VERTS), 0x55, 0x100);
    memset(port_ram_ptr(LIST_A), 0x55, 0x100);
    memset(port_ram_ptr(LIST_B), 0x55, 0x100);
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST_F(RenderThread, PicturesEqualTheInlineOnesFrameByFrame) {
    // The headless form of the thread (play mode is read once a process;
    // ctest runs each test in its own).
    if (port_play_mode()) GTEST_SKIP() << "play mode was read as on earlier in this process";
    std::string inline_dir = test_tmp_dir("render_inline_" + std::to_string(getpid()));
    std::string thread_dir = test_tmp_dir("render_thread_" + std::to_string(getpid()));
    ScopedEnv shot("PORT_SHOT", "1-3");
    {
        ScopedEnv out("PORT_OUT", inline_dir.c_str());
        for (int k = 1; k <= 3; k++) {
            gfx_put_triangle_frame(k);
            gfx_run_task(LIST_A, k, FB);
        }
    }
    // The render thread starts from the state a fresh program has.
    gfx_frame_forget();
    gfx_rdp = {};
    gfx_geo = {};
    gfx_view = {};
    ScopedEnv out("PORT_OUT", thread_dir.c_str());
    const bool first = !thread_made;
    testing::internal::CaptureStderr();
    start();
    std::string err = testing::internal::GetCapturedStderr();
    if (first)
        EXPECT_NE(err.find("[gfx] render thread on: tasks drawn beside the game (headless: each DP done at its inline "
                           "virtual time); cores not pinned\n"),
                  std::string::npos)
            << err;
    for (int k = 1; k <= 3; k++) {
        gfx_put_triangle_frame(k);
        gfx_hand_over_task(&task, k, FB);
        scribble();
    }
    gfx_wait_swap();
    EXPECT_EQ(done(), 3);
    // Each hand-over after the first waited for the task before it.
    EXPECT_LE(gfx_render.stats.waits[GFX_WAIT_HAND_OVER], 2u);
    EXPECT_EQ(gfx_render.stats.copy_tasks, 3u);
    std::string previous;
    for (int k = 1; k <= 3; k++) {
        char name[32];
        snprintf(name, sizeof name, "/shot_%05d.ppm", k);
        std::string a = read_file(inline_dir + name), b = read_file(thread_dir + name);
        ASSERT_EQ(a.size(), 15u + 320 * 240 * 3) << k;
        EXPECT_TRUE(a == b) << "frame " << k;
        EXPECT_NE(a, previous) << "frame " << k << " equals the frame before it";
        previous = a;
    }
}

TEST_F(RenderThread, AnEarlyTaskIsAcceptedWhenItsInputsAreUnchangedElseDrawnAgain) {
    start();
    gfx_put_triangle_frame(1);
    gfx_render_submit(&task, 1, FB);
    EXPECT_FALSE(gfx_render_idle());
    OSTask* t = nullptr;
    s32 number = 0;
    u32 micros = 0;
    double seconds = 0;
    gfx_wait_swap();
    // A pending early task is not reported before its start.
    EXPECT_FALSE(gfx_last_frame_info(&t, &number, &micros, &seconds));
    gfx_hand_over_task(&task, 1, FB);
    gfx_wait_swap();
    EXPECT_EQ(done(), 1);
    EXPECT_EQ(gfx_render.stats.early_accepted, 1u);
    // One finished task is reported once.
    EXPECT_TRUE(gfx_last_frame_info(&t, &number, &micros, &seconds));
    EXPECT_EQ(t, &task);
    EXPECT_EQ(number, 1);
    EXPECT_FALSE(gfx_last_frame_info(&t, &number, &micros, &seconds));
    EXPECT_TRUE(gfx_render_idle());

    // One byte of a copied vertex changes before the start: drawn again.
    gfx_render_submit(&task, 2, FB);
    port_ram_ptr(VERTS + 6 * 16 + 12)[0] ^= 1;
    gfx_hand_over_task(&task, 2, FB);
    gfx_wait_swap();
    EXPECT_EQ(done(), 3);
    EXPECT_EQ(gfx_render.stats.early_redrawn, 1u);

    // An early task that is not the one started.
    OSTask other = task;
    gfx_render_submit(&other, 3, FB);
    gfx_hand_over_task(&task, 3, FB);
    gfx_wait_swap();
    EXPECT_EQ(done(), 5);
    EXPECT_EQ(gfx_render.stats.early_other, 1u);
    EXPECT_EQ(gfx_render.stats.early_handed, 3u);
}

// cimg FB, 1 into the depth-row image, 2 into an unknown image, 3 into the
// depth-row image, then slow rectangles into the frame buffer.
void build_ram_draws() {
    DlAsm a(LIST_A);
    a.cimg(2, 320, FB);
    a.cimg(2, 64, ZROW);
    a.texrect(0, 0, 8, 8, 0, 0, 0, 0, 0);
    a.cimg(2, 64, UNKNOWN);
    a.texrect(0, 0, 8, 8, 0, 0, 0, 0, 0);
    a.cimg(2, 64, ZROW);
    a.texrect(0, 0, 8, 8, 0, 0, 0, 0, 0);
    a.cimg(2, 320, FB);
    for (int i = 0; i < 8; i++) a.texrect(0, 0, 8, 8, 0, 0, 0, 0, 0);
    a.end();
}

s32 draws_made() {
    pthread_mutex_lock(&gfx_render.mutex);
    s32 n = gfx_render.done == gfx_render.posted ? 99 : gfx_render.ram_draws;
    pthread_mutex_unlock(&gfx_render.mutex);
    return n;
}

TEST_F(RenderThread, TheGameWaitsForDrawsIntoRamAndForTheDepthRowOnly) {
    for (const char* zrow : {"1", "0"}) {
        ScopedEnv wait("PORT_ZROW_WAIT", zrow);
        gfx_render_forget();
        start();
        gfx_depth_row_sync(ZROW);  // names the image; nothing is drawn yet
        build_ram_draws();
        gfx_hand_over_task(&task, 1, FB);
        if (zrow[0] == '1') {
            // The hand-over waits for the draw into the unknown image only;
            // the sync then for the depth row's last draw.
            EXPECT_GE(draws_made(), 2);
            gfx_depth_row_sync(ZROW);
            EXPECT_GE(draws_made(), 3);
            EXPECT_EQ(gfx_render.stats.zrow_calls, 2u);
            EXPECT_EQ(gfx_render.zrow_count, 1);
        } else {
            // Every draw into RAM is waited for at the hand-over; the sync
            // does nothing.
            EXPECT_GE(draws_made(), 3);
            gfx_depth_row_sync(ZROW);
            EXPECT_EQ(gfx_render.stats.zrow_calls, 0u);
        }
        EXPECT_EQ(gfx_render.stats.ram_waits, 1u);
        gfx_wait_swap();
    }
    // Only the first 8 distinct images are remembered.
    ScopedEnv wait("PORT_ZROW_WAIT", "1");
    gfx_render_forget();
    start();
    for (u32 i = 0; i < 9; i++) gfx_depth_row_sync(ZROW + i * 0x1000);
    gfx_depth_row_sync(ZROW | 0x20000000);  // the uncached view of the first
    EXPECT_EQ(gfx_render.zrow_count, 8);
}

TEST_F(RenderThread, TheDeadlineWaitEndsWhenTheFrameIsReady) {
    start();
    build_ram_draws();  // 11 slow rectangles: the task takes 55 ms or more
    gfx_hand_over_task(&task, 1, FB);
    u64 t0 = gfx_now_ns();
    EXPECT_EQ(gfx_wait_frame_deadline(t0 + 5000000000ull), 1);
    EXPECT_LT(gfx_now_ns() - t0, 4000000000ull);
    EXPECT_EQ(done(), 1);
    EXPECT_GE(gfx_render.stats.kind_waits[GFX_KIND_SIGNAL], 1u);

    // Reported: nothing new is ready, the render thread is idle and there is
    // no vsync: a sleep on the kernel's tick, then yields to the deadline.
    OSTask* t = nullptr;
    s32 number = 0;
    u32 micros = 0;
    double seconds = 0;
    ASSERT_TRUE(gfx_last_frame_info(&t, &number, &micros, &seconds));
    t0 = gfx_now_ns();
    EXPECT_EQ(gfx_wait_frame_deadline(t0 + 20000000), 0);
    EXPECT_GE(gfx_now_ns() - t0, 20000000u);
    EXPECT_GE(gfx_render.stats.kind_waits[GFX_KIND_TICK], 1u);
    // The yielding is skipped when a loaded machine oversleeps the tick.
    EXPECT_LE(gfx_render.stats.yields, 1u);
}

// ---- Play mode: tasks handed to the render thread by the task start ----

// A graphics task inside a scheduler task record that draws into FB and
// names `done` as its done queue; the record is cleared first.
OSTask* play_task(u8* record, const OSTask& model, MessageQueue* done) {
    memset(record, 0, 96);
    OSTask* t = port_sched_record_task(record);
    *t = model;
    *(u32*)(record + PORT_SCHED_TASK_FRAMEBUFFER) = FB;
    *(MessageQueue**)(record + PORT_SCHED_TASK_DONE_QUEUE) = done;
    return t;
}

// The events that post to `q`.
std::vector<PortEvent> events_for(MessageQueue* q) {
    std::vector<PortEvent> found;
    for (s32 i = 0; i < PORT_MAX_EVENTS; i++)
        if (port_os_event_table()[i].type != PORT_EVENT_FREE && port_os_event_table()[i].target == q)
            found.push_back(port_os_event_table()[i]);
    return found;
}

// Play mode is read once, at its first use, which the set-up already makes.
// When an earlier test of the same process read it as off, these tests
// cannot run here (ctest runs each test in a process of its own).
class PlayRenderThread : public RenderThread {
protected:
    ScopedEnv play{"PORT_PLAY", "1"};
    ScopedEnv async{"PORT_ASYNC_DRAW", "1"};
    ScopedEnv draw{"PORT_GFX", "1"};
    void SetUp() override {
        RenderThread::SetUp();
        if (!port_play_mode()) GTEST_SKIP() << "play mode was read as off earlier in this process";
    }
};

TEST_F(PlayRenderThread, DisplayDoneIsPostedOnceTheTaskIsDrawnNotBeforeItsDueTime) {
    gfx_put_triangle_frame(1);
    struct Case {
        u64 drawn_after;  // counts from the start to the report of the drawing
        u64 due_after;    // counts from the start to the message
    } const cases[] = {{0, 2}, {1, 2}, {2, 2}, {7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE("drawn after " + std::to_string(c.drawn_after));
        port_task_reset();
        port_os_events_reset();
        port_os_clock_set(1000);
        MessageQueue dp;
        u32 dp_buf[2];
        port_os_queue_create(&dp, dp_buf, 2);
        port_os_set_event_queue(PORT_BINDING_DP_DONE, &dp, 'D');
        alignas(8) u8 record[96];
        port_os_sp_task_start(play_task(record, task, nullptr));
        ASSERT_GT(port_render_mode(), 0);
        // Nothing is scheduled until the render thread reports the task.
        EXPECT_TRUE(events_for(&dp).empty());
        gfx_wait_swap();
        port_os_clock_set(1000 + c.drawn_after);
        port_os_gfx_done_event();
        port_os_gfx_done_event();
        std::vector<PortEvent> got = events_for(&dp);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, (u32)PORT_EVENT_MESSAGE);
        EXPECT_EQ(got[0].message, (u32)'D');
        EXPECT_EQ(got[0].due, 1000 + c.due_after);
        EXPECT_EQ(got[0].period, 0u);
    }
    port_task_reset();
    port_os_events_reset();
}

TEST_F(PlayRenderThread, TheNextTaskGoesEarlyOnlyAfterTheShownOneWithTheThreadIdle) {
    gfx_put_triangle_frame(1);
    enum Fault {
        NONE,
        NOT_SHOWN,           // drawn, but the game has not swapped to its buffer
        SHOWN_BEFORE_DRAWN,  // the swap came before the drawing was reported
        SHOWN_OTHER_BUFFER,  // the game swapped to another buffer
        DONE_MESSAGE_WAITING,
        NOTHING_WAITING,  // the scheduler's graphics queue is empty
        NEXT_IS_PENDING,  // the waiting task is the one just drawn
        NEXT_IS_AUDIO,
        THREAD_BUSY,  // the render thread already holds another task
    };
    const MessageQueue saved_queue = *sched_getGraphicsQueue();
    struct Case {
        const char* name;
        Fault fault;
        int handed;
    } const cases[] = {
        {"all set", NONE, 1},
        {"not shown", NOT_SHOWN, 0},
        {"shown before drawn", SHOWN_BEFORE_DRAWN, 0},
        {"shown another buffer", SHOWN_OTHER_BUFFER, 0},
        {"done message waiting", DONE_MESSAGE_WAITING, 0},
        {"nothing waiting", NOTHING_WAITING, 0},
        {"next is the pending task", NEXT_IS_PENDING, 0},
        {"next is an audio task", NEXT_IS_AUDIO, 0},
        {"render thread busy", THREAD_BUSY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port_task_reset();
        port_os_events_reset();
        gfx_render_forget();
        gfx_snapshot_forget();
        MessageQueue done;
        u32 done_buf[2];
        port_os_queue_create(&done, done_buf, 2);
        MessageQueue* waiting = sched_getGraphicsQueue();
        u32 waiting_buf[4];
        port_os_queue_create(waiting, waiting_buf, 4);
        alignas(8) u8 first[96], second[96];
        OSTask* a = play_task(first, task, &done);
        OSTask* b = play_task(second, task, &done);
        if (c.fault == NEXT_IS_AUDIO) b->type = PORT_TASK_AUDIO;
        if (c.fault != NOTHING_WAITING)
            port_os_queue_post(waiting, (u32)(uintptr_t)(c.fault == NEXT_IS_PENDING ? first : second));

        port_os_sp_task_start(a);
        gfx_wait_swap();
        if (c.fault == SHOWN_BEFORE_DRAWN) port_gfx_mark_shown(FB);
        port_os_gfx_done_event();
        if (c.fault != NOT_SHOWN && c.fault != SHOWN_BEFORE_DRAWN)
            port_gfx_mark_shown(c.fault == SHOWN_OTHER_BUFFER ? FB + 0x20000 : FB);
        if (c.fault == DONE_MESSAGE_WAITING) port_os_queue_post(&done, 1);
        OSTask other = task;
        if (c.fault == THREAD_BUSY) gfx_render_submit(&other, 9, FB);
        ASSERT_TRUE(c.fault == THREAD_BUSY || gfx_render_idle());

        u64 handed = gfx_render.stats.early_handed;
        EXPECT_EQ(port_draw_early(port_os_clock_now() + 10), c.handed);
        // One early task per start.
        EXPECT_EQ(port_draw_early(port_os_clock_now() + 10), 0);
        EXPECT_EQ(gfx_render.early_task, c.handed ? b : c.fault == THREAD_BUSY ? &other : nullptr);
        EXPECT_EQ(gfx_render.stats.early_handed, handed + c.handed);
        if (c.handed) {
            // Handed over as the next frame; its start begins the next round.
            EXPECT_EQ(gfx_render.job.number, 2);
            u32 m = 0;
            port_os_queue_receive(waiting, &m, 0);
            port_os_queue_post(waiting, (u32)(uintptr_t)first);
            port_os_sp_task_start(b);
            gfx_wait_swap();
            port_os_gfx_done_event();
            port_gfx_mark_shown(FB);
            EXPECT_EQ(port_draw_early(port_os_clock_now() + 10), 1);
            EXPECT_EQ(gfx_render.early_task, a);
            EXPECT_EQ(gfx_render.job.number, 3);
        }
        gfx_wait_swap();
        gfx_render_forget();
    }
    port_task_reset();
    port_os_events_reset();
    *sched_getGraphicsQueue() = saved_queue;
}

}  // namespace

// A render-thread setting that is not a number counts as 0, so tasks are
// drawn inline (also in play mode, where the thread is on by default), and
// the report says so rather than that the setting was ignored.
TEST(RenderStart, ASettingThatIsNotANumberDrawsInlineAndSaysSo) {
    ScopedEnv draw("PORT_GFX", "1");
    ScopedEnv async("PORT_ASYNC_DRAW", "yes");
    testing::internal::CaptureStderr();
    EXPECT_EQ(gfx_render_thread_start(), 0);
    EXPECT_EQ(gfx_render_thread_start(), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[port] PORT_ASYNC_DRAW: \"yes\" is not a number; taken as 0: drawn inline\n");
}
