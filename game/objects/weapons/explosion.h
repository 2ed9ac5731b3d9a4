// Explosions and the ready-made impact effects. Every explosion starts with
// a bright light, flying debris, a view shake and pad rumble at its point;
// with rings it adds particle rings, and on the ground a scorch mark and a
// smoke column. The spark presets are the spark-and-flash bursts of bullets,
// blows and scripted events; shot_endImpact and shot_endMaterialImpact are
// the impacts a tracer runs when it ends (shot end handlers 0 and 3).
// Every routine takes the owner tag and the object list of what it spawns.
#pragma once

#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "game/objects/burst_ring.h"
#include "port.h"

struct Character;
struct FxSprite;

// The rings of an explosion in the air or on a polygon: the normal and disc
// radius of burst_particleRingsOnNormal and the disc record.
typedef BurstRingNormalRecord ExplosionRingSet;

enum : s32 {
    EXPLOSION_MATERIALS = 6,
    EXPLOSION_SPARK_PRESETS = 5,
};

// The ground explosion; groundCharacter (or null) gives the cached ground for
// the probe of the scorch mark and the smoke.
void explosion_onGround(const Vec3f* point, Character* groundCharacter, s32 withRings, s32 ownerTag, s32 list);
// On a hit polygon (or null).
void explosion_onPolygon(const BurstPolygon* polygon, const Vec3f* point, const Vec3f* direction, s32 withRings,
                         s32 ownerTag, s32 list);
void explosion_inAir(const Vec3f* point, const Vec3f* direction, s32 withRings, s32 ownerTag, s32 list);
// The broadcast's explosion at a ground point: the rings face up.
void explosion_atGroundPoint(float x, float y, float z);

// The pieces.
void explosion_light(const Vec3f* point, s32 ownerTag, s32 list);
void explosion_debrisBurst(const Vec3f* point, s32 ownerTag, s32 list);
void explosion_shakeViews(const Vec3f* point, s32 ownerTag, s32 list);
void explosion_rumblePlayers(const Vec3f* point, s32 ownerTag, s32 list);
void explosion_smokeTask(const Vec3f* point, s32 ownerTag, s32 list);
// A scorch quad on the triangle (nine s16) at the point, in list 0.
void explosion_scorchMark(const s16* triangle, const Vec3f* point, s32 ownerTag);
// The disc record of an explosion's rings (centre left to the caller) and
// its disc radius.
void weapon_explosionRingParams(BurstRingDiscParams* record, float* radiusOut);

// A timed light of the game's light effects at a point (parameter bytes {3,
// 255}: timed, owns its light).
void explosion_timedLight(const Vec3f* point, s32 timer, s32 size, s32 red, s32 green, s32 blue, s32 ownerTag,
                          s32 list);

// Spark presets.
void burst_presetSparkFlash(const Vec3f* point, s32 ownerTag, s32 list);
// The same at the origin of one of the character's joints; nothing without
// its joint matrices.
void burst_presetSparkFlashAtJoint(Character* ch, s32 joint, s32 ownerTag, s32 list);
void burst_presetSparkFlashB(const Vec3f* point, s32 ownerTag, s32 list);
void burst_presetSparksAt(const Vec3f* point, s32 ownerTag, s32 list);
void burst_sparkPreset69(const Vec3f* point, s32 ownerTag, s32 list);
void burst_sparkParticle(const Vec3f* point, s32 ownerTag, s32 list);
void burst_sparkLight(const Vec3f* point, s32 ownerTag, s32 list);
// The world point of the spark offset on the character's joint 5 (its
// position when it has no joints).
void weapon_sparkPoint(Character* character, Vec3f* pointOut);

// Shot end handlers 0 and 3 (called with the tracer sprite).
void shot_endImpact(FxSprite* sprite);
void shot_endMaterialImpact(FxSprite* sprite);
// The material impact of a tracer's hit: a mark, a spark, dust and a light,
// each by its chance (a uniform draw below it), on the maps that have a
// material; elsewhere nothing.
void shot_materialImpact(FxSprite* sprite, s32 markViewMask, s32 dustViewMask, s32 sparkViewMask, float chanceMark,
                         float chanceSpark, float chanceDust, float chanceLight);
// The explosion at a character (ground probe, flat burst, shake and rumble,
// ring, light, source, model particles, blood): its values are game data the
// port does not hold.
void worldobj_explodeAtCharacter(Character* ch, s32 ownerTag, s32 list);
