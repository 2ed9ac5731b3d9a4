// The game's scheduler on the real scheduler loop: its set-up (video, event
// bindings, thread), retrace messages to its clients, graphics tasks started
// at a retrace, finished frames shown from the retrace after their start, a
// task on the shown buffer held for a retrace, the frame ticks, the audio
// timer's delay, and the reset flag stopping graphics and controller reads.
#include <cstring>

#include <gtest/gtest.h>

#include "boot_fixture.h"
#include "game/core/boot.h"
#include "game/core/heap.h"
#include "game/core/sched.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/particles/pad_state.h"
#include "support/game_run.h"
#include "support/os_harness.h"

namespace {

MessageQueue g_frameQueue, g_clientQueue, g_doneQueue;
u32 g_frameMessages[16], g_clientMessages[8], g_doneMessages[8];
SchedClient g_client;
SchedTask g_tasks[3];

u32 addr(const void* p) { return (u32)(uintptr_t)p; }

// A fresh heap with the two frame buffers on top as boot leaves them, then
// the scheduler set up as the main loop does, and one client.
void set_up(u8 parity = 0) {
    game_test_fresh_heap();
    for (auto& fb : video_frameBuffers) {
        fb = (u16*)heap_alloc(VIDEO_BUFFER_BYTES, HEAP_TAG_PERMANENT, VIDEO_BUFFER_ALIGN_CLASS, 1, HEAP_MODE_STOP);
        for (u32 i = 0; i < VIDEO_WIDTH * VIDEO_HEIGHT; i++) fb[i] = 0xBEEF;
    }
    game_frameParity = parity;
    port_os_queue_create(&g_frameQueue, g_frameMessages, 16);
    port_os_queue_create(&g_clientQueue, g_clientMessages, 8);
    port_os_queue_create(&g_doneQueue, g_doneMessages, 8);
    sched_init(&g_frameQueue);
    g_client.flags = 0;
    sched_addClient(&g_client, &g_clientQueue);
}

SchedTask* make_task(int n, u32 type, u16* fb, u32 flags, u32 message) {
    SchedTask* t = &g_tasks[n];
    memset(t, 0, sizeof *t);
    t->task.type = type;
    t->frameBuffer = addr(fb);
    t->flags = flags;
    t->doneQueue = &g_doneQueue;
    t->doneMessage = message;
    return t;
}

void submit(SchedTask* t) { port_os_queue_send(&sched_graphicsQueue, addr(t), 1); }

// The retrace at which the scheduler started a graphics task (its message
// to the frame queue).
s64 wait_start() {
    u32 m = 0;
    port_os_queue_receive(&g_frameQueue, &m, 1);
    EXPECT_EQ(m, addr(&sched_retraceMessage));
    return port_os.retraces;
}

// The retrace at which a done message came.
s64 wait_done(u32 expected) {
    u32 m = 0;
    port_os_queue_receive(&g_doneQueue, &m, 1);
    EXPECT_EQ(m, expected);
    return port_os.retraces;
}

// Returns once the scheduler has handled retrace r.
void wait_retrace(s64 r) {
    u32 m;
    while (port_os_queue_receive(&g_clientQueue, &m, 0) == 0) {
    }
    while (port_os.retraces < r) port_os_queue_receive(&g_clientQueue, &m, 1);
}

class Sched : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        boot_cart_image();
        boot_reset_devices();
        preNmi_resetFlag = 0;
        cutscene_running = 0;
        game_frameParity = 0;
    }
};

}  // namespace

TEST_F(Sched, SetUpClearsTheBuffersBindsTheEventsAndTellsClientsOfEachRetrace) {
    static u8 parity;
    for (u8 p : {0, 1}) {
        parity = p;
        reset();
        os_harness_run([] {
            set_up(parity);
            EXPECT_EQ(video_screenWidth, 292);
            EXPECT_EQ(video_screenHeight, 216);
            EXPECT_EQ(video_scaleX, 1.0f);
            EXPECT_EQ(video_scaleY, 1.0f);
            EXPECT_EQ(view_layoutWidth[2], 146);
            for (u16* fb : video_frameBuffers) {
                u32 bad = 0;
                for (u32 i = 0; i < VIDEO_WIDTH * VIDEO_HEIGHT; i++) bad += fb[i] != 0x0001;
                EXPECT_EQ(bad, 0u);
            }
            ASSERT_NE(video_depthBuffer, nullptr);
            EXPECT_EQ(heap_blockTag(addr(video_depthBuffer) - HEAP_HEADER_SIZE), (u32)HEAP_TAG_PERMANENT);
            EXPECT_EQ(addr(video_depthBuffer) % 64, 0u);
            EXPECT_EQ(port_os_vi_next_framebuffer(), video_frameBuffers[parity ^ 1]);

            PortThreadSlot* s = boot_slot_of(SCHED_THREAD_ID);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->priority, SCHED_THREAD_PRIORITY);
            EXPECT_EQ(s->state, (u32)PORT_THREAD_BLOCKED);
            u32 m = 0;
            EXPECT_EQ(port_os_get_event_queue(PORT_BINDING_SP_DONE, &m), &sched_eventQueue);
            EXPECT_EQ(m, (u32)SCHED_EVENT_SP_DONE);
            EXPECT_EQ(port_os_get_event_queue(PORT_BINDING_DP_DONE, &m), &sched_eventQueue);
            EXPECT_EQ(m, (u32)SCHED_EVENT_DP_DONE);

            // A quiet client hears nothing; the frame queue hears nothing
            // without graphics tasks.
            static MessageQueue quietQueue;
            static u32 quietMessages[4];
            static SchedClient quiet;
            port_os_queue_create(&quietQueue, quietMessages, 4);
            quiet.flags = SCHED_CLIENT_QUIET;
            sched_addClient(&quiet, &quietQueue);
            s64 first = 0;
            for (int i = 0; i < 3; i++) {
                port_os_queue_receive(&g_clientQueue, &m, 1);
                if (i == 0) first = port_os.retraces;
                EXPECT_EQ(port_os.retraces, first + i);
                EXPECT_EQ(m, addr(&sched_retraceMessage));
                EXPECT_EQ(((SchedMessage*)(uintptr_t)m)->type, SCHED_MESSAGE_RETRACE);
            }
            EXPECT_EQ(quietQueue.count, 0);
            EXPECT_EQ(g_frameQueue.count, 0);
            EXPECT_EQ(port_os_vi_current_framebuffer(), video_frameBuffers[parity ^ 1]);

            sched_sendFrameMessage();
            ASSERT_EQ(g_frameQueue.count, 1);
            EXPECT_EQ(g_frameQueue.messages[g_frameQueue.first], addr(&sched_retraceMessage));
        });
    }
}

TEST_F(Sched, FinishedFrameIsShownFromTheRetraceAfterItsStart) {
    static u32 flags;
    for (u32 f : {(u32)SCHED_TASK_SWAP, 0u}) {
        flags = f;
        reset();
        os_harness_run([] {
            set_up();  // the first picture shown is frame buffer 1
            submit(make_task(0, PORT_TASK_GRAPHICS, video_frameBuffers[0], flags, 'G'));
            s64 start = wait_start();
            EXPECT_EQ(port_gfx_task_count(), 1);
            EXPECT_EQ(game_frameTicks, 2u);  // the first task after set-up
            // Drawn at once, but done only at the next retrace.
            EXPECT_EQ(wait_done('G'), start + 1);
            u16* shown = flags & SCHED_TASK_SWAP ? video_frameBuffers[0] : video_frameBuffers[1];
            EXPECT_EQ(port_os_vi_next_framebuffer(), shown);
            wait_retrace(start + 2);
            EXPECT_EQ(port_os_vi_current_framebuffer(), shown);
        });
    }
}

TEST_F(Sched, TaskOnTheShownFrameBufferWaitsForTheNextRetrace) {
    static int next;
    static const s64 kStartAfter[2] = {3, 2};  // retraces from the first task's start
    for (int n : {0, 1}) {
        next = n;
        reset();
        os_harness_run([] {
            set_up();
            submit(make_task(0, PORT_TASK_GRAPHICS, video_frameBuffers[0], SCHED_TASK_SWAP, 'G'));
            s64 start = wait_start();
            wait_done('G');  // frame buffer 0 is shown from the next retrace on
            submit(make_task(1, PORT_TASK_GRAPHICS, video_frameBuffers[next], SCHED_TASK_SWAP, 'U'));
            EXPECT_EQ(wait_start(), start + kStartAfter[next]) << "frame buffer " << next;
            EXPECT_EQ(game_frameTicks, (u32)kStartAfter[next]);
            wait_done('U');
        });
    }
}

TEST_F(Sched, FrameTicksCountTheRetracesBetweenGraphicsStarts) {
    os_harness_run([] {
        set_up();
        // Tasks that never swap draw into buffer 0 while buffer 1 stays shown:
        // none is held back by its frame buffer.
        SchedTask* t = make_task(0, PORT_TASK_GRAPHICS, video_frameBuffers[0], 0, 'G');
        submit(t);
        s64 last = wait_start();
        EXPECT_EQ(game_frameTicks, 2u);
        wait_done('G');
        const struct {
            s64 retraces;
            u8 cutscene;
            u32 ticks;
        } cases[] = {
            {2, 0, 2}, {10, 0, 10}, {11, 0, 2}, {11, 1, 11}, {20, 0, 2}, {20, 1, 20}, {21, 1, 2},
        };
        for (const auto& c : cases) {
            cutscene_running = c.cutscene;
            wait_retrace(last + c.retraces - 1);
            submit(t);
            s64 start = wait_start();
            EXPECT_EQ(start, last + c.retraces);
            EXPECT_EQ(game_frameTicks, c.ticks) << c.retraces << " retraces, cutscene " << (int)c.cutscene;
            wait_done('G');
            last = start;
        }
    });
}

TEST_F(Sched, AudioTaskStartsAfterTheRetraceByTheAudioInterfaceAndGraphics) {
    struct Case {
        int aiBuffers;   // buffers queued at the audio interface (2: full)
        bool graphics;   // a graphics task is active at the retrace
        u64 delay;       // counts from the retrace to the audio start
    };
    static const Case* c;
    const Case cases[] = {
        {0, false, 20000},
        {1, false, 20000},
        {2, false, 200000},
        {2, true, 20000},
    };
    for (const Case& each : cases) {
        c = &each;
        reset();
        os_harness_run([] {
            set_up();
            static u8 pcm[65536];  // plays for some 44 retraces
            for (int i = 0; i < c->aiBuffers; i++) port_os_ai_set_next_buffer(pcm, sizeof pcm);
            if (c->graphics) {
                submit(make_task(0, PORT_TASK_GRAPHICS, video_frameBuffers[0], 0, 'G'));
                wait_start();  // done, but not finished before the next retrace
            }
            SchedTask* a = make_task(1, PORT_TASK_AUDIO, nullptr, 0, 'A');
            port_os_queue_send(&sched_audioQueue, addr(a), 1);
            u32 m = 0;
            do port_os_queue_receive(&g_doneQueue, &m, 1);
            while (m != 'A');
            // Done one count after its start.
            u64 sinceRetrace = port_os_clock_now() - (u64)port_os.retraces * PORT_RETRACE_COUNTS;
            EXPECT_EQ(sinceRetrace, c->delay + 1)
                << c->aiBuffers << " AI buffers, graphics " << c->graphics;
            EXPECT_EQ(port_other_task_count(), 1);
        });
    }
}

TEST_F(Sched, ResetFlagStopsGraphicsStartsAndControllerReads) {
    static u8 resetting;
    for (u8 r : {0, 1}) {
        resetting = r;
        reset();
        os_harness_run([] {
            set_up();
            static u32 padMessages[8];
            port_os_queue_create(&pad_queue, padMessages, 8);
            port_os_set_event_queue(PORT_BINDING_SI, &pad_queue, 'C');
            preNmi_resetFlag = resetting;

            port_os_queue_send(&sched_eventQueue, SCHED_EVENT_CONTROLLER_READ, 0);
            submit(make_task(0, PORT_TASK_GRAPHICS, video_frameBuffers[0], SCHED_TASK_SWAP, 'G'));
            wait_retrace(port_os.retraces + 3);

            EXPECT_EQ(pad_queue.count, resetting ? 0 : 1);
            if (pad_queue.count == 1) EXPECT_EQ(pad_queue.messages[pad_queue.first], (u32)'C');
            EXPECT_EQ(port_gfx_task_count(), resetting ? 0 : 1);
            EXPECT_EQ(sched_graphicsQueue.count, resetting ? 1 : 0);  // still waiting
            EXPECT_EQ(g_doneQueue.count, resetting ? 0 : 1);
            EXPECT_EQ(port_os_vi_current_framebuffer(), video_frameBuffers[resetting ? 1 : 0]);
            preNmi_resetFlag = 0;
        });
    }
}
