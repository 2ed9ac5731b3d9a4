// The pose update: once per update pass, after the behaviour has chosen a
// heading and a speed, the character moves horizontally, falls, is kept out
// of the others and inside its zones, finds its ground and meets the walls.
#include <cmath>
#include <initializer_list>

#include "game/characters/character_behaviour.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_route.h"
#include "game/characters/hit.h"
#include "game/characters/character_find.h"
#include "game/collision/collision_floor.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_sweep.h"
#include "game/collision/cylinder.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/placement.h"
#include "game/player/action.h"
#include "game/player/action_entries.h"
#include "game/player/script.h"
#include "port_ram.h"

// Turns heading, speed and leftover pushes into a new position and then corrects it step by step.
// character_updatePose sets the order: motion and gravity, pushing apart, zones, ground and walls,
// liquid, height above ground. The steps hand their results on through the position and floorY, so
// they can't be swapped freely. Motion is laid onto the ground triangle of an earlier search,
// since the new ground is found only afterwards. character_surfaceBeforePose carries the old
// liquid height past the ground step, which resets it.
GAME_BSS2 u8 character_idleCounters[CHARACTER_SLOTS];

GAME_BSS2 float character_surfaceBeforePose;

namespace {

constexpr u32 CLASS_PLAYER = 1;
// carriedBy is 0 for none; from 100 on it names the carrier's slot, so 103 means slot 3.
constexpr u32 CARRY_SLOT_BASE = 100;

// Character flag bits.
constexpr u32 A_THINKS_ON_GROUND = 1u << 12;
constexpr u32 A_ZONE_PUSHED = 1u << 13;
constexpr u32 A_WALL_HIT = 1u << 16;
constexpr u32 A_BUMP_ENDS_WAIT = 1u << 18;
constexpr u32 B_CACHED_GROUND = 1u << 1;
constexpr u32 B_MEETS_WALLS = 1u << 2;
constexpr u32 B_LIQUID = 1u << 3;
constexpr u32 B_REFLECTS = 1u << 12;
constexpr u32 B_HELD = 1u << 15;
constexpr u32 B_RIDES_SURFACE = 1u << 17;
constexpr u32 B_FLYING = 1u << 19;
constexpr u32 B_FIXED_FLOOR = 1u << 21;
constexpr u8 STATUS_ROOT_MOTION = 1u << 0;
constexpr u8 STATUS_SNAPPED = 1u << 3;
constexpr u16 MOVE_TILTED = 1u << 3;
constexpr u8 LIQUID_NO_TILT = 10;
constexpr u8 IDLE_LIMIT = 250;
constexpr u8 LIQUID_FLOATING = 100;
// A floating character sits this far above the liquid surface height.
constexpr float FLOAT_SURFACE_LIFT = 9.0f;
// The ride on a moving surface: the reference depth below the surface, the
// largest surface move that is followed, the cap on the depth term and its scale.
constexpr float RIDE_DEPTH = 230.0f;
constexpr float RIDE_MAX_CHANGE = 30.0f;
constexpr float RIDE_MAX_GAP = 300.0f;
constexpr float RIDE_SCALE = 0.002997f;

// The liquid currents: per map, the spawn record ids whose paths the current
// follows (0 none); map 41 and 65 choose by zone.
constexpr s32 MAP_CURRENT_PUSH = 4;
// The table is tried in order and the first zone with a non-zero zone_query decides, so the order
// of its entries matters.
struct CurrentZone {
    s32 zone;
    s32 routeOutside;  // the route while the character is outside the zone
};

bool isPlayerSlot(const Character* ch) { return character_slotOf(ch) < playerCount; }

// The ground under the character and the liquid surface when it asks for one.
float probeGround(Character* ch) {
    float height = GROUND_NONE;
    if (ch->flagsB & B_CACHED_GROUND) {
        // While the last triangle still covers the position, its height is used and the full
        // search is skipped. This way out also leaves liquidSurfaceY at the GROUND_NONE that
        // character_updateGround stored.
        float cached;
        if (collision_heightOnTri(nullptr, ch->groundTri, &cached, ch->posX, ch->posZ) != nullptr) return cached;
    }
    float* liquid = (ch->flagsB & B_LIQUID) ? &ch->liquidSurfaceY : nullptr;
    collision_findFloorFullRange(nullptr, ch->groundTri, &height, liquid, &ch->groundSurface, nullptr, 0, ch,
                                 ch->posX, ch->posY, ch->posZ, ch->posY);
    return height;
}

void runScript(Character* ch, s32 id) {
    ch->scriptId = (u8)id;
    ch->script = script_find(id);
    ch->scriptWait = 0;
}

// The reflection and slowdown of a character that met a wall.
void onWallHit(Character* ch, float beforeX, float beforeZ) {
    ch->flagsA |= A_WALL_HIT;
    // The id is cleared after the start, so one setting answers one wall hit. With the headings
    // made equal, the script begins with no turn left over.
    if (ch->wallScriptId != 0) {
        runScript(ch, ch->wallScriptId);
        ch->heading = ch->scriptHeading = ch->headingTarget;
        ch->wallScriptId = 0;
    }
    if (!(ch->flagsB & B_REFLECTS)) return;
    // The displacement made by the wall stands in for its normal, and the heading is mirrored
    // about the wall. 10430.4 is 65536 / (2 * pi). A push along +x gives a = -0x4000, so heading
    // 0x7000 becomes -0x8000 - 0x7000, which wraps to 0x1000 and leads away.
    const float dx = ch->posX - beforeX, dz = ch->posZ - beforeZ;
    const s16 a = (s16)(s32)(math_atan2(-dx, -dz) * 10430.4f);
    ch->headingTarget = (s16)(2 * a - ch->headingTarget);
    if (ch->classId == 33) {
        ch->speed *= 0.9f;
    } else if (ch->classId == 4 && ch->animRestartPending != 0) {
        ch->speed *= 0.9f;
        ch->heading = ch->headingTarget;
        s16 angle = 0;
        if (character_findTargetInView(ch, &angle, 0, ch->relatedSlot - 1, 20) != 255) ch->headingTarget = angle;
    } else {
        ch->speed *= 0.3f;
    }
    // A fast rebound off the wall sounds the landing word in the first channel.
    if (ch->landingSound != 0 && ch->speed > 5.0f) {
        action_argument = ch->landingSound;
        action_playSoundChannelA();
    }
    if (ch->classId == 4) {
        ch->gravity = 3.0f;
        ch->flightMode = 0;
    }
}

}  // namespace

// Heading is in 1/65536 turns, 0 along +x and 0x4000 along -z; pitch is in degrees, positive
// pointing down. The offset is half the length: heading 0x4000, pitch 0 and length 50 give (0, 0,
// -25). Code that turns a distance into a speed has to double it.
void math_polarOffset(float* out, s32 heading, float pitch, float length) {
    const float h = length * 0.5f;
    const float a = (float)heading * MATH_TWO_PI / 65536.0f;
    const float p = pitch * MATH_DEG_TO_RAD;
    const float cp = cosf(p);
    out[0] = h * cp * cosf(a);
    out[2] = -h * cp * sinf(a);
    out[1] = -h * sinf(p);
}

// Each axis moves by the same step and stops on its target, so the path isn't straight: from (0,
// 0) to (3, 10) with step 1, x is done after 3 calls and z goes on. x and z must be different
// variables, since the pointer selects the target.
void math_approachPoint2(float* x, float* z, float targetX, float targetZ, float speed) {
    const float step = speed * character_frameFactor;
    for (float* v : {x, z}) {
        const float target = v == x ? targetX : targetZ;
        if (*v < target)
            *v = *v + step > target ? target : *v + step;
        else if (*v > target)
            *v = *v - step < target ? target : *v - step;
    }
}

// Returns how far the heading was off before this call's turn, in 1/256 turns and after the clamp,
// even when the flag or a rate of 0 bars turning.
s32 character_turnTowards(Character* ch, s32 turnRate, s32 angle) {
    s32 diff = (s16)(angle - ch->heading);
    if (ch->turnClampMin != 0) {
        // Within a window about the clamp's centre, wider with the frame factor.
        const s32 w = ch->turnClampMin * (s32)character_frameFactor100 / 100;
        const s32 low = ch->turnClampMax - w, high = ch->turnClampMax + w;
        diff = diff < low ? low : diff > high ? high : diff;
    }
    const s32 size = diff < 0 ? -diff : diff;
    if (!(ch->flagsA & 1) && (turnRate & 0xFF) != 0) {
        // A rate of 5 with turnRates[3] at 0 and frame factor 1 gives 1280 units, about 7 degrees.
        // Taking the smaller of step and remaining angle prevents overshooting.
        const s32 step = (s32)character_frameFactor100 * ((turnRate & 0xFF) * 256 + ch->turnRates[3]) / 100;
        const s32 move = size < step ? size : step;
        ch->heading = (s16)(ch->heading + (diff < 0 ? -move : move));
    }
    return size >> 8;
}

void character_integrateMotion(Character* ch) {
    if (game_levelEntryPhase != 0) return;
    if (ch->animStatus & STATUS_SNAPPED) {
        ch->animStatus &= (u8)~STATUS_SNAPPED;
        return;
    }
    s32 direction = ch->heading;
    CharacterBrain* brain = ch->brain;
    if (ch->classId == CLASS_PLAYER && brain != nullptr && brain->moveHeadingTime > 0) {
        direction = (s16)(ch->headingTarget + brain->moveHeadingOffset);
        ch->heading = (s16)direction;
    }
    const s32 slot = character_slotOf(ch);
    float speed = ch->speed;
    // A speed from 0 to just under 1 counts as standing and feeds the idle counter, whose limit
    // keeps the byte from wrapping. The pass then goes on only if a push or drift is left.
    // Negative speeds count as moving.
    if (speed >= 0.0f && speed < 1.0f && !(ch->animStatus & STATUS_ROOT_MOTION)) {
        if (character_idleCounters[slot] < IDLE_LIMIT) character_idleCounters[slot]++;
        if (ch->pushX == 0.0f && ch->pushZ == 0.0f && ch->driftX == 0.0f && ch->driftZ == 0.0f) return;
    } else {
        character_idleCounters[slot] = 0;
    }
    float pitch = 0.0f;
    const bool swimming = ch->liquidState != 0 && !(brain != nullptr && brain->swimFlat);
    if (swimming || (ch->moveFlags & MOVE_TILTED)) pitch = ch->pitch < -90.0f ? -90.0f : (ch->pitch > 90.0f ? 90.0f : ch->pitch);
    if (ch->animStatus & STATUS_ROOT_MOTION) {
        ch->animStatus &= (u8)~STATUS_ROOT_MOTION;
        direction = ch->heading;
        // The doubling undoes the halving in math_polarOffset and the division undoes the frame
        // factor applied below. At pitch 0, a value of 6 with scale 1 and factor 2 gives speed 6,
        // a step of 3 and 6 units moved. A factor of 0 would divide by zero, so the old speed
        // stays.
        if (character_frameFactor != 0.0f) speed = ch->slowTurnValue * ch->scaleX / character_frameFactor * 2.0f;
    }
    float step[3];
    math_polarOffset(step, direction, pitch, speed);
    step[0] += ch->pushX + ch->driftX;
    step[2] += ch->pushZ + ch->driftZ;
    const bool noTilt = ch->classId == CLASS_PLAYER && brain != nullptr && brain->noGroundTilt;
    const bool onGround = ch->liquidState != LIQUID_NO_TILT && !noTilt && ch->heightAboveGround <= 0.0f &&
                          ch->liquidState == 0 && !(ch->moveFlags & MOVE_TILTED);
    if (onGround) {
        // Laid onto the ground triangle: the rise of its plane along the step.
        const s16* t = ch->groundTri;
        float tri[9];
        for (s32 k = 0; k < 9; k++) tri[k] = t[k];
        const float ux = tri[3] - tri[0], uy = tri[4] - tri[1], uz = tri[5] - tri[2];
        const float vx = tri[6] - tri[0], vy = tri[7] - tri[1], vz = tri[8] - tri[2];
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        if (ny != 0.0f) {
            // The rise keeps the step at right angles to the plane's normal: normal (-1, 2, 0) and
            // a step of 10 along x give 10 / 2 = 5 up. An upright triangle has ny 0 and is left
            // out.
            const float rise = -(nx * step[0] + nz * step[2]) / ny;
            const bool steered = ch->classId == CLASS_PLAYER && brain != nullptr && brain->moveState == 2;
            // A steered player takes over only rises above 4, so on gentle slopes and downhill its
            // step stays level.
            if (!(steered && rise <= 4.0f)) step[1] = rise;
        }
    }
    const float ff = character_frameFactor;
    ch->posX += ff * step[0];
    ch->posY += ff * step[1];
    ch->posZ += ff * step[2];
}

// The top bit of a radius marks a zone that pushes the Character out; the others keep it in. Being
// in one keep-in zone is enough, and outside them all it goes to the nearest rim. Zones whose
// height range misses posY don't count, so without a keep-in zone at that height nothing holds it.
void character_keepInZones(Character* ch, s32 zoneSetId) {
    if (ch->kind == 58) {
        for (float* v : {&ch->posX, &ch->posZ}) *v = *v < -1200.0f ? -1200.0f : (*v > 1200.0f ? 1200.0f : *v);
    }
    if (ch->carriedBy != 0 || collision_cylinderSets == nullptr) return;
    const CylinderSet* set = collision_cylinderSets;
    while (set->records != 0 && set->id != (u16)zoneSetId) set++;
    if (set->records == 0) return;
    const Cylinder* circles = (const Cylinder*)(uintptr_t)set->records;
    bool pushed = false, inside = false, anyKeepIn = false;
    float nearestX = 0, nearestZ = 0, nearestGap = 0;
    for (s32 i = 0; i < set->count; i++) {
        const Cylinder& c = circles[i];
        if (ch->posY < c.bottom || ch->posY > c.bottom + c.height) continue;
        const float r = (float)(c.radius & 0x7FFF);
        const float dx = ch->posX - c.x, dz = ch->posZ - c.z;
        // The 0.1 keeps d above 0 at the exact centre, where the divisions below would fail.
        const float d2 = dx * dx + dz * dz + 0.1f;
        const float d = sqrtf(d2);
        if (c.radius & 0x8000) {
            if (d2 < r * r) {
                ch->posX = c.x + dx / d * r;
                ch->posZ = c.z + dz / d * r;
                pushed = true;
            }
            continue;
        }
        if (inside) continue;
        if (d2 <= r * r) {
            inside = true;
            continue;
        }
        const float gap = d - r;
        // Nearness is measured to the rim, not the centre: radius 500 at distance 530 beats radius
        // 50 at distance 100.
        if (!anyKeepIn || gap < nearestGap) {
            nearestGap = gap;
            nearestX = c.x + dx / d * r;
            nearestZ = c.z + dz / d * r;
        }
        anyKeepIn = true;
    }
    if (!inside && anyKeepIn) {
        ch->posX = nearestX;
        ch->posZ = nearestZ;
        pushed = true;
    }
    if (pushed) ch->flagsA |= A_ZONE_PUSHED;
}

void character_updateGround(Character* ch, float previousY) {
    ch->liquidSurfaceY = GROUND_NONE;
    if (ch->flagsB & B_HELD) {
        ch->heightAboveGround = ch->kindMode == 7 ? 0.0f : 1.0f;
        return;
    }
    if (ch->flagsB & B_FIXED_FLOOR) {
        ch->floorY = previousY;
        return;
    }
    float ground = probeGround(ch);
    if (ch->carriedBy >= CARRY_SLOT_BASE && ch->carriedBy - CARRY_SLOT_BASE < CHARACTER_SLOTS) {
        const Character* carrier = &characters[ch->carriedBy - CARRY_SLOT_BASE];
        ch->flagsA = carrier->flagsA;
        ch->flagsB = carrier->flagsB;
    }
    const bool moved = ch->posX != ch->prevX || ch->posZ != ch->prevZ;
    // Players are tested against walls even when standing still, others only after horizontal
    // movement.
    if ((ch->flagsB & B_MEETS_WALLS) && ch->carriedBy == 0 && (isPlayerSlot(ch) || moved)) {
        const float beforeX = ch->posX, beforeZ = ch->posZ;
        const s32 record = ch->kind == 126 || ch->kind == 27;
        if (collision_collideCharacterWalls(ch, record, 0, ch->prevX, previousY, ch->prevZ) != 0) {
            onWallHit(ch, beforeX, beforeZ);
            // The walls have changed the position, so the ground found before no longer belongs to
            // it.
            ground = probeGround(ch);
        }
    }
    // A drop of more than fallDepth * 8, so over 80 units for a fallDepth of 10, starts the script
    // once instead of a fall. The return leaves floorY at the old height, so the lower ground
    // isn't taken over in this pass.
    if (ch->fallScriptId != 0 && ch->reactionTimer == 0 && ch->floorY - ground > ch->fallDepth * 8.0f) {
        ch->velY = ch->gravity = ch->speed = 0.0f;
        runScript(ch, ch->fallScriptId);
        ch->fallScriptId = 0;
        return;
    }
    ch->floorY = ground;
}

// The turning point is 0.5: below it the Character floats, above it it sinks slowly. For 0.3, f is
// 0.2 and e is 0.3, so gravity starts at -1.2, upwards, and sinking is limited to 30. For 0.7,
// gravity is 1.2 and the limit 20.
void character_floatOnLiquid(Character* ch, float buoyancy, float) {
    const float b = buoyancy;
    const float s = ch->liquidSurfaceY + FLOAT_SURFACE_LIFT;
    const float e = b >= 0.5f ? b - 0.5f : b;
    const float f = 0.5f - b;
    if (ch->liquidSurfaceY != GROUND_NONE && ch->posY < s && ch->liquidState != LIQUID_FLOATING) {
        ch->posY = s;
        ch->liquidState = LIQUID_FLOATING;
        ch->gravity = f * -6.0f;
        ch->velY *= b;
    }
    // The state ends only when the Character is more than 100 above the line, so ordinary bobbing
    // doesn't switch it off and on.
    if (ch->liquidState == LIQUID_FLOATING && ch->posY > s + 100.0f) ch->liquidState = 0;
    // The float rules hold only for a floating character: out of the liquid
    // its gravity is its own.
    if (ch->liquidState != LIQUID_FLOATING) return;
    if (f < 0.0f) {
        ch->gravity = f * -6.0f;
    } else {
        // g is the height above the resting level, which for a buoyancy of 0.3 is s + 10 - 36 = s
        // - 26.
        const float g = ch->posY - (s + 10.0f - e * 120.0f);
        if (fabsf(g) < 2.0f && fabsf(ch->velY) < 2.0f) {
            ch->velY = 0.0f;
            ch->gravity = 1.0f;
            ch->posY -= 0.6f * g;
        } else if (g > 0.0f && ch->velY > 0.0f) {
            // Above the resting level and still rising, the pull turns downward and the speed is
            // halved. Above it and falling, gravity keeps its last value until the level is
            // reached.
            ch->gravity = 6.0f * f;
            ch->velY *= 0.5f;
        } else if (g <= 0.0f) {
            if (ch->velY > 80.0f * f) ch->velY = 80.0f * f;
            ch->gravity = -6.0f * f;
        }
    }
    if (ch->velY < -100.0f * e) ch->velY = -100.0f * e;
}

// Drift approaches the current's velocity by rate per frame factor instead of jumping to it. A
// length of 50 means 25, as math_polarOffset halves it.
void character_pushByCurrent(Character* ch, s32 angle, float length, float rate) {
    float offset[3];
    math_polarOffset(offset, angle, 0.0f, length);
    math_approachPoint2(&ch->driftX, &ch->driftZ, offset[0], offset[2], rate);
}

// The spawn record id whose path the current follows on the map; 0 none.
static s32 pose_currentRoute(const Character* ch) {
    const s32 slot = character_slotOf(ch);
    auto outside = [slot](s32 zone) { return zone_query(slot, zone) != 0; };
    switch (game_currentMap) {
        case 6: return 28;
        case 43: return 18;
        case 41: {
            static const CurrentZone zones[] = {{40, 12}, {14, 10}, {13, 9}};
            for (const CurrentZone& z : zones)
                if (outside(z.zone)) return z.routeOutside;
            return 6;
        }
        case 65: return outside(31) ? 27 : 26;
        default: return 0;
    }
}

void character_applyLiquidCurrent(Character* ch) {
    if (game_currentMap == MAP_CURRENT_PUSH) {
        character_pushByCurrent(ch, 0x4000, 50.0f, 0.06f);
        return;
    }
    const s32 id = pose_currentRoute(ch);
    if (id == 0) return;
    const s32 record = character_findSpawnRecord(id);
    if (record >= 0) character_driftAlongRoute(ch, record);
}

// The radius is stored in units of 8, so 10 allows 80, and height counts too: the limit is a
// sphere around the spawn point.
void character_leashToHome(Character* ch) {
    if (ch->leashRadius == 0) return;
    const s16* home = character_spawnPoint(ch, 1);
    if (home == nullptr) return;
    const float dx = ch->posX - home[0], dy = ch->posY - home[1], dz = ch->posZ - home[2];
    const float d = sqrtf(dx * dx + dy * dy + dz * dz + 0.1f);
    const float r = (float)ch->leashRadius * 8.0f;
    if (d <= r) return;
    ch->posX = home[0] + dx / d * r;
    ch->posY = home[1] + dy / d * r;
    ch->posZ = home[2] + dz / d * r;
}

// The share of the surface's movement that is followed grows with height: nothing at 230 or more
// below the surface, about 0.9 from 80 below upwards. A change over 30 is taken as a jump and
// ignored, as is a surface that has just appeared or gone.
void character_rideSurface(Character* ch) {
    if (ch->liquidSurfaceY == GROUND_NONE || character_surfaceBeforePose == GROUND_NONE) return;
    const float change = ch->liquidSurfaceY - character_surfaceBeforePose;
    const float gap = (ch->posY - (ch->liquidSurfaceY - RIDE_DEPTH)) * 2.0f;
    if (gap < 0.0f || fabsf(change) > RIDE_MAX_CHANGE) return;
    ch->posY += (gap < RIDE_MAX_GAP ? gap : RIDE_MAX_GAP) * change * RIDE_SCALE;
}

void character_updatePose(Character* ch) {
    character_bumpedThisPass = 0;
    character_surfaceBeforePose = ch->liquidSurfaceY;
    const s32 slot = character_slotOf(ch);
    // A carried Character with a script wait above 15, or one in move mode 8, doesn't move or fall
    // by itself but still gets the corrections below.
    if (!(ch->carriedBy != 0 && ch->scriptWait > 15) && ch->moveMode != 8) {
        character_integrateMotion(ch);
        character_applyGravity(ch);
    }
    // Zones follow the pushing apart, so a Character shoved out of its zone by another is brought
    // back in the same pass.
    character_pushApart(ch, slot);
    character_keepInZones(ch, ch->zoneSetId);
    if (ch->kind == 8) character_leashToHome(ch);
    if (ch->carriedBy < CARRY_SLOT_BASE) character_updateGround(ch, ch->prevY);
    if ((ch->flagsA & A_BUMP_ENDS_WAIT) && (character_bumpedThisPass || (ch->flagsA & (A_ZONE_PUSHED | A_WALL_HIT))))
        ch->scriptWait = 0;
    if (ch->buoyancy != 0) character_floatOnLiquid(ch, (float)ch->buoyancy / 100.0f, 1.0f);
    if (ch->flagsB & B_RIDES_SURFACE) character_rideSurface(ch);
    if (ch->liquidState != 0) character_applyLiquidCurrent(ch);
    if (ch->kind == 10) ch->floorY = -5000.0f;
    character_setGroundHeight(ch, ch->floorY);
    // The test needs the height above ground for the new position, so it has to follow
    // character_setGroundHeight.
    if ((ch->flagsA & A_THINKS_ON_GROUND) && ch->heightAboveGround < 0.2f) character_updateBehaviour(ch);
    // The push fades only after this pass has used it, and more slowly for a flying Character,
    // which is carried further. Drift isn't faded here.
    math_approachPoint2(&ch->pushX, &ch->pushZ, 0.0f, 0.0f, (ch->flagsB & B_FLYING) ? 0.15f : 0.5f);
    if (ch->attack != 0) character_performAttack(ch, 255);
    if (ch->carriedBy == 0) {
        // Comparing before subtracting keeps the byte from wrapping: 3 left with 4 ticks gives 0,
        // not 255. hitCooldown counts passes rather than ticks, and a guardTimer of 255 doesn't
        // run down.
        ch->hitTimer = ch->hitTimer > game_frameTicks ? (u8)(ch->hitTimer - game_frameTicks) : 0;
        if (ch->hitCooldown != 0) ch->hitCooldown--;
        if (ch->guardTimer != 255)
            ch->guardTimer = ch->guardTimer > game_frameTicks ? (u8)(ch->guardTimer - game_frameTicks) : 0;
    }
}
