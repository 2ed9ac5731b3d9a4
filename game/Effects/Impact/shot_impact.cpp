// Impacts of shots and blasts on the world. The counts, speeds and lives of
// the bursts that the routines name without values are chosen for the look:
// a short spray of pieces that falls back within a second.
#include "game/Effects/Impact/shot_impact.h"

#include <cstring>

#include "game/Effects/Impact/blast.h"
#include "game/Effects/Light/light.h"
#include "game/core/math_random.h"
#include "game/objects/weapons/explosion.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_ray.h"
#include "game/core/geometry.h"
#include "game/core/view.h"
#include "game/objects/burst_model.h"
#include "game/objects/burst_ring.h"
#include "game/objects/splat_events.h"
#include "port_calltrace.h"
#include "port/port_calltrace.h"

namespace {

enum : s32 {
    FLASH_LIGHT_FLAGS = 3,  // timed, owns its light
    FLASH_NO_BEHAVIOUR = 255,
    FLASH_TIMER_MIN = 6,
    FLASH_TIMER_RANGE = 6,
    FLASH_SIZE_MIN = 5,
    FLASH_SIZE_RANGE = 15,
    SCORCH_ALPHA_MIN = 200,
    SCORCH_ALPHA_RANGE = 55,
    SCORCH_LIFE_MIN = 299,
    SCORCH_LIFE_RANGE = 204,
};
constexpr float SHOT_RAY_BEYOND = 50.0f;  // the end point lies on the surface: the ray reaches past it
constexpr float FLOOR_PROBE_ABOVE = 100.0f, FLOOR_PROBE_BELOW = 1000.0f;

const s32 wallModels[SHOT_WALL_MODELS] = {4, 4, 7, 8, 24, 25, 29, 30, 32};
const float wallScales[SHOT_WALL_MODELS] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
const s32 floorModels[SHOT_FLOOR_MODELS] = {45, 46, 42};
const float floorScales[SHOT_FLOOR_MODELS] = {1.0f, 1.0f, 1.0f};

// The ring set of an explosion on a surface, centred at the point.
void si_ringSet(BurstRingNormalRecord* set, const Vec3f* point, const Vec3f* direction) {
    memset(set, 0, sizeof *set);
    float radius = 0.0f;
    weapon_explosionRingParams(&set->disc, &radius);
    set->radius = radius;
    set->disc.centre = *point;
    set->normal = {-direction->x, -direction->y, -direction->z};
}

// A polygon and the disc of rings laid on it (burst_onPolygon's record).
struct PolygonRings {
    BurstPolygon polygon;
    BurstRingDiscParams disc;
};
static_assert(sizeof(PolygonRings) == sizeof(BurstPolygon) + sizeof(BurstRingDiscParams));

void si_ringsOnPolygon(const BurstPolygon* polygon, const Vec3f* point, const Vec3f* direction, s32 ownerTag,
                       s32 list) {
    BurstRingNormalRecord set;
    si_ringSet(&set, point, direction);
    PolygonRings r;
    r.polygon = *polygon;
    r.polygon.facing = set.normal;  // the disc faces back along the direction
    r.polygon.radius = set.radius;
    r.disc = set.disc;
    burst_onPolygon(&r, ownerTag, list);
}

// Model particles thrown off the polygon.
void si_piecesOffPolygon(const BurstPolygon* polygon, const Vec3f* point, s32 ownerTag, s32 list) {
    BurstPolygonModelParams p;
    memset(&p, 0, sizeof p);
    p.countMin = 4, p.countRange = 4;
    p.origin[0] = point->x, p.origin[1] = point->y, p.origin[2] = point->z;
    p.facing[0] = polygon->facing.x, p.facing[1] = polygon->facing.y, p.facing[2] = polygon->facing.z;
    memcpy(p.triangle, polygon->tri, sizeof p.triangle);
    p.discRadius = 20.0f;
    p.speedMin = 6.0f, p.speedRange = 9.0f;
    p.gravityMin = -1.0f, p.gravityRange = -0.25f;
    p.lifeMin = 40, p.lifeRange = 20;
    p.sizeMin = 1.0f, p.sizeRange = 0.0f;
    p.spin = 23.446f;
    burst_modelParticlesOnPolygon(&p, wallModels, wallScales, SHOT_WALL_MODELS, ownerTag, list);
}

}  // namespace

void fx_impactFlash(const Vec3f* point, s32 ownerTag, s32 list) {
    u8 params[6] = {FLASH_LIGHT_FLAGS, FLASH_NO_BEHAVIOUR, 0, 0, 0, 0};
    const s16 timer = (s16)math_randomRange(FLASH_TIMER_MIN, FLASH_TIMER_RANGE);
    memcpy(params + 2, &timer, 2);
    const s32 size = math_randomRange(FLASH_SIZE_MIN, FLASH_SIZE_RANGE);
    const s32 at[3] = {(s32)point->x, (s32)point->y, (s32)point->z};
    light_create(params, at, size, 255, 255, 255, IMPACT_FLASH_LIGHT_KIND, 0, 0, ownerTag, list);
}

// The quad lies on no triangle: the flat burst turns it at random itself.
void fx_impactScorch(const Vec3f* point, s32 ownerTag, s32 list) {
    const s32 alpha = math_randomRange(SCORCH_ALPHA_MIN, SCORCH_ALPHA_RANGE);
    const s32 life = math_randomRange(SCORCH_LIFE_MIN, SCORCH_LIFE_RANGE);
    const float size = 75.0f + 75.0f * math_randomUnit();
    quad_spawnFlatBurst(alpha, nullptr, point, life, size, 1, 1, 0, 0, 0, ownerTag, list);
}

void fx_explosionOnSurface(const BurstPolygon* polygon, const Vec3f* point, const Vec3f* direction, s32 ownerTag,
                           s32 list) {
    fx_blastPieces(point, ownerTag, list);
    if (polygon != nullptr) {
        si_ringsOnPolygon(polygon, point, direction, ownerTag, list);
        return;
    }
    BurstRingNormalRecord set;
    si_ringSet(&set, point, direction);
    burst_particleRingsOnNormal(&set, ownerTag, list);
}

void fx_shotHitWall(Character*, const Vec3f* hit, const Vec3f* from, s32 ownerTag, s32 list) {
    fx_blastPieces(hit, ownerTag, list);
    fx_impactFlash(hit, ownerTag, list);
    Vec3f d = {hit->x - from->x, hit->y - from->y, hit->z - from->z};
    float length = 0.0f;
    if (!vec_normalize(&d, &d, &length, nullptr)) return;  // no direction: nothing was hit
    BurstPolygon polygon;
    memset(&polygon, 0, sizeof polygon);
    Vec3f at;
    if (!port_traced_cast_ray(from->x, from->y, from->z, d.x, d.y, d.z, nullptr, polygon.tri, &at.x, &at.y, &at.z,
                                nullptr, nullptr, nullptr, length + SHOT_RAY_BEYOND))
        return;
    fx_impactScorch(&at, ownerTag, list);
    Vec3f axisA, axisB, normal;
    // A surface that faces down (a ceiling or an overhang) lets the smoke out.
    if (math_triangleAxes(polygon.tri, &axisA, &axisB, &normal) && normal.y < 0.0f)
        explosion_smokeTask(&at, ownerTag, list);
    polygon.facing = {-d.x, -d.y, -d.z};
    si_ringsOnPolygon(&polygon, &at, &d, ownerTag, list);
    si_piecesOffPolygon(&polygon, &at, ownerTag, list);
}

void fx_shotHitFloor(Character*, const Vec3f* hit, const Vec3f* from, s32 ownerTag, s32 list) {
    const Vec3f mid = {(hit->x + from->x) * 0.5f, (hit->y + from->y) * 0.5f, (hit->z + from->z) * 0.5f};
    fx_blastPieces(&mid, ownerTag, list);
    fx_impactFlash(&mid, ownerTag, list);
    BurstRingParams rings;
    fx_explosionRingRecord(&rings, &mid);
    if (playerCountMinusOne >= 2) rings.countMin = 3, rings.countRange = 2;
    burst_particleRingsRandom(&rings, ownerTag, list);
    const Vec3f probe = {mid.x, mid.y + FLOOR_PROBE_ABOVE, mid.z};
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    if (!collision_findGround(&probe, -1, &ground, mid.y - FLOOR_PROBE_BELOW)) return;
    const Vec3f on = {mid.x, ground.height, mid.z};
    fx_impactScorch(&on, ownerTag, list);
    BurstModelParams pieces = {4, 4, {on.x, on.y, on.z}, 0, 255, -64, 32, 6.0f, 9.0f, -1.0f, -0.25f, 40, 20,
                               1.0f, 0.0f, 23.446f};
    burst_modelParticlesFromList(&pieces, floorModels, floorScales, SHOT_FLOOR_MODELS, 0.0f, 1, ownerTag, list);
}

// ---- Hit effects whose data is not known ----

void fx_spawnCharacterEffectB(Character*, const float*, const float*, s32, s32) {
    port_left_out("fx_spawnCharacterEffectB");
}
void fx_spawnCharacterEffectC(Character*, const float*, const float*, s32, s32) {
    port_left_out("fx_spawnCharacterEffectC");
}
void fx_spawnCharacterEffectD(Character*, s32, s32) { port_left_out("fx_spawnCharacterEffectD"); }
void fx_spawnCharacterEffectE(Character*, s32, s32) { port_left_out("fx_spawnCharacterEffectE"); }
// The two bursts' emitters are not known.
void fx_spawnEmitterPair(const float*, s32, s32) { port_left_out("fx_spawnEmitterPair"); }
void fx_spawnEmitterPairAt(const s16*, const float*, const float*, s32, s32) {
    port_left_out("fx_spawnEmitterPairAt");
}
