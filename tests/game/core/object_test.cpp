// The object system: walks that survive kills and deletes of the current,
// the next and a far instance (also from a nested walk), the life of a
// killed instance, message ranges and owner kills, draw groups with their
// budgets, and the fatal stops of bad kinds and lists and of walks nested
// too deeply.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/dl_cache.h"
#include "game/core/heap.h"
#include "game/core/object.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "port_ram.h"
#include "port_traps.h"
#include "support/game_run.h"
#include "support/child.h"

namespace {

// Kinds whose rows are empty in the game's table; the tests lend them handlers.
const s32 kA = 2, kB = 30, kC = 36;

class Objects : public ::testing::Test {
protected:
    ObjectKind saved[OBJECT_KIND_COUNT];

    void SetUp() override {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        memcpy(saved, object_kinds, sizeof saved);
    }
    void TearDown() override { memcpy(object_kinds, saved, sizeof saved); }

    static ObjectHeader* make(s32 kind, s32 list = 0, s32 owner = OBJECT_NO_OWNER) {
        ObjectHeader* o = object_create(kind, list, 32, 0, owner, HEAP_MODE_NULL);
        EXPECT_NE(o, nullptr);
        return o;
    }
};

// The instances of a list, head first.
std::vector<ObjectHeader*> list_of(s32 kind, s32 list = 0) {
    std::vector<ObjectHeader*> v;
    for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
        EXPECT_EQ(o->kind, kind);
        EXPECT_EQ(o->prev, v.empty() ? nullptr : v.back());
        v.push_back(o);
        if (v.size() > 100) break;
    }
    return v;
}

// ---- Walks ----

std::vector<ObjectHeader*> g_visited;
ObjectHeader* g_trigger;     // the instance whose handler acts
ObjectHeader* g_victim;
bool g_delete;               // delete instead of kill
bool g_nested;               // act from a nested walk (a message to kind kB)

void act_on_victim() {
    if (g_delete)
        object_delete(g_victim);
    else
        object_kill(g_victim);
}
void victim_message(ObjectHeader* inst, void* data, s32 number) { act_on_victim(); }
void record_and_act(ObjectHeader* inst, ObjectHeader* next) {
    g_visited.push_back(inst);
    if (inst != g_trigger) return;
    if (g_nested)
        object_sendToKind(kB, nullptr, 99);
    else
        act_on_victim();
}

TEST_F(Objects, AWalkGoesOnPastKillsAndDeletesOfTheCurrentTheNextAndAFarInstance) {
    struct Case {
        const char* name;
        int victim;  // index in walk order; the trigger is instance 1
        bool del, nested;
    } cases[] = {
        {"kill current", 1, false, false},  {"kill next", 2, false, false},   {"kill far", 4, false, false},
        {"delete current", 1, true, false}, {"delete next", 2, true, false},  {"delete far", 4, true, false},
        {"kill next from a nested walk", 2, false, true}, {"delete next from a nested walk", 2, true, true},
        {"kill an instance already walked", 0, false, false},
    };
    for (const Case& c : cases) {
        SetUp();
        object_kinds[kA].updateA = record_and_act;
        object_kinds[kB].message = victim_message;
        make(kB);
        std::vector<ObjectHeader*> order;
        for (int i = 0; i < 5; i++) order.insert(order.begin(), make(kA));  // each new one is the head
        ASSERT_EQ(list_of(kA), order);
        g_visited.clear();
        g_trigger = order[1];
        g_victim = order[c.victim];
        g_delete = c.del;
        g_nested = c.nested;

        object_updatePassA();

        std::vector<ObjectHeader*> expected_visits, expected_left;
        for (int i = 0; i < 5; i++) {
            if (i != c.victim || i <= 1) expected_visits.push_back(order[i]);
            if (i != c.victim) expected_left.push_back(order[i]);
        }
        EXPECT_EQ(g_visited, expected_visits) << c.name;
        EXPECT_EQ(list_of(kA), expected_left) << c.name;
        EXPECT_EQ(object_walkDepth, -1) << c.name;
        if (c.del) {
            EXPECT_EQ(heap_blockTag((u32)(uintptr_t)g_victim - HEAP_HEADER_SIZE), (u32)HEAP_TAG_FREE) << c.name;
        } else {
            EXPECT_EQ(list_of(OBJECT_KIND_KILLED), std::vector<ObjectHeader*>{g_victim}) << c.name;
        }
        TearDown();
    }
}

TEST_F(Objects, AKilledInstanceLivesUntilTheSecondFollowingPassA) {
    ObjectHeader* a = make(kA);
    ObjectHeader* b = make(kA, 1);
    object_kill(a);
    object_kill(b);
    object_kill(a);  // killing a killed instance changes nothing
    EXPECT_EQ(list_of(OBJECT_KIND_KILLED), std::vector<ObjectHeader*>{a});
    EXPECT_EQ(list_of(OBJECT_KIND_KILLED, 1), std::vector<ObjectHeader*>{b});
    object_updatePassA();
    EXPECT_EQ(list_of(OBJECT_KIND_FREE), std::vector<ObjectHeader*>{a});
    EXPECT_EQ(list_of(OBJECT_KIND_FREE, 1), std::vector<ObjectHeader*>{b});
    EXPECT_EQ(heap_blockTag((u32)(uintptr_t)a - HEAP_HEADER_SIZE), (u32)HEAP_TAG_LEVEL);
    object_updatePassA();
    EXPECT_TRUE(list_of(OBJECT_KIND_FREE).empty());
    EXPECT_TRUE(list_of(OBJECT_KIND_FREE, 1).empty());
    EXPECT_EQ(heap_blockTag((u32)(uintptr_t)a - HEAP_HEADER_SIZE), (u32)HEAP_TAG_FREE);
    EXPECT_EQ(heap_blockTag((u32)(uintptr_t)b - HEAP_HEADER_SIZE), (u32)HEAP_TAG_FREE);
}

// ---- Messages ----

std::vector<std::pair<s32, s32>> g_messages;  // kind, number
void record_message(ObjectHeader* inst, void* data, s32 number) { g_messages.push_back({inst->kind, number}); }

TEST_F(Objects, MessagesReachTheirKindRangeButNeverTheFreeAndKilledKinds) {
    const s32 kinds[] = {0, 1, kA, kB, 101, 103};
    for (s32 k : kinds) {
        object_kinds[k].message = record_message;
        make(k);
    }
    struct Case {
        const char* name;
        void (*send)();
        std::vector<s32> reached;
    } cases[] = {
        {"all", [] { object_sendToAll(nullptr, 7); }, {kA, kB, 101, 103}},
        {"range 1..31", [] { object_sendToKindRange(1, 31, nullptr, 7); }, {kA, kB}},
        {"swapped range", [] { object_sendToKindRange(102, 30, nullptr, 7); }, {kB, 101}},
        {"range past the table", [] { object_sendToKindRange(101, 500, nullptr, 7); }, {101, 103}},
        {"kind 200 is kind 103", [] { object_sendToKind(200, nullptr, 7); }, {103}},
        {"kind -1 is kind 103", [] { object_sendToKind((u32)-1, nullptr, 7); }, {103}},
        {"kind 0 by name", [] { object_sendToKind(0, nullptr, 7); }, {0}},
        {"a list", [] {
             static const u8 list[] = {103, kA, 250};
             object_sendToKinds(list, 3, nullptr, 7);
         }, {103, kA, 103}},
    };
    for (const Case& c : cases) {
        g_messages.clear();
        c.send();
        std::vector<s32> got;
        for (auto& m : g_messages) got.push_back(m.first);
        EXPECT_EQ(got, c.reached) << c.name;
    }
}

TEST_F(Objects, OwnerMessagesKillTheOwnersInstancesAlsoInKindsWithoutAHandler) {
    object_kinds[kB].message = record_message;
    for (s32 number : {15, 16}) {
        SCOPED_TRACE(number);
        ObjectHeader* mine_a = make(kA, 0, 7);  // a kind without a message slot
        ObjectHeader* other = make(kA, 0, 8);
        ObjectHeader* mine_b = make(kB, 1, 7);  // a kind with one
        ObjectHeader* free7 = make(OBJECT_KIND_FREE, 0, 7);
        u32 data = 7;
        g_messages.clear();
        object_sendToAll(&data, number);
        EXPECT_EQ(mine_a->kind, OBJECT_KIND_KILLED);
        EXPECT_EQ(mine_b->kind, OBJECT_KIND_KILLED);
        EXPECT_EQ(other->kind, kA);
        EXPECT_EQ(free7->kind, OBJECT_KIND_FREE);
        // The handler still runs, on the instance just killed.
        EXPECT_EQ(g_messages, (std::vector<std::pair<s32, s32>>{{OBJECT_KIND_KILLED, number}}));
        object_resetLists(0);
    }
    // Other numbers kill nothing.
    ObjectHeader* mine = make(kB, 0, 7);
    u32 data = 7;
    g_messages.clear();
    object_sendToAll(&data, 17);
    EXPECT_EQ(mine->kind, kB);
    EXPECT_EQ(g_messages, (std::vector<std::pair<s32, s32>>{{kB, 17}}));
}

TEST_F(Objects, ReferenceMessagesKillOrSwapTheReference) {
    u8 recA[64] = {}, recB[64] = {}, recC[64] = {};
    recA[OBJECT_RECORD_ID_OFFSET] = 3;
    recB[OBJECT_RECORD_ID_OFFSET] = 4;
    struct Holder {
        void* ref;
        u8 tag;
    };
    ObjectHeader* inst = make(kA);

    // Message 45 swaps in both directions and leaves other references alone.
    ObjectSwapData swap = {recA, recB, 3, 4};
    Holder h = {recA, 3};
    object_handleRefMessage(&swap, 45, &h.ref, &h.tag, inst);
    EXPECT_EQ(h.ref, recB);
    EXPECT_EQ(h.tag, 4);
    object_handleRefMessage(&swap, 45, &h.ref, &h.tag, inst);
    EXPECT_EQ(h.ref, recA);
    EXPECT_EQ(h.tag, 3);
    Holder c = {recC, 9};
    object_handleRefMessage(&swap, 45, &c.ref, &c.tag, inst);
    EXPECT_EQ(c.ref, recC);
    EXPECT_EQ(inst->kind, kA);

    // Message 0 kills on the same record or the same tag.
    ObjectAboutData gone = {recC, 4};
    object_handleRefMessage(&gone, 0, &h.ref, &h.tag, inst);
    EXPECT_EQ(inst->kind, kA);
    gone.tag = 3;
    object_handleRefMessage(&gone, 0, &h.ref, &h.tag, inst);
    EXPECT_EQ(inst->kind, OBJECT_KIND_KILLED);
    ObjectHeader* second = make(kA);
    ObjectAboutData same = {recA, 99};
    object_handleRefMessage(&same, 0, &h.ref, &h.tag, second);
    EXPECT_EQ(second->kind, OBJECT_KIND_KILLED);

    // The "about" senders carry the record's id byte.
    object_kinds[kA].message = [](ObjectHeader* i, void* data, s32 n) {
        ObjectAboutData* d = (ObjectAboutData*)data;
        EXPECT_EQ(*(u8*)&d->tag, 4);
        g_messages.push_back({i->kind, n});
    };
    make(kA);
    g_messages.clear();
    object_sendAboutToKind(kA, recB, 5);
    object_sendAboutToAll(recB, 6);
    EXPECT_EQ(g_messages.size(), 2u);
}

// ---- Draw groups ----

// An instance draws as many commands as the first byte of its data says.
DisplayListCommand* draw_n(DisplayListCommand* gfx, ObjectHeader* inst, s32 arg) {
    for (int i = 0; i < inst->data[0]; i++) *gfx++ = {0x00000000u, (u32)inst->data[1] << 8 | (u32)i};
    EXPECT_EQ(port_trap_status, OBJECT_DRAW_STATUS | inst->kind);
    return gfx;
}
DisplayListCommand* begin_one(DisplayListCommand* gfx, s32 kind, s32 list, s32 arg) {
    *gfx++ = {0xAA000000u | (u32)kind, (u32)list};
    return gfx;
}
DisplayListCommand* end_one(DisplayListCommand* gfx, s32 kind, s32 arg) {
    *gfx++ = {0xBB000000u | (u32)kind, (u32)arg};
    return gfx;
}

struct ObjectDraw : Objects {
    DisplayListCommand buffer[256];
    void SetUp() override {
        Objects::SetUp();
        game_frameParity = 1;
        game_frameDisplayLists[1] = buffer;
        game_displayListBudget = 1000;
        memset(buffer, 0, sizeof buffer);
        for (s32 k : {kA, kB}) {
            object_kinds[k].draw = draw_n;
            object_kinds[k].drawBegin = begin_one;
            object_kinds[k].drawEnd = end_one;
        }
    }
    ObjectHeader* drawn(s32 kind, int commands, int id) {
        ObjectHeader* o = make(kind);
        o->data[0] = (u8)commands;
        o->data[1] = (u8)id;
        return o;
    }
};

// A listing of the commands: "I" the identity load, "L" clear lighting,
// "Z" set depth buffer, "B<kind>"/"E<kind>" the hooks, "<id>" per
// instance command.
std::string listing(const DisplayListCommand* from, const DisplayListCommand* to) {
    std::string s;
    for (const DisplayListCommand* c = from; c < to; c++) {
        if (!s.empty()) s += ' ';
        if (c->w0 == 0xDA380003u && c->w1 == (u32)(uintptr_t)&view_identityMatrix) s += "I";
        else if (c->w0 == 0xD9FDFFFFu && c->w1 == 0) s += "L";
        else if (c->w0 == 0xD9FFFFFFu && c->w1 == 1) s += "Z";
        else if ((c->w0 >> 24) == 0xAA) s += "B" + std::to_string(c->w0 & 0xFF);
        else if ((c->w0 >> 24) == 0xBB) s += "E" + std::to_string(c->w0 & 0xFF);
        else if (c->w0 == 0) s += std::to_string(c->w1 >> 8);
        else s += "?";
    }
    return s;
}

TEST_F(ObjectDraw, AGroupDrawsItsKindsInOrderBetweenTheIdentityAndTheDepthBit) {
    drawn(kB, 1, 3);
    drawn(kA, 2, 1);
    drawn(kC, 1, 9);  // kind 36 is in group 0's range but has no draw slot: skipped
    drawn(kA, 1, 2);
    DisplayListCommand* end = object_drawGroup(buffer, 0, 5, 0);
    EXPECT_EQ(listing(buffer, end), "I B2 L 2 1 1 E2 B30 L 3 E30 Z");
    EXPECT_EQ(port_trap_status, 0u);
    // Another group number draws its own range only; an empty group is the frame of it.
    end = object_drawGroup(buffer, 4, 5, 0);
    EXPECT_EQ(listing(buffer, end), "I Z");
}

TEST_F(ObjectDraw, BudgetsDropInstancesOrWholeKinds) {
    struct Case {
        const char* name;
        s8 modeA;
        s32 budget;
        std::string expected;  // "cut" marks a group cut in front of a kind
    } cases[] = {
        // Kind 2's instances draw 3, 10 and 2 commands (walk order).
        {"no check", OBJECT_BUDGET_NONE, 8, "I B2 L 1 1 1 2 2 2 2 2 2 2 2 2 2 3 3 E2 B30 L 4 E30 Z"},
        {"instance mode: the big one is dropped, the later small one drawn", OBJECT_BUDGET_INSTANCE, 12,
         "I B2 L 1 1 1 3 3 E2 B30 L 4 E30 Z"},
        {"instance mode: still over after the end hook: the kind is dropped", OBJECT_BUDGET_INSTANCE, 8,
         "cut I"},
        {"kind mode: over: dropped whole with the rest of the group", OBJECT_BUDGET_KIND, 12, "cut I"},
        {"kind mode: within", OBJECT_BUDGET_KIND, 21, "I B2 L 1 1 1 2 2 2 2 2 2 2 2 2 2 3 3 E2 B30 L 4 E30 Z"},
    };
    for (const Case& c : cases) {
        SetUp();
        drawn(kB, 1, 4);
        drawn(kA, 2, 3);
        drawn(kA, 10, 2);
        drawn(kA, 3, 1);
        object_kinds[kA].budgetMode = c.modeA;
        object_kinds[kB].budgetMode = OBJECT_BUDGET_NONE;
        game_displayListBudget = c.budget;
        DisplayListCommand* start = buffer + 2;  // the list already holds two commands
        DisplayListCommand* end = object_drawGroup(start, 0, 0, 0);
        std::string got = listing(start, end);
        if (c.expected.rfind("cut", 0) == 0) {
            EXPECT_EQ(end, start + 1) << c.name << ": " << got;  // in front of kind 2, no closing command
        } else {
            EXPECT_EQ(got, c.expected) << c.name;
        }
        EXPECT_EQ(port_trap_status, 0u) << c.name;
        EXPECT_EQ(object_walkDepth, -1) << c.name;
    }
}

// ---- Nested walks ----

// A message handler that sends the next message from inside its own walk
// until `g_walkLimit` walks are nested, noting the deepest stack entry.
s32 g_walkLimit;
s32 g_deepest;
void nest_messages(ObjectHeader*, void*, s32 n) {
    if (object_walkDepth > g_deepest) g_deepest = object_walkDepth;
    if (n < g_walkLimit) object_sendToKind(kA, nullptr, n + 1);
}

TEST_F(Objects, SixNestedWalksUseTheWholeStack) {
    g_walkLimit = 6;
    g_deepest = -1;
    object_kinds[kA].message = nest_messages;
    make(kA);
    make(kA);
    object_sendToKind(kA, nullptr, 1);
    EXPECT_EQ(g_deepest, 5);  // stack entries 0 to 5
    EXPECT_EQ(object_walkDepth, -1);
    EXPECT_EQ(port_trap_status, 0u);
}

// ---- Bad input ----

TEST(ObjectFatal, BadKindsListsAndDeepWalksStopWithTheirMessages) {
    const std::vector<FatalScenario> cases = {
        {"create-kind", "[port] FATAL: object_create: object kind 104 outside the kind table\n"},
        {"create-negative-kind", "[port] FATAL: object_create: object kind -1 outside the kind table\n"},
        {"create-list", "[port] FATAL: object_create: object list 2 outside 0 and 1\n"},
        {"set-kind", "[port] FATAL: object_setKind: object kind 200 outside the kind table\n"},
        {"deep-walk", "[port] FATAL: object walks nested deeper than 6 (the effects stack)\n"},
    };
    if (getenv("TAMSEL_SCENARIO") != nullptr) {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        if (in_scenario("create-kind")) object_create(104, 0, 32, 0, 255, 2);
        if (in_scenario("create-negative-kind")) object_create(-1, 0, 32, 0, 255, 2);
        if (in_scenario("create-list")) object_create(kA, 2, 32, 0, 255, 2);
        if (in_scenario("set-kind")) object_setKind(object_create(kA, 0, 32, 0, 255, 2), 200);
        if (in_scenario("deep-walk")) {
            // Six nested walks are allowed; a message handler that starts a
            // seventh stops.
            g_walkLimit = 7;
            object_kinds[kA].message = nest_messages;
            object_create(kA, 0, 32, 0, 255, 2);
            object_sendToKind(kA, nullptr, 1);
            ADD_FAILURE() << "the seventh nested walk went on";
        }
        return;
    }
    expect_fatal_scenarios("ObjectFatal.*", cases);
}

}  // namespace
