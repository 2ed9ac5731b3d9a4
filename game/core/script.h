// The condition-script evaluator: a small three-address machine with 32-bit
// words, a downward-growing stack with call frames, and a table of
// primitives that reach the message system. The task list runs a task's
// entry points through script_runTask; a script's answer is left in the
// result cell.
//
// A task's bytecode region, bytes [32, data offset) of the record, stays
// big-endian as loaded: every word read or written inside it is byte-swapped.
// Everything else (the data area, the stack, the result cell) is native.
//
// An instruction is a 16-bit word followed by 0 to 3 operand words (16 bits
// each): bits 0-5 the opcode (1..30), bit 6 a long first immediate (two
// words, high half first), bits 13-15, 10-12 and 7-9 the kinds of operands
// 1 (the destination), 2 and 3. Kinds: 0 frame word (FP + offset), 1 data
// word (data area + offset), 2 static address (static area + offset; the
// value is the offset, as operand 3 the constant 5), 3, 4 and 6 immediate
// (operand 1 addresses the operand word itself; 6 names a primitive for a
// call), 5 the result cell, 7 a continuation of the previous instruction.
#pragma once

#include <csetjmp>

#include "game/flow/task.h"
#include "port.h"

enum : u32 {
    SCRIPT_STACK_BYTES = 6144,
    SCRIPT_STACK_WORDS = SCRIPT_STACK_BYTES / 4,
    SCRIPT_ENTRY_POINTS = 5,   // 0 at offset 32; 1 to 4 from the record's header
    SCRIPT_PRIMITIVES = 15,
    SCRIPT_OPCODES = 32,       // opcodes 1..30 exist
};

// The resume point of one script_runTask, for vm_abort.
struct ScriptErrorFrame {
    ScriptErrorFrame* previous;
    jmp_buf resume;
};

// The result cell, and the word that points at it once it has been written.
extern s32 script_result;
extern s32* script_resultPointer;
// Words pushed since the last call or return. (The count at the last call is
// the message system's word count, msg_wordCount.)
extern s32 script_pushCount;
// The stack: SP and FP start at the top (the end of the array) and go down.
extern u32 script_stack[SCRIPT_STACK_WORDS];
// The innermost running script_runTask, or null.
extern ScriptErrorFrame* script_errorChain;

// Runs entry point `entry` (0..4) of a task's script under an error frame,
// so that vm_abort ends it. The answer is in the result cell.
void script_runTask(Task* record, u32 entry);
// Runs entry point `entry` from the top of the stack until its outermost
// return.
void vm_run(Task* record, u32 entry);
// Ends the innermost running script at once: execution goes on after the
// vm_run of its script_runTask. The chain head becomes null, not the outer
// frame. Fatal when no script runs.
[[noreturn]] void vm_abort();

// Word access with the bytecode region's byte order: swapped when the
// address lies inside the record's bytecode region.
bool script_inCode(const Task* record, u32 address);
u16 script_read16(const Task* record, u32 address);
s16 script_readS16(const Task* record, u32 address);
u32 script_read32(const Task* record, u32 address);
void script_write32(const Task* record, u32 address, u32 value);

// Integer division as the game's processor gives it: a divisor of 0 gives a
// quotient of 1 (negative dividend) or -1 and a remainder of the dividend;
// 0x80000000 by -1 gives 0x80000000, remainder 0.
s32 script_divide(s32 dividend, s32 divisor);
s32 script_remainder(s32 dividend, s32 divisor);
