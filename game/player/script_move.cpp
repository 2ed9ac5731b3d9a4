// Script opcodes that end a step with a wait and set how the character moves
// meanwhile, and the ones that set its motion directly.
#include "game/characters/character.h"
#include "game/characters/character_slots.h"
#include "game/core/math_convert.h"
#include "port/port_calltrace.h"
#include "game/player/script.h"
#include "game/player/script_ops.h"

enum : u32 {
    WAIT_SPEED_KEEP = 255,
    WAIT_SPEED_HALF = 1,
    WAIT_ANIMATION_KEEP = 0x7F,
    WAIT_ARRIVAL_KEEPS = 0x80,     // operand d: reaching the path point does not end the wait
    WAIT_CLEARED = 0x1000 | 0x400 | 0x20 | 0x10 | 0x8 | 0x4 | 0x2,
    WAIT_TIME_ARRIVE = 250,        // operand a: wait for arrival (bits 0x22)
    WAIT_TIME_EXTENDED = 251,      // operand a: bit 0x4
    MOVE_FLAG_WAIT2 = 0x2,
    MOVE_FLAG_MODE6 = 0x1,
    SCRIPT_WAIT_REMOVE = 10000,
    SCRIPT_WAIT_REMOVE_SOON = 1000,
    SCRIPT_WAIT_LANDING = 99,
};

// The wait's end conditions from operands a and d.
static void script_waitConditions() {
    Character* ch = character_current;
    u8 a = script_operands[0], d = script_operands[3];
    if ((d & WAIT_ANIMATION_KEEP) != WAIT_ANIMATION_KEEP) ch->moveAnim = d & WAIT_ANIMATION_KEEP;
    ch->waitFlags &= ~(u32)WAIT_CLEARED;
    if (a == WAIT_TIME_ARRIVE) ch->waitFlags |= 0x22;
    if (a == WAIT_TIME_EXTENDED) ch->waitFlags |= WAIT_EXTENDED;
    if (d & WAIT_ARRIVAL_KEEPS) ch->waitFlags |= 0x10;
}

// The wait a x 100, movement mode 0 and the speed factor from c.
static void script_waitAndSpeed() {
    Character* ch = character_current;
    ch->scriptWait = (s16)(script_operands[0] * SCRIPT_TICKS_PER_FRAME);
    ch->moveMode = 0;
    u8 c = script_operands[2];
    if (c == WAIT_SPEED_KEEP) return;
    ch->moveSpeedFactor = c == WAIT_SPEED_HALF ? 0.5f : (float)c;
}

// The timed move that most of these opcodes share.
static void script_timedMove() {
    script_waitAndSpeed();
    script_waitConditions();
}

static void script_timedMoveMode(u8 mode) {
    script_timedMove();
    character_current->moveMode = mode;
}

void op_wait() { script_timedMove(); }
void op_moveMode1() { script_timedMoveMode(1); }
void op_moveMode2() { script_timedMoveMode(2); }
void op_moveMode3() { script_timedMoveMode(3); }
void op_moveMode17() { script_timedMoveMode(17); }
void op_moveMode10() { script_timedMoveMode(10); }
void op_moveMode9() { script_timedMoveMode(9); }
void op_moveMode14() { script_timedMoveMode(14); }
void op_moveMode15() { script_timedMoveMode(15); }

// b: the spread of a random animation offset added to d (0: none).
void op_moveMode1Random() {
    u8 spread = script_operands[1];
    if (spread != 0) script_operands[3] = (u8)(script_operands[3] + port_traced_random_bits() % spread);
    script_timedMoveMode(1);
}

void op_followAtSpacing() {
    script_timedMoveMode(16);
    character_current->followSpacing = script_operands[1];
}

void op_waitFlag2() {
    script_timedMove();
    character_current->moveFlags |= MOVE_FLAG_WAIT2;
}

void op_moveMode12() {
    script_timedMove();
    character_current->targetSlot = 0;
    character_current->moveMode = 12;
}

void op_mode6() {
    character_current->moveMode = 6;
    character_current->moveFlags &= ~MOVE_FLAG_MODE6;
}

void op_mode6Flag() {
    character_current->moveMode = 6;
    character_current->moveFlags |= MOVE_FLAG_MODE6;
}

void op_waitStand() {
    Character* ch = character_current;
    ch->moveMode = 0;
    ch->scriptWait = (s16)(script_operands[0] * SCRIPT_TICKS_PER_FRAME);
    ch->moveFlags &= 0xFD;
    script_waitConditions();
}

void op_randomHop() {
    Character* ch = character_current;
    script_timedMove();
    ch->gravity = 2.0f;
    ch->velY = (float)(55 + port_traced_random_bits() % 20);
    ch->headingTarget = (s16)(port_traced_random_bits() % 65535);
    float speed = (float)(15 + port_traced_random_bits() % 20);
    ch->speed = speed;
    ch->moveSpeedFactor = speed;
    ch->moveMode = 7;
}

// a, c: the vertical speed (c x 256 + a); b: the gravity (signed); d: 1 sets
// only the gravity, 2 only the speed.
void op_setVerticalMotion() {
    Character* ch = character_current;
    u8 d = script_operands[3];
    if (d != 1) ch->velY = (float)(s16)(script_operands[2] << 8 | script_operands[0]);
    if (d != 2) ch->gravity = (float)(s8)script_operands[1];
}

void op_setVerticalMotionB() {
    Character* ch = character_current;
    u8 a = script_operands[0], b = script_operands[1];
    if (a != 0) ch->velY = script_operands[2] != 0 ? -(float)a : (float)a;
    if (b != 0) ch->gravity = (float)b;
    ch->hopSpeed = (s8)script_operands[3];
}

void op_raise() {
    Character* ch = character_current;
    ch->posY += (float)(script_operands[0] * 100);
    if (script_operands[3] != 0) ch->posY = 1800.0f;
}

void op_setForwardSpeed() { character_current->speed = (float)script_operands[0]; }

// Runs again next frame while the character is higher than a x 50 above ground.
void op_waitLanded() {
    Character* ch = character_current;
    if (ch->heightAboveGround > (float)(script_operands[0] * 50)) {
        ch->scriptWait = SCRIPT_WAIT_LANDING;
        ch->script -= SCRIPT_INSTRUCTION_SIZE;
    }
}

void op_remove() {
    character_current->scriptWait = (s16)SCRIPT_WAIT_REMOVE;
    character_free(character_current, 1);
}

void op_removeSoon() {
    character_current->scriptWait = (s16)SCRIPT_WAIT_REMOVE_SOON;
    character_free(character_current, 1);
}

// b: search below the own slot (0) or all of 0..24; the first character of
// kind a with health is approached in mode 9.
void op_approachKind() {
    s32 from = script_operands[1] == 0 ? character_currentSlot - 1 : CHARACTER_SLOTS - 2;
    for (s32 slot = from; slot >= 0; slot--) {
        Character* other = &characters[slot];
        if (other->kind != script_operands[0] || other->health == 0) continue;
        Character* ch = character_current;
        script_timedMove();
        ch->targetSlot = (u8)slot;
        ch->moveMode = 9;
        ch->scriptWait = 1000;
        return;
    }
}

// The first player's forward speed plus the signed offset c, truncated.
static s32 script_playerSpeedPlus() {
    return math_truncToInt(characters[0].speed + (float)(s8)script_operands[2]);
}

void op_waitMatchPlayerSpeed() {
    s32 v = script_playerSpeedPlus(), least = script_operands[1];
    script_operands[2] = (u8)(least > v ? least : (v < 250 ? v : 250));
    script_timedMove();
}

void op_matchPlayerSpeed() {
    s32 v = script_playerSpeedPlus(), least = script_operands[1], most = script_operands[0];
    s32 s = least > v ? least : (most < v ? most : v);
    character_current->moveSpeedFactor = s == 1 ? 0.5f : (float)s;
}

// d: a least forward speed; with d = 0 the position jitters by up to a/2 and
// b/2 (x 3) either way. A range of 0 leaves its axis alone.
void op_speedOrJitter() {
    Character* ch = character_current;
    u8 a = script_operands[0], b = script_operands[1], d = script_operands[3];
    if (d != 0) {
        if (ch->speed < (float)d) ch->speed = (float)d;
        return;
    }
    if (a != 0) ch->posX += (float)(3 * (s16)(port_traced_random_bits() % a - a / 2));
    if (b != 0) ch->posZ += (float)(3 * (s16)(port_traced_random_bits() % b - b / 2));
}
