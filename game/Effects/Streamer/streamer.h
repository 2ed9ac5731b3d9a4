// Wavy streamers (particle-system class 17, handler set 15): a flat
// horizontal ribbon laid behind a moving source (a character or a sprite
// particle). A wave runs along it away from the source with an amplitude
// that grows with the distance from the source, and the ribbon is cut to a
// length drawn between 400 and 800 at creation. The streamer splash throws
// sprite particles (particle class 11) that each trail a streamer; a dying
// particle of that class takes its streamer with it.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "port.h"

struct Character;
struct Particle;

enum : s32 {
    STREAMER_CLASS = 17,
    STREAMER_HANDLERS = 15,   // behaviour and draw row
    STREAMER_EXTRA = 3,
    STREAMER_CAPACITY = 25,
    STREAMER_POINT_SIZE = 40,
    STREAMER_EXTRA_SIZE = 40,
    STREAMER_PARTICLE_CLASS = 11,
};

enum : u16 {
    STREAMER_SOURCE_READ = 0x04,  // the source position has been read once
};

enum : u32 {
    STREAMER_SIDE_KNOWN = 0x1,
    STREAMER_BEND = 0x2,          // bend the sides at every point
};

constexpr float STREAMER_HALF_WIDTH = 51.0f;

struct StreamerPoint {
    float x, y, z;          // 0
    float segment;          // 12: the move since the previous point
    float inverseStep;      // 16: 1 / horizontal length of that move, 1 when 0
    float wave;             // 20: sideways offset
    float sideX, sideZ;     // 24: horizontal perpendicular, 51 long
    float unitX, unitZ;     // 32
};
static_assert(sizeof(StreamerPoint) == STREAMER_POINT_SIZE);

struct StreamerExtra {
    Character* character;   // 0: none for a particle source
    u8 characterId;         // 4
    u8 pad5[3];
    Particle* source;       // 8: none for a character source
    float sideX, sideZ;     // 12
    float unitX, unitZ;     // 20
    u32 flags;              // 28: STREAMER_SIDE_KNOWN, STREAMER_BEND
    float maxLength;        // 32
    float wavePhase;        // 36: radians
};
static_assert(offsetof(StreamerExtra, source) == 8);
static_assert(offsetof(StreamerExtra, flags) == 28);
static_assert(sizeof(StreamerExtra) == STREAMER_EXTRA_SIZE);

static inline StreamerExtra* streamer_extra(ParticleSystem* s) { return (StreamerExtra*)s->extra; }
static inline StreamerPoint* streamer_point(ParticleSystem* s, s32 slot) {
    return (StreamerPoint*)psys_element(s, slot, STREAMER_POINT_SIZE);
}

ParticleSystem* psys_createSet15(Character* ch, Particle* source, s32 bend, s32 ownerTag, s32 list);
// The script command's splash of streamer-trailing particles from the
// character's joint 2.
void streamer_splash(Character* ch, s32 ownerTag, s32 list);

s32 streamer_lay(ParticleSystem* s, s32);
s32 streamer_wave(ParticleSystem* s, s32);
DisplayListCommand* streamer_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
void streamer_onMessage(ParticleSystem* s, void* data, s32 code);
// Particle class 11: the particle keeps its streamer in its first data word.
void streamer_killHeld(Particle* p);
void streamer_particleKill(ObjectHeader* inst);
void streamer_particleDelete(ObjectHeader* inst);
