// Blasts.
#include "game/Effects/Impact/blast.h"

#include <cstring>

#include "game/Effects/Impact/surface_impact.h"
#include "game/Effects/Blood/blood.h"
#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/objects/gunfire.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_nodes.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/levels/projectile.h"
#include "game/objects/burst_model.h"
#include "game/objects/burst_ring.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/chartasks.h"
#include "game/objects/effectarea.h"
#include "game/objects/curve.h"
#include "game/player/player_camera.h"
#include "game/player/player_record.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Drives a barrage of projectiles aimed at player 1 and starts single blast effects at a point or
// a character. The barrage lives in this one shared record: while it is running, each step moves a
// cycle that raises and lowers the intensity, and the intensity sets how many ground sparks and
// projectiles appear. The sparks scatter around the stored aim point, which the step itself does
// not refresh. The explosion, chunk and goo routines keep no state here; they fill parameters and
// pass them on to the burst, particle and blood code.
GAME_BSS2 BarrageState fx_barrage;

void fx_barrageAimPoint() {
    const float* p = player_getPosition(0);
    const float yaw = player_getHeadingDegrees(0);
    const float pitch = player_get(0)->viewAngles[1] * MATH_RAD_TO_DEG;
    Vec3f d;
    math_directionFromAngles(&d, yaw, pitch, (float)BARRAGE_AIM_AHEAD);
    // The point is kept in whole units of 16 bits, so fractions are dropped and world coordinates
    // must fit in -32768 to 32767.
    fx_barrage.aimPoint[0] = (s16)(s32)(p[0] + d.x);
    fx_barrage.aimPoint[1] = (s16)(s32)(p[1] + d.y);
    fx_barrage.aimPoint[2] = (s16)(s32)(p[2] + d.z);
}

void fx_barrageGroundSparks(s32 intensity) {
    // Whole division: an intensity below 30 gives no sparks and 100 gives 3 tries. A try that
    // finds no usable ground is skipped, not repeated.
    const s32 n = intensity / 30;
    for (s32 i = 0; i < n; i++) {
        const float x = (float)fx_barrage.aimPoint[0] + (float)((s32)math_randomBelow(1001) - 500);
        const float z = (float)fx_barrage.aimPoint[2] + (float)((s32)math_randomBelow(1001) - 500);
        const Vec3f probe = {x, 10000.0f, z};
        GroundHit g;
        memset(&g, 0, sizeof g);
        if (!collision_findGround(&probe, -1, &g, -10000.0f) || !(g.flags & GROUND_FLAG_VALID)) continue;
        const s32 kind = collision_surfaceKind(g.surface);
        // The surface kind picks the impact row, so a kind outside the table must not get through.
        if (kind < 0 || kind >= SURFACE_IMPACT_ROWS) continue;
        fx_spawnRotatingSprites(1, kind, nullptr, nullptr, x, g.height, z);
    }
}

// One projectile from 3000 units away from player 1, falling toward it.
static void bl_wave() {
    // Keeps the random bound at 1 or more. With base 30 and step 20 both angles fall in 30 to 49
    // degrees, and half of the yaws are then turned to the opposite side.
    const s32 spread = fx_barrage.spreadStep > 0 ? fx_barrage.spreadStep : 1;
    float yaw = (float)(fx_barrage.spreadBase + (s32)math_randomBelow((u32)spread));
    const float pitch = (float)(fx_barrage.spreadBase + (s32)math_randomBelow((u32)spread));
    if (port_traced_random_next() & 1) yaw += 180.0f;
    Vec3f d;
    math_directionFromAngles(&d, yaw, pitch, (float)BARRAGE_DISTANCE);
    const float* p = player_getPosition(0);
    dbobj_createProjectile(0, 100, BARRAGE_PROJECTILE_IMAGE, 0, p[0] + d.x, p[1] + d.y, p[2] + d.z, p[0], p[1], p[2],
                           67.0f, 0.0f, 40.0f, 400.0f, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0);
}

void fx_barrageStep() {
    BarrageState* b = &fx_barrage;
    if (b->active != BARRAGE_RUNNING) return;
    const s32 ticks = (s32)game_frameTicks;
    b->cycle += ticks;
    bool falling;
    if (b->cycle > BARRAGE_CYCLE) {
        // The negative start makes the falling phase vary: at one tick a frame it lasts 31 to 60
        // frames, against about 100 frames of rising at double rate.
        b->cycle = -(s32)math_randomBelow(30);
        falling = true;
    } else {
        falling = b->cycle < BARRAGE_RISE_FROM;
    }
    if (falling) {
        // The barrage ends only here, when a falling step would use up the intensity, and it sends
        // one last projectile.
        if (b->intensity <= ticks) {
            b->active = 0;
            b->intensity = 0;
            fx_barrageGroundSparks(0);
            bl_wave();
            return;
        }
        b->intensity -= ticks;
    } else {
        b->intensity += 2 * ticks;
        if (b->intensity > b->intensityCap) b->intensity = b->intensityCap;
    }
    fx_barrageGroundSparks(b->intensity);
    const s32 waves = (b->intensity + 10) / 10;
    for (s32 k = 0; k < waves; k++) {
        // Each full ten sends a projectile for certain and the rest has a chance of 1 in 11.
        // Intensity 25 gives v = 26, 16 and 6: two certain, one by chance. This is drawn per step,
        // not per tick.
        const s32 v = b->intensity + 1 - 10 * k;
        if (v > 9 || (s32)math_randomBelow(11) == v) bl_wave();
    }
}

void fx_blastPieces(const Vec3f* point, s32 ownerTag, s32 list) {
    explosion_debrisBurst(point, ownerTag, list);
    explosion_shakeViews(point, ownerTag, list);
    explosion_rumblePlayers(point, ownerTag, list);
}

void fx_explosionRingRecord(BurstRingParams* r, const Vec3f* point) {
    memset(r, 0, sizeof *r);
    // The second value of a pair is a width added to the minimum, not a maximum: pitch runs from
    // -64 up to about 7.
    r->yawMin = 0, r->yawRange = 255;
    r->pitchMin = -64, r->pitchRange = 71;
    r->countMin = 6, r->countRange = 4;
    r->centre = *point;
    r->ringAMin = 23.0f, r->ringARange = 30.0f;
    r->ringBMin = 45.0f, r->ringBRange = 53.0f;
    r->ringCMin = 203.0f, r->ringCRange = 414.0f;
    r->pieceMin = 7, r->pieceRange = 3;
    r->style = {15.0f, 0.872f, -0.398f, 0.364f, 25, 15, 100, 100, 12, 20, 0, {}};
}

void fx_explosionAt(const Vec3f* point, s32 ownerTag, s32 list) {
    fx_blastPieces(point, ownerTag, list);
    BurstRingParams r;
    fx_explosionRingRecord(&r, point);
    burst_particleRingsRandom(&r, ownerTag, list);
}

// The two lists run in parallel, and the burst call passes their length as 1; a new model needs a
// scale and a higher count.
static const s32 chunkBurstModels[] = {226};
static const float chunkBurstScales[] = {1.0f};

void fx_chunkBurst(const Vec3f* position, s32 ownerTag, s32 list) {
    BurstModelParams b = {8, 4, {position->x, position->y, position->z}, 0, 255, -55, 32, 10.0f, 9.0f, -1.004f,
                          0.254f, 40, 20, 1.0f, 0.0f, 23.446f};
    burst_modelParticlesFromList(&b, chunkBurstModels, chunkBurstScales, 1, 0.0f, 1, ownerTag, list);
}

// The burst's model list is game data the port does not hold, so the goo
// shows as its particle source and the character's spray.
void fx_gooBurstAtCharacter(Character* ch, s32 ownerTag, s32 list) {
    const Vec3f at = {ch->posX, ch->posY, ch->posZ};
    fxtask_particleSourceAt(&at, math_randomRange(GOO_SOURCE_LIFE_MIN, GOO_SOURCE_LIFE_RANGE), ownerTag, list);
    blood_sprayFromCharacter(ch, 1, 1, 1, 1, 0, ownerTag, list);
}
