// The parameter record of a flame jet, filled by its caller before
// flamethrower_createJet: the ring capacity, the head of the jet's state
// (owner, nozzle, ballistics, size, hooks, fade and texture scroll), the
// light bytes and flags, then the impact-puff, smoke and spark blocks.
#pragma once

#include <cstddef>

#include "port.h"

struct Character;

struct FlameJetImpactBlock {
    float rateBase, rateRandom;  // per unit of frame time and of tip size
    s16 lifeBase, lifeRange;
    float widthBase, stretchBase, widthRandom, stretchRandom;
    float speedScaleBase, speedScaleRandom;
    float liftBase, liftRandom;
    float headDamping, tailDamping;  // per tick
    u16 fadeStart, fadeStep;
    float position;  // along the length, as a fraction
    u8 alphaBase, alphaRange;
    u8 spare[2];
    float widthChange;  // per tick
};
static_assert(sizeof(FlameJetImpactBlock) == 68);

struct FlameJetSmokeBlock {
    float point[3];  // joint-local
    float rateBase, rateRandom;
    u32 capacityBase, capacityRange;
    u16 timerBase, timerRange;
    float pBase, pRandom;
    float speedBase, speedRandom;
    float cone;
    float qBase, qRandom;
    s16 a, b;
    u32 colour;
};
static_assert(sizeof(FlameJetSmokeBlock) == 68);

struct FlameJetSparkBlock {
    float point[3];  // joint-local
    float rateBase, rateRandom;
    s16 lifeBase, lifeRange;
    s16 alphaBase, alphaRange;  // used as bytes
    float sizeBase, sizeRandom;
    float speedBase, speedRandom;
    float cone;
    float liftBase, liftRandom;
    u16 fadeStart, fadeStep;
};
static_assert(sizeof(FlameJetSparkBlock) == 60);

enum : u8 {
    FLAMEJET_LIGHT = 0x01,
    FLAMEJET_EVENT_POINT = 0x02,
    FLAMEJET_CUT_AT_WALLS = 0x04,
    FLAMEJET_RUMBLE = 0x08,
    FLAMEJET_HIDDEN_OWNER_UNDRAWN = 0x10,  // single-player, while the owner is hidden
};

struct FlameJetParams {
    u32 capacity;  // the low byte is used
    // The head, copied into the jet's state.
    Character* owner;
    u8 ownerId;
    u8 joint;
    u8 spare10[2];
    float nozzleStart[3];  // joint-local
    float nozzleEnd[3];
    float gravity;
    float emissionRate;  // elements per unit of frame time
    float maxLength;
    float baseSize;
    float sizeGrowth;  // per unit of frame time
    s8 hookCreate, hookDamage, hookKill, hookSoundStart, hookSoundUpdate, hookSoundStop;  // -1 none
    u8 maxAlpha;
    u8 spare67;
    float fadeStart;  // a fraction of the length
    float scrollSpeed;
    float scrollRepeat;  // texture repeats per unit of length
    s8 hookKeepGoing;
    u8 spare81[3];
    u8 light[4];
    u8 flags;  // FLAMEJET_*
    u8 spare89[3];
    FlameJetImpactBlock impact;
    FlameJetSmokeBlock smoke;
    FlameJetSparkBlock spark;
};
static_assert(offsetof(FlameJetParams, nozzleStart) == 12);
static_assert(offsetof(FlameJetParams, hookCreate) == 56);
static_assert(offsetof(FlameJetParams, light) == 80);
static_assert(offsetof(FlameJetParams, impact) == 88);
static_assert(sizeof(FlameJetParams) == 88 + 68 + 68 + 60);

// The presets of the character actions: A (entry 9), B (entry 12) and C (entry 73).
enum : s32 { FLAMEJET_PRESET_A = 0, FLAMEJET_PRESET_B = 1, FLAMEJET_PRESET_C = 2, FLAMEJET_PRESETS = 3 };
// Fills preset n for the owner given (capacity 15, keep-going hook -1).
void flameJet_fillPreset(FlameJetParams* out, s32 preset, Character* owner);
