// Behaviour scripts of the characters: 5-byte instructions run once a frame
// by script_step, one-byte labels, and the script lists that name them.
#pragma once

#include <cstddef>

#include "port.h"

struct Character;

// One instruction: the opcode and four operand bytes.
struct ScriptInstruction {
    u8 opcode;  // 0: index into ScriptOpcodeTable
    u8 a;       // 1
    u8 b;       // 2
    u8 c;       // 3
    u8 d;       // 4
};
static_assert(sizeof(ScriptInstruction) == 5);
static_assert(offsetof(ScriptInstruction, d) == 4);

enum : u32 {
    SCRIPT_INSTRUCTION_SIZE = 5,
    SCRIPT_OPCODES = 214,
    SCRIPT_LABEL_FIRST = 247,      // bytes 247..255 where an opcode stands are labels
    SCRIPT_LABEL_SCAN = 100,       // items a label jump looks at
    SCRIPT_WAIT_PARKED = 25500,    // never counted down
    SCRIPT_WAIT_LONGEST = 49999,   // longer waits run out at the next step
    SCRIPT_WAIT_EXTENDED = 20000,  // the wait a run-out wait with WAIT_EXTEND becomes
    SCRIPT_TICKS_PER_FRAME = 100,
};

// Bits of a Character's flagsC that the scripts use.
enum : u32 {
    CONTROL_ROUTE_DONE = 0x800,  // the route reached its destination
};

// The ids of the global list's scripts.
enum : u8 { SCRIPT_ID_DEFAULT = 1, SCRIPT_ID_FALLBACK = 250 };

// Bits of a Character's waitFlags.
enum : u32 {
    WAIT_EXTENDED = 0x4,   // set when an extended wait ran out
    WAIT_EXTEND = 0x400,   // a wait that runs out waits SCRIPT_WAIT_EXTENDED more
};

// One 8-byte entry of a script list; the entry whose script is 0 ends it.
struct ScriptListEntry {
    u32 script;     // 0: the script's first byte (an offset until the loader makes it an address)
    u8 id;          // 4
    u8 bytes05[3];  // 5
};
static_assert(sizeof(ScriptListEntry) == 8);
static_assert(offsetof(ScriptListEntry, id) == 4);

typedef void (*ScriptOpcode)();
extern const ScriptOpcode ScriptOpcodeTable[SCRIPT_OPCODES];

// The executing instruction's operands a, b, c, d (handlers may overwrite them).
extern u8 script_operands[4];
extern const u8 script_defaultScript[25];
extern const ScriptListEntry script_globalList[3];

// One frame of a Character's script (character_current is that Character).
void script_step(Character* ch);
// The first byte of script `id` of character_current's kind, else of the
// global list. An id found in neither stops the character (a parked wait).
u8* script_find(s32 id);
// Moves character_current's script to the target: t <= 246 skips t
// instructions after the jump; a label is searched ahead of the jump.
void script_jump(s32 target);
void script_jumpToOperandA();
void script_switchToOperandA();
// The query opcodes' test of character s with operands b, c and d.
bool script_queryValue(const Character* s);
// Stops character_current's script: the wait parked, with a log line.
void script_stop(const char* why);
