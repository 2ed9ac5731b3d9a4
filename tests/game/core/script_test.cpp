// The condition-script evaluator, driven by hand-assembled bytecode: every
// opcode family, the operand kinds (including the continuation kind and the
// big-endian bytecode region), calls, frames and returns, the primitives and
// their dispatch through the message system's table, vm_abort, the stack's
// bottom, and the fatal stops.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/math_random.h"
#include "game/core/script.h"
#include "game/flow/frame_state.h"
#include "game/flow/message.h"
#include "port_ram.h"
#include "support/child.h"
#include "support/script_asm.h"

using namespace sasm;

namespace {

alignas(16) u8 g_records[3][4096];

Task* place(int slot, const std::vector<uint8_t>& image) {
    memcpy(g_records[slot], image.data(), image.size());
    return (Task*)g_records[slot];
}
s32* dataOf(Task* t) { return (s32*)((u8*)t + t->dataOffset); }
u32 addressOf(const void* p) { return (u32)(uintptr_t)p; }

// What the fake message handlers saw.
struct Seen {
    int row = -1;
    s32 id = 0, op = 0, wordCount = 0;
    MessageBlock* block = nullptr;
    std::vector<s32> words;  // the block's words, as many as the word count
    int calls = 0;
};
Seen g_seen;

void record(int row, s32 id, s32 op, MessageBlock* block) {
    g_seen.row = row;
    g_seen.id = id;
    g_seen.op = op;
    g_seen.block = block;
    g_seen.wordCount = msg_wordCount;
    g_seen.words.assign((s32*)block, (s32*)block + msg_wordCount);
    g_seen.calls++;
}
s32 fakeStart(s32 id, MessageBlock* block) {
    record(0, id, 0, block);
    return 1000;
}
s32 fakeStop(s32 id, MessageBlock* block) {
    record(1, id, 0, block);
    return 1001;
}
s32 fakeAsk(s32 id, s32 op, MessageBlock* block) {
    record(2, id, op, block);
    return 1002;
}
s32 fakeCommand(s32 id, s32 op, MessageBlock* block) {
    record(3, id, op, block);
    return 1003;
}

class Script : public ::testing::Test {
protected:
    void SetUp() override {
        port_map_game_ram();
        savedTable = msg_systemTable;
        script_errorChain = nullptr;
        g_seen = Seen();
    }
    void TearDown() override { msg_systemTable = savedTable; }
    SystemTable savedTable;
};

// Runs `op D(0), D(4)[, D(8)]` with the inputs in D(4) and D(8).
s32 runOperation(uint8_t opcode, bool binary, s32 v2, s32 v3) {
    ScriptAsm a;
    if (binary)
        a.ins(opcode, D(0), D(4), D(8));
    else
        a.ins(opcode, D(0), D(4));
    a.ins(RET);
    Task* t = place(0, a.finish());
    dataOf(t)[1] = v2;
    dataOf(t)[2] = v3;
    script_runTask(t, 0);
    return dataOf(t)[0];
}

TEST_F(Script, ArithmeticLogicAndComparisonOpcodes) {
    struct Case {
        uint8_t opcode;
        bool binary;
        s32 v2, v3, expected;
    } cases[] = {
        {ADD, true, 7, 5, 12},
        {ADD, true, INT_MAX, 1, INT_MIN},
        {SUB, true, 5, 7, -2},
        {MUL, true, -3, 7, -21},
        {MUL, true, 0x10001, 0x10000, 0x10000},  // low 32 bits of the product
        {DIV, true, 7, 2, 3},
        {DIV, true, -7, 2, -3},
        {DIV, true, 7, 0, -1},
        {DIV, true, 0, 0, -1},
        {DIV, true, -7, 0, 1},
        {DIV, true, INT_MIN, -1, INT_MIN},
        {REM, true, 7, 3, 1},
        {REM, true, -7, 3, -1},
        {REM, true, 7, 0, 7},
        {REM, true, -7, 0, -7},
        {REM, true, INT_MIN, -1, 0},
        {AND, true, 0x0FF0, 0x00FF, 0x00F0},
        {OR, true, 0x0F00, 0x00F0, 0x0FF0},
        {XOR, true, 0x0FF0, 0x00FF, 0x0F0F},
        {SHL, true, 1, 33, 2},  // the count is taken modulo 32
        {SHL, true, 3, 31, INT_MIN},
        {SAR, true, -16, 2, -4},
        {SAR, true, -1, 40, -1},
        {SAR, true, 0x40000000, 30, 1},
        {LT, true, -1, 1, 1},  // signed
        {LT, true, 1, 1, 0},
        {GT, true, 1, -1, 1},
        {GT, true, 1, 1, 0},
        {LE, true, 1, 1, 1},
        {LE, true, 2, 1, 0},
        {GE, true, 1, 1, 1},
        {GE, true, -2, 1, 0},
        {EQ, true, 4, 4, 1},
        {EQ, true, 4, 5, 0},
        {NE, true, 4, 5, 1},
        {NE, true, 4, 4, 0},
        {NEG, false, 5, 0, -5},
        {NEG, false, INT_MIN, 0, INT_MIN},
        {NOT, false, 0, 0, 1},
        {NOT, false, -5, 0, 0},
        {COM, false, 0, 0, -1},
        {COM, false, 0x0F0F0F0F, 0, (s32)0xF0F0F0F0},
        {MOV, false, -123456, 0, -123456},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runOperation(c.opcode, c.binary, c.v2, c.v3), c.expected)
            << "opcode " << (int)c.opcode << " with " << c.v2 << ", " << c.v3;
}

TEST_F(Script, ImmediateStaticAndResultOperands) {
    ScriptAsm a;
    a.ins(MOV, D(0), I(-2));                      // short immediates are sign-extended
    a.ins(ADD, D(4), L(0x12345678), I(-1));       // a long first immediate; the second is short
    a.ins(ADD, D(8), I4(3), P(4));                // kinds 4 and 6 are immediates too
    a.ins(MOV, D(12), S(7));                      // a static operand's value is its offset ...
    a.ins(ADD, D(16), I(1), S(9));                // ... and as operand 3 the constant 5
    a.ins(PUSH, S(12));                           // a push of a static operand pushes its address
    a.ins(MOV, R(), I(42));                       // the result cell as destination
    a.ins(ADD, D(20), R(), I(1));                 // ... and as a value
    a.ins(RET);
    a.staticHere();
    a.word(0);
    Task* t = place(0, a.finish());
    script_result = 0;
    script_resultPointer = nullptr;
    script_runTask(t, 0);
    s32* d = dataOf(t);
    EXPECT_EQ(d[0], -2);
    EXPECT_EQ(d[1], 0x12345677);
    EXPECT_EQ(d[2], 7);
    EXPECT_EQ(d[3], 7);
    EXPECT_EQ(d[4], 6);
    EXPECT_EQ(script_stack[SCRIPT_STACK_WORDS - 1], addressOf(t) + t->staticOffset + 12);
    EXPECT_EQ(script_result, 42);
    EXPECT_EQ(script_resultPointer, &script_result);
    EXPECT_EQ(d[5], 43);
}

TEST_F(Script, ContinuationOperandsReuseThePreviousInstruction) {
    ScriptAsm a;
    a.ins(ENTER, I(8));
    a.ins(MOV, F(-4), I(100));           // a local
    a.ins(MOV, D(0), I(9));
    a.ins(ADD, K(-4), {}, I(1));         // destination D(0) again, operand 2 the local: 100 + 1
    a.ins(SUB, D(4), D(8), D(12));       // operand 2 is D(8) = 50
    a.ins(ADD, D(16), K(-4));            // operand 2 as before (50), operand 3 the local (100)
    a.ins(RET);
    Task* t = place(0, a.finish());
    dataOf(t)[2] = 50;
    dataOf(t)[3] = 20;
    script_runTask(t, 0);
    EXPECT_EQ(dataOf(t)[0], 101);
    EXPECT_EQ(dataOf(t)[1], 30);
    EXPECT_EQ(dataOf(t)[4], 150);
}

TEST_F(Script, BytecodeRegionIsBigEndianAndTheDataAreaNative) {
    ScriptAsm a;
    a.ins(STX, L(0x11223344), S(4), I(1));   // a word into the static area inside the code
    a.ins(LDX, D(0), S(4), I(1));            // read back through the same rule
    a.ins(MOV, D(4), L(0x55667788));
    int patched = a.here();
    a.ins(MOV, I(0), D(8));                  // a store into an immediate operand 1 writes the operand word
    a.ins(RET);
    a.staticHere();
    a.word(0);
    a.word(0);
    a.word(0);
    Task* t = place(0, a.finish());
    dataOf(t)[2] = 0x0A0B0C0D;
    script_runTask(t, 0);
    const u8* code = (const u8*)t;
    const u8 bigEndian[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(memcmp(code + t->staticOffset + 8, bigEndian, 4), 0);
    EXPECT_EQ(dataOf(t)[0], 0x11223344);
    u32 native = 0x55667788;
    EXPECT_EQ(memcmp(&dataOf(t)[1], &native, 4), 0);
    const u8 operandWords[4] = {0x0A, 0x0B, 0x0C, 0x0D};
    EXPECT_EQ(memcmp(code + patched + 2, operandWords, 4), 0);
}

TEST_F(Script, JumpsLoopsCallsFramesAndReturns) {
    ScriptAsm a;
    int fact = a.label(), rec = a.label(), loop = a.label(), end = a.label();
    // Entry 0: sum 1..10 with a loop, then 5! by recursion.
    a.ins(MOV, D(4), I(0));
    a.ins(MOV, D(8), I(10));
    a.bind(loop);
    a.ins(JZ, D(8), a.at(end));
    a.ins(ADD, D(4), D(4), D(8));
    a.ins(SUB, D(8), D(8), I(1));
    a.ins(JMP, a.at(loop));
    a.bind(end);
    a.ins(PUSH, I(5));
    a.ins(CALL, a.at(fact));
    a.ins(MOV, D(0), R());
    a.ins(RET);
    // fact(n): n at FP + 8, one local at FP - 4.
    a.bind(fact);
    a.ins(ENTER, I(4));
    a.ins(JNZ, F(8), a.at(rec));
    a.ins(RETV, I(1));
    a.bind(rec);
    a.ins(SUB, F(-4), F(8), I(1));
    a.ins(PUSH, F(-4));
    a.ins(CALL, a.at(fact));
    a.ins(MUL, F(-4), R(), F(8));
    a.ins(RETV, F(-4));
    // Entry points 1 to 4 each leave their number.
    for (int n = 1; n <= 4; n++) {
        a.entry(n);
        a.ins(MOV, D(12), I(10 + n));
        a.ins(RET);
    }
    Task* t = place(0, a.finish());
    script_runTask(t, 0);
    EXPECT_EQ(dataOf(t)[1], 55);
    EXPECT_EQ(dataOf(t)[0], 120);
    EXPECT_EQ(script_result, 120);
    EXPECT_EQ(script_pushCount, 0);
    EXPECT_EQ(msg_wordCount, 0);
    for (u32 n = 1; n <= 4; n++) {
        script_runTask(t, n);
        EXPECT_EQ(dataOf(t)[3], (s32)(10 + n)) << "entry " << n;
    }
}

TEST_F(Script, StackIsUsableDownToItsLastWord) {
    ScriptAsm a;
    a.ins(ENTER, I(SCRIPT_STACK_BYTES - 8));  // the saved FP and the locals leave one word
    a.ins(PUSH, L((s32)0xCAFEF00D));
    a.ins(RET);
    memset(script_stack, 0, sizeof script_stack);
    script_runTask(place(0, a.finish()), 0);
    EXPECT_EQ(script_stack[0], 0xCAFEF00Du);
    EXPECT_EQ(script_stack[SCRIPT_STACK_WORDS - 1], addressOf(script_stack + SCRIPT_STACK_WORDS));  // saved FP
}

// Pushes `args` in order (the last is x0), calls primitive `index`, returns
// the result cell.
s32 runPrimitive(int index, std::vector<s32> args) {
    ScriptAsm a;
    for (s32 v : args) a.ins(PUSH, L(v));
    a.ins(CALL, P((int16_t)index));
    a.ins(RET);
    script_result = -12345;
    script_runTask(place(1, a.finish()), 0);
    return script_result;
}

TEST_F(Script, ArithmeticAndTimerPrimitives) {
    struct Case {
        int index;
        std::vector<s32> args;  // pushed in order: the last is x0
        u32 frameTicks;
        s32 expected;
    } cases[] = {
        {0, {}, 2, 1}, {1, {}, 2, 1}, {2, {}, 2, 1}, {13, {}, 2, 1},
        {8, {}, 3, 3},
        // count-up timer
        {9, {-3}, 2, -1}, {9, {-2}, 2, 0}, {9, {-1}, 2, 0}, {9, {0}, 2, 1}, {9, {5}, 2, 7},
        // count-down timer
        {10, {5}, 2, 3}, {10, {3}, 2, 1}, {10, {2}, 2, 1}, {10, {1}, 2, 0}, {10, {0}, 2, -2}, {10, {-5}, 2, -7},
        // fixed-point multiply and divide: x1 pushed first
        {11, {0x20000, 0x18000}, 2, 0x30000},
        {11, {0x20000, -0x18000}, 2, -0x30000},
        {11, {0x7FFF0000, 0x7FFF0000}, 2, (s32)0x00010000},  // low 32 bits of (a * b) >> 16
        {12, {0x20000, 0x30000}, 2, 0x18000},
        {12, {0x30000, -0x10000}, 2, -0x5555},  // toward zero
        {12, {0, 5}, 2, -1},
        {12, {0, 0}, 2, -1},
        {12, {0, -5}, 2, 1},
    };
    for (const Case& c : cases) {
        game_frameTicks = c.frameTicks;
        EXPECT_EQ(runPrimitive(c.index, c.args), c.expected)
            << "primitive " << c.index << " x0 " << (c.args.empty() ? 0 : c.args.back());
    }
}

TEST_F(Script, RandomPrimitive) {
    for (s32 bound : {10, 0, -2}) {  // 0: the raw value; negative: an unsigned bound
        math_randomSeed(1234);
        s32 got = runPrimitive(7, {bound});
        math_randomSeed(1234);
        u32 r = math_random();
        EXPECT_EQ((u32)got, bound != 0 ? r % (u32)bound : r) << bound;
    }
}

TEST_F(Script, MessagePrimitivesDispatchThroughTheSystemTable) {
    for (int s = 0; s < MSG_SYSTEMS; s++) {
        msg_systemTable.start[s] = fakeStart;
        msg_systemTable.stop[s] = fakeStop;
        msg_systemTable.ask[s] = fakeAsk;
        msg_systemTable.command[s] = fakeCommand;
    }
    struct Case {
        int primitive, row;
        std::vector<s32> pushed;  // the block in reverse: the target code is pushed last
        s32 id, op, answer;
    } cases[] = {
        {3, 0, {0x0B01, 0x2005}, 5, 0, 1000},
        {4, 1, {(5 << 16) | 0x7000}, 0, 0, 1001},  // the whole code stays in the block
        {5, 2, {0x9000, 6, 0x4003}, 3, 6, 1002},
        {6, 3, {1, 7, 54, 0x2000}, 0, 54, 1003},
        {6, 3, {7, 0x2FFF}, 0xFFF, 7, 1003},
        {5, 2, {4, 0x0123}, 0, 0, 0},              // system 0: nothing is called
    };
    for (const Case& c : cases) {
        g_seen = Seen();
        s32 answer = runPrimitive(c.primitive, c.pushed);
        EXPECT_EQ(answer, c.answer) << "primitive " << c.primitive;
        if (c.answer == 0) {
            EXPECT_EQ(g_seen.calls, 0);
            continue;
        }
        ASSERT_EQ(g_seen.calls, 1) << "primitive " << c.primitive;
        EXPECT_EQ(g_seen.row, c.row);
        EXPECT_EQ(g_seen.id, c.id);
        EXPECT_EQ(g_seen.op, c.op);
        // The block is the stack at the call and the word count the pushes.
        EXPECT_EQ(addressOf(g_seen.block), addressOf(script_stack + SCRIPT_STACK_WORDS - c.pushed.size()));
        std::vector<s32> block(c.pushed.rbegin(), c.pushed.rend());
        EXPECT_EQ(g_seen.words, block);
    }
    EXPECT_EQ(msg_wordCount, 0);  // the return cleared it
}

// A message sent from inside a called function carries only the words that
// function pushed: the caller's arguments and the return address are not
// part of its block.
TEST_F(Script, AMessageFromAFunctionCountsOnlyItsOwnPushes) {
    for (int s = 0; s < MSG_SYSTEMS; s++) msg_systemTable.command[s] = fakeCommand;
    ScriptAsm a;
    int fn = a.label();
    a.ins(PUSH, I(99));  // the function's argument
    a.ins(CALL, a.at(fn));
    a.ins(RET);
    a.bind(fn);
    a.ins(ENTER, I(0));
    a.ins(PUSH, I(7));
    a.ins(PUSH, I(0x2000));
    a.ins(CALL, P(6));
    a.ins(RET);
    script_runTask(place(0, a.finish()), 0);
    ASSERT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.op, 7);
    EXPECT_EQ(g_seen.wordCount, 2);
    EXPECT_EQ(g_seen.words, (std::vector<s32>{0x2000, 7}));
}

// Handlers that abort the running script or run another one.
Task* g_inner;
ScriptErrorFrame* g_chainBeforeInner;
ScriptErrorFrame* g_chainAfterInner;
s32 abortingCommand(s32 id, s32 op, MessageBlock* block) {
    if (op == 2) vm_abort();
    g_chainBeforeInner = script_errorChain;
    script_runTask(g_inner, 0);
    g_chainAfterInner = script_errorChain;
    return 0;
}

// Sets D(0) = before, sends command `op` to system 5, then D(0) = after.
std::vector<uint8_t> commandScript(s16 op, s16 before, s16 after) {
    ScriptAsm a;
    a.ins(MOV, D(0), I(before));
    a.ins(PUSH, I(op));
    a.ins(PUSH, I(0x5000));
    a.ins(CALL, P(6));
    a.ins(MOV, D(0), I(after));
    a.ins(RET);
    return a.finish();
}

TEST_F(Script, AbortEndsTheInnermostScriptAndClearsTheChain) {
    msg_systemTable.command[4] = abortingCommand;
    // A lone script that aborts itself stops right there.
    Task* lone = place(0, commandScript(2, 1, 2));
    script_runTask(lone, 0);
    EXPECT_EQ(dataOf(lone)[0], 1);
    EXPECT_EQ(script_errorChain, nullptr);
    // A script run by a handler of an outer script aborts: the outer one goes
    // on, with the chain head null although it still runs.
    Task* outer = place(0, commandScript(1, 1, 2));
    g_inner = place(1, commandScript(2, 3, 4));
    script_runTask(outer, 0);
    EXPECT_EQ(dataOf(g_inner)[0], 3);
    EXPECT_EQ(dataOf(outer)[0], 2);
    EXPECT_NE(g_chainBeforeInner, nullptr);
    EXPECT_EQ(g_chainAfterInner, nullptr);
    EXPECT_EQ(script_errorChain, nullptr);
    // The next run starts from the top of the stack again.
    ScriptAsm a;
    a.ins(ENTER, I(SCRIPT_STACK_BYTES - 8));
    a.ins(PUSH, I(7));
    a.ins(RET);
    script_runTask(place(2, a.finish()), 0);
    EXPECT_EQ(script_stack[0], 7u);
}

TEST(ScriptFatal, TrapsAndStackOverflowStopTheGame) {
    const std::vector<FatalScenario> cases = {
        {"opcode0", "condition script of task 77, offset 20: opcode 0 (opcodes are 1 to 30)"},
        {"opcode31", "opcode 31 (opcodes are 1 to 30)"},
        {"entry5", "entry point 5 (entry points are 0 to 4)"},
        {"kind7op3", "operand 3 of kind 7"},
        {"primitive14", "call of primitive 14 (none there)"},
        {"primitive15", "call of primitive 15 (none there)"},
        {"abort", "vm_abort: no condition script is running"},
        {"push", "stack overflow: a push passes the bottom of the 6144-byte stack"},
        {"call", "stack overflow: a call passes the bottom"},
        {"enter", "stack overflow: an enter passes the bottom"},
        {"locals", "stack overflow: an enter's locals passes the bottom"},
        {"recursion", "stack overflow: "},  // wherever the frames first run out
    };
    if (getenv("TAMSEL_SCENARIO") != nullptr) {
        port_map_game_ram();
        ScriptAsm a;
        a.setKey(77);
        u32 entry = 0;
        int self = a.label();
        if (in_scenario("opcode0")) a.half(0);
        if (in_scenario("opcode31")) a.half(31);
        if (in_scenario("entry5")) entry = 5;
        if (in_scenario("kind7op3")) a.ins(ADD, D(0), D(4), K(-4));
        if (in_scenario("primitive14")) a.ins(CALL, P(14));
        if (in_scenario("primitive15")) a.ins(CALL, P(15));
        if (in_scenario("abort")) vm_abort();
        if (in_scenario("push") || in_scenario("call")) {
            a.ins(ENTER, I(SCRIPT_STACK_BYTES - 8));
            a.ins(PUSH, I(1));
            if (in_scenario("push")) a.ins(PUSH, I(2));
            if (in_scenario("call")) a.ins(CALL, a.at(self));
        }
        if (in_scenario("enter")) {
            a.ins(ENTER, I(SCRIPT_STACK_BYTES - 4));  // SP at the bottom
            a.ins(ENTER, I(0));
        }
        if (in_scenario("locals")) a.ins(ENTER, I(SCRIPT_STACK_BYTES - 3));
        if (in_scenario("recursion")) {
            int again = a.label();
            a.bind(again);
            a.ins(ENTER, I(8));
            a.ins(PUSH, I(0));
            a.ins(CALL, a.at(again));
        }
        a.bind(self);
        a.ins(RET);
        script_runTask(place(0, a.finish()), entry);
        return;
    }
    expect_fatal_scenarios("ScriptFatal.*", cases);
}

}  // namespace
