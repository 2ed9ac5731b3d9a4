// Soft-body props: the spring chain of a chain bridge (a deformation curve of
// 40 points that sags and swings under the players on it) and the sine waves
// that ripple water- and flag-like props. Both write the frame's vertex buffer
// of their prop.
#pragma once

#include <cstddef>

#include "game/characters/character.h"
#include "game/core/prop.h"
#include "port.h"

enum : s32 {
    DEFORM_CURVE_POINTS = 40,
    DEFORM_CURVE_KINDS = 4,
    DEFORM_CURVE_MAX = 4,
    DEFORM_WAVE_MAX = 16,
    DEFORM_WAVE_RADIAL = 0,
    DEFORM_WAVE_AXES = 1,
    DEFORM_WAVE_DIRECTIONAL = 2,
    DEFORM_WAVE_MODE_MASK = 0x03,
    DEFORM_WAVE_FALLOFF = 0x04,
    DEFORM_WAVE_PLANAR = 0x10,
};

// One row per curve kind.
struct DeformCurveKind {
    float pull;        // 0: added to every point each step
    float damping;     // 4: velocity factor per step
    float scale;       // 8: point index per unit of local depth, / 40
    s16 depthLimit;    // 12: most negative local depth on the chain
    s16 width;         // 14
    s16 yaw;           // 16: degrees
    s16 prop;          // 18: index of the prop that carries the chain
    s16 farEnd;        // 20: offset of the last point
    s8 weight;         // 22: force of a standing character
    u8 cooldown;       // 23: sound cooldown in ticks
};
static_assert(sizeof(DeformCurveKind) == 24);
static_assert(offsetof(DeformCurveKind, depthLimit) == 12);
static_assert(offsetof(DeformCurveKind, weight) == 22);

struct DeformCurvePoint {
    float force;
    float velocity;
    float offset;
};
static_assert(sizeof(DeformCurvePoint) == 12);

struct DeformCurve {
    DeformCurvePoint points[DEFORM_CURVE_POINTS];
};
static_assert(sizeof(DeformCurve) == 480);

struct DeformWave {
    u8 prop;             // 0: prop id
    u8 flags;            // 1
    u8 stacked;          // 2: deforms the result of an earlier record of the prop
    u8 pad3;             // 3
    float falloff;       // 4: 1 / (0.01 range)^2, 0 for range 0
    float amplitude;     // 8
    u16 range;           // 12
    s16 centre[3];       // 14
    s16 spare;           // 20
    u8 speed;            // 22
    u8 step;             // 23: phase step per 100 units
    u8 axes[6];          // 24
    u8 pad30[2];         // 30
    float* amplitudes;   // 32: per vertex (falloff bit)
    u8* phases;          // 36: per vertex
    u8* directions;      // 40: per vertex (mode 2)
};
static_assert(sizeof(DeformWave) == 44);
static_assert(offsetof(DeformWave, falloff) == 4);
static_assert(offsetof(DeformWave, centre) == 14);
static_assert(offsetof(DeformWave, axes) == 24);
static_assert(offsetof(DeformWave, amplitudes) == 32);

extern DeformCurveKind DeformCurveKinds[DEFORM_CURVE_KINDS];
extern DeformCurve* deformCurve_list[DEFORM_CURVE_MAX];
extern u8 deformCurve_count;
extern u8 deformCurve_kinds[DEFORM_CURVE_MAX];
extern DeformWave* deformWave_list[DEFORM_WAVE_MAX];
extern u8 deformWave_count;

void deformCurve_resetAll();
void deformCurve_create(s32 kind);
void deformCurve_updateAll();
s32 deformCurve_characterWeight(Character* ch, s32 point, s32 curve);
void deformCurve_applyToProp(Prop* prop);   // kind 58

void deformWave_reset();
void deformWave_attach(s32 flags, s32 propId, s32 cx, s32 cy, float angle, float amplitude, s32 cz, s32 range,
                       s32 speed, s32 step, s32 a0, s32 a1, s32 a2, s32 a3, s32 a4, s32 a5);
void deformWave_updateAll();
