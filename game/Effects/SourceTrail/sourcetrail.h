// Source trails with a glow sprite (particle-system class 16: behaviour 14,
// extra 2, draw 14): a long glowing streak left by a moving source, with a
// large glow sprite riding at its head. Every frame a point is laid at the
// source; the trail is cut to 1198 units and fades toward its tail. The
// source is a character (source 0) or a point 250 units ahead along a
// rotated, scaled and placed axis (source 1); its number picks a position
// routine and a message routine.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct Particle;

enum : s32 {
    SOURCETRAIL_CLASS = 16,
    SOURCETRAIL_BEHAVIOUR = 14,
    SOURCETRAIL_EXTRA = 2,
    SOURCETRAIL_DRAW = 14,
    SOURCETRAIL_CAPACITY = 20,
    SOURCETRAIL_SOURCES = 2,
    SOURCETRAIL_DATA_SIZE = 16,  // before the copied source parameters
};

struct TrailPoint {
    Vec3f position;  // 0
    float step;      // 12: distance to the previous point
    u8 alpha;        // 16
    u8 pad17[3];
};
static_assert(sizeof(TrailPoint) == 20);

struct SourceTrailData {
    Particle* glow;      // 0: the glow sprite, null none
    void* parameters;    // 4: the copy below
    u8 source;           // 8
    u8 pad9[7];
    u8 copy[4];          // 16: the source parameters begin here
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(SourceTrailData, source) == 8);
static_assert(offsetof(SourceTrailData, copy) == SOURCETRAIL_DATA_SIZE);

// Source 0: a character.
struct TrailSourceCharacter {
    Character* character;  // 0
    u8 characterId;        // 4
    u8 pad5[3];
};
static_assert(sizeof(TrailSourceCharacter) == 8);

// Source 1: a point ahead along a placed axis.
struct TrailSourceAxis {
    u8 unused0[24];
    float axisScale;   // 24
    float upScale;     // 28
    float rotation[3]; // 32: degrees
    u8 unused44[12];
    float position[3]; // 56
};
static_assert(offsetof(TrailSourceAxis, axisScale) == 24);
static_assert(offsetof(TrailSourceAxis, position) == 56);
static_assert(sizeof(TrailSourceAxis) == 68);

// A trail from the source; null when the source is not valid now, its
// number is past the table, or the heap refuses.
ParticleSystem* psys_createSet14(const void* parameters, s32 sourceNumber, s32 parametersSize, s32 ownerTag, s32 list);

s32 sourcetrail_lay(ParticleSystem* s, s32 arg);
s32 sourcetrail_cut(ParticleSystem* s, s32 arg);
DisplayListCommand* sourcetrail_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
void sourcetrail_onMessage(ParticleSystem* s, void* data, s32 code);

static inline SourceTrailData* sourcetrail_data(ParticleSystem* s) { return (SourceTrailData*)s->extra; }
static inline TrailPoint* sourcetrail_point(ParticleSystem* s, s32 slot) {
    return (TrailPoint*)psys_element(s, slot, sizeof(TrailPoint));
}
