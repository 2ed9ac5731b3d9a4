// Script opcodes that move execution: jumps, script switches, and the
// opcodes that do nothing.
#include "game/characters/character.h"
#include "game/player/script.h"
#include "game/player/script_ops.h"

void op_nothing() {}

// b: the script to switch to (0: the own one); d: a new own id (0: keep).
void op_gotoScript() {
    Character* ch = character_current;
    if (script_operands[1] == 0) script_operands[1] = ch->scriptId;
    if (script_operands[3] != 0) ch->scriptId = script_operands[3];
    ch->script = script_find(script_operands[1]) - SCRIPT_INSTRUCTION_SIZE;
}

void op_jump() { script_jumpToOperandA(); }
