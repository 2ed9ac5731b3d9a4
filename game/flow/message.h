// Messages between the game's systems. A sender names its target by a target
// code (the system in bits 12-15, the entity id within that system in bits
// 0-11), an operation and a few 32-bit extra words; the handler that the
// target's system keeps in the system table for that kind of message answers.
// Four kinds: start (make or activate an entity), stop (remove or deactivate
// it), ask (a question: returns a value, changes nothing) and command.
#pragma once

#include <cstddef>

#include "port.h"

enum : s32 {
    MSG_SYSTEMS = 15,        // systems 1..15; 0 addresses nothing
    MSG_EXTRAS_MAX = 18,     // extra words a block holds
    MSG_ROW_START = 0,
    MSG_ROW_STOP = 1,
    MSG_ROW_ASK = 2,
    MSG_ROW_COMMAND = 3,
    MSG_ROWS = 4,
    MSG_KEEP = 0x7FFFFFFF,         // an extra that leaves its field unchanged
    MSG_KEEP_CONVERTED = 0x78000000,  // the same for an extra converted before use
};

// Common target codes.
enum : s32 {
    MSG_SYSTEM_SHIFT = 12,
    MSG_ENTITY_MASK = 0x0FFF,
    MSG_TARGET_CHARACTER = 0x2000,  // | spawn index; 0x2000 is the first player's character
    MSG_TARGET_ZONE = 0x4000,       // | placement or zone number
    MSG_TARGET_PLAYER = 0x9000,     // | player number
};

// The argument block of one message.
struct MessageBlock {
    s32 id;                      // the entity id (a script's block: its whole target code)
    s32 op;                      // the operation
    s32 extra[MSG_EXTRAS_MAX];   // the extra words, in the order given
};
static_assert(offsetof(MessageBlock, op) == 4);
static_assert(offsetof(MessageBlock, extra) == 8);
static_assert(sizeof(MessageBlock) == 80);

// start and stop: (entity id, block); start answers the target code of the
// entity it made or found (-1 or 0 when it cannot), stop a status.
typedef s32 (*MsgEntityHandler)(s32 id, MessageBlock* block);
// ask and command: (entity id, operation, block).
typedef s32 (*MsgOperationHandler)(s32 id, s32 op, MessageBlock* block);

// Four rows of one handler per system (column = system - 1), row after row;
// an empty entry is null and answers 0.
struct SystemTable {
    MsgEntityHandler start[MSG_SYSTEMS];
    MsgEntityHandler stop[MSG_SYSTEMS];
    MsgOperationHandler ask[MSG_SYSTEMS];
    MsgOperationHandler command[MSG_SYSTEMS];
};
static_assert(offsetof(SystemTable, stop) == 60);
static_assert(offsetof(SystemTable, ask) == 120);
static_assert(offsetof(SystemTable, command) == 180);
static_assert(sizeof(SystemTable) == 240);

extern SystemTable msg_systemTable;

// The block that msg_ask and msg_command fill: one for all senders, so a
// handler reads what it needs before it sends a message of its own.
extern MessageBlock msg_block;
// Words in the current block (extras + 2): handlers read it to tell whether
// optional extras came. msg_ask and msg_command set it for the call and put
// the previous value back; a condition script's call sets it to the number
// of words the script pushed.
extern s32 msg_wordCount;

// Asks system (target >> 12) the question `op` about entity (target & 0xFFF)
// with n extra words (0..18); returns the answer, 0 when nothing answers.
s32 msg_ask(s32 n, s32 target, s32 op, ...);
// The same through the command row.
s32 msg_command(s32 n, s32 target, s32 op, ...);
// Hands a block to the handler of `row` (MSG_ROW_*) for the system of
// `target`; `op` goes to ask and command handlers only. 0 when the system is
// 0 or its entry is empty.
s32 msg_dispatch(s32 row, s32 target, s32 op, MessageBlock* block);
