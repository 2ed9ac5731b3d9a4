// Two streams of rising bubbles from a character: one between two points of
// its head joint, whose joint-pair emitter's spawn rate follows a slow wave,
// and one trailing behind its joint 1 from an emitter of spawn row 7. Each
// bubble is a wobbling sprite particle (behaviour hook 4) with its
// WobbleData.
#pragma once

#include <cstddef>

#include "port.h"

struct Character;
struct JointPairEmitter;
struct ObjectHeader;
struct Vec3f;

// The emitter's 16 extra bytes.
struct BubbleWave {
    s32 phase;        // 0: 16.16 byte angle (the angle is bits 16..23)
    s32 phaseStep;    // 4: per frame tick
    float base;       // 8
    float amplitude;  // 12
};
static_assert(sizeof(BubbleWave) == 16);
static_assert(offsetof(BubbleWave, base) == 8);

// Restart row 2: the wave starts again; keeps the emitter.
s32 bubbles_restartWave(JointPairEmitter* emitter);
// Rate row 2: the wave's value before this frame's step.
float bubbles_waveRate(JointPairEmitter* emitter);
// Joint-pair spawn row 2: one bubble at A + v t with v = (B - A) x the
// emitter's hook value.
void bubbles_spawnFromJoint(Vec3f* a, Vec3f* b, Vec3f* velocityA, Vec3f* velocityB, JointPairEmitter* emitter,
                            float t);
// Cutscene event 81: the trailing stream on the character's joint 1 for the
// duration (300 ticks, untimed, when it is -1). The owner tag and list the
// cutscene passes are not used: the emitter is the level's (255, list 0).
void bubbles_startTrail(Character* ch, s32 duration, s32 ownerTag, s32 list);
// Emitter spawn row 7: one trail bubble at the point, drifting against the
// path, ending above its ceiling.
void bubbles_spawnTrail(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz);
// The same bubble ending above the given height.
void bubbles_spawnTrailBelow(const Vec3f* at, float dx, float dz, float ceiling);

struct Prop;
// Update of prop kind 60, the prop that falls, tumbles and fades once a shot
// hits it: where the prop keeps its angular speeds, velocity, gravity, fade
// countdown and trigger bits is not known, so it does nothing (left out).
void prop_updateKind60(Prop* prop);
// Level effect hook 3: forwards to a level routine of another effect file
// that is not known (left out).
void levelfx_forwardRow3(s32 arg);
