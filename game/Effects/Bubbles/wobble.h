// Rising bubbles and vent puffs: wobbling sprite particles whose size
// breathes and whose position sways with byte-angle oscillators, ending at a
// ceiling. The oscillators work on the particle's size, position, sway
// offset, velocity and flags, gathered in a WobbleBody; the particle hooks
// copy those fields in and out.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

enum : u32 {
    WOBBLE_END_AT_CEILING = 0x2000,  // the particle flag of the ceiling test
};

constexpr float WOBBLE_CEILING_UNKNOWN = -99999.9f;

// The extra data of hooks 3 and 4.
struct WobbleData {
    float baseSize;       // 0
    u8 sizePhase[2];      // 4: x, y
    u8 sizeRate[2];       // 6
    float sizeAmp[2];     // 8
    float swayLimit;      // 16: rising speed above which the sway stops growing
    float swayScale;      // 20: sway per unit of rising speed
    u8 swayPhase[2];      // 24: x, z
    u8 swayRate[2];       // 26
    float swayAmp[2];     // 28
    float ceiling;        // 36
};
static_assert(offsetof(WobbleData, swayLimit) == 16);
static_assert(offsetof(WobbleData, swayPhase) == 24);
static_assert(offsetof(WobbleData, ceiling) == 36);
static_assert(sizeof(WobbleData) == 40);

// The extra data of hooks 20 and 21.
struct DriftWobbleData {
    float baseSize;       // 0
    u8 sizePhase[2];      // 4
    u8 sizeRate[2];       // 6
    float sizeAmp[2];     // 8
    u8 swayPhase[2];      // 16
    u8 swayRate[2];       // 18
    float swayAmp[2];     // 20
    float damping;        // 28: velocity factor per frame tick
    float ceiling;        // 32: WOBBLE_CEILING_UNKNOWN until searched
};
static_assert(offsetof(DriftWobbleData, swayPhase) == 16);
static_assert(offsetof(DriftWobbleData, damping) == 28);
static_assert(sizeof(DriftWobbleData) == 36);

// The extra data of hook 12.
struct SwingWobbleData {
    float baseSize;       // 0
    u8 sizePhase[2];      // 4
    u8 sizeRate[2];       // 6
    float sizeAmp[2];     // 8
    Vec3f axis;           // 16
    float spin;           // 28: radians
    float spinSpeed;      // 32: per unit of frame time
};
static_assert(offsetof(SwingWobbleData, axis) == 16);
static_assert(sizeof(SwingWobbleData) == 36);

// The particle fields the oscillators read and write.
struct WobbleBody {
    float sizeX, sizeY;
    Vec3f position;
    Vec3f sway;      // added to the drawn position
    Vec3f velocity;
    u32 flags;
};

// Hook 4's step: size breathing and a sway that grows with the rising
// speed (capped at the sway limit); 0 when the body is drawn above the
// ceiling with WOBBLE_END_AT_CEILING.
s32 bubble_wobbleStep(WobbleData* w, WobbleBody* b);
// Hook 20's step: size breathing, sway, velocity damping.
void bubble_driftStep(DriftWobbleData* w, WobbleBody* b);
// Hook 12's step: size breathing and a swing along the axis.
void vent_swingStep(SwingWobbleData* w, WobbleBody* b);
