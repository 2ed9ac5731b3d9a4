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

static s32 query_targetValue(s32 which) {
    u8 slot = character_current->targetSlot;
    if (slot >= CHARACTER_SLOTS) return 0;
    return which == 15 ? characters[slot].kind : characters[slot].scriptId;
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
    case 0: return math_truncToInt(s->speed);
    case 1:
    case 2:
    case 3: return (s32)s->scriptVar[c - 1];
    case 4: return math_truncToInt(s->posY);
    case 5: return math_truncToInt(s->moveSpeedFactor);
    case 6: return query_facingAngle(s);
    case 7: return s->carrying;
    case 8: return s->reactionTimer;
    case 9: return s->brain != nullptr && s->brain->actionTimer != 0 && s->brain->altStance != 0 ? 2 : 0;
    case 10: return math_truncToInt(s->heightAboveGround);
    case 11: return p1 != nullptr ? p1->state : 0;
    case 12: return p1 != nullptr ? p1->reactionByte : 0;
    // The ground-flag byte and the front end's status byte have no home in
    // the records yet: they read 0.
    case 13:
    case 14: return 0;
    case 15:
    case 17: return query_targetValue(c);
    case 16: return s->health;
    case 18: return s->busyState;
    default: *known = false; return 0;
    }
}

bool script_queryValue(const Character* s) {
    bool known;
    s32 v = query_value(s, script_operands[2], &known);
    if (!known) return false;
    s32 d = script_operands[3];
    switch (script_operands[1]) {
    case 0: return d == v;
    case 1: return d != v;
    case 2: return d > v;
    case 3: return d < v;
    case 4: return d >= v;
    case 5: return d <= v;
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
