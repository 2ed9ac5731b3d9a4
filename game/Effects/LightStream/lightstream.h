// Light-group falling streams (particle-system class 11, handler set 9).
// The level's lights belong to four groups that cutscenes and messages
// switch off and on. A level record may carry a falling stream: a listener
// task (task kind 30) keeps one stream per record and starts it when the
// record's group goes off (message 23) and lets it fade when the group comes
// back on (message 24). A dying stream tells its listener with message 35.
// The stream pours a wavering curtain of points from the record's position
// (raised by its height) down to the record's floor height.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/core/timed_task.h"
#include "port.h"

struct Character;

enum : s32 {
    LIGHTGROUP_COUNT = 4,
    LIGHTGROUP_MSG_OFF = 23,
    LIGHTGROUP_MSG_ON = 24,
    LIGHTSTREAM_MSG_ENDED = 35,
    LIGHTSTREAM_TASK_KIND = 30,
    LIGHTSTREAM_CLASS = 11,
    LIGHTSTREAM_HANDLERS = 9,   // motion, behaviour and draw row
    LIGHTSTREAM_EXTRA = 7,
    LIGHTSTREAM_CAPACITY = 35,
    LIGHTSTREAM_POINT_SIZE = 28,
    LIGHTSTREAM_EXTRA_SIZE = 80,
    LIGHTSTREAM_TEXTURES = 3,
    LIGHTSTREAM_HIT_CODE = 0x60019,
};

enum : u16 {
    LIGHTSTREAM_POURING = 0x02,   // the head is the system's own position
    LIGHTSTREAM_FADING = 0x08,
    LIGHTSTREAM_START_FLAGS = 0x34,
};

// The level's record of a stream (read only but for the active flag).
struct LightStreamRecord {
    s16 x, y, z;      // 0
    s16 size;         // 6
    s16 height;       // 8: above y, where the stream starts
    u8 active;        // 10: cleared while a stream runs
    u8 pad11;
    s32 group;        // 12: 0..3
    u8 textureChoice; // 16: 0..2
    u8 pad17[3];
};
static_assert(offsetof(LightStreamRecord, active) == 10);
static_assert(offsetof(LightStreamRecord, group) == 12);
static_assert(offsetof(LightStreamRecord, textureChoice) == 16);

// The listener task's data.
struct LightStreamListener {
    LightStreamRecord* record;   // 0
    s32 group;                   // 4
    ParticleSystem* stream;      // 8: none while no stream runs
    s32 textureChoice;           // 12
};
static_assert(sizeof(LightStreamListener) == 16);

struct LightStreamPoint {
    float x, y, z;        // 0
    float speed;          // 12: vertical
    float width;          // 16
    u16 alpha;            // 20: set by the extra handler
    u8 pad22[2];
    float phase;          // 24: texture s
};
static_assert(sizeof(LightStreamPoint) == LIGHTSTREAM_POINT_SIZE);

struct LightStreamExtra {
    float wanderX, wanderZ;            // 0: amplitudes
    float phaseX, phaseZ;              // 8
    float phaseSpeedX, phaseSpeedZ;    // 16
    float lastX, lastZ;                // 24: the last emitted point
    float spare32;
    float baseWidth;                   // 36
    float widthSwing;                  // 40
    float widthPhase;                  // 44
    float widthPhaseSpeed;             // 48
    float lastWidth;                   // 52
    float lastPhase;                   // 56: texture phase of the last point
    float phase;                       // 60: texture phase now
    float accumulator;                 // 64
    float floorY;                      // 68
    s32 group;                         // 72
    u8 textureChoice;                  // 76
    u8 pad77[3];
};
static_assert(offsetof(LightStreamExtra, lastX) == 24);
static_assert(offsetof(LightStreamExtra, baseWidth) == 36);
static_assert(offsetof(LightStreamExtra, accumulator) == 64);
static_assert(offsetof(LightStreamExtra, group) == 72);
static_assert(sizeof(LightStreamExtra) == LIGHTSTREAM_EXTRA_SIZE);

static inline LightStreamExtra* lightstream_extra(ParticleSystem* s) { return (LightStreamExtra*)s->extra; }
static inline LightStreamPoint* lightstream_point(ParticleSystem* s, s32 slot) {
    return (LightStreamPoint*)psys_element(s, slot, LIGHTSTREAM_POINT_SIZE);
}

// Groups 0..3: message 23 (off) or 24 (on) with {group} to every timed task.
void lightgroup_switchOff(s32 group);
void lightgroup_switchOn(s32 group);

// The level set-up's call for a stream record.
TimedTask* lightstream_createListener(LightStreamRecord* record, s32 ownerTag, s32 list);
void lightstream_listenerOnMessage(TimedTask* task, void* data, s32 number);
ParticleSystem* lightstream_create(LightStreamRecord* record, s32 textureChoice, s32 group, s32 ownerTag, s32 list);
// Stops the emission; the stream falls away and dies with fewer than 2 points.
void lightstream_end(ParticleSystem* s);
// The first class-11 system of the group, or none.
ParticleSystem* lightstream_find(s32 group);
// A zone's test for a character inside it: hits the character when the
// group's stream reaches it.
void lightstream_hazardTest(Character* ch, s32 group);

s32 lightstream_fall(ParticleSystem* s, s32);
s32 lightstream_emit(ParticleSystem* s, s32);
s32 lightstream_shade(ParticleSystem* s, s32);
DisplayListCommand* lightstream_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
void lightstream_kill(ParticleSystem* s);
void lightstream_delete(ParticleSystem* s);
