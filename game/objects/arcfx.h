// Orbiting arcs: a generator task starts arc tasks after random delays (or
// at once on its message); an arc task sweeps a point around a circle in the
// local space of a path matrix and lays camera-facing beams from a fixed
// anchor to that point, each an effect sprite whose texture slides back and
// forth while it fades. The beams of an arc's first 22 units of frame time
// make a fan of light that sweeps round and dies away.
#pragma once

#include <cstddef>

#include "game/Effects/fxsprite.h"
#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "port.h"

enum : s32 {
    ARCGEN_UPDATE = 49,
    ARCGEN_TASK_KIND = 42,
    ARCGEN_ENABLED = 1,
    ARCGEN_MSG_FIRE = 52,  // data byte 0: the generator's match byte
    ARC_UPDATE = 50,
    ARC_BEAM_BUILDER = 31,
    ARC_BEAM_SECOND = 38,
    ARC_BEAM_WINDOW = 22,  // units of frame time in which an arc lays beams
};

// The point an arc's beams start from and the circle its far ends follow
// (a placement's first five halves).
struct ArcAnchor {
    s16 x, y, z;
    s16 radius;
    s16 height;
};
static_assert(sizeof(ArcAnchor) == 10);

struct ArcGenData {
    const ArcAnchor* anchor;  // 0
    s32 baseDelay;            // 4
    s32 delayRange;           // 8
    s32 countdown;            // 12
    FloatMatrix path;         // 16
    u8 flags;                 // 80: ARCGEN_ENABLED
    u8 match;                 // 81
    u8 pad[2];
};
static_assert(offsetof(ArcGenData, path) == 16);
static_assert(offsetof(ArcGenData, flags) == 80);
static_assert(sizeof(ArcGenData) == 84);

struct ArcData {
    const ArcAnchor* anchor;  // 0
    float angle;              // 4: radians
    float rate;               // 8: beams per unit of frame time
    float spacing;            // 12: 1 / rate
    float angleStep;          // 16: radians per beam
    float accumulator;        // 20
    float clock;              // 24: units of frame time
    FloatMatrix path;         // 28
    u8 colour[3];             // 92
    u8 pad;
};
static_assert(offsetof(ArcData, path) == 28);
static_assert(offsetof(ArcData, colour) == 92);
static_assert(sizeof(ArcData) == 96);

// The 48 extra bytes of a beam sprite. s values are texture coordinates in
// S10.5 units; phases in radians, rates per unit of frame time.
struct BeamExtra {
    float sFar, sNear;
    float baseFar, baseNear;
    float amplitudeFar, amplitudeNear;
    float phaseFar, phaseNear;
    float rateFar, rateNear;
    float timer;  // units of frame time
    float alphaRate;
};
static_assert(sizeof(BeamExtra) == 48);

void arc_start(const ArcAnchor* anchor, const FloatMatrix* path, s32 ownerTag, s32 list);
void arcgen_update(TimedTask* task);                                  // task update 49
void arcgen_onMessage(TimedTask* task, void* data, s32 number);       // task kind 42
void arc_update(TimedTask* task);                                     // task update 50
void* beam_buildVertices(FxSprite* s, s32 view);                      // sprite builder 31
s32 sinesprite_update(FxSprite* s);                                   // sprite second update 38
