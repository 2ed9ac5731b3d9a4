// The query opcodes: a value of player 1's character or of the current one,
// selected by operand c, compared with operand d by operand b.
#include "game/characters/character.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/player/script.h"
#include "game/player/script_ops.h"

enum : s32 {
    QUERY_TWO_PI_BYTES = 256,
};

// The values operand c selects, of the character S queried.
enum : u8 {
    QUERY_SPEED = 0,
    QUERY_VARIABLE_1 = 1,  // 1..3: S's script variables
    QUERY_VARIABLE_2 = 2,
    QUERY_VARIABLE_3 = 3,
    QUERY_HEIGHT = 4,
    QUERY_MOVE_SPEED = 5,
    QUERY_FACING_ANGLE = 6,
    QUERY_CARRYING = 7,
    QUERY_REACTION_TIMER = 8,
    QUERY_ALT_STANCE = 9,  // 2 while acting in the other stance, else 0
    QUERY_ABOVE_GROUND = 10,
    QUERY_PLAYER1_STATE = 11,
    QUERY_PLAYER1_REACTION = 12,
    QUERY_GROUND_FLAG = 13,
    QUERY_FRONTEND_STATUS = 14,
    QUERY_TARGET_KIND = 15,  // of the current character's target
    QUERY_HEALTH = 16,
    QUERY_TARGET_SCRIPT = 17,
    QUERY_BUSY = 18,
};

// The tests operand b selects: how the value compares with operand d.
enum : u8 {
    QUERY_EQUAL = 0,
    QUERY_NOT_EQUAL = 1,
    QUERY_BELOW = 2,
    QUERY_ABOVE = 3,
    QUERY_AT_MOST = 4,
    QUERY_AT_LEAST = 5,
};

static s32 query_targetValue(s32 which) {
    u8 slot = character_current->targetSlot;
    if (slot >= CHARACTER_SLOTS) return 0;
    return which == QUERY_TARGET_KIND ? characters[slot].kind : characters[slot].scriptId;
}

// The angle, 0..128 byte-angle units, between S's facing and the direction
// from the current character to S.
static s32 query_facingAngle(const Character* s) {
    Character* ch = character_current;
    float a = math_atan2(s->posX - ch->posX, s->posZ - ch->posZ);
    s32 bearing = math_truncToInt(a * (float)QUERY_TWO_PI_BYTES / MATH_TWO_PI);
    s32 v = (bearing - (((u16)s->heading >> 8) - 64)) & 255;
    return v > 128 ? 256 - v : v;
}

// The value selected by c; false with `known` clear for a c not in the table.
static s32 query_value(const Character* s, u8 c, bool* known) {
    const CharacterBrain* p1 = characters[0].brain;
    *known = true;
    switch (c) {
    case QUERY_SPEED: return math_truncToInt(s->speed);
    case QUERY_VARIABLE_1:
    case QUERY_VARIABLE_2:
    case QUERY_VARIABLE_3: return (s32)s->scriptVar[c - QUERY_VARIABLE_1];
    case QUERY_HEIGHT: return math_truncToInt(s->posY);
    case QUERY_MOVE_SPEED: return math_truncToInt(s->moveSpeedFactor);
    case QUERY_FACING_ANGLE: return query_facingAngle(s);
    case QUERY_CARRYING: return s->carrying;
    case QUERY_REACTION_TIMER: return s->reactionTimer;
    case QUERY_ALT_STANCE: return s->brain != nullptr && s->brain->actionTimer != 0 && s->brain->altStance != 0 ? 2 : 0;
    case QUERY_ABOVE_GROUND: return math_truncToInt(s->heightAboveGround);
    case QUERY_PLAYER1_STATE: return p1 != nullptr ? p1->state : 0;
    case QUERY_PLAYER1_REACTION: return p1 != nullptr ? p1->reactionByte : 0;
    // The ground-flag byte and the front end's status byte have no home in
    // the records yet: they read 0.
    case QUERY_GROUND_FLAG:
    case QUERY_FRONTEND_STATUS: return 0;
    case QUERY_TARGET_KIND:
    case QUERY_TARGET_SCRIPT: return query_targetValue(c);
    case QUERY_HEALTH: return s->health;
    case QUERY_BUSY: return s->busyState;
    default: *known = false; return 0;
    }
}

bool script_queryValue(const Character* s) {
    bool known;
    s32 v = query_value(s, script_operands[2], &known);
    if (!known) return false;
    s32 d = script_operands[3];
    switch (script_operands[1]) {
    case QUERY_EQUAL: return d == v;
    case QUERY_NOT_EQUAL: return d != v;
    case QUERY_BELOW: return d > v;
    case QUERY_ABOVE: return d < v;
    case QUERY_AT_MOST: return d >= v;
    case QUERY_AT_LEAST: return d <= v;
    default: return false;
    }
}

void op_ifPlayerQuery() {
    if (script_queryValue(&characters[0])) script_jumpToOperandA();
}

void op_switchIfPlayerQuery() {
    if (script_queryValue(&characters[0])) script_switchToOperandA();
}

void op_ifSelfQuery() {
    if (script_queryValue(character_current)) script_jumpToOperandA();
}

void op_switchIfSelfQuery() {
    if (script_queryValue(character_current)) script_switchToOperandA();
}
