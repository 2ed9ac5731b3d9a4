// Pouring streams (particle-system class 5, handler set 4): liquid falling
// from a spout that wanders a little, drawn as one camera-facing ribbon
// through its drops, splashing where the drops reach the floor, with a
// looping pouring sound. Six fixed configurations, chosen by type.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "port.h"

enum : s32 {
    STREAM_TYPES = 6,
    STREAM_CLASS = 5,
    STREAM_HANDLERS = 4,
    STREAM_RING_SMALL = 25,  // types 0 and 5
    STREAM_RING_LARGE = 30,  // types 1 to 4
    STREAM_OWNER_ID = 6,     // the character types 1 to 4 need
    STREAM_VERTEX_PAIR = 32,
};

enum : u16 {
    STREAM_TIMED = 0x0001,
    STREAM_AT_ORIGIN = 0x0002,  // the ribbon's top stays at the spout while it pours
};

struct StreamDrop {
    float x, y, z;
    float vy;         // the stream only moves vertically
    float halfWidth;
    u16 alpha;        // 0..255
    u8 frame;         // texture row
    u8 pad23;
};
static_assert(sizeof(StreamDrop) == 24);

// A spawn group: its rate is added to the accumulator per unit of work and
// one piece is spawned per whole unit.
struct StreamSpawnGroup {
    float rate;
    float accumulator;
};

struct StreamParams {
    float swayRadiusX;
    u8 phaseX;
    u8 pad5;
    s16 stepX;
    float swayRadiusZ;
    u8 phaseZ;
    u8 pad13;
    s16 stepZ;
    float lastSpoutX, lastSpoutZ;
    float gravity;
    float emissionRate;
    float emissionAccumulator;
    float floorHeight;
    u8 grey;
    u8 dropAlpha;
    u8 pad42[2];
    float halfWidthBase, halfWidthSwing;
    u8 widthPhase;
    u8 pad53;
    s16 widthStep;
    float initialVy;
    u8 frameStepBase;
    u8 pad61;
    s16 frameStepRange;
    u8 frameCounter;
    u8 sprite;
    u8 renderByte;  // high nibble: combine preset; low nibble: render-mode row
    u8 pad67;
    u32 words[7];   // not read by the handlers
    u8 orientation; // 2 swaps s and t
    u8 pad97[3];
    StreamSpawnGroup spray, splashA, splashB, splashC;
    u8 soundCountdown;
    u8 pad133;
    s16 soundBase;  // 0: silent
    s16 pourTime;   // frame ticks of emission
    u8 pad138[2];
};
static_assert(offsetof(StreamParams, lastSpoutX) == 16);
static_assert(offsetof(StreamParams, spray) == 100);
static_assert(sizeof(StreamParams) == 140);

static inline StreamParams* stream_params(ParticleSystem* s) { return (StreamParams*)s->extra; }

ParticleSystem* psys_createByType(s32 type);
s32 stream_emit(ParticleSystem* s, s32 arg);
s32 stream_move(ParticleSystem* s, s32 arg);
DisplayListCommand* stream_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
