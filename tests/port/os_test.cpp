// Threads, message queues and timers of the N64 emulation, run on the real
// scheduler loop with small test threads.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port_os.h"
#include "support/child.h"
#include "support/os_harness.h"

namespace {

std::string g_trace;
void note(const std::string& s) {
    if (!g_trace.empty()) g_trace += ' ';
    g_trace += s;
}

OSThread g_threads[8];
MessageQueue g_queue, g_done;
u32 g_queue_buf[8], g_done_buf[8];

// Runs `body` on a game thread of priority 10 (id 3) until it returns.
void run_game(void (*body)()) {
    g_trace.clear();
    port_os_queue_create(&g_queue, g_queue_buf, 8);
    port_os_queue_create(&g_done, g_done_buf, 8);
    os_harness_run(body);
}

void make_thread(int i, s32 priority, PortThreadEntry entry, u32 arg = 0) {
    port_os_thread_create(&g_threads[i], 100 + i, entry, arg, nullptr, priority);
}

void wait_done(int n) {
    for (int i = 0; i < n; i++) port_os_queue_receive(&g_done, nullptr, 1);
}

// Notes its name letter, then takes one message of g_queue and notes it.
void receiver_of_queue(u32 name) {
    note(std::string(1, (char)name));
    u32 m = 0;
    port_os_queue_receive(&g_queue, &m, 1);
    note(std::string(1, (char)name) + std::to_string(m));
}

void named(u32 arg) {
    note(std::string(1, (char)arg));
    port_os_queue_send(&g_done, 0, 1);
}

}  // namespace

TEST(Threads, HighestPriorityFirstAndTiesInOrderOfBecomingRunnable) {
    run_game([] {
        make_thread(1, 5, named, 'A');
        make_thread(2, 5, named, 'B');
        make_thread(3, 7, named, 'C');
        port_os_thread_start(&g_threads[1]);
        port_os_thread_start(&g_threads[2]);
        port_os_thread_start(&g_threads[3]);
        note("main");  // none of them outranks the main thread
        wait_done(3);
    });
    EXPECT_EQ(g_trace, "main C A B");
}

TEST(Threads, GivingWayPutsTheThreadBehindItsEquals) {
    run_game([] {
        make_thread(1, 5, [](u32) {
            note("A1");
            make_thread(4, 8, named, 'D');
            port_os_thread_start(&g_threads[4]);  // D outranks A: A gives way
            note("A2");
            port_os_queue_send(&g_done, 0, 1);
        });
        make_thread(2, 5, named, 'B');
        port_os_thread_start(&g_threads[1]);
        port_os_thread_start(&g_threads[2]);
        wait_done(3);
    });
    EXPECT_EQ(g_trace, "A1 D B A2");
}

TEST(Threads, PriorityZeroParksAThreadAndStopDestroyEndIt) {
    run_game([] {
        make_thread(1, 5, [](u32) {
            note("park");
            port_os_queue_send(&g_done, 0, 1);
            port_os_thread_set_priority(nullptr, 0);
            note("never");
        });
        make_thread(2, 5, [](u32) {
            note("destroy");
            port_os_queue_send(&g_done, 0, 1);
            port_os_thread_destroy(nullptr);
            note("never");
        });
        port_os_thread_start(&g_threads[1]);
        port_os_thread_start(&g_threads[2]);
        wait_done(2);
        // Time goes on without a deadlock while the parked thread stays put.
        port_os_thread_sleep(3 * PORT_RETRACE_COUNTS);
        EXPECT_EQ(port_os_thread_get_priority(&g_threads[1]), 0);
        EXPECT_EQ(port_os_thread_get_id(&g_threads[2]), 102);
        EXPECT_EQ(port_os_thread_get_id(nullptr), 3);
        note("main");
    });
    EXPECT_EQ(g_trace, "park destroy main");
    EXPECT_EQ(port_os_thread_lookup(&g_threads[2])->state, (u32)PORT_THREAD_FINISHED);
    EXPECT_EQ(g_threads[1].state, PORT_THREAD_RUNNABLE);
    EXPECT_EQ(g_threads[2].state, PORT_THREAD_RUNNABLE);  // destroy leaves the record alone
}

// Starting a thread that is not stopped leaves it alone: a finished one is
// not resumed, a blocked one stays blocked.
TEST(Threads, StartingAThreadAgainLeavesItAlone) {
    run_game([] {
        make_thread(1, 12, named, 'F');
        make_thread(2, 12, receiver_of_queue, 'R');
        port_os_thread_start(&g_threads[1]);  // runs to its end
        port_os_thread_start(&g_threads[2]);  // blocks on the empty queue
        port_os_thread_start(&g_threads[1]);
        port_os_thread_start(&g_threads[2]);
        EXPECT_EQ(port_os_thread_lookup(&g_threads[1])->state, (u32)PORT_THREAD_FINISHED);
        EXPECT_EQ(port_os_thread_lookup(&g_threads[2])->state, (u32)PORT_THREAD_BLOCKED);
        note("main");
        port_os_queue_send(&g_queue, 4, 0);
    });
    EXPECT_EQ(g_trace, "F R main R4");
}

// The boot code is a thread of its own without a record (id 0, the highest
// priority) until it starts its first thread, which ends it.
TEST(Threads, TheBootCodeHasId0AndEndsWithItsFirstStart) {
    static s32 id, priority;
    static bool after;
    id = -1;
    priority = 0;
    after = false;
    setenv("PORT_SOFT_STUBS", "1", 1);
    port_fpu_enable_flush_to_zero();
    port_os_reset();
    port_os_run_boot(0, [] {
        id = port_os_thread_get_id(nullptr);
        priority = port_os_thread_get_priority(nullptr);
        make_thread(1, 5, [](u32) { port_request_quit(); });
        port_os_thread_start(&g_threads[1]);
        after = true;
    });
    EXPECT_EQ(id, 0);
    EXPECT_EQ(priority, 0x7FFFFFFF);
    EXPECT_FALSE(after);
}

TEST(Threads, CreateWritesTheRecordAndReusesItsSlot) {
    run_game([] {
        memset(&g_threads[1], 0xEE, sizeof g_threads[1]);
        make_thread(1, 6, named, 'x');
        PortThreadSlot* slot = port_os_thread_lookup(&g_threads[1]);
        EXPECT_EQ(g_threads[1].priority, 6);
        EXPECT_EQ(g_threads[1].state, PORT_THREAD_STOPPED);
        EXPECT_EQ(g_threads[1].flags, 0);
        EXPECT_EQ(g_threads[1].id, 101);
        EXPECT_EQ(g_threads[1].next | g_threads[1].queue | g_threads[1].tlnext | g_threads[1].fp, 0u);
        make_thread(1, 4, named, 'y');
        EXPECT_EQ(port_os_thread_lookup(&g_threads[1]), slot);
        EXPECT_EQ(slot->priority, 4);
    });
}

// The choice of the next thread and of the queue waiter to wake, on slots set
// up by hand: state, priority and sequence number decide, nothing else.
TEST(Threads, PickAndWakeChooseByStatePriorityAndOrder) {
    enum : u32 { RUN = PORT_THREAD_RUNNABLE, BLK = PORT_THREAD_BLOCKED, SLP = PORT_THREAD_SLEEPING,
                 POLL = PORT_THREAD_POLLING };
    enum : u32 { RECV = PORT_QUEUE_RECEIVE, SEND = PORT_QUEUE_SEND };
    struct Slot {
        u32 state;
        s32 priority;
        u32 sequence;
        char queue;  // 'A' or 'B' for a blocked slot
        u32 direction;
    };
    struct Case {
        const char* what;
        std::vector<Slot> slots;
        int picked;  // slot the pick returns (-1: none)
        int woken;   // slot a receive-side wake-up on queue A makes runnable (-1: none)
    };
    const Case cases[] = {
        {"priority 1 runs", {{RUN, 1, 5}}, 0, -1},
        {"priority 0 never runs", {{RUN, 0, 5}}, -1, -1},
        {"a negative priority never runs", {{RUN, -3, 1}}, -1, -1},
        {"the higher priority runs", {{RUN, 5, 1}, {RUN, 6, 9}}, 1, -1},
        {"equals run in order of becoming runnable", {{RUN, 5, 9}, {RUN, 5, 4}}, 1, -1},
        {"the order is unsigned", {{RUN, 5, 0x80000000u}, {RUN, 5, 1}}, 1, -1},
        {"only runnable threads run", {{BLK, 9, 1, 'A', RECV}, {SLP, 9, 1}, {RUN, 2, 3}}, 2, 0},
        {"a poller holds back its equals", {{POLL, 5, 1}, {RUN, 5, 2}}, -1, -1},
        {"but not a higher thread", {{RUN, 4, 1}, {POLL, 5, 2}, {RUN, 6, 3}}, 2, -1},
        {"the waiter on the other queue stays", {{BLK, 9, 1, 'B', RECV}, {BLK, 5, 2, 'A', RECV}}, -1, 1},
        {"the waiter to send stays", {{BLK, 9, 1, 'A', SEND}, {BLK, 5, 2, 'A', RECV}}, -1, 1},
        {"the highest waiter wakes", {{BLK, 5, 1, 'A', RECV}, {BLK, 7, 2, 'A', RECV}}, -1, 1},
        {"equal waiters wake in the order they blocked", {{BLK, 5, 3, 'A', RECV}, {BLK, 5, 2, 'A', RECV}}, -1, 1},
        {"a sleeper is no waiter", {{SLP, 5, 1, 'A', RECV}}, -1, -1},
    };
    static MessageQueue a, b;
    for (const Case& c : cases) {
        port_os_reset();
        for (size_t i = 0; i < c.slots.size(); i++) {
            PortThreadSlot& s = port_os.slots[i];
            s.state = c.slots[i].state;
            s.priority = c.slots[i].priority;
            s.sequence = c.slots[i].sequence;
            s.queue = c.slots[i].queue == 'A' ? &a : c.slots[i].queue == 'B' ? &b : nullptr;
            s.direction = c.slots[i].direction;
            if (s.state == POLL) port_os.polling++;
        }
        PortThreadSlot* picked = port_os_pick_thread();
        EXPECT_EQ(picked ? picked - port_os.slots : -1, c.picked) << c.what;
        port_os.sequence = 100;
        port_os_wake_queue_waiter(&a, RECV);
        for (size_t i = 0; i < c.slots.size(); i++) {
            bool woken = (int)i == c.woken;
            EXPECT_EQ(port_os.slots[i].state, woken ? RUN : c.slots[i].state) << c.what << " slot " << i;
            EXPECT_EQ(port_os.slots[i].sequence, woken ? 101u : c.slots[i].sequence) << c.what << " slot " << i;
        }
    }
    port_os_reset();
}

// ---- Message queues ----

TEST(Queues, FullQueueRefusesSendAndJamThenReceiveWakesTheBlockedSender) {
    static MessageQueue one;
    static u32 one_buf[1];
    run_game([] {
        port_os_queue_create(&one, one_buf, 1);
        EXPECT_EQ(port_os_queue_send(&one, 11, 0), 0);
        EXPECT_EQ(port_os_queue_send(&one, 12, 0), -1);
        EXPECT_EQ(port_os_queue_jam(&one, 13, 0), -1);
        make_thread(1, 12, [](u32) {
            note("sending");
            port_os_queue_send(&one, 22, 1);  // blocks: the queue is full
            note("sent");
        });
        port_os_thread_start(&g_threads[1]);
        u32 m = 0;
        EXPECT_EQ(port_os_queue_receive(&one, &m, 1), 0);  // wakes the sender, which outranks us
        note(std::to_string(m));
        EXPECT_EQ(port_os_queue_receive(&one, &m, 0), 0);
        note(std::to_string(m));
        EXPECT_EQ(port_os_queue_receive(&one, &m, 0), -1);
    });
    EXPECT_EQ(g_trace, "sending sent 11 22");
}

TEST(Queues, JamPutsTheMessageFirstAndReceiveMayDiscard) {
    static MessageQueue q;
    static u32 buf[4];
    run_game([] {
        memset(&q, 0xEE, sizeof q);  // a record in reused memory
        port_os_queue_create(&q, buf, 4);
        EXPECT_EQ(q.recv_waiters | q.send_waiters, 0u);
        EXPECT_EQ(q.count, 0);
        EXPECT_EQ(q.first, 0);
        port_os_queue_send(&q, 'A', 0);
        port_os_queue_jam(&q, 'J', 0);
        EXPECT_EQ(q.first, 3);
        EXPECT_EQ(q.count, 2);
        u32 m = 0;
        port_os_queue_receive(&q, &m, 0);
        EXPECT_EQ(m, (u32)'J');
        EXPECT_EQ(port_os_queue_receive(&q, nullptr, 0), 0);
        EXPECT_EQ(q.count, 0);
        EXPECT_EQ(q.first, 1);
    });
}

// A jam wakes the receiver that waits on the queue (which, outranking the
// jamming thread, runs at once), and a blocking jam on a full queue waits
// until a receive makes room.
TEST(Queues, JamWakesTheWaitingReceiverAndWaitsForRoom) {
    static MessageQueue one;
    static u32 one_buf[1];
    run_game([] {
        port_os_queue_create(&one, one_buf, 1);
        make_thread(1, 12, [](u32) {
            u32 m = 0;
            port_os_queue_receive(&one, &m, 1);
            note("high" + std::to_string(m));
        });
        port_os_thread_start(&g_threads[1]);  // blocks on the empty queue
        EXPECT_EQ(port_os_queue_jam(&one, 7, 1), 0);
        note("main");
        port_os_queue_send(&one, 1, 0);
        make_thread(2, 5, [](u32) {
            u32 m = 0;
            port_os_queue_receive(&one, &m, 1);
            note("low" + std::to_string(m));
        });
        port_os_thread_start(&g_threads[2]);  // below us: waits
        EXPECT_EQ(port_os_queue_jam(&one, 2, 1), 0);  // full: the low thread runs meanwhile
        u32 m = 0;
        EXPECT_EQ(port_os_queue_receive(&one, &m, 0), 0);
        note(std::to_string(m));
        port_os_thread_sleep(1);  // the low thread finishes meanwhile
    });
    EXPECT_EQ(g_trace, "high7 main 2 low1");
}

// Takes one message of g_queue, notes it after the thread's name letter.
static void receiver(u32 name) {
    u32 m = 0;
    port_os_queue_receive(&g_queue, &m, 1);
    note(std::string(1, (char)name) + std::to_string(m));
    port_os_queue_send(&g_done, 0, 1);
}

TEST(Queues, EqualReceiversWakeInTheOrderTheyBlocked) {
    run_game([] {
        make_thread(1, 12, receiver, 'P');
        make_thread(2, 12, receiver, 'Q');
        port_os_thread_start(&g_threads[1]);  // runs at once and blocks
        port_os_thread_start(&g_threads[2]);
        port_os_queue_send(&g_queue, 1, 0);
        port_os_queue_send(&g_queue, 2, 0);
        wait_done(2);
    });
    EXPECT_EQ(g_trace, "P1 Q2");
}

// A message that wakes a thread of the running thread's own priority does not
// preempt it; the woken thread runs when the running one blocks.
TEST(Queues, AThreadOfTheRunningOnesPriorityDoesNotPreemptIt) {
    run_game([] {
        make_thread(1, 10, receiver, 'P');  // the game thread's own priority
        port_os_thread_start(&g_threads[1]);
        port_os_thread_sleep(PORT_RETRACE_COUNTS);  // P runs and blocks meanwhile
        note("sending");
        port_os_queue_send(&g_queue, 5, 0);
        note("sent");
        wait_done(1);
    });
    EXPECT_EQ(g_trace, "sending sent P5");

    // Nor does a runnable thread raised to the running thread's priority,
    // even one that has waited longer (the running thread gave way since).
    run_game([] {
        make_thread(1, 5, named, 'P');
        port_os_thread_start(&g_threads[1]);  // below us: waits
        make_thread(2, 12, named, 'H');
        port_os_thread_start(&g_threads[2]);  // above us: runs now, we give way
        port_os_thread_set_priority(&g_threads[1], 10);
        note("raised");
        wait_done(2);
    });
    EXPECT_EQ(g_trace, "H raised P");
}

// Of the threads waiting on a queue the one of highest priority is woken
// first, whatever the order they blocked in.
TEST(Queues, TheHighestWaiterWakesFirst) {
    run_game([] {
        make_thread(1, 11, receiver, 'L');
        make_thread(2, 13, receiver, 'H');
        make_thread(3, 12, receiver, 'M');
        port_os_thread_start(&g_threads[1]);  // each outranks us: runs at once and blocks
        port_os_thread_start(&g_threads[2]);
        port_os_thread_start(&g_threads[3]);
        port_os_queue_send(&g_queue, 1, 0);
        port_os_queue_send(&g_queue, 2, 0);
        port_os_queue_send(&g_queue, 3, 0);
        wait_done(3);
    });
    EXPECT_EQ(g_trace, "H1 M2 L3");
}

TEST(Queues, DevicePostNeverBlocksOrSwitches) {
    static MessageQueue q;
    static u32 buf[2];
    run_game([] {
        port_os_queue_create(&q, buf, 2);
        make_thread(1, 12, [](u32) {
            u32 m;
            port_os_queue_receive(&q, &m, 1);
            note("woken");
        });
        port_os_thread_start(&g_threads[1]);
        EXPECT_EQ(port_os_queue_post(&q, 1), 0);
        note("posted");  // the receiver is runnable but has not run yet
        EXPECT_EQ(port_os_queue_post(&q, 2), 0);
        EXPECT_EQ(port_os_queue_post(&q, 3), -1);
        port_os_thread_sleep(1);
    });
    EXPECT_EQ(g_trace, "posted woken");
}

// ---- The virtual clock, events and timers ----

TEST(Clock, CounterReadsAdvanceAndRetracesComeEvery781250Counts) {
    run_game([] {
        u32 a = port_os_get_count();
        u32 b = port_os_get_count();
        EXPECT_EQ(b - a, 938u);
        port_os_thread_sleep(3 * PORT_RETRACE_COUNTS);
        PortEvent* retrace = nullptr;
        for (int i = 0; i < PORT_MAX_EVENTS; i++)
            if (port_os_event_table()[i].type == PORT_EVENT_RETRACE) retrace = &port_os_event_table()[i];
        ASSERT_NE(retrace, nullptr);
        EXPECT_EQ(retrace->period, 781250u);
        EXPECT_EQ(retrace->due, 4u * 781250u);
    });
}

TEST(Clock, TimersFireAtTheirVirtualTimesAndStopAlone) {
    static TimerRecord t1, t2;
    static std::vector<u64> times;
    run_game([] {
        times.clear();
        u64 start = port_os_clock_now();
        port_os_set_timer(&t1, 100, PORT_RETRACE_COUNTS, &g_queue, 1);
        port_os_set_timer(&t2, 0, 5000000, &g_queue, 2);
        EXPECT_EQ(t1.countdown, 100u);
        EXPECT_EQ(t1.interval, 781250u);
        for (int i = 0; i < 4; i++) {
            u32 m = 0;
            port_os_queue_receive(&g_queue, &m, 1);
            if (m == 1) times.push_back(port_os_clock_now() - start);
        }
        port_os_stop_timer(&t1);
        int left = 0;
        for (int i = 0; i < PORT_MAX_EVENTS; i++) {
            const PortEvent& e = port_os_event_table()[i];
            if (e.type == PORT_EVENT_MESSAGE) {
                EXPECT_EQ(e.timer, &t2);
                left++;
            }
        }
        EXPECT_EQ(left, 1);
        // Setting a running timer again replaces its event.
        port_os_set_timer(&t2, 10, 0, &g_queue, 2);
        port_os_set_timer(&t2, 10, 0, &g_queue, 2);
        left = 0;
        for (int i = 0; i < PORT_MAX_EVENTS; i++) left += port_os_event_table()[i].type == PORT_EVENT_MESSAGE;
        EXPECT_EQ(left, 1);
    });
    EXPECT_EQ(times, (std::vector<u64>{100, 100 + 781250, 100 + 2 * 781250, 100 + 3 * 781250}));
}

TEST(Clock, EventsDueTogetherFireInTableOrderAndLatePeriodicOnesOncePerPass) {
    run_game([] {
        u64 now = port_os_clock_now();
        port_os_event_post_message(&g_queue, 7, 50);
        port_os_event_post_message(&g_queue, 8, 50);
        port_os_event_post_message(nullptr, 9, 0);  // no queue: nothing
        port_os_thread_sleep(60);
        u32 a = 0, b = 0;
        port_os_queue_receive(&g_queue, &a, 0);
        port_os_queue_receive(&g_queue, &b, 0);
        EXPECT_EQ(a, 7u);
        EXPECT_EQ(b, 8u);
        EXPECT_EQ(g_queue.count, 0);

        // A periodic event far in the past fires once per pass.
        port_os_event_add(now, PORT_EVENT_MESSAGE, &g_queue, 5, 10, nullptr);
        port_os_clock_set(now + 1000);
        port_os_fire_events();
        EXPECT_EQ(g_queue.count, 1);
        port_os_fire_events();
        EXPECT_EQ(g_queue.count, 2);
        EXPECT_EQ(port_os_clock_now(), now + 1000);
        port_os_event_remove(PORT_EVENT_MESSAGE, nullptr);
    });
}

TEST(Clock, EventBindings) {
    static MessageQueue q;
    u32 m = 123;
    port_os_reset();
    EXPECT_EQ(port_os_get_event_queue(4, &m), nullptr);
    EXPECT_EQ(m, 0u);
    port_os_set_event_queue(14, &q, 77);
    port_os_set_event_queue(15, &q, 78);  // out of range: ignored
    EXPECT_EQ(port_os_get_event_queue(14, &m), &q);
    EXPECT_EQ(m, 77u);
    EXPECT_EQ(port_os_get_event_queue(15, nullptr), nullptr);
    m = 123;
    EXPECT_EQ(port_os_get_event_queue(15, &m), nullptr);
    EXPECT_EQ(m, 0u);
}

TEST(Clock, MusicPlayerWaits) {
    static u32 steps[2];
    static s32 checks[4];
    run_game([] {
        steps[0] = port_music_wait_step(10, 2000000);
        steps[1] = port_music_wait_step(1999000, 2000000);
        port_music_wait_begin(1);
        checks[0] = port_music_wait_check(1, 0);  // still busy
        checks[1] = port_music_wait_check(0, 0);  // not waiting: passes through
        port_os_thread_sleep(23437501);
        checks[2] = port_music_wait_check(1, 0);  // gave up after half a second
        checks[3] = port_music_wait_check(1, 0);
    });
    EXPECT_EQ(steps[0], 3010u);
    EXPECT_EQ(steps[1], 2000000u);
    EXPECT_EQ(checks[0], 1);
    EXPECT_EQ(checks[1], 0);
    EXPECT_EQ(checks[2], 0);
    EXPECT_EQ(checks[3], 0);
}

// Each of the three players waits on its own; other numbers pass through. A
// wait gives up once more than half a second (23,437,500 counts) has passed.
TEST(Clock, MusicPlayerWaitsOfEachPlayerAndTheirLimit) {
    struct Case {
        s32 player;
        u64 waited;  // counts between the start of the wait and the check
        bool cancel;
        s32 expected;  // of a check with status 0
    };
    static const Case cases[] = {
        {0, 0, false, 1},         {2, 0, false, 1},         {-1, 0, false, 0},
        {3, 0, false, 0},         {0, 0, true, 0},          {0, 23437500, false, 1},
        {2, 23437500, false, 1},  {0, 23437501, false, 0},
    };
    static const Case* c;
    static s32 got;
    for (const Case& each : cases) {
        c = &each;
        run_game([] {
            port_music_wait_begin(c->player);
            if (c->cancel) port_music_wait_cancel(c->player);
            port_os_thread_sleep(c->waited);
            got = port_music_wait_check(c->player, 0);
        });
        EXPECT_EQ(got, each.expected) << "player " << each.player << " after " << each.waited;
    }
}

// ---- Fatal stops of the emulation ----

TEST(OsFatal, DeadlockAndTableLimitsStopWithTheirMessages) {
    const std::vector<FatalScenario> cases = {
        {"deadlock", "[port] FATAL: deadlock: no runnable thread and no pending event\n"},
        {"events", "[port] FATAL: event table full\n"},
        {"threads", "[port] FATAL: too many threads\n"},
        {"unknown", "[port] FATAL: unknown OSThread"},
        {"boot-block", "[port] FATAL: the boot code blocked on queue"},
    };
    if (getenv("TAMSEL_SCENARIO") != nullptr) {
        if (in_scenario("deadlock"))
            run_game([] {
                port_os_event_remove(PORT_EVENT_RETRACE, nullptr);
                port_os_queue_receive(&g_queue, nullptr, 1);
            });
        if (in_scenario("events"))
            run_game([] {
                for (int i = 0; i < PORT_MAX_EVENTS; i++) port_os_event_post_message(&g_queue, 0, 1000);
            });
        if (in_scenario("threads"))
            run_game([] {
                static OSThread many[PORT_MAX_THREADS];
                for (auto& t : many) port_os_thread_create(&t, 9, named, 0, nullptr, 1);
            });
        if (in_scenario("unknown")) run_game([] { port_os_thread_start(&g_threads[7]); });
        if (in_scenario("boot-block")) {
            setenv("PORT_SOFT_STUBS", "1", 1);
            port_fpu_enable_flush_to_zero();
            port_os_reset();
            port_os_queue_create(&g_queue, g_queue_buf, 8);
            port_os_run_boot(0, [] { port_os_queue_receive(&g_queue, nullptr, 1); });
        }
        return;
    }
    expect_fatal_scenarios("OsFatal.*", cases);
    // The state dump names the threads and marks the one that was running.
    ChildResult r = run_scenario("OsFatal.*", "deadlock");
    EXPECT_NE(r.err.find("  thread 1 os="), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("id=3 pri=10 state=3"), std::string::npos) << r.err;
    r = run_scenario("OsFatal.*", "events");
    EXPECT_NE(r.err.find("  <- running"), std::string::npos) << r.err;
}

TEST(Queues, PlayModeCountsLostMessagesOfSixQueuesAndTheRest) {
    if (in_scenario("lost")) {
        static MessageQueue queues[7];
        static u32 bufs[7];
        for (int i = 0; i < 7; i++) {
            port_os_queue_create(&queues[i], &bufs[i], 1);
            port_os_queue_post(&queues[i], 0);
            for (int n = 0; n <= i; n++) EXPECT_EQ(port_os_queue_post(&queues[i], 1), -1);
        }
        port_play_report_lost();
        return;
    }
    ChildResult r = run_scenario("Queues.PlayMode*", "lost", {{"PORT_PLAY", "1"}});
    EXPECT_EQ(r.status, 0) << r.err;
    for (int i = 0; i < 6; i++) {
        std::string line = "(1 entries) was full " + std::to_string(i + 1) + " times: messages lost\n";
        EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
    }
    EXPECT_NE(r.err.find("[play] 7 more lost on other queues\n"), std::string::npos) << r.err;
    // Outside play mode nothing is counted.
    EXPECT_EQ(run_scenario("Queues.PlayMode*", "lost").err.find("[play]"), std::string::npos);
}

TEST(Threads, StacksLieBelowTheCodeAtFixedPlaces) {
    static uintptr_t where[2];
    run_game([] {
        int local;
        where[0] = (uintptr_t)&local;
        make_thread(1, 12, [](u32) {
            int other;
            where[1] = (uintptr_t)&other;
        });
        port_os_thread_start(&g_threads[1]);
    });
    for (uintptr_t w : where) {
        EXPECT_GE(w, 0x78000000u);
        EXPECT_LT(w, 0x7F000000u);
    }
    EXPECT_GT(where[0] > where[1] ? where[0] - where[1] : where[1] - where[0], 0x40000u);
}

// In play mode the event pass wakes each polling thread whose predicate
// holds, and asks no other thread's.
TEST(Threads, PlayModeEventPassWakesThePollersWhoseWaitIsOver) {
    if (in_scenario("poll")) {
        static int asked;
        port_os_reset();
        PortThreadSlot* s = port_os.slots;
        s[0] = {nullptr, 5, PORT_THREAD_POLLING, 1};
        s[0].predicate = [] { return ++asked; };
        s[1] = {nullptr, 5, PORT_THREAD_RUNNABLE, 2};  // no predicate to ask
        s[2] = {nullptr, 6, PORT_THREAD_POLLING, 3};
        s[2].predicate = [] { return 0; };
        port_os.polling = 2;
        port_os.sequence = 50;
        port_os_fire_events();
        EXPECT_EQ(s[0].state, (u32)PORT_THREAD_RUNNABLE);
        EXPECT_EQ(s[0].sequence, 51u);
        EXPECT_EQ(s[2].state, (u32)PORT_THREAD_POLLING);
        EXPECT_EQ(port_os.polling, 1);
        EXPECT_EQ(asked, 1);
        port_os_fire_events();  // only the one still polling is asked again
        EXPECT_EQ(asked, 1);
        return;
    }
    ChildResult r = run_scenario("Threads.PlayModeEventPass*", "poll", {{"PORT_PLAY", "1"}});
    EXPECT_EQ(r.status, 0) << r.err;
}
