// Timed tasks: the timer, the update and expiry handlers frame by frame
// (one-shot, repeating, never expiring), the creation fields, the task-kind
// handler rows (a kind beyond the table acting as kind 0), and the fatal stop
// of a handler index outside its table.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "port_ram.h"
#include "support/game_run.h"
#include "support/child.h"

namespace {

// Each is the last entry of its table: TaskFatal expects the next index, 98, 10 or 6, to stop the
// game. SetUp fills the first two, and the one test that draws fills the third.
const s32 kUpdate = 97, kExpiry = 9, kDraw = 5;  // table entries the tests lend themselves

std::vector<std::string> g_calls;
s16 g_restartTo;      // the expiry handler sets the timer to this
s16 g_updateSetsTo;   // the update handler sets the timer to this when not 0x7FFF
// Logs the timer before overwriting it, so a record such as "u3 x-5" shows that the expiry handler
// sees the value the update handler left.
void on_update(TimedTask* t) {
    g_calls.push_back("u" + std::to_string(t->timer));
    if (g_updateSetsTo != 0x7FFF) t->timer = g_updateSetsTo;
}
void on_expiry(TimedTask* t) {
    g_calls.push_back("x" + std::to_string(t->timer));
    // A value below 0 leaves the timer expired and the task ends; a value such as 4 keeps it
    // running.
    t->timer = g_restartTo;
}

class Tasks : public ::testing::Test {
protected:
    // The timer test also calls this by hand for each case, so it has to clear everything a case
    // can leave behind: the heap, the object lists, the call log and the handler settings.
    void SetUp() override {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        task_updateHandlers[kUpdate] = on_update;
        task_expiryHandlers[kExpiry] = on_expiry;
        g_calls.clear();
        g_restartTo = -1;
        g_updateSetsTo = 0x7FFF;
    }
    void TearDown() override {
        task_updateHandlers[kUpdate] = nullptr;
        task_expiryHandlers[kExpiry] = nullptr;
    }
};

// A frame takes 2 ticks off a counting timer, runs the update handler, then checks whether the
// timer is below 0. In the repeating case 3 becomes 1, then -1, the expiry handler sets 4, and 2
// and 0 follow; 0 has not expired. Flag 1 governs only the counting: with flags 0, a timer the
// update handler sets to -5 still expires.
TEST_F(Tasks, TimersCountDownByTheFrameTicksAndExpiryEndsOrRepeatsTheTask) {
    struct Case {
        const char* name;
        s32 flags, timer, expiry;
        s16 restartTo, updateSetsTo;
        int frames;
        const char* calls;  // per frame, separated by '|'
        bool alive;
    } cases[] = {
        {"one-shot", 1, 3, kExpiry, -1, 0x7FFF, 2, "u1|u-1 x-1", false},
        {"no expiry handler", 1, 3, -1, -1, 0x7FFF, 2, "u1|u-1", false},
        {"repeating", 1, 3, kExpiry, 4, 0x7FFF, 4, "u1|u-1 x-1|u2|u0", true},
        {"not counting: never expires", 0, 3, kExpiry, -1, 0x7FFF, 3, "u3|u3|u3", true},
        {"not counting, ended by its update", 0, 3, kExpiry, -1, -5, 1, "u3 x-5", false},
        {"a timer of exactly 0 is not expired", 1, 2, kExpiry, -1, 0x7FFF, 1, "u0", true},
    };
    for (const Case& c : cases) {
        SetUp();
        g_restartTo = c.restartTo;
        g_updateSetsTo = c.updateSetsTo;
        game_frameTicks = 2;
        TimedTask* t = task_createSimple(c.timer, c.expiry, kUpdate, c.flags, 0, 0, 255, 0);
        ASSERT_NE(t, nullptr) << c.name;
        std::string calls;
        for (int f = 0; f < c.frames; f++) {
            // An ended task must not be given another frame, so the frame count of a case that
            // ends stops at the frame in which it ends.
            ASSERT_EQ(t->kind, TASK_OBJECT_KIND) << c.name << ": dead before frame " << f;
            g_calls.clear();
            object_updatePassA();
            if (f > 0) calls += "|";
            for (size_t i = 0; i < g_calls.size(); i++) calls += (i ? " " : "") + g_calls[i];
        }
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(t->kind, c.alive ? TASK_OBJECT_KIND : OBJECT_KIND_KILLED) << c.name;
        // The fixture runs TearDown once more after the test body, which does no harm because it
        // only stores null again.
        TearDown();
    }
}

TEST_F(Tasks, CreationFillsTheHeadAndPicksTheKindByFlag2) {
    // Here -1 means no expiry handler, 61 is the task kind, 12 the number of data bytes, 9 the
    // owner tag and the final 1 the object list.
    TimedTask* a = task_create(300, -1, 5, 2, TASK_FLAG_COUNTDOWN, 61, 12, 9, 1);
    TimedTask* b = task_create(10, 3, -1, -1, TASK_FLAG_LATE_GROUP, 0, 0, 255, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->kind, TASK_OBJECT_KIND);
    EXPECT_EQ(a->list, 1);
    EXPECT_EQ(a->ownerTag, 9);
    EXPECT_EQ(a->flags, TASK_FLAG_COUNTDOWN);
    EXPECT_EQ(a->timer, 300);
    EXPECT_EQ(a->expiryIndex, -1);
    EXPECT_EQ(a->updateIndex, 5);
    EXPECT_EQ(a->drawIndex, 2);
    EXPECT_EQ(a->taskKind, 61);
    for (void* p : a->attached) EXPECT_EQ(p, nullptr);
    EXPECT_GE(heap_blockSize((u32)(uintptr_t)a - HEAP_HEADER_SIZE), 52u);  // the 40-byte head and 12 data bytes
    EXPECT_EQ((uintptr_t)a % 8, 0u);                                      // alignment class 1
    EXPECT_EQ(b->kind, TASK_OBJECT_KIND_LATE);
    // Task b went to list 0 and heads the late kind there, while a is on list 1 under the ordinary
    // kind.
    EXPECT_EQ(object_lists.heads[0][TASK_OBJECT_KIND_LATE], (ObjectHeader*)b);
}

std::vector<std::string> g_rows;
void kill0(TimedTask* t) { g_rows.push_back("kill0"); }
void delete0(TimedTask* t) { g_rows.push_back("delete0"); }
void message0(TimedTask* t, void* data, s32 n) { g_rows.push_back("message0 " + std::to_string(n)); }
void kill7(TimedTask* t) { g_rows.push_back("kill7"); }
// Writes one command and returns the position after it, so the test can check both that the
// argument arrived and that the output moved on by one.
DisplayListCommand* draw5(DisplayListCommand* gfx, TimedTask* t, s32 arg) {
    *gfx++ = {0x12345678u, (u32)arg};
    return gfx;
}

TEST_F(Tasks, TheTaskKindPicksKillDeleteAndMessageRowsAndKindsBeyondTheTableActAsKind0) {
    // These rows are saved because the end of the test runs the defaults again. The message and
    // draw entries are set back to null instead.
    TaskHandlerFn oldKill0 = task_killHandlers[0], oldDelete0 = task_deleteHandlers[0], oldKill7 = task_killHandlers[7];
    task_killHandlers[0] = kill0;
    task_deleteHandlers[0] = delete0;
    task_messageHandlers[0] = message0;
    task_killHandlers[7] = kill7;
    task_drawHandlers[kDraw] = draw5;

    // Kind 200 is beyond the table, so big has to use row 0. Both seven and drawn are of kind 7,
    // which gets its own kill row here.
    TimedTask* big = task_createSimple(5, -1, -1, 0, 200, 0, 255, 0);
    TimedTask* seven = task_createSimple(5, -1, -1, 0, 7, 0, 255, 0);
    TimedTask* drawn = task_create(5, -1, -1, kDraw, 0, 7, 0, 255, 0);
    g_rows.clear();
    object_kill((ObjectHeader*)big);
    object_kill((ObjectHeader*)seven);
    // The replacement delete row only logs, so big is not freed and can still answer the
    // broadcasts below.
    object_delete((ObjectHeader*)big);
    task_broadcast(nullptr, 43);  // task kind 7 has no message row: only big answers, as kind 0
    EXPECT_EQ(g_rows, (std::vector<std::string>{"kill0", "kill7", "delete0", "message0 43"}));
    // The kill rows replaced the default: the instances stayed where they were.
    EXPECT_EQ(big->kind, TASK_OBJECT_KIND);

    // Created on list 1 while big is on list 0, so the two answers show that a broadcast reaches
    // both lists.
    TimedTask* zero = task_createSimple(5, -1, -1, 0, 0, 0, 255, 1);
    g_rows.clear();
    task_broadcast(nullptr, 44);
    EXPECT_EQ(g_rows, (std::vector<std::string>{"message0 44", "message0 44"}));  // big (kind 200) and zero

    DisplayListCommand out[2] = {};
    EXPECT_EQ(task_drawSlot(out, (ObjectHeader*)drawn, 6), out + 1);
    EXPECT_EQ(out[0].w0, 0x12345678u);
    EXPECT_EQ(out[0].w1, 6u);
    EXPECT_EQ(task_drawSlot(out, (ObjectHeader*)zero, 6), out);  // draw index -1: nothing

    // The default rows release the attached blocks and then kill or free.
    task_killHandlers[0] = oldKill0;
    task_deleteHandlers[0] = oldDelete0;
    task_killHandlers[7] = oldKill7;
    task_messageHandlers[0] = nullptr;
    task_drawHandlers[kDraw] = nullptr;
    // With the default rows back, a kill only marks the object by its kind, while a delete frees
    // the block at once, as its heap tag shows.
    object_kill((ObjectHeader*)zero);
    EXPECT_EQ(zero->kind, OBJECT_KIND_KILLED);
    object_delete((ObjectHeader*)seven);
    EXPECT_EQ(heap_blockTag((u32)(uintptr_t)seven - HEAP_HEADER_SIZE), (u32)HEAP_TAG_FREE);
}

TEST(TaskFatal, AHandlerIndexOutsideItsTableStops) {
    const std::vector<FatalScenario> cases = {
        {"update", "[port] FATAL: timed task: task update handler index 98 outside its table\n"},
        {"expiry", "[port] FATAL: timed task: task expiry handler index 10 outside its table\n"},
        {"draw", "[port] FATAL: timed task: task draw handler index 6 outside its table\n"},
    };
    // With the variable set, this process plays one scenario and should end in the fatal stop;
    // without it, the test goes on to check the expected messages.
    if (getenv("TAMSEL_SCENARIO") != nullptr) {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        game_frameTicks = 2;
        if (in_scenario("update")) task_createSimple(5, -1, 98, 1, 0, 0, 255, 0);
        // A timer of 1 less 2 ticks is -1, so the single update pass below is enough to expire the
        // task and need handler 10. A timer of 5 would only reach 3.
        if (in_scenario("expiry")) task_createSimple(1, 10, -1, 1, 0, 0, 255, 0);
        if (in_scenario("draw")) {
            DisplayListCommand out[4];
            task_drawSlot(out, (ObjectHeader*)task_create(5, -1, -1, 6, 0, 0, 0, 255, 0), 0);
        }
        object_updatePassA();
        return;
    }
    expect_fatal_scenarios("TaskFatal.*", cases);
}

}  // namespace
