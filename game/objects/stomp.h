// Heavy footsteps and dust trails. A big character's step (the footstep
// dispatcher's selectors 5 and 6) leaves a spreading footprint on the ground,
// flashes the view, rumbles the pads and throws dust and debris through the
// scatter layouts (rows 14 to 16). Two timed tasks kick up dust around a
// walking character: one started by a surface hook (update 20, task kind 16),
// one by cutscene events (update 24, task kind 22).
#pragma once

#include <cstddef>

#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct FxSprite;
struct ModelParticle;
struct TimedTask;

enum : s32 {
    STOMP_EFFECT_HEAVY = 11,        // the footstep handler rows the selectors pick
    STOMP_EFFECT_LIGHT = 12,
    STOMP_SCATTER_DUST = 14,        // scatter rows
    STOMP_SCATTER_DEBRIS = 15,
    STOMP_SCATTER_DUST_LIGHT = 16,
    STOMP_FOOTPRINT_LIGHT = 22,     // effect-sprite second-update handlers
    STOMP_FOOTPRINT_HEAVY = 23,
    STOMP_FOOTPRINT_EXPIRE = 2,     // the ground-mark queue's callback
    STOMP_DEBRIS_MOTION = 2,        // model-particle motion handler
    DUSTTRAIL_SURFACE_UPDATE = 20,  // task update handlers
    DUSTTRAIL_CUTSCENE_UPDATE = 24,
    DUSTTRAIL_SURFACE_KIND = 16,    // task kinds
    DUSTTRAIL_CUTSCENE_KIND = 22,
};

// The 8 bytes behind a footprint's surface basis.
struct StompFootprint {
    s16 growTime;  // 0: frame ticks left to grow
    u8 pad2[2];
    float growth;  // 4: half-size units per unit of frame time
};
static_assert(offsetof(StompFootprint, growth) == 4);
static_assert(sizeof(StompFootprint) == 8);

// The dust task's 12 bytes.
struct DustTrailData {
    Character* character;  // 0
    u8 characterId;        // 4
    u8 pad5[3];
    float accumulator;     // 8
};
static_assert(offsetof(DustTrailData, characterId) == 4);
static_assert(offsetof(DustTrailData, accumulator) == 8);
static_assert(sizeof(DustTrailData) == 12);

// The foot point (foot 1: (-7, 0, 0) of joint 40; foot 2: (7, 0, 0) of joint
// 47); 0 for any other foot. With a ground record: the ground found from 100
// above the point down to 500 below it decides the result.
s32 stomp_footPosition(Vec3f* out, Character* ch, GroundHit* ground, s32 foot);

// Footstep selectors 5 and 6 (any material) and their handler rows 11, 12;
// the last argument is the dispatcher's remaining linger time, unused here.
s32 stomp_selectHeavy(s32 material, Character* ch);
s32 stomp_selectLight(s32 material, Character* ch);
void stomp_footstep(Character* ch, s32 foot, s32 remaining);
void stomp_footstepLight(Character* ch, s32 foot, s32 remaining);

// Scatter rows 14, 15 and 16.
s32 stomp_scatterDust(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius,
                      float extra, s32 baseAngle, void* word0, s32 word1, s32 byte);
s32 stomp_scatterDebris(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius,
                        float extra, s32 baseAngle, void* word0, s32 word1, s32 byte);
s32 stomp_scatterDustLight(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius,
                           float extra, s32 baseAngle, void* word0, s32 word1, s32 byte);

// Model-particle motion 2: ballistic, with no ground test.
s32 stomp_debrisMotion(ModelParticle* p);

// Effect-sprite second updates 22 and 23, and the ground-mark callback 2.
s32 stomp_footprintLight(FxSprite* s);
s32 stomp_footprintHeavy(FxSprite* s);
void stomp_footprintExpire(void* sprite, s32 arg);

// The dust trails.
void dusttrail_onSurface(Character* ch);
void dusttrail_start(Character* ch, s32 duration, s32 ownerTag, s32 list);
void dusttrail_updateSurface(TimedTask* task);
void dusttrail_updateCutscene(TimedTask* task);
void dusttrail_onMessage(TimedTask* task, void* data, s32 message);
