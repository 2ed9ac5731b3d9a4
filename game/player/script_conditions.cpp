// Script opcodes that jump on the map, the controllers, coordinates, the
// spawn path and distances to other characters.
#include <cmath>

#include "game/characters/character.h"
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
    if (e->unused == script_operands[1]) script_operands[2] ^= 1;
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
