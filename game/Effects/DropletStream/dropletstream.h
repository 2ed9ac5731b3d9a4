// Droplet streams (particle-system class 10, handler set 8): a short chain
// of points thrown from one place that flies as a unit. All points share one
// horizontal velocity and one gravity; each keeps its own vertical speed, so
// the chain draws an arc. Drawn as a camera-facing strip.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "port.h"

enum : s32 {
    DROPSTREAM_CLASS = 10,
    DROPSTREAM_HANDLERS = 8,
    DROPSTREAM_POINT_SIZE = 16,
    DROPSTREAM_PARAMS_SIZE = 64,  // the extra size the creator adds
    DROPSTREAM_SPRITE_ROW = 66,
    DROPSTREAM_VERTEX_PAIR = 32,
};

enum : u8 {
    DROPSTREAM_HIGH_BIT = 0x01,   // adds 0x00100000 to the other-mode high word
    DROPSTREAM_FADES = 0x04,
    DROPSTREAM_SHRINKS = 0x08,
};

// The stream's creation block (the pouring streams' StreamParams is another
// record). c3 (low) and c4 (high) also form the alpha limit.
struct DropletStreamParams {
    float width;          // 0
    float velocityX;      // 4
    float startSpeed;     // 8: vertical speed of a new point
    float velocityZ;      // 12
    float gravity;        // 16: added to the vertical speed per unit of frame time
    u8 flags;             // 20
    u8 primMode;          // 21
    u8 envMode;           // 22
    u8 colour[9];         // 23: c0..c8
    u8 renderPreset;      // 32
    u8 byte33;            // 33: not read
    u8 pad34[2];
    u32 geometrySet;      // 36
    u32 geometryClear;    // 40
    s16 fadeStart;        // 44
    s16 fadeStep;         // 46
    s16 shrinkStart;      // 48
    s16 shrinkDisabled;   // 50
    float shrinkFactor;   // 52
    s8 motionStep;        // 56: -1 none
    s8 behaviourStep;     // 57: -1 none
    u8 pad58[2];
};
static_assert(offsetof(DropletStreamParams, colour) == 23);
static_assert(offsetof(DropletStreamParams, geometrySet) == 36);
static_assert(offsetof(DropletStreamParams, fadeStart) == 44);
static_assert(offsetof(DropletStreamParams, shrinkFactor) == 52);
static_assert(offsetof(DropletStreamParams, motionStep) == 56);
static_assert(sizeof(DropletStreamParams) == 60);

struct DropletPoint {
    float x, y, z;
    float speed;   // vertical
};
static_assert(sizeof(DropletPoint) == DROPSTREAM_POINT_SIZE);

static inline DropletStreamParams* dropstream_params(ParticleSystem* s) { return (DropletStreamParams*)s->extra; }
static inline DropletPoint* dropstream_point(ParticleSystem* s, s32 slot) {
    return (DropletPoint*)psys_element(s, slot, DROPSTREAM_POINT_SIZE);
}
static inline s32 dropstream_alphaLimit(const DropletStreamParams* p) {
    return (s16)(p->colour[3] | p->colour[4] << 8);
}

// Sets the template's class to 10 and copies the block; null when refused.
// params: the 60-byte block in the DropletStreamParams layout.
ParticleSystem* psys_createSet8(ParticleSystemTemplate* t, s32 extraBytes, const void* params, const void* placement,
                                s32 ownerTag, s32 list);
s32 dropstream_move(ParticleSystem* s, s32);
s32 dropstream_behave(ParticleSystem* s, s32);
DisplayListCommand* dropstream_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
s32 dropstream_grow(ParticleSystem* s);
s32 dropstream_shrink(ParticleSystem* s);
