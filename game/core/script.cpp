/*
 * Interprets a task's bytecode. vm_run fetches a halfword, vm_decode turns its operand words into
 * addresses and values in a VmState, and the handler picked from vm_opcodes stores through operand
 * 1's address or changes pc, sp and fp. Calls either enter bytecode or run a primitive on the
 * words just pushed, whose answer goes into the result cell. All runs use the one script_stack,
 * each starting at its top. script_runTask wraps a run in a setjmp frame, which vm_abort needs to
 * find in script_errorChain.
 */
#include "game/core/script.h"

#include <cstring>

#include "game/core/math_random.h"
#include "game/flow/frame_state.h"
#include "game/flow/message.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

GAME_BSS s32 script_result;
GAME_BSS s32* script_resultPointer;
GAME_BSS s32 script_pushCount;
GAME_BSS u32 script_stack[SCRIPT_STACK_WORDS];
GAME_BSS ScriptErrorFrame* script_errorChain;

// Addresses are kept in 32 bits, so a record, the stack and the result cell must lie below 4 GB
// for the later casts back to pointers to reach them.
static inline u32 script_address(const void* p) { return (u32)(uintptr_t)p; }
static inline u32 script_stackTop() { return script_address(script_stack + SCRIPT_STACK_WORDS); }
static inline u32 script_stackBottom() { return script_address(script_stack); }

// Operands per opcode: 1 none, 2 operand 1, 3 operands 1 and 2, 4 all three.
static const u8 script_operandCounts[SCRIPT_OPCODES] = {
    1, 4, 4, 4, 4, 4, 3, 3, 3, 4, 4, 4, 4, 4, 3, 2, 3, 3, 4, 4, 4, 4, 4, 4, 2, 2, 2, 2, 1, 4, 4, 0,
};

// ---------------------------------------------------------------------------
// Word access

bool script_inCode(const Task* record, u32 address) {
    // Only the address given is tested, so a word counts as bytecode by where its first byte lies.
    u32 base = script_address(record);
    return address >= base + TASK_CODE_START && address < base + record->dataOffset;
}

u16 script_read16(const Task* record, u32 address) {
    // Copied with memcpy because bytecode is only laid out in halfwords, so a 32-bit access in it
    // may not be aligned to 4.
    u16 v;
    memcpy(&v, (const void*)(uintptr_t)address, sizeof v);
    return script_inCode(record, address) ? __builtin_bswap16(v) : v;
}

s16 script_readS16(const Task* record, u32 address) { return (s16)script_read16(record, address); }

u32 script_read32(const Task* record, u32 address) {
    u32 v;
    memcpy(&v, (const void*)(uintptr_t)address, sizeof v);
    return script_inCode(record, address) ? __builtin_bswap32(v) : v;
}

void script_write32(const Task* record, u32 address, u32 value) {
    // Swapped on the way in so that script_read32 at the same address gives the value back.
    if (script_inCode(record, address)) value = __builtin_bswap32(value);
    memcpy((void*)(uintptr_t)address, &value, sizeof value);
}

s32 script_divide(s32 dividend, s32 divisor) {
    // Zero is handled before the division, which C++ leaves undefined. The same holds for
    // 0x80000000 by -1, so a divisor of -1 becomes a negation in unsigned arithmetic.
    if (divisor == 0) return dividend < 0 ? 1 : -1;
    if (divisor == -1) return (s32)(0u - (u32)dividend);  // 0x80000000 stays itself
    return dividend / divisor;
}

s32 script_remainder(s32 dividend, s32 divisor) {
    if (divisor == 0) return dividend;
    // Taken out because 0x80000000 % -1 overflows in C++, although the remainder by -1 is 0 for
    // every dividend.
    if (divisor == -1) return 0;
    return dividend % divisor;
}

// ---------------------------------------------------------------------------
// Primitives: each gets the stack pointer (x[0] the last word pushed, x[1]
// the one before), the pushed count and 0.

typedef s32 (*ScriptPrimitive)(s32* x, s32* count, s32 unused);

// The low byte alone, so a script sees at most 255 ticks per frame.
static u32 script_frameTicks() { return game_frameTicks & 0xFF; }

// The task list's four primitives that do nothing.
static s32 script_primNothing(s32* x, s32* count, s32 unused) { return 1; }

// The pushed words themselves serve as the message block: x[0] goes in as an argument and is also
// the block's first word.
static s32 script_primStart(s32* x, s32* count, s32 unused) {
    return msg_dispatch(MSG_ROW_START, x[0], 0, (MessageBlock*)x);
}
static s32 script_primStop(s32* x, s32* count, s32 unused) {
    return msg_dispatch(MSG_ROW_STOP, x[0], 0, (MessageBlock*)x);
}
// Takes a second argument from x[1], so a script has to push that one before x[0].
static s32 script_primAsk(s32* x, s32* count, s32 unused) {
    return msg_dispatch(MSG_ROW_ASK, x[0], x[1], (MessageBlock*)x);
}
static s32 script_primCommand(s32* x, s32* count, s32 unused) {
    return msg_dispatch(MSG_ROW_COMMAND, x[0], x[1], (MessageBlock*)x);
}

static s32 script_primRandomBelow(s32* x, s32* count, s32 unused) {
    // The remainder is unsigned: x[0] = 10 gives 0 to 9, and a negative x[0] acts as a large
    // bound. A bound of 0 returns the raw number, which avoids dividing by zero.
    u32 r = port_traced_random_next();
    return x[0] != 0 ? (s32)(r % (u32)x[0]) : (s32)r;
}

static s32 script_primFrameTicks(s32* x, s32* count, s32 unused) { return (s32)script_frameTicks(); }

// A timer counting up from a negative start: 0 on the frame it passes 0.
static s32 script_primCountUp(s32* x, s32* count, s32 unused) {
    s32 t = x[0];
    s32 r = (s32)((u32)t + script_frameTicks());
    // With 2 ticks a frame, -3 gives -1, and -1 would give 1 but is held at 0 so that the script
    // sees the crossing. The next call turns that 0 into 1, whatever the ticks, and from there the
    // count runs on to 3 and 5.
    if (t < 0 && r >= 0) return 0;
    if (t == 0) return 1;
    return r;
}

// A timer counting down to 1: 1 on the frame it reaches 1, then 0.
static s32 script_primCountDown(s32* x, s32* count, s32 unused) {
    s32 t = x[0];
    s32 r = (s32)((u32)t - script_frameTicks());
    // With 2 ticks a frame, 4 gives 2, and 2 would give 0 but is held at 1. The next call turns
    // that 1 into 0. Values of 0 or less just go on falling.
    if (t > 1 && r <= 1) return 1;
    if (t == 1) return 0;
    return r;
}

// 16.16 fixed point. The product needs 64 bits before the shift: 0x18000 (1.5) times 0x20000 (2.0)
// gives 0x30000 (3.0).
static s32 script_primFixedMultiply(s32* x, s32* count, s32 unused) {
    return (s32)(((s64)x[0] * (s64)x[1]) >> 16);
}

// The dividend is the last word pushed. Scaling it by 65536 in 64 bits keeps the fraction: 0x30000
// by 0x20000 gives 0x18000. A zero divisor gives -1, or 1 for a negative dividend.
static s32 script_primFixedDivide(s32* x, s32* count, s32 unused) {
    if (x[1] == 0) return x[0] >= 0 ? -1 : 1;
    return (s32)(((s64)x[0] * 65536) / x[1]);
}

// A primitive's position here is the number a script calls it by, so entries must not move. The
// null one makes vm_call trap.
static const ScriptPrimitive script_primitives[SCRIPT_PRIMITIVES] = {
    script_primNothing,       script_primNothing,    script_primNothing,      script_primStart,
    script_primStop,          script_primAsk,        script_primCommand,      script_primRandomBelow,
    script_primFrameTicks,    script_primCountUp,    script_primCountDown,    script_primFixedMultiply,
    script_primFixedDivide,   script_primNothing,    nullptr,
};

// ---------------------------------------------------------------------------
// The machine

struct VmState {
    // vm_run clears the whole state first, so a continuation operand in a run's first instruction
    // finds zeros.
    Task* record;
    u32 base;        // the record's address: jump and call targets are offsets from it
    u32 dataBase;    // kind 1
    u32 staticBase;  // kind 2
    // Stays at the instruction's first halfword while pc moves over the operands, so that vm_trap
    // can report where the instruction began.
    u32 at;          // the current instruction
    u32 pc;          // the next halfword to read
    u32 sp, fp;
    u32 kind1;       // operand 1's kind
    // Set from bit 6 at each decode and cleared by the first immediate that uses it, so one
    // instruction has at most one long operand.
    bool longPending;  // the next immediate operand is a long one
    bool done;
    // Operand addresses and values; a continuation operand keeps the
    // previous instruction's.
    u32 a1, a2, a3;
    s32 v1, v2, v3;
};

[[noreturn]] static void vm_trap(const VmState* vm, const char* what) {
    port_fatal("condition script of task %u, offset %X: %s", (unsigned)(vm->record->keyFlags & TASK_KEY_MASK),
               (unsigned)(vm->at - vm->base), what);
}

// The word is sign-extended: 0xFFF8 becomes -8, which added to fp as unsigned gives fp - 8, a
// local.
static s32 vm_operandWord(VmState* vm) {
    s32 imm = script_readS16(vm->record, vm->pc);
    vm->pc += 2;
    return imm;
}

static s32 vm_immediate(VmState* vm) {
    if (!vm->longPending) return vm_operandWord(vm);
    vm->longPending = false;
    // Two halfword reads, so the order of the halves does not depend on the byte order of the
    // host: 0x0001 then 0x8000 give 0x00018000.
    u32 high = script_read16(vm->record, vm->pc);
    u32 low = script_read16(vm->record, vm->pc + 2);
    vm->pc += 4;
    return (s32)(high << 16 | low);
}

// One operand of kinds 0 to 6 at position 1, 2 or 3.
static void vm_operand(VmState* vm, u32 kind, int position, u32* a, s32* v) {
    // Noted before the operand word is consumed, since reading it moves pc on.
    u32 location = vm->pc;
    switch (kind) {
    case 0:
        *a = vm->fp + (u32)vm_operandWord(vm);
        *v = (s32)script_read32(vm->record, *a);
        break;
    case 1:
        *a = vm->dataBase + (u32)vm_operandWord(vm);
        *v = (s32)script_read32(vm->record, *a);
        break;
    case 2: {
        // Read for position 3 too, where its value is not used; otherwise pc would stop short of
        // the next instruction.
        s32 imm = vm_operandWord(vm);
        if (position == 3) {
            *v = 5;
        } else {
            *a = vm->staticBase + (u32)imm;
            *v = imm;
        }
        break;
    }
    case 3:
    case 4:
    case 6:
        *v = vm_immediate(vm);
        if (position == 1) *a = location;  // a store goes into the operand itself
        break;
    case 5:
        // The result cell needs no operand word, but the instruction still has one, which is
        // skipped. As operand 1 the cell gives its address for a store and 6 as its value; reading
        // it takes operand 2 or 3.
        vm->pc += 2;
        *a = script_address(&script_result);
        *v = position == 1 ? 6 : script_result;
        script_resultPointer = &script_result;
        break;
    }
}

static void vm_decode(VmState* vm, u32 word, u32 operands) {
    // For example 0x0181 is opcode 1, an addition, with kinds 0, 0 and 3: a frame word receives a
    // frame word plus an immediate.
    u32 kind1 = word >> 13 & 7, kind2 = word >> 10 & 7, kind3 = word >> 7 & 7;
    vm->kind1 = kind1;
    vm->longPending = (word & 0x40) != 0;
    if (operands == 0) return;
    // One word fewer follows in this form: a1 is left alone, so a store goes where the previous
    // instruction's operand 1 pointed. The field for kind 2 is ignored.
    if (kind1 == 7) {
        // The previous destination again; this operand word is operand 2, a
        // frame word.
        vm->v1 = 6;
        vm->a2 = vm->fp + (u32)vm_operandWord(vm);
        vm->v2 = (s32)script_read32(vm->record, vm->a2);
    } else {
        vm_operand(vm, kind1, 1, &vm->a1, &vm->v1);
        if (operands == 1) return;
        if (kind2 == 7) {
            // Operand 2 as the previous instruction left it; this word is
            // operand 3, a frame word.
            vm->v3 = (s32)script_read32(vm->record, vm->fp + (u32)vm_operandWord(vm));
            return;
        }
        vm_operand(vm, kind2, 2, &vm->a2, &vm->v2);
    }
    if (operands < 3) return;
    // vm_operand knows kinds 0 to 6 only, and without this stop v3 would silently keep an old
    // value.
    if (kind3 == 7) vm_trap(vm, "operand 3 of kind 7");
    vm_operand(vm, kind3, 3, &vm->a3, &vm->v3);
}

// The stack ends at its bottom: what would go below it stops the game
// instead of overwriting the variables that lie there.
static void vm_reserve(VmState* vm, s64 bytes, const char* what) {
    // Worked out in 64 bits because in u32 a large size would wrap round to a high address and
    // pass the test.
    if ((s64)vm->sp - bytes < (s64)script_stackBottom()) {
        char text[120];
        port_format(text, sizeof text, "stack overflow: %s passes the bottom of the %u-byte stack", what,
                    (unsigned)SCRIPT_STACK_BYTES);
        vm_trap(vm, text);
    }
    vm->sp -= (u32)bytes;
}

// Room is made first, so sp then points at the word just written. That is the x[0] a primitive
// receives.
static void vm_push(VmState* vm, u32 value, const char* what) {
    vm_reserve(vm, 4, what);
    memcpy((void*)(uintptr_t)vm->sp, &value, sizeof value);
}

// Stack words are native, so no byte swap is wanted here.
static u32 vm_stackWord(u32 address) {
    u32 v;
    memcpy(&v, (const void*)(uintptr_t)address, sizeof v);
    return v;
}

// Every result goes through a1, and script_write32 swaps it when the destination is an operand
// inside the bytecode.
static void vm_store(VmState* vm, s32 value) { script_write32(vm->record, vm->a1, (u32)value); }

static void vm_setResult(s32 value) {
    script_result = value;
    script_resultPointer = &script_result;
}

// Opcodes.
static void vm_add(VmState* vm) { vm_store(vm, (s32)((u32)vm->v2 + (u32)vm->v3)); }
// Addition, subtraction, multiplication and negation run in u32 because they must wrap: 0x80000000
// - 1 gives 0x7FFFFFFF, where signed overflow would be undefined.
static void vm_subtract(VmState* vm) { vm_store(vm, (s32)((u32)vm->v2 - (u32)vm->v3)); }
static void vm_multiply(VmState* vm) { vm_store(vm, (s32)((u32)vm->v2 * (u32)vm->v3)); }
static void vm_divide(VmState* vm) { vm_store(vm, script_divide(vm->v2, vm->v3)); }
static void vm_remainder(VmState* vm) { vm_store(vm, script_remainder(vm->v2, vm->v3)); }
static void vm_negate(VmState* vm) { vm_store(vm, (s32)(0u - (u32)vm->v2)); }
static void vm_not(VmState* vm) { vm_store(vm, vm->v2 == 0); }
static void vm_complement(VmState* vm) { vm_store(vm, ~vm->v2); }
static void vm_and(VmState* vm) { vm_store(vm, vm->v2 & vm->v3); }
static void vm_or(VmState* vm) { vm_store(vm, vm->v2 | vm->v3); }
static void vm_xor(VmState* vm) { vm_store(vm, vm->v2 ^ vm->v3); }
// Only the low five bits of the count matter, so 33 shifts by 1. A shift of 32 or more would be
// undefined in C++.
static void vm_shiftLeft(VmState* vm) { vm_store(vm, (s32)((u32)vm->v2 << (vm->v3 & 31))); }
static void vm_shiftRight(VmState* vm) { vm_store(vm, vm->v2 >> (vm->v3 & 31)); }
static void vm_move(VmState* vm) { vm_store(vm, vm->v2); }
// Decoding has already moved pc to the next instruction, so a conditional jump that is not taken
// simply leaves it.
static void vm_jump(VmState* vm) { vm->pc = vm->base + (u32)vm->v1; }
static void vm_jumpIfZero(VmState* vm) {
    if (vm->v1 == 0) vm->pc = vm->base + (u32)vm->v2;
}
static void vm_jumpIfNotZero(VmState* vm) {
    if (vm->v1 != 0) vm->pc = vm->base + (u32)vm->v2;
}
static void vm_less(VmState* vm) { vm_store(vm, vm->v2 < vm->v3); }
static void vm_greater(VmState* vm) { vm_store(vm, vm->v2 > vm->v3); }
static void vm_lessEqual(VmState* vm) { vm_store(vm, vm->v2 <= vm->v3); }
static void vm_greaterEqual(VmState* vm) { vm_store(vm, vm->v2 >= vm->v3); }
static void vm_equal(VmState* vm) { vm_store(vm, vm->v2 == vm->v3); }
static void vm_notEqual(VmState* vm) { vm_store(vm, vm->v2 != vm->v3); }

static void vm_pushOperand(VmState* vm) {
    script_pushCount++;
    // For a static operand v1 is only the offset, so the full address is pushed instead.
    vm_push(vm, vm->kind1 == 2 ? vm->a1 : (u32)vm->v1, "a push");
}

static void vm_call(VmState* vm) {
    // Hands the number of pushed words to the message system before the count is cleared for the
    // next call. The words are not popped after the call; they stay until the enclosing function
    // returns, so pushes in a loop use up the stack.
    msg_wordCount = script_pushCount;
    if (vm->kind1 == 6) {
        // The cast to u32 makes negative numbers fail the range test as well.
        if ((u32)vm->v1 >= SCRIPT_PRIMITIVES || script_primitives[vm->v1] == nullptr) {
            char text[64];
            port_format(text, sizeof text, "call of primitive %d (none there)", (int)vm->v1);
            vm_trap(vm, text);
        }
        // Cleared before the primitive runs, so the count it is pointed at is 0; the number of
        // words pushed is in msg_wordCount.
        script_pushCount = 0;
        vm_setResult(script_primitives[vm->v1]((s32*)(uintptr_t)vm->sp, &script_pushCount, 0));
        return;
    }
    // After the callee's enter, its frame holds the caller's fp at fp, this return address at fp +
    // 4, and the last word pushed at fp + 8, so arguments are frame words with offsets from 8 up.
    vm_push(vm, vm->pc, "a call");
    script_pushCount = 0;
    vm->pc = vm->base + (u32)vm->v1;
}

static void vm_return(VmState* vm) {
    script_pushCount = 0;
    msg_wordCount = 0;
    u32 fp = vm->fp;
    // Drops the locals, the saved fp and the return address at once. An entry point that ran enter
    // has fp at top - 4, so sp becomes top + 4 and the run ends. A function it calls has fp at top
    // - 12 or lower, so sp is at most top - 4 and the run goes on. An entry point therefore has to
    // run enter before it calls a function.
    vm->sp = fp + 8;
    if (vm->sp >= script_stackTop()) {
        vm->done = true;
        return;
    }
    vm->fp = vm_stackWord(fp);
    vm->pc = vm_stackWord(fp + 4);
}

static void vm_returnValue(VmState* vm) {
    // Set before the return so that the answer is in the cell even when this return ends the run.
    vm_setResult(vm->v1);
    vm_return(vm);
}

static void vm_enter(VmState* vm) {
    // The caller's fp must be saved before fp moves, because vm_return reads it back from there.
    // Operand 1 is the size of the locals in bytes; they start with whatever the stack held.
    vm_push(vm, vm->fp, "an enter");
    vm->fp = vm->sp;
    vm_reserve(vm, vm->v1, "an enter's locals");
}

static void vm_loadIndexed(VmState* vm) {
    // Operand 2 counts by its address, as the start of an array of words, and operand 3 is the
    // index: 3 reads a2 + 12.
    vm_store(vm, (s32)script_read32(vm->record, vm->a2 + 4 * (u32)vm->v3));
}
static void vm_storeIndexed(VmState* vm) {
    // Here operand 1 is the value to store and not a destination, so a1 goes unused.
    script_write32(vm->record, vm->a2 + 4 * (u32)vm->v3, (u32)vm->v1);
}

typedef void (*VmOpcode)(VmState* vm);
// Indexed by opcode, so it has to keep the same order as script_operandCounts. The null ends are
// never called, since vm_run traps opcodes outside 1 to 30 first.
static const VmOpcode vm_opcodes[SCRIPT_OPCODES] = {
    nullptr,         vm_add,          vm_subtract,     vm_multiply,      vm_divide,      vm_remainder,
    vm_negate,       vm_not,          vm_complement,   vm_and,           vm_or,          vm_xor,
    vm_shiftLeft,    vm_shiftRight,   vm_move,         vm_jump,          vm_jumpIfZero,  vm_jumpIfNotZero,
    vm_less,         vm_greater,      vm_lessEqual,    vm_greaterEqual,  vm_equal,       vm_notEqual,
    vm_pushOperand,  vm_call,         vm_returnValue,  vm_enter,         vm_return,      vm_loadIndexed,
    vm_storeIndexed, nullptr,
};

void vm_run(Task* record, u32 entry) {
    script_pushCount = 0;
    msg_wordCount = 0;
    VmState vm = {};
    vm.record = record;
    vm.base = script_address(record);
    // Set before the entry check so that a trap there reports offset 0.
    vm.at = vm.base;
    if (entry >= SCRIPT_ENTRY_POINTS) {
        char text[64];
        port_format(text, sizeof text, "entry point %u (entry points are 0 to 4)", (unsigned)entry);
        vm_trap(&vm, text);
    }
    vm.dataBase = vm.base + record->dataOffset;
    vm.staticBase = vm.base + record->staticOffset;
    // The header has offsets for entries 1 to 4 only, so entry 2 is entries[1]; entry 0 starts at
    // the first byte of bytecode.
    vm.pc = vm.base + (entry == 0 ? (u32)TASK_CODE_START : record->entries[entry - 1]);
    vm.sp = vm.fp = script_stackTop();
    while (!vm.done) {
        vm.at = vm.pc;
        u32 word = script_read16(record, vm.pc);
        vm.pc += 2;
        u32 opcode = word & 0x3F;
        if (opcode < 1 || opcode > 30) {
            char text[64];
            port_format(text, sizeof text, "opcode %u (opcodes are 1 to 30)", (unsigned)opcode);
            vm_trap(&vm, text);
        }
        // The table holds the operand count plus one, hence the subtraction.
        vm_decode(&vm, word, script_operandCounts[opcode] - 1u);
        vm_opcodes[opcode](&vm);
    }
}

void script_runTask(Task* record, u32 entry) {
    ScriptErrorFrame frame;
    frame.previous = script_errorChain;
    script_errorChain = &frame;
    // An abort comes back here with 1 and skips both lines. The frame is a local of this function,
    // so it can be resumed only while this call is active. longjmp runs no destructors, so nothing
    // entered from here may rely on one when a script aborts.
    if (setjmp(frame.resume) == 0) {
        vm_run(record, entry);
        script_errorChain = frame.previous;
    }
}

void vm_abort() {
    ScriptErrorFrame* frame = script_errorChain;
    // Cleared before the jump, since nothing after longjmp runs. The result cell keeps what was
    // last written to it.
    script_errorChain = nullptr;
    if (frame == nullptr) port_fatal("vm_abort: no condition script is running");
    longjmp(frame->resume, 1);
}
