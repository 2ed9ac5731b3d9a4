// Script opcodes that write a character's settings: reaction scripts, ranges,
// flag words, sizes, timers, the script variables and similar values.
#include "game/characters/character.h"
#include "game/characters/character_event_fields.h"
#include "game/characters/character_find.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_slots.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/character_death.h"
#include "game/characters/character_behaviour.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_motion.h"
#include "game/core/math_convert.h"
#include "game/flow/frame_state.h"
#include "game/player/action.h"
#include "port/port_calltrace.h"
#include "port_ram.h"
#include "game/player/script.h"
#include "game/player/script_settings.h"
#include "game/player/script_ops.h"

// Operands a..d as one word, a the highest byte.
static u32 script_operandWord() {
    // Operands 1, 2, 3, 4 give 0x01020304. The casts come before the shifts because a plain byte
    // promotes to a signed int, which a left shift by 24 could overflow.
    return (u32)script_operands[0] << 24 | (u32)script_operands[1] << 16 | (u32)script_operands[2] << 8 |
           script_operands[3];
}

// The word is ORed in, so flags set earlier stay and a word of 0 changes nothing.
// op_clearWaitFlags takes the same word and drops just those bits.
void op_setWaitFlags() { character_current->waitFlags |= script_operandWord(); }
void op_clearWaitFlags() { character_current->waitFlags &= ~script_operandWord(); }

// a: the bits kept; b: the bits set (the high byte ends up clear).
void op_maskMoveFlags() {
    Character* ch = character_current;
    // The mask is a single byte, so bits 8 to 15 are lost whatever a holds, and a bit in b ends up
    // set even if a masks it out. Flags 0x01C3 with a = 0x80 and b = 0x04 become 0x0084.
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
// Changes the number only: the script in progress and its wait carry on. op_variable's operations
// 4 and 5 also switch the script, but they do nothing when the number already matches.
void op_setScriptId() { character_current->scriptId = script_operands[0]; }

// ---- Reaction scripts, ranges and rules

enum : u32 {
    MOVE_FLAG_SIGHT = 0x80,       // op 2's flag
    STRIDE_BASE_MASK = 0x1F00,    // strideLength bits 0..4, seen x 256
    STRIDE_RAMPING = 0x80,        // strideLength: a fixed (ramping) rate
    FORM_NONE = 255,
};

// Filled by script_setSharedFloat and read by op_setTimeScale. A character keeps the value it
// copied, so a later write here reaches it only when the opcode runs again.
GAME_BSS float character_timeScales[CHARACTER_TIME_SCALES];

// The first operand is the high byte: 1, 44 gives 300. Callers that need a signed value cast the
// result to s16, so 255, 156 (0xFF9C) becomes -100.
static u16 script_operandsAB() { return (u16)(script_operands[0] << 8 | script_operands[1]); }
static u16 script_operandsCD() { return (u16)(script_operands[2] << 8 | script_operands[3]); }

void op_setSightScript() {
    Character* ch = character_current;
    ch->scriptOnSightPlayer = script_operands[0];
    // A d of 0 leaves the flag as it was and does not clear it; op_maskMoveFlags can clear it with
    // an operand a that lacks 0x80.
    if (script_operands[3] != 0) ch->moveFlags |= MOVE_FLAG_SIGHT;
}

void op_setSightScriptB() { character_current->scriptOnSightAlert = script_operands[0]; }

void op_setNearScript() {
    Character* ch = character_current;
    ch->scriptOnAttack = script_operands[0];
    // op_setNearRange and op_variable's operation 10 write this field too, so whichever ran last
    // decides the range.
    ch->chaseRange = script_operands[1];
    ch->viewCone = script_operands[2];
}

void op_setNearRange() { character_current->chaseRange = script_operands[0]; }

void op_setWatch() {
    Character* ch = character_current;
    ch->scriptOnWatch = script_operands[0];
    ch->watchRadius = script_operands[1];
    ch->watchKind = script_operands[2];
    ch->scriptForWatched = script_operands[3];
}

void op_setRunScript() { character_current->scriptOnSharpTurn = script_operands[0]; }
void op_setFollowUpScript() { character_current->followScriptId = script_operands[0]; }
void op_setHitReactionRules() { character_current->reactionRuleSet = script_operands[0]; }
void op_setHitResponse() { character_current->reactionOverride = script_operands[0]; }
void op_setReactDelay() { character_current->sightCooldown = (s16)script_operandsAB(); }
void op_setArrivalRange() { character_current->arriveRadius = script_operands[0]; }
void op_setSightHeight() { character_current->sightVertical = script_operands[0]; }
void op_setHitRuleMask() { character_current->hitRuleMask = script_operandWord(); }
void op_setCharacterFlags() { character_current->flagsB |= script_operandWord(); }
void op_clearCharacterFlags() { character_current->flagsB &= ~script_operandWord(); }
void op_setControlFlags() { character_current->flagsC |= script_operandsAB(); }
// Widening to 32 bits before inverting leaves ones in the upper half of the mask, so the flags
// above bit 15 survive. Neither this opcode nor op_setControlFlags can change those.
void op_clearControlFlags() { character_current->flagsC &= ~(u32)script_operandsAB(); }

// ---- Movement animation

void op_setMoveBlend() {
    character_current->moveAnimBlend = (s8)script_operands[0];
    character_current->moveFlags |= script_operands[1];
}

// The movement-animation rates in tenths; d spreads the first at random.
void op_setAnimRates() {
    Character* ch = character_current;
    u8 a = script_operands[0];
    // Adds 0 to d - 1, so a = 20 and d = 5 give 20 to 24; a sum past 255 wraps. The test for 0
    // also guards the modulo against a division by zero, and no random number is drawn in that
    // case.
    if (script_operands[3] != 0) a = (u8)(a + port_traced_random_bits() % script_operands[3]);
    ch->moveAnimRate = a;
    // Drops the fraction a ramp may have left, so the next op_rampStride starts from the whole
    // rate.
    ch->moveAnimRateLow = 0;
    ch->walkSpeed = script_operands[1];
    ch->runSpeed = script_operands[2];
}

// d = 0 sets the stride rate; else it ramps by b.c tenths per retrace.
void op_rampStride() {
    Character* ch = character_current;
    if (script_operands[3] == 0) {
        // The fraction in moveAnimRateLow stays as it is here, and a later ramp adds it in.
        ch->moveAnimRate = script_operands[0];
        return;
    }
    // The rate is 8.8 fixed point: moveAnimRate holds the whole part, moveAnimRateLow the 256ths.
    // The mask strips STRIDE_RAMPING, stored by the previous step, and reads back only 0 to 31.
    // Rate 10 with b = 0, c = 128 and 2 ticks gives 2560 + 256 = 2816, which is 11.0, stored as
    // 0x8B and 0. The s16 cast lets a step count downward: b = 255, c = 128 is 65408, or -128 a
    // tick.
    s32 v = (s16)((((u32)ch->moveAnimRate << 8) & STRIDE_BASE_MASK) +
                  (u32)(script_operands[1] * 256 + script_operands[2]) * game_frameTicks + ch->moveAnimRateLow);
    // A downward ramp stops at 0; without this the negative sum would be split into a large rate.
    if (v < 0) v = 0;
    ch->moveAnimRateLow = (u8)v;
    ch->moveAnimRate = (u8)((v >> 8) | STRIDE_RAMPING);
}

// ---- Sizes and scale

static s16 script_scaled(s16 v, float scale) { return (s16)math_truncToInt((float)v * scale); }

// Operands are unscaled signed sizes, multiplied by the scale the character has when the opcode
// runs: 0, 200 at a scaleX of 1.5 stores a radius of 300. The radius follows scaleX and the height
// scaleY.
void op_setSizeAB() {
    Character* ch = character_current;
    ch->bodyRadius = script_scaled((s16)script_operandsAB(), ch->scaleX);
    ch->bodyHeight = script_scaled((s16)script_operandsCD(), ch->scaleY);
}

void op_setSizeC() { character_current->bodyCentreY = script_scaled((s16)script_operandsAB(), character_current->scaleY); }

void op_setSizeDE() {
    Character* ch = character_current;
    ch->bodyCentreOffset[0] = script_scaled((s16)script_operandsAB(), ch->scaleX);
    ch->bodyCentreOffset[1] = script_scaled((s16)script_operandsCD(), ch->scaleX);
}

void op_setCollisionSize() {
    Character* ch = character_current;
    s16 v = (s16)script_operandsAB();
    // Operand d picks the size. Only centreY is scaled here; the height and radius setters receive
    // the value as the script gave it.
    if (script_operands[3] == 2) ch->centreY = script_scaled(v, ch->scaleY);
    else if (script_operands[3] == 1) character_setCollisionHeight(ch, v);
    else character_setCollisionRadius(ch, v);
}

// The scales in hundredths, the low byte first.
void op_setScale() {
    Character* ch = character_current;
    // The byte order is the reverse of script_operandsAB, so that helper cannot be used: 44, 1 is
    // 300, a scale of 3.0.
    float sx = (float)(s16)(script_operands[0] | script_operands[1] << 8) * 0.01f;
    float sy = (float)(s16)(script_operands[2] | script_operands[3] << 8) * 0.01f;
    ch->scaleX = ch->baseScaleX = sx;
    ch->scaleY = ch->baseScaleY = sy;
    character_setScale(ch, sx, sy);
}

// ---- Single values

void op_setCorpseTimer() { character_current->corpseTimer = script_operands[0]; }
void op_setStatusTimer() { character_current->statusTimer = script_operands[0]; }
// A script can test this value through the queries, with QUERY_BUSY as operand c.
void op_setBusyState() { character_current->busyState = script_operands[0]; }
void op_setIdleStyle() { character_current->idleStyle = script_operands[0]; }
void op_setAlertValue() { character_current->alertValue = script_operands[0]; }
void op_setKindState() { character_current->kindMode = script_operands[0]; }
void op_setClass() { character_current->classId = script_operands[0]; }

void op_setForm() {
    Character* ch = character_current;
    ch->formIndex = script_operands[0] > ch->formListLength ? (u8)FORM_NONE : script_operands[0];
}

void op_setOrbit() {
    Character* ch = character_current;
    ch->circleRadius = script_operands[0];
    ch->circleStep = script_operands[1];
    // Gives 0 to 254, so characters that share a script need not start at the same angle.
    ch->circleAngle = (u8)(port_traced_random_bits() % 255);
}

void op_setAttack() {
    character_current->attack = script_operands[0];
    character_current->attackTimer = (float)script_operands[1];
}

void op_setAttackParam() { character_current->attackParam = script_operands[0]; }

void op_setGroundParams() {
    character_current->groundParamA = script_operands[0];
    character_current->groundParamB = script_operands[1];
}

void op_setGroundWord() {
    const u8* o = script_operands;
    character_events(character_current)->groundParamWord = (u32)o[0] << 24 | (u32)o[1] << 16 | (u32)o[2] << 8 | o[3];
}

void op_setClassParams() {
    CharacterEventFields* f = character_events(character_current);
    f->classParamWord = (s16)(script_operands[0] << 8 | script_operands[1]);
    f->classParamByte = script_operands[2];
    f->leanParam = script_operands[3];
}

void op_setHeightParams() {
    character_current->heightParamA = script_operands[0];
    character_current->heightParamB = script_operands[1];
}

void op_setExtraParams() {
    character_current->extraParamA = script_operands[0];
    character_current->extraParamB = script_operands[1];
}

void op_setZoneBits() {
    Character* ch = character_current;
    // Clears the low three bits and ORs in the operand: 0x15 with a = 2 becomes 0x12. Bits of a
    // above the lowest three are added to those already there, not substituted for them.
    ch->zoneBits = (u16)((ch->zoneBits & ~7u) | script_operands[0]);
}

// d != 0: the second behaviour timer, else the first; c is its signed value.
void op_setBrainTimer() {
    CharacterBrain* brain = character_current->brain;
    // A character can be without a brain, and the opcode then changes nothing.
    if (brain == nullptr) return;
    if (script_operands[3] != 0) {
        brain->brainTimerB = script_operandsAB();
        brain->brainTimerBValue = (s8)script_operands[2];
    } else {
        brain->brainTimerA = script_operandsAB();
        brain->brainTimerAValue = (s8)script_operands[2];
    }
}

void op_setRespawnTimer() {
    u8 n = character_current->spawnIndex;
    // The timer is kept per spawn record, not in the Character. With no timer table, or an index
    // past the records, the write is dropped, as it would land outside the table.
    if (character_spawnTimers != nullptr && n < character_spawnRecordCount) character_spawnTimers[n] = script_operandsAB();
}

// An index past the time-scale table leaves the time scale alone.
void op_setTimeScale() {
    if (script_operands[0] < CHARACTER_TIME_SCALES) character_current->timeScale = character_timeScales[script_operands[0]];
}

void script_setSharedFloat(s32 index, float value) {
    // The index is signed, so it needs the lower bound that op_setTimeScale's byte operand does
    // not.
    if (index >= 0 && index < (s32)CHARACTER_TIME_SCALES) character_timeScales[index] = value;
}

// ---- Script variables and other characters

// The 16-bit bearing from `from` to the current character's path anchor.
static u16 script_bearingToAnchor(const Character* from) {
    s32 count = 0;
    const SpawnPathPoint* p = character_spawnPath(character_current->spawnIndex, &count);
    // Without a path every bearing is 0, so op_variable's operation 8 sees no difference and keeps
    // the direction.
    if (p == nullptr) return 0;
    // The anchor is the entry just before point 0, as in op_respawnNearAnchor. It belongs to the
    // current character's path, whichever character `from` is.
    const SpawnPathPoint* anchor = p - 1;
    return math_angleOfVector((float)anchor->x - from->posX, from->posZ - (float)anchor->z);
}

// The changes operand d makes to a script variable.
enum : u8 {
    VARIABLE_SET = 0,  // to operand a
    VARIABLE_DECREMENT = 1,
    VARIABLE_ADD_TICKS = 2,
    VARIABLE_INCREMENT = 3,
    VARIABLE_SUBTRACT_TICKS = 4,
    VARIABLE_SUBTRACT_FACTOR = 5,  // the frame factor x 100
    VARIABLE_ADD_FACTOR = 6,
};

// Operand a matters only to VARIABLE_SET. The variables are unsigned and wrap: decrementing 0
// gives 0xFFFFFFFF, which query_value casts to -1, so a script can still test for "below 0". The
// tick changes follow game_frameTicks, not the number of calls.
static void variable_update(u32* v) {
    switch (script_operands[3]) {
    case VARIABLE_SET: *v = script_operands[0]; break;
    case VARIABLE_DECREMENT: *v -= 1; break;
    case VARIABLE_ADD_TICKS: *v += game_frameTicks; break;
    case VARIABLE_INCREMENT: *v += 1; break;
    case VARIABLE_SUBTRACT_TICKS: *v -= game_frameTicks; break;
    case VARIABLE_SUBTRACT_FACTOR: *v -= character_frameFactor100; break;
    case VARIABLE_ADD_FACTOR: *v += character_frameFactor100; break;
    default: break;
    }
}

// b <= 1: the current character, else the one with id b - 2; c picks the
// operation (1-3 the script variables, 4-5 a script restart, 6-11 values).
void op_variable() {
    Character* ch = character_current;
    // Operations 1 to 7 act on s, the character b selects; 8 to 11 act on ch whatever b says,
    // although an id that is not found still ends the opcode before them.
    Character* s = ch;
    if (script_operands[1] > 1) {
        // Values 0 and 1 mean the current character, so ids are stored 2 higher: b = 5 looks for
        // id 3.
        s32 slot = character_slotOfId(script_operands[1] - 2);
        if (slot < 0) return;
        s = &characters[slot];
    }
    u8 a = script_operands[0], c = script_operands[2];
    switch (c) {
    case 1:
    case 2:
    case 3: variable_update(&s->scriptVar[c - 1]); break;
    case 4:
    case 5: {
        // A character already on this script is left alone, so repeating the opcode does not send
        // it back to the start or cancel its wait.
        if (s->scriptId == a) break;
        // Opened before script_find, which receives the id but not s, and held to the end of this
        // block; keep that order.
        const CharacterScope current(s, character_slotOf(s));
        s->scriptId = a;
        s->script = script_find(a);
        // The wait belonged to the old script; left in place, it would carry over to the new one.
        s->scriptWait = 0;
        break;
    }
    case 6: s->auxValue = (float)a; break;
    case 7: s->lateralSpeed = 0.0f; break;
    case 8: {
        if (ch->targetSlot >= CHARACTER_SLOTS) break;
        u16 diff = (u16)(script_bearingToAnchor(ch) - script_bearingToAnchor(&characters[ch->targetSlot]));
        // The difference wraps at 16 bits, a full turn, so bit 15 marks it as negative. Bearings
        // 0x1000 for ch and 0x3000 for the target give 0xE000 and set the direction; swapped they
        // give 0x2000 and leave it.
        if (diff & 0x8000) ch->pathDir = a;
        break;
    }
    // Operand d is the high byte of the number here, not a change code as in operations 1 to 3: a
    // = 44 and d = 1 give 300.
    case 9: ch->moveAnim = (u16)(a + script_operands[3] * 256); break;
    // The sum wraps at 256, so a large a acts as a subtraction: sight range 100 with a = 250 gives
    // 94.
    case 10: ch->chaseRange = (u8)(ch->sightRange + a); break;
    case 11: ch->chaseVertical = a; break;
    default: break;
    }
}

GAME_BSS u16 script_controllerFlags[4];
GAME_BSS s16 script_sharedValues[3];

// The script's parameter table: its place in the Character and its length
// are not known, so writes are dropped and reads give 0.
void script_setParameter(Character*, s32, u32) { port_left_out("script_setParameter"); }
u32 script_getParameter(Character*, s32) { return (u32)port_left_out("script_getParameter"); }
// The route table that message 89 writes is not known.
void script_setRouteByte(s32, s32) { port_left_out("script_setRouteByte"); }
