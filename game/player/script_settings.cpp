// Script opcodes that write a character's settings: flag words, ranges,
// health, its zone and its script id.
#include "game/characters/character.h"
#include "game/player/script.h"
#include "game/player/script_ops.h"

// Operands a..d as one word, a the highest byte.
static u32 script_operandWord() {
    return (u32)script_operands[0] << 24 | (u32)script_operands[1] << 16 | (u32)script_operands[2] << 8 |
           script_operands[3];
}

void op_setWaitFlags() { character_current->waitFlags |= script_operandWord(); }
void op_clearWaitFlags() { character_current->waitFlags &= ~script_operandWord(); }

// a: the bits kept; b: the bits set (the high byte ends up clear).
void op_maskMoveFlags() {
    Character* ch = character_current;
    ch->moveFlags = (u16)((ch->moveFlags & script_operands[0]) | script_operands[1]);
}

// b = 0: health := a; b = 1: one less (wrapping at 0); other b: nothing.
void op_health() {
    Character* ch = character_current;
    if (script_operands[1] == 0) ch->health = script_operands[0];
    else if (script_operands[1] == 1) ch->health = (u8)(ch->health - 1);
}

void op_setSightRange() { character_current->sightRange = script_operands[0]; }
void op_setZone() { character_current->zoneIndex = script_operands[0]; }
void op_setScriptId() { character_current->scriptId = script_operands[0]; }
