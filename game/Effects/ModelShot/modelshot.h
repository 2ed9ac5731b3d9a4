// Model shots: a slow projectile drawn as a model particle that flies
// straight at a fixed speed and leaves a trail of small smoke discs every 70
// units of its path, each disc lying across the flight path; and the
// impact burst with its flash of light.
#pragma once

#include <cstddef>

#include "game/characters/character_raycast.h"
#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct FxSprite;
struct ModelParticle;

enum : s32 {
    MODELSHOT_DISC_SPACING = 70,
    TRAILPUFF_UPDATE = 36,   // the effect sprites' update handler
    TRAILPUFF_BUILDER = 33,  // and vertex builder
    TRAILPUFF_IMAGE = 122,
    MODELSHOT_MODEL = 47,
    MODELSHOT_FLY = 19,         // the model particles' motion rows
    MODELSHOT_FOLLOW_KEY = 20,
    MODELSHOT_EXTRA_BYTES = 180,
};

enum : u8 {
    MODELSHOT_IMPACT = 0x01,
    MODELSHOT_HIT_CHARACTERS = 0x02,
    MODELSHOT_TEST_OPTION = 0x04,
};

// The extra bytes of a fired shot's model particle.
struct ModelShotData {
    RayHit shot;         // 0: the trace's record
    s32 hitType;         // 100
    float timeLeft;      // 104: frame-time units still to fly
    float speed;         // 108: units per frame-time unit
    u8 flags;            // 112
    u8 pad113[3];
    Vec3f side1, side2;  // 116: unit vectors across the flight
    float trailDistance; // 140: path not yet covered by discs
    float trailAge;      // 144: time not yet covered by discs
    float ageStep;       // 148: the time of 70 units
    Vec3f nextDisc;      // 152
    Vec3f discStep;      // 164: the direction x 70
    s8 filter;           // 176
    u8 pad177[3];
};
static_assert(offsetof(ModelShotData, hitType) == 100);
static_assert(offsetof(ModelShotData, flags) == 112);
static_assert(offsetof(ModelShotData, side1) == 116);
static_assert(offsetof(ModelShotData, trailDistance) == 140);
static_assert(offsetof(ModelShotData, nextDisc) == 152);
static_assert(offsetof(ModelShotData, filter) == 176);
static_assert(sizeof(ModelShotData) == 180);

// The extra bytes of the cutscene variant that follows a key.
struct KeyShotData {
    const float* key;  // 0: position (three floats), then three angles in degrees
    Vec3f lastPoint;   // 4
    float age;         // 16
};
static_assert(sizeof(void*) == 4);
static_assert(sizeof(KeyShotData) == 20);

// The extra bytes of a trail disc.
struct TrailDiscData {
    Vec3f side1, side2;  // 0: the plane of the disc
    float life;          // 24: frame-time units
    float phase;         // 28: radians
    float phaseRate;     // 32
    float baseSize;      // 36
    float sizeSwing;     // 40
};
static_assert(offsetof(TrailDiscData, life) == 24);
static_assert(sizeof(TrailDiscData) == 44);

// Lays the trail of a shot that moved d units in step time units this frame:
// a disc at the next disc point for every whole 70 units not yet covered
// (exactly 70 waits for the next frame), each starting fainter by how long
// ago the shot passed there.
void modelshot_layTrail(ModelShotData* data, float d, float step, s32 ownerTag, s32 list);
void modelshot_impact(const Vec3f* point, s32 ownerTag, s32 list);

// Fires one shot from start: along the direction, or, given a target object
// (its first three floats: where the aim starts) with a target vector, along
// the aim. Nothing is spawned when the aim has no length or the trace refuses.
void fx_spawnAimedModelParticles(const Vec3f* start, const Vec3f* direction, void* targetObject,
                                 const Vec3f* targetVector, float speed, float timePerUnit, float maxTime,
                                 u8 copyTarget, const RayHit* givenRecord, Character* owner, u8 traceNow,
                                 u8 impactAtEnd, u8 hitCharacters, u8 testOption, s32 hitType, s8 filter,
                                 s32 soundId, u8 traceOption, s32 ownerTag, s32 list);
// Motion row 19: the flight; 0 ends the shot.
s32 modelshot_fly(ModelParticle* p);
// The cutscene's shot: the model flown along an actor's key (position, then
// three angles in degrees) for duration ticks, with its trail.
ModelParticle* modelshot_spawnForCutscene(float* key, s32 duration, s32 ownerTag, s32 list);
// Motion row 20: follows the key and lays discs 20 units apart behind it.
s32 modelshot_followKey(ModelParticle* p);

s32 trailpuff_update(FxSprite* sprite);
void* trailpuff_buildVertices(FxSprite* sprite, s32 view);
