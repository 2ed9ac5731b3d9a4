// Script opcodes that choose, step and rewrite the points of the current
// character's spawn path.
#include <cmath>

#include "game/characters/character.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
#include "game/core/math_interp.h"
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
#include "game/core/math_trig.h"
#include "game/flow/waypoint_routes.h"
#include "port/port_calltrace.h"
#include "game/player/script_turn.h"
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
    case 3: p->tag = value; break;
    default: break;
    }
}

// ---- Facing and placing path points

enum : s32 {
    NEAR_PLAYER_LIMIT = 1180,   // op 180: a player farther out measures from the origin
    NEAR_PLAYER_CLAMP = 1200,
    NEAR_PLAYER_DISTANCE = 550,
    RESPAWN_KIND = 58,
    RESPAWN_SPREAD = 500,
};

// Faces the current path point; a turn wider than the preset's least turn
// starts the preset's turn animation at rate b.
void op_facePathPoint() {
    Character* ch = character_current;
    const SpawnPathPoint* p = script_pathPoint(ch->pathPoint);
    if (p == nullptr) return;
    ch->headingTarget = (s16)math_angleOfVector((float)p->x - ch->posX, ch->posZ - (float)p->z);
    s32 diff = (s8)((u16)(ch->headingTarget - ch->scriptHeading) >> 8);
    if (diff < 0) diff = -diff;
    s32 preset = script_operands[0] - 1;
    if (preset < 0 || preset >= TURN_PRESETS) return;
    if (diff > turnPreset_byte(preset, TURN_PRESET_LEAST)) {
        ch->turnAnimSpeed = script_operands[1];
        character_startTurnAnimation(ch, diff, preset);
    }
}

// Point a & 63 := a point beside the target: forward (b, d high) and sideways
// (c, d low), turned by the target's heading (mode 0), not turned (1), or
// turned by the direction from the target (2, 3).
void op_pathPointNearTarget() {
    Character* ch = character_current;
    u8 a = script_operands[0], d = script_operands[3];
    SpawnPathPoint* p = script_pathPoint(a & 63);
    if (p == nullptr || ch->targetSlot >= CHARACTER_SLOTS) return;
    const Character* t = &characters[ch->targetSlot];
    float f = (float)(((s8)script_operands[1] * 16 + (d >> 4)) * 8);
    float s = (float)(((s8)script_operands[2] * 16 + (d & 15)) * 8);
    float cs = 1.0f, sn = 0.0f;
    u32 mode = a >> 6;
    if (mode == 0) {
        u32 angle = (((u16)t->heading >> 8) - 64) & 255;
        cs = math_cosByte(angle);
        sn = math_sinByte(angle);
    } else if (mode >= 2) {
        float angle = math_atan2(ch->posX - t->posX, ch->posZ - t->posZ);
        cs = math_cosf(angle);
        sn = math_sinf(angle);
    }
    p->x = (s16)math_truncToInt(t->posX + f * cs + s * sn);
    p->y = (s16)math_truncToInt(t->posY);
    p->z = (s16)math_truncToInt(t->posZ + s * cs - f * sn);
}

// Point a := a random point 550 units from player 1's character (from the
// origin when that character is far out); its height is kept.
void op_pathPointNearPlayer() {
    SpawnPathPoint* p = script_pathPoint(script_operands[0]);
    if (p == nullptr) return;
    s32 px = (s16)math_truncToInt(characters[0].posX), pz = (s16)math_truncToInt(characters[0].posZ);
    if (px < -NEAR_PLAYER_LIMIT || px > NEAR_PLAYER_LIMIT || pz < -NEAR_PLAYER_LIMIT || pz > NEAR_PLAYER_LIMIT)
        px = pz = 0;
    s32 theta = (u16)port_traced_random_bits();
    float offset[3];
    math_polarOffset(offset, theta, 0.0f, (float)NEAR_PLAYER_DISTANCE);
    s32 x = math_truncToInt((float)px + offset[0]), z = math_truncToInt((float)pz + offset[2]);
    math_clampInt(&x, -NEAR_PLAYER_CLAMP, NEAR_PLAYER_CLAMP);
    math_clampInt(&z, -NEAR_PLAYER_CLAMP, NEAR_PLAYER_CLAMP);
    p->x = (s16)x;
    p->z = (s16)z;
}

// c != 0: the character stops counting as any kind; c = 0: it becomes kind
// 58 somewhere within 250 units of its path's anchor.
void op_respawnNearAnchor() {
    Character* ch = character_current;
    if (script_operands[2] != 0) {
        ch->kind = 255;
        return;
    }
    ch->kind = RESPAWN_KIND;
    u32 r1 = port_traced_random_bits(), r2 = port_traced_random_bits();
    s32 count = 0;
    const SpawnPathPoint* path = script_path(&count);
    if (path == nullptr) return;
    const SpawnPathPoint* anchor = path - 1;
    ch->posX = (float)(anchor->x + (s32)(r1 % RESPAWN_SPREAD) - RESPAWN_SPREAD / 2);
    ch->posZ = (float)(anchor->z + (s32)(r2 % RESPAWN_SPREAD) - RESPAWN_SPREAD / 2);
}

// The route step's next waypoint in wander mode: of the links of the current
// waypoint other than the one the character came from, the one with the
// smallest random draw; 255 when there is none (a dead end).
static s32 script_wanderLink(const Character* ch) {
    if (waypoints == nullptr || ch->routeStart >= waypointCount) return WAYPOINT_NONE_INDEX;
    const Waypoint* w = &waypoints[ch->routeStart];
    s32 best = WAYPOINT_NONE_INDEX;
    float smallest = 10.0f;
    for (s32 i = 0; i < WAYPOINT_LINKS && w->links[i] != WAYPOINT_NONE_INDEX; i++) {
        if (w->links[i] == ch->routePrevious) continue;
        float draw = port_traced_random_float();
        if (draw < smallest) {
            smallest = draw;
            best = w->links[i];
        }
    }
    return best;
}

// a = 1 wanders from link to link, otherwise the character walks the waypoint
// graph toward routeTarget (avoiding routeTarget2). The next waypoint, moved
// sideways by up to twice its radius, becomes path point 0.
void op_routeStep() {
    Character* ch = character_current;
    bool wander = script_operands[0] == 1;
    if (!wander) {
        if (ch->routeStart == ch->routeTarget) {
            ch->flagsC |= CONTROL_ROUTE_DONE;
            ch->routeStamp = 0;
            return;
        }
        if (ch->routeTarget == WAYPOINT_NONE_INDEX) ch->routeStamp = 0;
    }
    ch->flagsC &= ~(u32)CONTROL_ROUTE_DONE;
    s32 count = 0;
    SpawnPathPoint* path = script_path(&count);
    if (path == nullptr || count < 2) return;

    s32 has1 = ch->routeTarget != WAYPOINT_NONE_INDEX, has2 = ch->routeTarget2 != WAYPOINT_NONE_INDEX;
    s32 next;
    if (ch->routeStart == WAYPOINT_NONE_INDEX) {
        if (wander && ch->routePrevious != WAYPOINT_NONE_INDEX) {
            next = ch->routePrevious;
        } else {
            if (wander) has1 = has2 = 0;
            next = waypoint_routeStep(has1, has2, &ch->routeTarget, &ch->routeTarget2, ch->posX, ch->posY, ch->posZ);
        }
    } else if (wander) {
        next = script_wanderLink(ch);
        if (next == WAYPOINT_NONE_INDEX) {
            ch->flagsC |= CONTROL_ROUTE_DONE;
            next = ch->routePrevious;
        }
    } else {
        next = waypoint_route(ch->routeStart, has1, has2, &ch->routeTarget, &ch->routeTarget2);
    }
    if (next == WAYPOINT_NONE_INDEX) return;

    ch->pathPoint = 0;
    if (next < 0 || next >= waypointCount) return;  // no position to walk to
    float px = 0.0f, py = 0.0f, pz = 0.0f;
    waypoint_getPosition(next, &px, &py, &pz);
    ch->routeStamp = (u16)waypoint_lastDistance;
    ch->routePrevious = ch->routeStart;
    ch->routeStart = (u8)next;

    float dx = px - ch->posX, dz = pz - ch->posZ;
    float d = sqrtf(dx * dx + dz * dz);
    if (d > 1.0f) {
        float f = 2.0f * (float)waypoints[next].radius * port_traced_random_float() / d;
        px -= dz * f;
        pz += dx * f;
    }
    path[0].x = (s16)math_truncToInt(px);
    path[0].y = (s16)math_truncToInt(py);
    path[0].z = (s16)math_truncToInt(pz);
}
