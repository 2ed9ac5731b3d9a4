// The blood drips shed by a hit character: one long-lived drip particle,
// a cone burst of them and the spray that a hit character sheds.
#pragma once

#include <cstddef>

#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "port.h"

struct Particle;

// The cone burst's record: counts and ranges follow the burst family
// (min + r mod (range + 1) for integers, min + rand x range for floats).
struct BloodDripConeParams {
    s16 countMin, countRange;   // 0
    const Vec3f* origin;        // 4
    u16 yawMin;                 // 8: not read, the yaw is any byte angle
    s16 pitchMin;               // 10
    s16 yawRange;               // 12: not read
    s16 pitchRange;             // 14
    float speedMin, speedRange;    // 16
    float gravityMin, gravityRange;  // 24
    float extraValue;           // 32
    u8 alphaMin, alphaRange;    // 36
    s16 lifeMin, lifeRange;     // 38
    float sizeMin, sizeRange;   // 44
    float slowFallChance;       // 52
    const GroundHit* attachment;  // 56
};
static_assert(offsetof(BloodDripConeParams, origin) == 4);
static_assert(offsetof(BloodDripConeParams, speedMin) == 16);
static_assert(offsetof(BloodDripConeParams, alphaMin) == 36);
static_assert(offsetof(BloodDripConeParams, lifeMin) == 38);
static_assert(offsetof(BloodDripConeParams, sizeMin) == 44);
static_assert(offsetof(BloodDripConeParams, attachment) == 56);
static_assert(sizeof(BloodDripConeParams) == 60);

// The drip's 16 extra bytes, read by its behaviour hooks.
struct BloodDripData {
    float extraValue;  // 0
    u8 keep4[4];       // 4: left as the heap gave them
    s16 one;           // 8
    u8 keep10[2];      // 10
    float damping;     // 12
};
static_assert(sizeof(BloodDripData) == 16);

enum : s32 {
    BLOOD_DRIP_UNTIMED = -1,  // life: the drip ends only through its hooks
};

// One drip particle; life BLOOD_DRIP_UNTIMED never times out. Null when the
// particle could not be made.
Particle* blood_dripParticle(const Vec3f* position, const Vec3f* velocity, s32 alpha, s32 life, float gravity,
                             float extraValue, float size, s32 slowFall, const GroundHit* attachment, s32 ownerTag,
                             s32 list);
void burst_bloodDripsInCone(const BloodDripConeParams* params, s32 ownerTag, s32 list);
// 10 to 14 slow-falling drips from the hit point, each given the attachment.
void blood_characterSpray(const Vec3f* position, const GroundHit* attachment, s32 ownerTag, s32 list);
