// The message system: the four rows of fifteen systems dispatch to the
// handler of the target's system (fakes filled into the table), the block
// and the word count a handler sees, nested messages, what answers 0, the
// shape of the game's own table, and the block's limit.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/flow/message.h"
#include "port_ram.h"
#include "support/child.h"

namespace {

// One handler call as a fake saw it. The words are copied because the block pointer only serves to
// compare addresses and its contents may be gone once the send returns.
struct Call {
    int row, system;
    s32 id, op, wordCount;
    MessageBlock* block;
    std::vector<s32> words;  // the block's words, as many as the word count
};
std::vector<Call> g_calls;

// Reads the global word count while the handler runs, so the count must already describe this
// block: it decides how many words are copied out of it.
void note(int row, int system, s32 id, s32 op, MessageBlock* block) {
    std::vector<s32> words((s32*)block, (s32*)block + msg_wordCount);
    g_calls.push_back({row, system, id, op, msg_wordCount, block, words});
}
// Gives every row and system its own nonzero answer, so a wrong handler or an unanswered message
// shows up: row 2, system 7 gives 307.
s32 answerOf(int row, int system) { return 100 * (row + 1) + system; }

// Each row and system pair instantiates its own function, so the handler that was reached
// identifies itself. Start and stop handlers take no op, which is recorded as 0.
template <int Row, int System>
s32 fakeEntity(s32 id, MessageBlock* block) {
    note(Row, System, id, 0, block);
    return answerOf(Row, System);
}
template <int Row, int System>
s32 fakeOperation(s32 id, s32 op, MessageBlock* block) {
    note(Row, System, id, op, block);
    return answerOf(Row, System);
}

// Table entries count from 0 and systems from 1, so entry S gets the fake for system S + 1. The
// folds over the comma operator make one assignment per index.
template <size_t... S>
void fillAll(std::index_sequence<S...>) {
    ((msg_systemTable.start[S] = fakeEntity<MSG_ROW_START, S + 1>), ...);
    ((msg_systemTable.stop[S] = fakeEntity<MSG_ROW_STOP, S + 1>), ...);
    ((msg_systemTable.ask[S] = fakeOperation<MSG_ROW_ASK, S + 1>), ...);
    ((msg_systemTable.command[S] = fakeOperation<MSG_ROW_COMMAND, S + 1>), ...);
}

class Message : public ::testing::Test {
protected:
    void SetUp() override {
        port_map_game_ram();
        // Keeps the table as the game set it, both for restoring it and for the test that inspects
        // its shape.
        saved = msg_systemTable;
        g_calls.clear();
    }
    void TearDown() override { msg_systemTable = saved; }
    SystemTable saved;
};

// The number of arguments is fixed where a call is written, so each count from 0 to 5 needs its
// own call. e must hold at least n words; an n outside 0 to 4 sends five.
s32 send(int row, s32 n, s32 target, s32 op, const s32* e) {
    if (row == MSG_ROW_ASK) {
        switch (n) {
        case 0: return msg_ask(0, target, op);
        case 1: return msg_ask(1, target, op, e[0]);
        case 2: return msg_ask(2, target, op, e[0], e[1]);
        case 3: return msg_ask(3, target, op, e[0], e[1], e[2]);
        case 4: return msg_ask(4, target, op, e[0], e[1], e[2], e[3]);
        default: return msg_ask(5, target, op, e[0], e[1], e[2], e[3], e[4]);
        }
    }
    switch (n) {
    case 0: return msg_command(0, target, op);
    case 1: return msg_command(1, target, op, e[0]);
    case 2: return msg_command(2, target, op, e[0], e[1]);
    case 3: return msg_command(3, target, op, e[0], e[1], e[2]);
    case 4: return msg_command(4, target, op, e[0], e[1], e[2], e[3]);
    default: return msg_command(5, target, op, e[0], e[1], e[2], e[3], e[4]);
    }
}

TEST_F(Message, AskAndCommandReachTheirRowForEverySystem) {
    fillAll(std::make_index_sequence<MSG_SYSTEMS>());
    const s32 extras[5] = {MSG_KEEP, -1, 0x10000, MSG_KEEP_CONVERTED, 7};
    for (int row : {MSG_ROW_ASK, MSG_ROW_COMMAND}) {
        for (int system = 1; system <= MSG_SYSTEMS; system++) {
            s32 n = system % 6;  // 0 to 5 extras
            // The system sits in bits 12 to 15 and the id in the 12 bits below: system 3 gives
            // 0x3803, whose handler must see id 0x803.
            s32 target = system << 12 | (0x800 + system);
            g_calls.clear();
            msg_wordCount = 77;  // the caller's count, put back afterwards
            s32 answer = send(row, n, target, 40 + system, extras);
            ASSERT_EQ(g_calls.size(), 1u) << "row " << row << " system " << system;
            const Call& c = g_calls[0];
            EXPECT_EQ(c.row, row);
            EXPECT_EQ(c.system, system);
            EXPECT_EQ(answer, answerOf(row, system));
            EXPECT_EQ(c.id, 0x800 + system);
            EXPECT_EQ(c.op, 40 + system);
            // The id and the op come before the extras and are counted too, so 5 extras make 7
            // words.
            EXPECT_EQ(c.wordCount, n + 2);
            std::vector<s32> block = {0x800 + system, 40 + system};
            block.insert(block.end(), extras, extras + n);
            EXPECT_EQ(c.words, block) << "row " << row << " system " << system;
            EXPECT_EQ(msg_wordCount, 77);
        }
    }
}

TEST_F(Message, EveryRowDispatchesByTheTargetsSystem) {
    fillAll(std::make_index_sequence<MSG_SYSTEMS>());
    MessageBlock block = {};
    // The dispatch is called directly here, so the test sets the count itself; the fakes copy that
    // many words, which must fit the block.
    msg_wordCount = 3;
    for (int row = 0; row < MSG_ROWS; row++) {
        for (int system = 1; system <= MSG_SYSTEMS; system++) {
            g_calls.clear();
            s32 target = 0x5A0000 | system << 12 | 0x0ABC;  // bits above 15 name no system
            s32 answer = msg_dispatch(row, target, 9, &block);
            ASSERT_EQ(g_calls.size(), 1u) << "row " << row << " system " << system;
            EXPECT_EQ(g_calls[0].row, row);
            EXPECT_EQ(g_calls[0].system, system);
            EXPECT_EQ(g_calls[0].id, 0x0ABC);
            EXPECT_EQ(g_calls[0].op, row >= MSG_ROW_ASK ? 9 : 0);
            // The handler gets the caller's own block, not a copy.
            EXPECT_EQ(g_calls[0].block, &block);
            EXPECT_EQ(answer, answerOf(row, system));
        }
    }
}

TEST_F(Message, SystemZeroAndEmptyEntriesAnswerZero) {
    fillAll(std::make_index_sequence<MSG_SYSTEMS>());
    EXPECT_EQ(msg_ask(1, 0x0123, 6, 5), 0);
    EXPECT_EQ(msg_command(0, 0x0FFF, 6), 0);
    MessageBlock block = {};
    EXPECT_EQ(msg_dispatch(MSG_ROW_START, 0x0001, 0, &block), 0);
    EXPECT_TRUE(g_calls.empty());
    // Entry 3 belongs to system 4, the system of target 0x4001 below.
    msg_systemTable.ask[3] = nullptr;
    msg_wordCount = 5;
    EXPECT_EQ(msg_ask(2, 0x4001, 6, 1, 2), 0);
    // The caller's count must come back even when no handler ran.
    EXPECT_EQ(msg_wordCount, 5);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Message, TheGamesTableHoldsHandlersWhereItsSystemsHaveThem) {
    // Per row, the systems with a handler.
    const std::vector<int> expected[MSG_ROWS] = {
        {2, 7, 8, 11, 14, 15},
        {2, 7, 8, 14, 15},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15},
    };
    // A generic lambda, because the start and stop entries have a different function type from the
    // ask and command entries. Turns entry indexes into system numbers.
    auto present = [](const auto& entries) {
        std::vector<int> systems;
        for (int s = 0; s < MSG_SYSTEMS; s++)
            if (entries[s] != nullptr) systems.push_back(s + 1);
        return systems;
    };
    EXPECT_EQ(present(saved.start), expected[MSG_ROW_START]);
    EXPECT_EQ(present(saved.stop), expected[MSG_ROW_STOP]);
    EXPECT_EQ(present(saved.ask), expected[MSG_ROW_ASK]);
    EXPECT_EQ(present(saved.command), expected[MSG_ROW_COMMAND]);
    // Nothing there: a start to system 1, anything to system 13.
    EXPECT_EQ(msg_dispatch(MSG_ROW_START, 0x1000, 0, &msg_block), 0);
    EXPECT_EQ(msg_ask(0, 0xD000, 1), 0);
    EXPECT_EQ(msg_command(1, 0xD005, 1, 1), 0);
}

// A handler that sends a message of its own.
s32 g_countBefore, g_countAfter, g_innerCount;
// Samples the word count on both sides of an inner send to system 9, to show that the inner
// message does not disturb the count its own handler still relies on.
s32 nestedAsk(s32 id, s32 op, MessageBlock* block) {
    g_countBefore = msg_wordCount;
    msg_command(0, 0x9001, 5);
    g_countAfter = msg_wordCount;
    return 1;
}
s32 innerCommand(s32 id, s32 op, MessageBlock* block) {
    g_innerCount = msg_wordCount;
    return 2;
}

TEST_F(Message, ANestedMessageLeavesTheOuterWordCount) {
    msg_systemTable.ask[3] = nestedAsk;
    msg_systemTable.command[8] = innerCommand;
    msg_wordCount = 0;
    EXPECT_EQ(msg_ask(1, 0x4002, 6, 0x9000), 1);
    // One extra plus id and op makes 3 words; the inner command has no extras and so 2.
    EXPECT_EQ(g_countBefore, 3);
    EXPECT_EQ(g_innerCount, 2);
    EXPECT_EQ(g_countAfter, 3);
    EXPECT_EQ(msg_wordCount, 0);
}

TEST(MessageFatal, MoreExtrasThanTheBlockHolds) {
    // The test runs twice: the parent starts a child process filtered to this same test, and the
    // variable tells the child to do the sending, since the fatal error ends the process.
    if (getenv("TAMSEL_SCENARIO") != nullptr) {
        port_map_game_ram();
        if (in_scenario("extras"))
            msg_command(19, 0x2000, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19);
        return;
    }
    ChildResult r = run_scenario("MessageFatal.*", "extras");
    // A child whose send returned would finish normally, so status 3 together with the message
    // shows that the limit stopped it.
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("[port] FATAL: msg_command to target 2000: 19 extra words, the message block holds 18"),
              std::string::npos)
        << r.err;
}

}  // namespace
