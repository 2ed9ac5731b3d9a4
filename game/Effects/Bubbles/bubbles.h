// The rising-bubble stream between two points of a character's head joint:
// its joint-pair emitter's spawn rate follows a slow wave.
#pragma once

#include <cstddef>

#include "port.h"

struct JointPairEmitter;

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
