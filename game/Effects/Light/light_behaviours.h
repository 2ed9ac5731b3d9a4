// The light behaviours: each frame a light effect runs the row of
// LightBehaviourTable its behaviour byte names, and the row rewrites the
// intensity, position, colour or off byte of the effect's Light. Each row
// reads its own block at the start of the effect's parameter block.
#pragma once

#include <cstddef>

#include "game/Effects/Light/light.h"
#include "port.h"

struct Character;
struct Prop;
struct PoseRecord;

// Sine wave: base + amplitude x sine(phase).
struct LightPulseBlock {
    float base;
    float amplitude;
    float phase;  // radians
    float speed;  // radians per unit of frame time
};
static_assert(sizeof(LightPulseBlock) == 16);

// Random targets that the current level chases.
struct LightFlickerBlock {
    float levelA, levelB, levelC;
    float target;
    float timer;
    float maxWait;
    float follow;  // the fraction of the gap closed each frame
    float current;
};
static_assert(sizeof(LightFlickerBlock) == 32);

// Bursts of flashes: dark, then rising back to maxLevel.
struct LightFlashBlock {
    float maxLevel;
    float level;
    float rate;
    float wait;
    s16 flashesLeft;
    u8 sound;  // non-zero: a flash sound at every flash
    u8 pad;
};
static_assert(sizeof(LightFlashBlock) == 20);

struct LightAttachBlock {
    Character* character;
    u8 characterId;
    u8 joint;
    u8 spare[2];
    float offset[3];  // in the joint's space
    s8 followHook;    // -1 none
    u8 messageHook;
    u8 spare2[2];
};
static_assert(sizeof(LightAttachBlock) == 24);

struct LightBeamBlock {
    Character* character;
    u8 characterId;
    u8 joint;
    u8 spare[2];
    float pointA[3];
    float pointB[3];
    float scale;
    u8 beamFlags;  // bit 0 on, bit 1 mark the kind-158 characters it hits
    u8 messageHook;
    u8 spare2[2];
};
static_assert(sizeof(LightBeamBlock) == 40);
static_assert(offsetof(LightBeamBlock, scale) == 32);

struct LightCharacterRef {
    Character* character;
    u8 characterId;
    u8 messageHook;
    u8 spare[2];
};
static_assert(sizeof(LightCharacterRef) == 8);

struct LightColourPulseBlock {
    float base[3];
    float amplitude[3];
    float phase;
    float speed;
};
static_assert(sizeof(LightColourPulseBlock) == LIGHT_PULSE_BLOCK);

// Low, rise, high, fall; the byte behind the block is a prop id for the
// cycle hooks.
struct LightCycleBlock {
    float high, low, span;
    float time;
    float riseStart, highStart, fallStart, period;
    float rampRate;
    u8 phase;     // 0..3; 4 before the first update when the start is past the cycle
    s8 hooks[4];  // run on entering phase 0..3; -1 none
    u8 pad[7];
};
static_assert(sizeof(LightCycleBlock) == 48);

struct LightStormBlock {
    float level;
    float decay;  // fraction lost per frame tick
    float waitTimer, waitBase, waitRange;
    s32 flashesLeft, countBase, countRange;
    float flashTimer, gapBase, gapRange;
    float levelBase, levelRange;
};
static_assert(sizeof(LightStormBlock) == 52);

struct LightTrackBlock {
    float* x;
    float* y;
    float* z;
    s8 trackHook;  // -1 none
    u8 messageHook;
    u8 spare[2];
};
static_assert(sizeof(LightTrackBlock) == 16);

struct LightSlotBlock {
    s32 slot;
    float base;
    float scale;
};
static_assert(sizeof(LightSlotBlock) == 12);

struct LightDecayBlock {
    float level;
    u8 group;
    u8 pad[3];
};
static_assert(sizeof(LightDecayBlock) == 8);

struct LightPoseBlock {
    float point[3];
    const PoseRecord* pose;
};
static_assert(sizeof(LightPoseBlock) == 16);

struct LightSwayBlock {
    float length;
    float scale;
    const float* angles;  // the first and third are read
    float pivot[3];
};
static_assert(sizeof(LightSwayBlock) == 24);

enum : s32 {
    LIGHT_FOLLOW_HOOKS = 4,
    LIGHT_CYCLE_HOOKS = 2,
    LIGHT_HANG_DROP = -415,  // below a hanging prop's pivot
    LIGHT_TRACK_HOOKS = 1,
};

extern const LightBehaviourFn LightFollowHookTable[LIGHT_FOLLOW_HOOKS];
// Entry 0: keep while the character behind the track block is still held.
extern const LightBehaviourFn LightTrackHookTable[LIGHT_TRACK_HOOKS];
// Run by the cycle behaviour on a phase change: 0 switches the prop named
// behind the cycle block on, 1 off.
extern const LightBehaviourFn LightCycleHookTable[LIGHT_CYCLE_HOOKS];

// Shared steps of the behaviours (also run by the hooks and the combined rows).
s32 light_stepPulse(LightPulseBlock* pulse, LightEffect* effect);
s32 light_stepFlicker(LightEffect* effect, LightFlickerBlock* flicker);
s32 light_stepFollowCharacter(LightEffect* effect, LightCharacterRef* ref);
void light_startFlash(LightEffect* effect);
void light_placeByPose(LightEffect* effect, LightPoseBlock* pose);
void light_placeHanging(LightEffect* effect, const float* pivot, float length, float angleX, float angleZ);

s32 light_applyScale(LightEffect* effect);
s32 light_behaviourPulse(LightEffect* effect);
s32 light_behaviourFlicker(LightEffect* effect);
s32 light_behaviourHangFromProp(LightEffect* effect);
s32 light_behaviourFlashes(LightEffect* effect);
s32 light_behaviourFollowJoint(LightEffect* effect);
s32 light_behaviourBeam(LightEffect* effect);
s32 light_behaviourCutscene(LightEffect* effect);
s32 light_behaviourFollowCharacter(LightEffect* effect);
s32 light_behaviourColourPulse(LightEffect* effect);
s32 light_behaviourCycle(LightEffect* effect);
s32 light_behaviourStorm(LightEffect* effect);
s32 light_behaviourTrackPointers(LightEffect* effect);
s32 light_behaviourBump(LightEffect* effect);
s32 light_behaviourColourSlot(LightEffect* effect);
s32 light_behaviourPropPulse(LightEffect* effect);
s32 light_behaviourFlickerFollow(LightEffect* effect);
s32 light_behaviourDecay(LightEffect* effect);
s32 light_behaviourPose(LightEffect* effect);
s32 light_behaviourSway(LightEffect* effect);

// The frame time (half the frame ticks) and the byte a float gives the
// light's intensity or colour.
float light_frameTime();
u8 light_toByte(float value);
