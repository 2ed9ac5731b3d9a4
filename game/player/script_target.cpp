// Script opcodes that choose the current character's target.
#include "game/characters/character.h"
#include "game/characters/character_slots.h"
#include "game/player/script.h"
#include "game/player/script_ops.h"

enum : u8 {
    REMEMBERED_SIGHTED = 0x80,  // a sighted slot is kept with this bit, so slot 0 differs from none
};

void op_restoreTarget() { character_current->targetSlot = character_current->rememberedTarget; }

void op_targetSighted() {
    character_current->targetSlot = character_current->rememberedTarget & (u8)~REMEMBERED_SIGHTED;
}
