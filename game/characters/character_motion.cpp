// The motion helpers: every rate here is multiplied by the current
// character's frame factor (1.0 at the nominal rate).
#include "game/characters/character_motion.h"

#include <cmath>

#include "game/characters/character_spawn.h"
#include "game/characters/character_update.h"
#include "game/collision/collision_props.h"
#include "game/core/math_trig.h"
#include "game/flow/lifecycle.h"
#include "game/particles/pad_state.h"
#include "game/player/action.h"
#include "game/player/action_entries.h"
#include "port_ram.h"

// Changes a character's speed, height and position for one update pass, with rates scaled by the
// shared frame factor. Gravity moves the character, and character_setGroundHeight puts it back on
// the floor and stores the height that decides which gravity branch runs next. character_pushApart
// clears the three variables declared here, then calls character_pushOut for each overlap, which
// fills them in and moves the character. The other functions give distances and angles or drift a
// character along a path.
GAME_BSS2 u32 character_bumpedThisPass;
GAME_BSS2 u8 character_hardPusher;
GAME_BSS2 u8 character_standOnSlot;

namespace {

constexpr u32 CLASS_PLAYER = 1;
constexpr float FALL_LIMIT = -500.0f;
// Beyond this squared distance from the nearest path point the drift takes a neighbour of it.
constexpr s32 DRIFT_FAR_SQ = 28001;
constexpr float GRAVITY_SUBSTEP = 0.1f;

// Character flag bits.
constexpr u32 A_LANDED = 1u << 15;
constexpr u32 A_HOP_SPEED = 1u << 7;
constexpr u32 B_HARD_PUSHER = 1u << 4;
constexpr u32 B_RANK = 1u << 0;
constexpr u32 B_DEAD = 1u << 9;
constexpr u32 B_STAND_ON = 1u << 10;
constexpr u32 B_BOUNCES = 1u << 11;
constexpr u32 B_MESH = 1u << 14;
constexpr u32 B_HELD = 1u << 15;
constexpr u32 B_STOPS_ON_LANDING = 1u << 16;
constexpr u32 B_NO_PUSH = 1u << 24;
constexpr u32 B_PUSH_FIRST_ONLY = 1u << 25;

bool reacting(const Character* ch) { return ch->reactionTimer != 0; }

// Dead counts 2 and the rank bit 1, so ranks run from 0 to 3. A character is not moved by one of
// lower rank.
s32 pushRank(const Character* ch) { return ((ch->flagsB & B_DEAD) ? 2 : 0) | (s32)(ch->flagsB & B_RANK); }

}  // namespace

// Moves speed toward target without passing it. Slowing down uses brake and speeding up uses
// accel, after both have been adjusted for the floor and, for a player, for liquid and other
// states.
void character_approachSpeed(Character* ch, float turnAngle, float target, float accel, float brake) {
    const float ff = character_frameFactor;
    accel *= ff;
    brake *= ff;
    // On a floor with a sound kind, close to it: no acceleration. The kind is
    // the current character's (bits 28 to 30 of its ground surface, where 6
    // and 7 mean none), as the update pass keeps it.
    if (character_floorSound != 0 && ch->heightAboveGround < 5.0f && ch->classId != 30) accel = 0.0f;
    if (ch->classId == CLASS_PLAYER) {
        if (ch->liquidState != 0) accel = 2.0f, brake *= 0.4f;
        if (ch->rememberedTarget != 0) brake *= 0.25f;
        if (ch->speedFlags != 0) {
            if (ch->speedFlags & 0x40) {
                brake = (ch->speedFlags & 0x20) ? 0.0f : 1.3f;
            } else {
                brake *= 0.35f;
                if (turnAngle > 45.0f) {
                    accel *= 0.5f;
                    if (turnAngle > 90.0f) target *= 0.5f;
                }
            }
        }
        if (ch->slowTimer != 0) brake *= 0.2f;
    }
    // For a backward target the speed has to fall, which the code below does with brake. So brake
    // becomes accel once the character is at or below 0, and the sum of both while it still moves
    // forward.
    if (target < 0.0f) {
        brake = ch->speed <= 0.0f ? accel : brake + accel;
    } else if (ch->speed < 0.0f) {
        accel = accel + brake;
    }
    if (ch->speed > target) {
        ch->speed -= brake;
        if (ch->speed < target) ch->speed = target;
    } else {
        // Within 1 unit of the target the gain drops to a hundredth: at 9.5 toward 10, an accel of
        // 2 adds 0.02.
        if (target - 1.0f < ch->speed) accel *= 0.01f;
        ch->speed += accel;
        if (ch->speed > target) ch->speed = target;
    }
}

void character_applyGravity(Character* ch) {
    const float ff = character_frameFactor;
    if (ch->heightAboveGround != 0.0f || ch->velY > 0.0f) {
        // The cast drops a remainder below a tenth. With factor 1 and gravity 4, ten steps take
        // velY from 0 to -4 and lower posY by 1.1; a single step would lower it by 2.
        const s32 n = (s32)(ff / GRAVITY_SUBSTEP);
        for (s32 i = 0; i < n; i++) {
            ch->velY -= ch->gravity * GRAVITY_SUBSTEP;
            ch->posY += ch->velY * 0.05f;
        }
    } else {
        ch->velY -= ch->gravity * ff;
        ch->posY += ch->velY * ff * 0.5f;
    }
    if (ch->velY < FALL_LIMIT) ch->velY = FALL_LIMIT;
}

// Stores the height over groundY and, when the character is at or below it, lands it: posY is
// clamped, then velY settles by class, gravity and reaction. A held character is skipped.
void character_setGroundHeight(Character* ch, float groundY) {
    if (ch->flagsB & B_HELD) return;
    // Read before the height is overwritten, because the last branches must tell a landing from
    // standing.
    const bool wasInAir = ch->heightAboveGround != 0.0f;
    ch->heightAboveGround = ch->posY - groundY;
    if (groundY < ch->posY) return;
    const float ff = character_frameFactor;
    ch->flagsA |= A_LANDED;
    ch->posY = groundY;
    ch->heightAboveGround = 0.0f;
    if (!reacting(ch) && (ch->flagsB & B_STOPS_ON_LANDING)) return;
    // A player leaves with lastGroundY unchanged; character_playerLand measures its fall from that
    // value.
    if (ch->classId == CLASS_PLAYER) {
        if (ch->velY < -6.0f) ch->velY = -6.0f;
        return;
    }
    // The health byte is read as signed, so a spawn record with 200 (-56) takes no harm from
    // falls. The test must come before lastGroundY is replaced.
    if (ch->lastGroundY - groundY > 450.0f && ch->spawnRecord != nullptr && (s8)ch->spawnRecord->health >= 0 &&
        ch->health > 0)
        ch->health--;
    ch->lastGroundY = groundY;
    // A bouncePercent of 50 turns a fall at -20 into a rise of 10.
    const float bounce = -ch->velY * (float)ch->bouncePercent * 0.01f;
    if (!reacting(ch) && ch->gravity > 0.5f) {
        // Lets bounces die out: with gravity 4 and factor 1, a landing at -16 or slower no longer
        // bounces.
        if ((ch->flagsB & B_BOUNCES) && ch->velY < -4.0f * ch->gravity * ff) {
            ch->velY = bounce;
            // A hard bounce sounds the character's landing word in its first channel.
            if (ch->landingSound != 0 && bounce > 5.0f) {
                action_argument = ch->landingSound;
                action_playSoundChannelA();
            }
        } else if (ch->classId != 7)
            ch->velY = -4.0f * ff;
        return;
    }
    // Reached during a reaction or with a gravity of 0.5 or less. Slow landings come to rest here,
    // and faster ones bounce without the bounce flag.
    if (ch->flagsA & A_HOP_SPEED)
        ch->velY = -4.0f;
    else if (!wasInAir || ch->velY > -1.5f * ch->gravity * ff)
        ch->velY = 0.0f;
    else
        ch->velY = bounce;
    ch->speed *= 0.9f;
}

void character_setStepHeight(s32 map) {
    if (map == 50 || map == 51)
        character_stepHeight = 150.0f;
    else
        character_stepHeight = game_multiplayer ? 85.0f : 50.0f;
}

// Moves ch alone, along the line between the two centres. With radii adding up to 50 and a
// distance of 30, the overlap of 20 at weight 0.3 moves it 6 units. The touch is recorded even
// when the push is then refused.
void character_pushOut(Character* ch, Character* other, s32 slot, float dx, float dy, float dz, float distanceSq,
                       float radiusSum) {
    if (slot >= 0 && slot < 32) character_bumpedThisPass |= 1u << slot;
    float weight = 0.3f;
    if (other->flagsB & B_HARD_PUSHER) {
        weight = 0.8f;
        character_hardPusher = (u8)slot;
    }
    if (ch->classId == CLASS_PLAYER && other->kind == 97) return;
    if (pushRank(other) < pushRank(ch)) return;
    if ((other->flagsB & B_STAND_ON) && other->heightAboveGround == 0.0f) character_standOnSlot = (u8)(slot + 100);
    // Keeps the division away from zero for characters in the same place; the x fallback below
    // then gives them a direction in which to part.
    const float m = distanceSq < 1.0f ? 1.2f : sqrtf(distanceSq);
    const float push = weight * (radiusSum - m);
    ch->posX += (dx == 0.0f && dz == 0.0f ? 1.0f : dx) / m * push;
    ch->posZ += dz / m * push;
    ch->posY += dy / m * push;
}

// The results are cleared before the early return, so a character that cannot be pushed reports no
// contacts. ch moves during the loop, and later slots are tested against its new position.
void character_pushApart(Character* ch, s32 slot) {
    character_bumpedThisPass = 0;
    character_hardPusher = 0;
    character_standOnSlot = 0;
    if (ch->carriedBy != 0 || ch->radius == 0 || ch->childMark != 0 || (ch->flagsB & (B_MESH | B_NO_PUSH))) return;
    // With this bit the character is pushed by slot 0 alone, and on the other side it pushes
    // players only.
    const s32 last = (ch->flagsB & B_PUSH_FIRST_ONLY) ? 0 : (s32)CHARACTER_SEARCH_SLOTS - 1;
    const bool isPlayer = ch->classId == CLASS_PLAYER;
    for (s32 i = 0; i <= last; i++) {
        Character* other = &characters[i];
        if (other->classId == 0 || other->radius <= 1 || other == ch) continue;
        if ((other->flagsB & B_PUSH_FIRST_ONLY) && !isPlayer) continue;
        if (other->flagsB & B_NO_PUSH) continue;
        if (other->childMark != 0 && other->ownerSlotPlus1 == slot + 1) continue;
        if (other->carriedBy != 0 || !(other->visibility & 1)) continue;
        const float ratio = (ch->radiusPerHeight + other->radiusPerHeight) * 0.5f;
        // Scaling the height difference by the average radius-to-height ratio makes the bodies act
        // as ellipsoids: at a ratio of 0.5, 40 units of height count as 20.
        const float dy = ratio * ((ch->posY + ch->centreY) - (other->posY + other->centreY));
        const float dx = ch->posX - other->posX, dz = ch->posZ - other->posZ;
        const float s = dx * dx + dy * dy + dz * dz;
        const float sum = (float)(ch->radius + other->radius);
        if (sum * sum > s) character_pushOut(ch, other, i, dx, dy, dz, s, sum);
    }
}

float character_stickMagnitude(const PadInput* pad) {
    const float x = pad->stickX, y = pad->stickY;
    const float m = sqrtf(x * x + y * y) * 0.6f;
    return m < 35.0f ? m : 35.0f;
}

// The factor is 65536 / (2 x pi), so a full turn is 65536 and the cast wraps negative angles. (1,
// 0) gives about 0 and (0, 1) gives 0x4000.
u16 math_angleOfVector(float x, float z) {
    return (u16)((s32)(math_atan2(-x, z) * 10430.378f) + 0x4000);
}

float math_distanceXZ(const Character* a, const Character* b) {
    const float dx = a->posX - b->posX, dz = a->posZ - b->posZ;
    return sqrtf(dx * dx + dz * dz);
}

float math_distance3(const Character* a, const Character* b) {
    const float dx = a->posX - b->posX, dy = a->posY - b->posY, dz = a->posZ - b->posZ;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

float math_offsetByHeading(float* zOut, float headingDeg, float u, float v, float scale) {
    // At heading 90 the angle is 0 and (u, v) comes back unturned.
    const float a = (headingDeg - 90.0f) * MATH_DEG_TO_RAD;
    if (scale != 1.0f) u *= scale, v *= scale;
    const float s = math_sine(a), c = math_cosine(a);
    *zOut = v * c - u * s;
    return v * s + u * c;
}

void character_driftAlongRoute(Character* ch, s32 route) {
    s32 count = 0;
    const SpawnPathPoint* path = character_spawnPath(route, &count);
    if (path == nullptr || count < 2) return;
    const s32 x = (s32)ch->posX, z = (s32)ch->posZ;
    auto distanceSq = [&](s32 i) {
        const s32 dx = path[i].x - x, dz = path[i].z - z;
        return dx * dx + dz * dz;
    };
    s32 nearest = 0;
    for (s32 i = 1; i < count; i++)
        if (distanceSq(i) < distanceSq(nearest)) nearest = i;
    // Away from both ends, so that the two neighbours read below exist.
    if (nearest == 0 || nearest == count - 1) return;
    if (distanceSq(nearest) >= DRIFT_FAR_SQ) nearest = distanceSq(nearest - 1) < distanceSq(nearest + 1) ? nearest - 1 : nearest + 1;
    // The last point has no next one to drift toward.
    if (nearest == count - 1) return;
    const SpawnPathPoint& from = path[nearest];
    const SpawnPathPoint& to = path[nearest + 1];
    const s32 angle = math_angleOfVector((float)(to.x - from.x), (float)(from.z - to.z));
    const s32 strength = from.tag;
    float length = 8.0f, rate = 0.02f;
    // A tag of 40 gives length 40 and rate 0.1; from 400 on the rate stays at 1. A tag of 0 keeps
    // the defaults.
    if (strength != 0) {
        length = (float)strength;
        rate = (float)strength * 0.0025f;
        if (rate > 1.0f) rate = 1.0f;
    }
    // Setting bit 0 keeps the stored angle nonzero even for heading 0.
    if (ch->brain != nullptr && length > 20.0f) character_brainMore(ch->brain)->currentAngle = (u16)(angle | 1);
    character_pushByCurrent(ch, angle, length, rate);
}

// Landing on another character (script command 120, case 3): its steps are
// given nowhere, so it is left out.
void character_landOn(Character*, Character*) { port_left_out("character_landOn"); }
