// The expiry queue: adds, overflow at the capacity, the idle drain, the
// refusals, and the count never passing the capacity.
#include <cstdlib>

#include <gtest/gtest.h>

#include "effect_fakes.h"
#include "game/Effects/ExpiryQueue/expiryqueue.h"
#include "game/core/heap.h"
#include "game/flow/frame_state.h"
#include "support/effect_harness.h"
#include "support/game_run.h"

namespace {

// Drives the expiry queue with small numbers in place of records and checks the order in which a
// logging hook retires them. The fixture puts that hook in the shared hook table before each test
// and takes it out afterwards. Adds and updates then append to the fx_calls log, so an entry
// retired early, late or twice shows up there.
enum : s32 { TEST_HOOK = 3 };
void retire(void* record, s32) { fx_log("retire %d", (int)(intptr_t)record); }

class ExpiryQueues : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        ExpiryHookTable[TEST_HOOK] = retire;
    }
    void TearDown() override { ExpiryHookTable[TEST_HOOK] = nullptr; }
    // The number travels as a pointer and is never dereferenced; retire casts it back for the log.
    static void* mark(s32 n) { return (void*)(intptr_t)n; }
};

TEST_F(ExpiryQueues, OverflowRetiresTheOldestAndTheCountStaysAtTheCapacity) {
    ExpiryQueue* q = expiryqueue_createDefault();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(expiryqueue_level, q);
    EXPECT_EQ(q->capacity, 12u);
    EXPECT_EQ(q->period, 1000);
    for (s32 n = 1; n <= 12; n++) EXPECT_EQ(expiryqueue_add(q, mark(n), TEST_HOOK), 1);
    EXPECT_TRUE(fx_calls.empty());
    EXPECT_EQ(expiryqueue_add(q, mark(13), TEST_HOOK), 1);  // the 13th retires the first at once
    EXPECT_EQ(fx_calls, std::vector<std::string>{"retire 1"});
    for (s32 n = 14; n <= 20; n++) {
        expiryqueue_add(q, mark(n), TEST_HOOK);
        EXPECT_EQ(q->count, 12);
    }
    // Twenty adds into twelve places push out eight, so 9 is now the oldest.
    EXPECT_EQ(fx_calls.back(), "retire 8");
    EXPECT_EQ(q->oldest->record, mark(9));
    EXPECT_EQ(q->newest->record, mark(20));
}

TEST_F(ExpiryQueues, AnIdleQueueDrainsOnePerFrameUntilAnAdd) {
    ExpiryQueue* q = expiryqueue_create(4, 4, EXPIRYQUEUE_COUNTING);
    for (s32 n = 1; n <= 3; n++) expiryqueue_add(q, mark(n), TEST_HOOK);
    // Countdown 4, 2, 0, -2; the next frames drain one each.
    for (s32 i = 0; i < 3; i++) expiryqueue_update(&q->head, nullptr);
    EXPECT_TRUE(fx_calls.empty());
    expiryqueue_update(&q->head, nullptr);
    EXPECT_EQ(fx_calls, std::vector<std::string>{"retire 1"});
    EXPECT_EQ(q->count, 2);
    expiryqueue_add(q, mark(4), TEST_HOOK);  // resets the countdown
    expiryqueue_update(&q->head, nullptr);
    EXPECT_EQ(fx_calls.size(), 1u);
    // Two more quiet frames, three that retire 2, 3 and 4, then three on an empty queue.
    for (s32 i = 0; i < 8; i++) expiryqueue_update(&q->head, nullptr);
    EXPECT_EQ(fx_calls, (std::vector<std::string>{"retire 1", "retire 2", "retire 3", "retire 4"}));
    EXPECT_EQ(q->count, 0);
    EXPECT_EQ(q->oldest, nullptr);
    EXPECT_EQ(q->newest, nullptr);

    // Without the counting flag entries leave only by overflow.
    ExpiryQueue* still = expiryqueue_create(1, 300, 0);
    expiryqueue_add(still, mark(7), TEST_HOOK);
    // 400 updates outlast the period of 300 even at one tick each.
    for (s32 i = 0; i < 400; i++) expiryqueue_update(&still->head, nullptr);
    EXPECT_EQ(still->count, 1);
}

TEST_F(ExpiryQueues, WithoutAQueueOrAnEntryTheHookRunsAtOnce) {
    EXPECT_EQ(expiryqueue_add(nullptr, mark(5), TEST_HOOK), 0);
    // Hook 0 logs nothing, so 6 is missing from the list below.
    EXPECT_EQ(expiryqueue_add(nullptr, mark(6), 0), 0);
    ExpiryQueue* q = expiryqueue_create(4, 100, 1);
    // Set only after the queue exists, because with no heap left the create fails too, as the last
    // check shows.
    heap_largestSize = 0;
    EXPECT_EQ(expiryqueue_add(q, mark(7), TEST_HOOK), 0);
    EXPECT_EQ(q->count, 0);
    EXPECT_EQ(fx_calls, (std::vector<std::string>{"retire 5", "retire 7"}));
    EXPECT_EQ(expiryqueue_create(4, 100, 1), nullptr);
}

}  // namespace
