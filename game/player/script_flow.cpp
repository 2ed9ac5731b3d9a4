// Script opcodes that move execution: jumps, script switches, and the
// opcodes that do nothing.
#include "game/characters/character.h"
#include "port/port_calltrace.h"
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

// ---- Conditional jumps (to operand a unless said otherwise)

// The Character in the slot that targetSlot names; null for a slot out of the table.
static Character* script_target() {
    u8 slot = character_current->targetSlot;
    return slot < CHARACTER_SLOTS ? &characters[slot] : nullptr;
}

// Jumps when `holds` is true for sense 0, false for sense 1 (other senses: never).
static void script_jumpIfSense(bool holds, u8 sense) {
    if ((sense == 0 && holds) || (sense == 1 && !holds)) script_jumpToOperandA();
}

// `holds` flips the sense kept in operand `at`; a nonzero result jumps.
static void script_jumpIfFlipped(bool holds, u32 at) {
    if (holds) script_operands[at] ^= 1;
    if (script_operands[at] != 0) script_jumpToOperandA();
}

void op_ifRandom() {
    if (port_traced_random_bits() % 100 < script_operands[2]) script_jumpToOperandA();
}

void op_ifHealth() {
    if (character_current->health == script_operands[1]) script_jumpToOperandA();
}

void op_ifTargetKind() {
    Character* t = script_target();
    script_jumpIfFlipped(t != nullptr && t->kind == script_operands[1], 2);
}

void op_ifTargetBusy() {
    Character* t = script_target();
    script_jumpIfFlipped(t != nullptr && (t->reactionTimer != 0 || t->health == 0), 1);
}

void op_ifPathPoint() { script_jumpIfSense(character_current->pathPoint == script_operands[1], script_operands[2]); }

void op_ifTargetGone() {
    Character* t = script_target();
    if (t == nullptr || t->classId == 0) script_jumpToOperandA();
}

void op_ifId() { script_jumpIfSense(character_current->id == script_operands[1], script_operands[2]); }

void op_ifZone() { script_jumpIfSense(character_current->zoneIndex == script_operands[1], script_operands[2]); }

void op_ifTargetZone() {
    if (script_operands[3] != 0) {
        if (character_current->targetSlot == 0) script_jumpToOperandA();
        return;
    }
    Character* t = script_target();
    if (t != nullptr) script_jumpIfSense(t->zoneIndex == script_operands[1], script_operands[2]);
}

// c: the speed; d: the target.
void op_ifTargetSlower() {
    Character* t = script_target();
    if (t != nullptr && t->speed < (float)script_operands[2]) script_jump(script_operands[3]);
}
