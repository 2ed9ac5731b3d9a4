// Ground tracks behind characters: a track task (task kind 72, update 95)
// follows one point of its character every frame and decides whether a
// track is being laid; the track is a particle system of class 19
// (behaviour 17, extra 6, draw 18) whose points lie on the ground and are
// drawn as a flat band, widest and most opaque at the character, narrowing
// and fading toward its tail. A track ends when the character leaves the
// ground, swims, stands still, jumps more than 300 units in a frame or walks
// onto certain surfaces; it then fades out over 40 ticks, and the task starts
// a new one once the character moves on firm ground again.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "port.h"

struct Character;

enum : s32 {
    GROUNDTRACK_TASK_KIND = 72,
    GROUNDTRACK_TASK_UPDATE = 95,
    GROUNDTRACK_CLASS = 19,
    GROUNDTRACK_BEHAVIOUR = 17,
    GROUNDTRACK_EXTRA = 6,
    GROUNDTRACK_DRAW = 18,
    GROUNDTRACK_CAPACITY = 25,
    GROUNDTRACK_HOOKS = 3,
    GROUNDTRACK_FADE_TICKS = 40,
};

// Template flags of a track.
enum : u16 {
    GROUNDTRACK_FADING_TIMED = 0x0001,
    GROUNDTRACK_LAYING = 0x0002,
    GROUNDTRACK_PLACED = 0x0004,
    GROUNDTRACK_FADING = 0x0008,
};

struct GroundTrackTaskData {
    Character* character;   // 0
    u8 characterId;         // 4
    u8 pad5[3];
    ParticleSystem* track;  // 8: the current track, null none
    Vec3f previous;         // 12
    Vec3f current;          // 24
    Vec3f motion;           // 36: current - previous
    float step;             // 48: the motion's length
    u8 hook;                // 52: the point routine
    u8 pad53[3];
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(GroundTrackTaskData, track) == 8);
static_assert(offsetof(GroundTrackTaskData, motion) == 36);
static_assert(offsetof(GroundTrackTaskData, hook) == 52);
static_assert(sizeof(GroundTrackTaskData) == 56);

struct GroundTrackPoint {
    Vec3f position;         // 0
    float step;             // 12: how far the task's point moved in the frame it was laid
    float inverseFlatStep;  // 16: 1 / that motion's length in x and z (1 for none)
    u8 alpha;               // 20
    u8 pad21[3];
    float phase;            // 24: the track's texture phase when laid
    float halfWidth;        // 28
    float sideX, sideZ;     // 32: unit vector across the track
};
static_assert(offsetof(GroundTrackPoint, alpha) == 20);
static_assert(offsetof(GroundTrackPoint, sideX) == 32);
static_assert(sizeof(GroundTrackPoint) == 40);

struct GroundTrackData {
    TimedTask* task;        // 0: null once the track has ended
    float phase;            // 4
    u8 alpha;               // 8: the whole track's alpha
    u8 pad9[3];
    float maxLength;        // 12
    float baseWidth;        // 16
    float widthGrowth;      // 20
    float alphaScale;       // 24
    float size;             // 28: the character's x scale
};
static_assert(offsetof(GroundTrackData, maxLength) == 12);
static_assert(sizeof(GroundTrackData) == 32);

// A track task following point routine `hookNumber` of the character; null
// when the heap refuses or for a routine past the table.
TimedTask* charspawn_runHook(Character* ch, s32 hookNumber, s32 ownerTag, s32 list);

// Task kind 72 and update 95.
void charspawn_updateTrack(TimedTask* task);
void charspawn_killTask(TimedTask* task);
void charspawn_deleteTask(TimedTask* task);
void charspawn_onMessage(TimedTask* task, void* data, s32 message);

// Class 19's rows.
s32 groundtrack_addPoint(ParticleSystem* s, s32 arg);
s32 groundtrack_shape(ParticleSystem* s, s32 arg);
DisplayListCommand* groundtrack_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
void groundtrack_kill(ParticleSystem* s);
void groundtrack_delete(ParticleSystem* s);

static inline GroundTrackData* groundtrack_data(ParticleSystem* s) { return (GroundTrackData*)s->extra; }
static inline GroundTrackPoint* groundtrack_point(ParticleSystem* s, s32 slot) {
    return (GroundTrackPoint*)psys_element(s, slot, sizeof(GroundTrackPoint));
}
