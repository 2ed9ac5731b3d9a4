// Script opcodes that choose, step and rewrite the points of the current
// character's spawn path.
#include "game/characters/character.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
#include "game/player/script.h"
#include "game/player/script_ops.h"

enum : u8 {
    PATH_POINT_CURRENT = 250,  // op 153's operand a: keep the current point
};

// The current character's path and its point count (0 and null without one).
// The list lives in the level's RAM, so the opcodes may rewrite it.
static SpawnPathPoint* script_path(s32* count) {
    return (SpawnPathPoint*)character_spawnPath(character_current->spawnIndex, count);
}

// Path point `index`, or null when the path has no such point.
static SpawnPathPoint* script_pathPoint(s32 index) {
    s32 count = 0;
    SpawnPathPoint* path = script_path(&count);
    if (path == nullptr || index < 0 || index >= count) return nullptr;
    return &path[index];
}

void op_setPathPoint() { character_current->pathPoint = script_operands[0]; }

void op_setPathRange() {
    character_current->pathStart = script_operands[0];
    character_current->pathEnd = script_operands[1];
}

// The next point in the walking direction, wrapping at the end; an end of 0
// (no points) keeps the point.
void op_stepPathPoint() {
    Character* ch = character_current;
    s32 count = 0;
    script_path(&count);
    s32 end = ch->pathEnd != 0 ? ch->pathEnd : count;
    if (end <= 0) return;
    s32 next = ((ch->pathPoint + ch->pathDir + end) & 0xFF) % end;
    if (next < ch->pathStart) next = ch->pathStart;
    ch->pathPoint = (u8)next;
}

// a: 0 sets the direction to b, 1 reverses it, 2 reverses it and steps
// (one point, plus d more) inside the first c points (0: all of them).
void op_pathDirection() {
    Character* ch = character_current;
    u8 mode = script_operands[0];
    if (mode == 0) {
        ch->pathDir = script_operands[1];
    } else if (mode == 1) {
        ch->pathDir = (u8)-(s8)ch->pathDir;
    } else if (mode == 2) {
        s32 count = 0;
        script_path(&count);
        s32 m = script_operands[2] != 0 ? script_operands[2] : count;
        s32 dir = -(s8)ch->pathDir;
        ch->pathDir = (u8)dir;
        s32 extra = script_operands[3];
        s32 p = ch->pathPoint + (s8)ch->pathDir + ((s8)ch->pathDir <= 0 ? -extra : extra);
        if (p >= m) {
            p -= m;
        } else if (p < 0) {
            p += m;
        }
        ch->pathPoint = (u8)p;
    }
}

void op_teleportToPathPoint() {
    Character* ch = character_current;
    if (script_operands[0] != PATH_POINT_CURRENT) ch->pathPoint = script_operands[0];
    const SpawnPathPoint* p = script_pathPoint(ch->pathPoint);
    if (p == nullptr) return;
    ch->posX = p->x;
    ch->posY = p->y;
    ch->posZ = p->z;
}

// Coordinate b (0 x, 1 y, 2 z, 3 tag) of point a := c x 256 + d, c signed.
void op_setPathCoordinate() {
    SpawnPathPoint* p = script_pathPoint(script_operands[0]);
    if (p == nullptr) return;
    s16 value = (s16)((s8)script_operands[2] * 256 + script_operands[3]);
    switch (script_operands[1]) {
    case 0: p->x = value; break;
    case 1: p->y = value; break;
    case 2: p->z = value; break;
    case 3: p->unused = value; break;
    default: break;
    }
}
