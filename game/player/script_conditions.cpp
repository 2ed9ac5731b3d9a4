// Script opcodes that jump on the map, the controllers, coordinates, the
// spawn path and distances to other characters.
#include <cmath>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_behaviour.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_find.h"
#include "game/characters/character_spawn.h"
#include "game/core/math_convert.h"
#include "game/flow/lifecycle.h"
#include "game/particles/pad_state.h"
#include "game/player/script.h"
#include "game/player/script_ops.h"

enum : u32 {
    SCRIPT_CONTROLLERS = 4,
    SCRIPT_RANGE_UNIT = 8,       // operand ranges are in 8 world units
    SCRIPT_RANGE_SIGHT = 255,    // op 166: the range is the sight range
    SCRIPT_POINT_LAST = 255,     // op 144: the path's last point
    SCRIPT_NEAR_SLOTS = 25,      // op 158 looks at slots 0..24
    SCRIPT_WAYPOINT_NONE = 255,
};

static float script_distanceXZ(const Character* a, const Character* b) {
    float dx = b->posX - a->posX, dz = b->posZ - a->posZ;
    return sqrtf(dx * dx + dz * dz);
}

void op_ifMap() {
    if (game_currentMap == (u32)(script_operands[1] * 256 + script_operands[2])) script_jumpToOperandA();
}

// A controller index past the four controllers reads no buttons.
void op_ifButtonsHeld() {
    u32 mask = script_operands[1] * 256 + script_operands[2];
    u8 pad = script_operands[0];
    u32 held = pad < SCRIPT_CONTROLLERS ? pad_players[pad].buttons : 0;
    if ((held & mask) == mask) script_jump(script_operands[3]);
}

void op_ifMultiplayerOrOwned() {
    if (game_multiplayer != 0 || characters[0].ownerSlotPlus1 != 0) script_jumpToOperandA();
}

void op_ifNoHitCooldown() {
    Character* ch = character_current;
    if (ch->hitCooldown == 0) script_jumpToOperandA();
    if (script_operands[1] != 0) ch->hitCooldown = 0;
}

// d bit 0: the current character (else player 1's); bit 1: its x (else its y).
void op_ifCoordinateBelow() {
    u8 d = script_operands[3];
    const Character* ch = (d & 1) ? character_current : &characters[0];
    s16 value = (s16)math_truncToInt((d & 2) ? ch->posX : ch->posY);
    s16 threshold = (s16)(script_operands[1] * 256 + script_operands[2]);
    if (value < threshold) script_jumpToOperandA();
}

// Entry `entry` of the character's spawn path (0: the anchor); null past its end.
static const SpawnPathPoint* script_pathEntry(const Character* ch, s32 entry) {
    s32 points = 0;
    const SpawnPathPoint* p = character_spawnPath(ch->spawnIndex, &points);
    if (p == nullptr || entry < 0 || entry > points) return nullptr;
    return p + entry - 1;
}

void op_ifPathTag() {
    Character* ch = character_current;
    u8 owner = ch->ownerSlotPlus1;
    const Character* o = owner != 0 && owner <= CHARACTER_SLOTS ? &characters[owner - 1] : ch;
    const SpawnPathPoint* e = script_pathEntry(o, o->pathPoint + script_operands[3]);
    if (e == nullptr) return;
    if (e->tag == script_operands[1]) script_operands[2] ^= 1;
    if (script_operands[2] != 0) script_jumpToOperandA();
}

// a: the id; c != 0 sets that character's guard timer to b, else jumps to b
// while it reacts.
void op_ifCharacterReacting() {
    s32 slot = character_slotOfId(script_operands[0]);
    if (slot < 0) return;
    Character* t = &characters[slot];
    if (script_operands[2] != 0) {
        t->guardTimer = script_operands[1];
    } else if (t->reactionTimer != 0) {
        script_jump(script_operands[1]);
    }
}

// Compares the point before the current one (against the walking direction,
// wrapped into the path) with b; c picks =, !=, > or <.
void op_ifPreviousPathPoint() {
    Character* ch = character_current;
    s32 points = 0;
    if (character_spawnPath(ch->spawnIndex, &points) == nullptr) return;
    s32 prev = ch->pathPoint - (s8)ch->pathDir;
    if (prev < 0) prev += points;
    else if (prev > points - 1) prev -= points;
    s32 e = script_operands[1] == SCRIPT_POINT_LAST ? points - 1 : script_operands[1];
    bool holds;
    switch (script_operands[2]) {
    case 0: holds = prev == e; break;
    case 1: holds = prev != e; break;
    case 2: holds = prev > e; break;
    default: holds = prev < e; break;
    }
    if (holds) script_jumpToOperandA();
}

void op_ifAnyoneNear() {
    Character* ch = character_current;
    float range = (float)(script_operands[3] * SCRIPT_RANGE_UNIT);
    for (s32 slot = 0; slot < (s32)SCRIPT_NEAR_SLOTS; slot++) {
        const Character* o = &characters[slot];
        if (o == ch || o->classId == 0) continue;
        if (script_distanceXZ(ch, o) < range) {
            script_jumpToOperandA();
            return;
        }
    }
}

// The horizontal distance to path point b against d x 8 (c = 0: nearer, else
// farther). A point past the path's end is ignored.
void op_ifPathPointDistance() {
    Character* ch = character_current;
    const SpawnPathPoint* p = script_pathEntry(ch, script_operands[1] + 1);
    if (p == nullptr) return;
    float dx = (float)p->x - ch->posX, dz = (float)p->z - ch->posZ;
    float dist = sqrtf(dx * dx + dz * dz);
    float range = (float)(script_operands[3] * SCRIPT_RANGE_UNIT);
    if (script_operands[2] == 0 ? dist < range : dist > range) script_jumpToOperandA();
}

void op_ifCurrentPathPointDistance() {
    script_operands[1] = character_current->pathPoint;
    op_ifPathPointDistance();
}

// b: nearer (0) or farther (1); c: horizontal, three-dimensional or height.
void op_ifTargetDistance() {
    Character* ch = character_current;
    if (ch->targetSlot >= CHARACTER_SLOTS) return;
    const Character* t = &characters[ch->targetSlot];
    float dist;
    if (script_operands[2] == 0) {
        dist = script_distanceXZ(ch, t);
    } else if (script_operands[2] == 1) {
        float dx = t->posX - ch->posX, dy = t->posY - ch->posY, dz = t->posZ - ch->posZ;
        dist = sqrtf(dx * dx + dy * dy + dz * dz);
    } else {
        dist = fabsf(t->posY - ch->posY);
    }
    u8 d = script_operands[3];
    float range = (float)((d == SCRIPT_RANGE_SIGHT ? ch->sightRange : d) * SCRIPT_RANGE_UNIT);
    if (script_operands[1] == 0 && dist < range) script_jumpToOperandA();
    if (script_operands[1] == 1 && dist > range) script_jumpToOperandA();
}

// c != 0: the target, else player 1's character; not itself, and not an
// owned class-1 character.
void op_ifCharacterNear() {
    Character* ch = character_current;
    s32 slot = script_operands[2] != 0 ? ch->targetSlot : 0;
    if (slot == character_currentSlot || slot >= (s32)CHARACTER_SLOTS) return;
    const Character* o = &characters[slot];
    if (o->classId == 1 && o->ownerSlotPlus1 != 0) return;
    if (script_distanceXZ(ch, o) < (float)(script_operands[3] * SCRIPT_RANGE_UNIT)) script_jumpToOperandA();
}

// ---- Headings, the behaviour record and the route

// The bearing from the current character to `t`, a 16-bit angle.
static u16 script_bearingTo(const Character* t) {
    Character* ch = character_current;
    return math_angleOfVector(t->posX - ch->posX, ch->posZ - t->posZ);
}

static Character* script_targetOrNull() {
    u8 slot = character_current->targetSlot;
    return slot < CHARACTER_SLOTS ? &characters[slot] : nullptr;
}

// b != 0: the wanted heading; b = 0: the heading relative to the bearing to
// the target. Jumps when that byte angle lies in c..d (exclusive).
void op_ifHeadingInRange() {
    Character* ch = character_current;
    u8 angle;
    if (script_operands[1] != 0) {
        angle = (u8)((u16)ch->headingTarget >> 8);
    } else {
        Character* t = script_targetOrNull();
        if (t == nullptr) return;
        angle = (u8)((u16)(ch->heading - script_bearingTo(t)) >> 8);
    }
    u8 c = script_operands[2], d = script_operands[3];
    if ((u8)(angle - c) < (u8)(d - c)) script_jumpToOperandA();
}

// Jumps when the bearing to the target lies within b byte-angle units of the
// target's heading (the target faces away).
void op_ifBehindTarget() {
    Character* t = script_targetOrNull();
    if (t == nullptr) return;
    u8 b = script_operands[1];
    u8 v = (u8)(b - ((u16)t->heading >> 8) + (script_bearingTo(t) >> 8));
    if (v < 2 * b) script_jumpToOperandA();
}

void op_ifMultiplayerFlag() {
    if (game_multiplayer == 0) return;
    CharacterBrain* brain = character_current->brain;
    if (script_operands[1] != 0 || (brain != nullptr && brain->sideNumber != 0)) script_jumpToOperandA();
}

void op_ifBrainByte() {
    CharacterBrain* brain = character_current->brain;
    if (brain != nullptr && brain->markByte == script_operands[1]) script_operands[2] ^= 1;
    if (script_operands[2] != 0) script_jumpToOperandA();
}

// c = 0: the target's animation frame is below b; c = 1: above it.
void op_ifTargetAnimFrame() {
    Character* t = script_targetOrNull();
    if (t == nullptr || t->anim == nullptr) return;
    float f = ((const AnimationState*)t->anim)->frame[0], b = (float)script_operands[1];
    if ((script_operands[2] == 0 && f < b) || (script_operands[2] == 1 && f > b)) script_jumpToOperandA();
}

void op_ifRouteDone() {
    Character* ch = character_current;
    if (ch->routeTarget != SCRIPT_WAYPOINT_NONE && ch->routeStart != ch->routeTarget) return;
    ch->flagsC |= CONTROL_ROUTE_DONE;
    script_jumpToOperandA();
}
