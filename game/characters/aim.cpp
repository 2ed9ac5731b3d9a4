// Aiming routines of the characters (see aim.h).
#include "game/characters/aim.h"

#include <cmath>

#include "game/characters/character.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_tint.h"
#include "game/characters/character_head.h"
#include "game/core/math_interp.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/objects/weapons/weapon_muzzle.h"

// Turns two look joints by clamped angles, measures signed heading differences and scores the miss
// of a lobbed shell. The lob solver takes its launch point and pitch from the launcher's joint
// when matrices exist, then solves the flight in closed form. The heading and barrel readings both
// pass through the same wrapped difference, and no state is kept between calls.
enum {
    LOOK_LIMIT = 45,
    LOOK_SCALE = -7,
    LOOK_AXIS_WORD = 28,
    LOOK_AXIS_WORD_SWAPPED = 124,
    LOOK_TURN_A = 0x800,
    LOOK_TURN_B = 0x800,
    LOOK_SWAPPED_KIND = 40,  // its two look joints are mounted the other way round
    LAUNCHER_JOINT = 3,
};

static const float SHELL_SPEED = 148.25f;      // per tick
static const float SHELL_GRAVITY = 2.5f;       // per tick squared
static const float LOB_MIN_RANGE = 100.0f;
static const float LOB_NEVER_LANDS = 5000.0f;  // the later crossing lies in the past
static const float LOB_ELEVATION_SCALE = 1000.0f;

void character_setLookAngles(Character* ch, s32 angleA, s32 angleB) {
    math_clampInt(&angleA, -LOOK_LIMIT, LOOK_LIMIT);
    math_clampInt(&angleB, -LOOK_LIMIT, LOOK_LIMIT);
    s32 axis = LOOK_AXIS_WORD;
    // This kind takes the angles crossed, so joint 0 gets angleB. The scale applies either way: 45
    // becomes -315.
    if (ch->kind == LOOK_SWAPPED_KIND) {
        const s32 t = angleA;
        angleA = angleB;
        angleB = t;
        axis = LOOK_AXIS_WORD_SWAPPED;
    }
    character_setJointTurn(ch, 0, angleA * LOOK_SCALE, axis, LOOK_TURN_A, LOOK_TURN_B, 0);
    character_setJointTurn(ch, 1, angleB * LOOK_SCALE, axis, LOOK_TURN_A, LOOK_TURN_B, 0);
}

float aim_angleDifference(float fromDegrees, float toDegrees) {
    const float a = math_wrapDegrees(fromDegrees);
    const float b = math_wrapDegrees(toDegrees);
    float d = math_wrapDegrees(b - a);
    // From 10 to 350 the difference is 340, which becomes -20; exactly 180 stays positive.
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float aim_headingTo(Character* ch, Character* other) {
    const u16 h = math_angleOfVector(other->posX - ch->posX, ch->posZ - other->posZ);
    // The u16 cast wraps the added quarter turn: 0xF000 becomes 0x3000.
    const float toOther = math_headingToDegrees((float)(u16)(h + 0x4000));
    // Heading minus bearing: heading 30 and bearing 10 give 20.
    return aim_angleDifference(toOther, ch->headingDeg);
}

// The launch point and, with joint matrices, the barrel's own elevation.
static void aim_launcherBarrel(const Character* launcher, Vec3f* origin, float* pitchDegrees) {
    // Without matrices the caller's pitch stays in force.
    if (launcher->joints == nullptr) {
        *origin = {launcher->posX, launcher->posY, launcher->posZ};
        return;
    }
    const void* m = weapon_jointMatrix(launcher, LAUNCHER_JOINT);
    const Vec3f unitZ = {0.0f, 0.0f, 1.0f};
    Vec3f tip;
    mtx_localToWorld(nullptr, origin, m);
    mtx_localToWorld(&unitZ, &tip, m);
    const float dx = tip.x - origin->x, dy = tip.y - origin->y, dz = tip.z - origin->z;
    const float elevation = atan2f(dy, sqrtf(dx * dx + dz * dz)) * MATH_RAD_TO_DEG_ROUNDED;
    *pitchDegrees = aim_angleDifference(0.0f, elevation);
}

float aim_lobMiss(Character* launcher, float pitchDegrees, float targetX, float targetY, float targetZ,
                  float standOff) {
    Vec3f o;
    aim_launcherBarrel(launcher, &o, &pitchDegrees);
    const float dx = targetX - o.x, dz = targetZ - o.z;
    float h = sqrtf(dx * dx + dz * dz) - standOff;
    // Also covers a stand-off beyond the target, where h would be negative.
    if (h < LOB_MIN_RANGE) h = LOB_MIN_RANGE;
    const float pitch = pitchDegrees * MATH_DEG_TO_RAD;
    const float v = SHELL_SPEED * sinf(pitch);
    const float rise = 2.0f * SHELL_GRAVITY * (targetY - o.y);
    const float d = v * v - rise;
    if (d > 0.0f) {
        // The larger root is the descending crossing of the target's height. At 45 degrees and
        // level ground t is about 83.9 ticks and the range about 8791, so h = 8000 returns about
        // -791.
        const float t = (v + sqrtf(d)) / SHELL_GRAVITY;
        if (t <= 0.0f) return LOB_NEVER_LANDS;
        return h - SHELL_SPEED * cosf(pitch) * t;
    }
    // The highest reachable rise is 148.25^2 / 5 (about 4395): past it the
    // sine would exceed 1, so it is held at 1 (a straight-up shot).
    float s = sqrtf(rise) / SHELL_SPEED;
    if (s > 1.0f) s = 1.0f;
    return (asinf(s) * MATH_RAD_TO_DEG_ROUNDED - pitchDegrees) * LOB_ELEVATION_SCALE;
}
