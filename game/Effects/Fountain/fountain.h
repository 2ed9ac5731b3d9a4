// Fountains (particle-system class 9, handler set 7) and drip areas (object
// kind 26). A fountain throws blobs from a fixed point in a fixed direction
// at a wavering speed; they fall, grow and fade and are drawn as a soft band,
// a looping sound plays at the source and now and then a parameter ribbon is
// thrown off as a splash. A drip area throws falling ribbons along the
// diagonal of its box while a player is near; with its splash flag a ribbon
// that drops below the box bursts into a coloured quad.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "port.h"

struct CollisionNode;

enum : s32 {
    FOUNTAIN_CLASS = 9,
    FOUNTAIN_HANDLERS = 7,
    FOUNTAIN_BLOB_SIZE = 36,
    FOUNTAIN_DATA_SIZE = 88,
    FOUNTAIN_STOP_MESSAGE = 5,
    FOUNTAIN_TASK_STOP_MESSAGE = 24,
    FOUNTAIN_SOUND = 545,
    DRIPAREA_KIND = 26,
    DRIPAREA_SIZE = 120,
};

enum : u8 {
    FOUNTAIN_STOPPED = 0x01,
    FOUNTAIN_TAIL_RAMP = 0x02,
    FOUNTAIN_HEAD_RAMP = 0x04,
};

enum : u16 { FOUNTAIN_EMITTING = 0x02 };

struct FountainParams {
    Vec3f direction;        // 0: unit
    float gravity;          // 12: added to a blob's vertical speed per unit of frame time
    u8 waverStepRange;      // 16
    u8 pad17[3];
    float baseSpeed;        // 20
    float speedWaver;       // 24
    u8 flags;               // 28: FOUNTAIN_STOPPED, _TAIL_RAMP, _HEAD_RAMP
    u8 pad29[3];
    float emissionRate;     // 32
    u8 brightness;          // 36
    u8 pad37;
    s16 alphaFactor;        // 38
    float growth;           // 40
    float startSize;        // 44
    u8 frameBase;           // 48
    u8 frameRange;          // 49
    u8 tailRampCount;       // 50
    u8 tailRampStep;        // 51
    u8 headRampCount;       // 52
    u8 headRampStep;        // 53
    s16 blobLife;           // 54
    u8 splashPreset;        // 56
    u8 pad57[3];
    float splashRate;       // 60
};
static_assert(offsetof(FountainParams, baseSpeed) == 20);
static_assert(offsetof(FountainParams, alphaFactor) == 38);
static_assert(offsetof(FountainParams, frameBase) == 48);
static_assert(offsetof(FountainParams, splashRate) == 60);
static_assert(sizeof(FountainParams) == 64);

struct FountainData {
    FountainParams params;  // 0
    float currentSpeed;     // 64
    float accumulator;      // 68
    u8 frameCounter;        // 72
    u8 pad73[3];
    float targetSpeed;      // 76
    u8 waverAngle;          // 80
    u8 pad81[3];
    float splashAccumulator;  // 84
};
static_assert(sizeof(FountainData) == FOUNTAIN_DATA_SIZE);

struct FountainBlob {
    float x, y, z;
    float vx, vy, vz;
    float size;       // 24
    u16 alpha;        // 28
    s16 life;         // 30
    u8 frame;         // 32
    u8 pad33[3];
};
static_assert(sizeof(FountainBlob) == FOUNTAIN_BLOB_SIZE);

// The 80-byte block of a drip area as the per-level set-up gives it.
struct LevelAreaBlock {
    u16 yawBase;            // 0: byte angles
    s16 yawRange;           // 2
    u16 pitchBase;          // 4
    s16 pitchRange;         // 6
    float corner[3];        // 8
    float size[3];          // 20: x, height (may be negative), z
    float speed, speedRange;          // 32
    float rate, rateRange;            // 40
    float halfWidth, halfWidthRange;  // 48
    s16 alphaBase, alphaRange;        // 56
    float gravity, gravityRange;      // 60
    s16 lifeBase, lifeRange;          // 68
    u32 capacityBase, capacityRange;  // 72
};
static_assert(offsetof(LevelAreaBlock, corner) == 8);
static_assert(offsetof(LevelAreaBlock, alphaBase) == 56);
static_assert(offsetof(LevelAreaBlock, lifeBase) == 68);
static_assert(sizeof(LevelAreaBlock) == 80);

struct DripArea {
    ObjectHeader head;
    LevelAreaBlock block;     // 16
    s16 timer;                // 96: proximity timer
    u8 pad98[2];
    float accumulator;        // 100
    float bottom;             // 104
    CollisionNode* node;      // 108: the node of the box's centre
    u8 splash;                // 112
    u8 pad113[7];
};
static_assert(offsetof(DripArea, block) == 16);
static_assert(offsetof(DripArea, timer) == 96);
static_assert(offsetof(DripArea, node) == 108);
static_assert(sizeof(DripArea) == DRIPAREA_SIZE);

static inline FountainData* fountain_data(ParticleSystem* s) { return (FountainData*)s->extra; }
static inline FountainBlob* fountain_blob(ParticleSystem* s, s32 slot) {
    return (FountainBlob*)psys_element(s, slot, FOUNTAIN_BLOB_SIZE);
}

ParticleSystem* fountain_create(const FountainParams* params, const Vec3f* position, s32 capacity);
void fountain_stopAll();
s32 fountain_move(ParticleSystem* s, s32);
s32 fountain_emit(ParticleSystem* s, s32);
DisplayListCommand* fountain_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
void fountain_kill(ParticleSystem* s);
void fountain_delete(ParticleSystem* s);
void fountain_onMessage(ParticleSystem* s, void* data, s32 code);

DripArea* fx_createLevelArea(const LevelAreaBlock* block, s32 splash);
void driparea_update(ObjectHeader* inst, ObjectHeader* next);
// Ribbon fade step 10: the splash of a ribbon that falls below its area.
s32 drip_splashBelow(ParticleSystem* s);
// Ribbon hook-list entry 12.
s32 ribbon_hookNothing(ParticleSystem* s, const GroundHit*, float, float, float, float);
