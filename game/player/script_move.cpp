// Script opcodes that end a step with a wait and set how the character moves
// meanwhile, and the ones that set its motion directly.

#include <cmath>

#include "game/characters/character.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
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
#include "game/flow/lifecycle.h"
#include "game/core/placement_geometry.h"
#include "game/levels/placement.h"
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
    SCRIPT_WAIT_SETTLING = 100,
    SCRIPT_WAIT_APPROACH = 1000,
    SCRIPT_KIND_BOOSTED = 40,
    BRAIN_BOOST_SPEED = 0x1,
    PATH_PICK_ANY = 255,           // the path pick: a random point of the range
    PATH_PICK_NOT_BACK = 254,      // the same, but never the point just behind
    MOVE_MODE_HELD = 13,           // the path pick leaves the point alone in this mode
    JUMP_FRAMES_LEAST = 12,
    ARRIVE_DISTANCE = 40,
    SIGNAL_TIMER_FLAG = 0x4000,
    WAIT_NO_TURN = 0x40,           // no turning toward the movement
    RIDE_SPEED_LEAST = 5,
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

// The timed move that most of these opcodes share. In multiplayer a kind-40
// character with the boost bit moves 1.4 times as fast.
static void script_timedMove() {
    Character* ch = character_current;
    script_waitAndSpeed();
    if (game_multiplayer != 0 && ch->kind == SCRIPT_KIND_BOOSTED && ch->brain != nullptr &&
        (ch->brain->boostFlags & BRAIN_BOOST_SPEED))
        ch->moveSpeedFactor *= 1.4f;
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

// ---- Spawn-path flights and the path pick

// Entry `entry` of the current character's spawn path (0 the anchor, k + 1
// path point k); null past its end.
static const SpawnPathPoint* script_pathEntry(s32 entry) {
    s32 points = 0;
    const SpawnPathPoint* p = character_spawnPath(character_current->spawnIndex, &points);
    if (p == nullptr || entry < 0 || entry > points) return nullptr;
    return p + entry - 1;
}

static float script_distanceToEntry(const SpawnPathPoint* p) {
    Character* ch = character_current;
    float dx = (float)p->x - ch->posX, dz = (float)p->z - ch->posZ;
    return sqrtf(dx * dx + dz * dz);
}

// b: the point, 255 a random one of the walked range, 254 the same but not
// the point behind the current one. A range of no points keeps the point.
static void script_pathPick(u8 mode) {
    Character* ch = character_current;
    u8 b = script_operands[1];
    if (b == PATH_PICK_ANY || b == PATH_PICK_NOT_BACK) {
        s32 points = 0;
        character_spawnPath(ch->spawnIndex, &points);
        s32 end = ch->pathEnd != 0 ? ch->pathEnd : points;
        u8 range = (u8)(end - ch->pathStart);
        if (ch->moveMode != MOVE_MODE_HELD && range != 0) {
            s32 pick = ch->pathStart + (s32)(port_traced_random_bits() % range);
            if (b == PATH_PICK_ANY) {
                ch->pathPoint = (u8)pick;
            } else {
                s32 avoid = ch->pathStart < ch->pathPoint ? ch->pathPoint - 1 : end - 1;
                if (pick != avoid) ch->pathPoint = (u8)pick;
            }
        }
    } else {
        ch->pathPoint = b;
    }
    script_waitAndSpeed();
    if (ch->pathPoint < ch->pathStart) ch->pathPoint = ch->pathStart;
    script_waitConditions();
    ch->moveMode = mode;
}

void op_pickPathPoint() { script_pathPick(0); }
void op_pickPathPointMode5() { script_pathPick(5); }
void op_pickPathPointMode10() { script_pathPick(10); }
void op_pickPathPointMode11() { script_pathPick(11); }

// A flight to path point b lasting twice the distance over the speed factor,
// at least 12 frames (the speed factor is lowered to match). A point past the
// path's end, or a speed factor of 0, leaves only the timed move.
void op_jumpToPathPoint() {
    Character* ch = character_current;
    script_timedMove();
    ch->pathPoint = script_operands[1];
    const SpawnPathPoint* p = script_pathEntry(ch->pathPoint + 1);
    if (p == nullptr || ch->moveSpeedFactor == 0.0f) return;
    float t = 2.0f * script_distanceToEntry(p) / ch->moveSpeedFactor;
    if (t < (float)JUMP_FRAMES_LEAST) {
        ch->moveSpeedFactor = ch->moveSpeedFactor * t / (float)JUMP_FRAMES_LEAST;
        t = (float)JUMP_FRAMES_LEAST;
    }
    ch->scriptWait = (s16)math_truncToInt(t * (float)SCRIPT_TICKS_PER_FRAME);
    ch->moveMode = 4;
    ch->velY = t * ch->gravity * 0.5f;
}

// The speed factor that covers the distance to the current point in b frames
// (b = 0 keeps it).
void op_timeToPathPoint() {
    Character* ch = character_current;
    script_timedMove();
    const SpawnPathPoint* p = script_pathEntry(ch->pathPoint + 1);
    if (p == nullptr || script_operands[1] == 0) return;
    ch->moveSpeedFactor = 2.0f * script_distanceToEntry(p) / (float)script_operands[1];
}

// Ends the wait at once when the character is already at entry b.
void op_waitArrive() {
    Character* ch = character_current;
    script_timedMove();
    const SpawnPathPoint* p = script_pathEntry(script_operands[1]);
    if (p == nullptr) return;
    if (fabsf((float)p->x - ch->posX) + fabsf((float)p->z - ch->posZ) < (float)ARRIVE_DISTANCE) {
        ch->scriptWait = 0;
        ch->speed = 0.0f;
    }
}

// ---- Waiting until settled

static void script_repeat(u16 wait) {
    character_current->scriptWait = (s16)wait;
    character_current->script -= SCRIPT_INSTRUCTION_SIZE;
}

void op_waitSettled() {
    Character* ch = character_current;
    if (ch->busyState != 0 || ch->heightAboveGround > 5.0f) script_repeat(SCRIPT_WAIT_SETTLING);
}

// Once settled: a, flipped when the behaviour state is set, raises the signal
// bit of the second behaviour timer; then a wait of one frame.
void op_waitSettledSignal() {
    Character* ch = character_current;
    if (ch->busyState != 0 || ch->heightAboveGround != 0.0f) {
        script_repeat(SCRIPT_WAIT_SETTLING);
        return;
    }
    CharacterBrain* brain = ch->brain;
    u8 a = script_operands[0];
    if (brain != nullptr) {
        if (brain->state != 0) a ^= 1;
        if (a != 0) {
            brain->brainTimerB |= SIGNAL_TIMER_FLAG;
            brain->brainTimerBValue = 0;
        }
    }
    ch->scriptWait = SCRIPT_WAIT_SETTLING;
}

// ---- Leaps, zone hits and rides

// A leap reaching the target: the forward speed becomes the speed factor and
// the vertical speed covers the height difference (no speed: nothing).
void op_leapToTarget() {
    Character* ch = character_current;
    if (ch->targetSlot >= CHARACTER_SLOTS || ch->speed == 0.0f) return;
    const Character* t = &characters[ch->targetSlot];
    float dx = t->posX - ch->posX, dz = t->posZ - ch->posZ;
    float time = 2.0f * sqrtf(dx * dx + dz * dz) / ch->speed;
    ch->moveSpeedFactor = ch->speed;
    if (time == 0.0f) return;
    ch->velY = time * ch->gravity / 2.0f + 2.0f * (t->posY - ch->posY) / time;
}

// Hits the character with hit kind a from the direction of its zone's
// placement, every frame until something replaces the script.
void op_zoneHit() {
    Character* ch = character_current;
    s32 angle = 1;
    if (placement_records != nullptr && ch->zoneIndex < placement_count) {
        const Placement* zone = &placement_records[ch->zoneIndex];
        angle = math_angleOfVector(ch->posX - (float)zone->x, (float)zone->z - ch->posZ);
        if (angle == 0) angle = 1;
    }
    character_hit(ch, script_operands[0], angle, -1);
    script_repeat(1);
}

// Follows player 1's ride at the ride's speed; a player on foot or a ride
// slower than 5 switches to script b.
void op_followPlayerRide() {
    Character* ch = character_current;
    Character* p = &characters[0];
    if (p->ownerSlotPlus1 == 0 || p->moveSpeedFactor < (float)RIDE_SPEED_LEAST) {
        ch->scriptId = script_operands[1];
        ch->script = script_find(script_operands[1]) - SCRIPT_INSTRUCTION_SIZE;
        return;
    }
    float v = p->moveSpeedFactor;
    if (p->brain != nullptr) {
        ch->headingTarget = p->brain->moveHeading;
        if (p->brain->runFlag == 0) v *= 0.7f;
    }
    u16 speed = (u16)math_truncToInt(v);
    if (speed <= 16) {
        script_operands[0] = 8;
        script_operands[3] = (u8)(script_operands[3] + 1);
    }
    script_operands[2] = (u8)speed;
    script_timedMove();
    ch->moveMode = 3;
    ch->waitFlags |= WAIT_NO_TURN;
}
