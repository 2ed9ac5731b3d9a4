// Button-energised arc zones (map 52): a pressed button starts a discharge of
// 300 ticks in marked places of the level. Volume tasks strike arcs from
// their top down to the ground, box tasks jump arc chains between the box's
// edges (and keep the box's zone switched on while they run), area tasks
// spray particle systems until a box's discharge ends.
#pragma once

#include <cstddef>

#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "port.h"

struct Character;
struct Placement;
struct Prop;

enum : s32 {
    ARC_VOLUME_TASK_KIND = 45,
    ARC_BOX_TASK_KIND = 46,
    BURST_AREA_TASK_KIND = 47,
    ARC_VOLUME_UPDATE = 60,
    ARC_BOX_UPDATE = 61,
    BURST_AREA_UPDATE = 68,
    ZONE_MSG_DISCHARGE = 56,     // data {presser or null}
    ZONE_MSG_MARKERS = 53,       // data {count, ids, presser}
    ZONE_MSG_AREAS_OFF = 57,
    ZONE_DISCHARGE_TICKS = 300,
    ZONE_BUTTON_DISCHARGE = 246,
    ZONE_BUTTON_MARKERS_FIRST = 247,
    ZONE_BUTTON_MARKERS_LAST = 249,
    ZONE_MARKER_IDS = 9,
    ZONE_DISCHARGE_SOUND = 566,
};

enum : u32 {
    BURST_AREA_ACTIVE = 0x1,
};

struct ArcVolumeTask {
    Placement* placement;  // 0: also the owner of the discharge sound
    float accumulator;     // 4: arcs due
    s16 countdown;         // 8: ticks left; negative: idle
    u8 pad10[2];
    Vec3f position;        // 12
    float radius;          // 24
    float height;          // 28
    GroundHit ground;      // 32
    void* node;            // 68: for the view test
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(ArcVolumeTask, countdown) == 8);
static_assert(offsetof(ArcVolumeTask, ground) == 32);
static_assert(sizeof(ArcVolumeTask) == 72);

struct ArcBoxTask {
    Placement* placement;  // 0
    s16 countdown;         // 4: ticks left; negative: idle
    u8 pad6[2];
    float accumulator;     // 8: chains due
    Vec3f corners[4];      // 12
    Vec3f edges[4];        // 60: edge k from corner k to the next
    void* node;            // 108
    Character* presser;    // 112: who started the last discharge, or null
};
static_assert(offsetof(ArcBoxTask, corners) == 12);
static_assert(offsetof(ArcBoxTask, edges) == 60);
static_assert(offsetof(ArcBoxTask, presser) == 112);
static_assert(sizeof(ArcBoxTask) == 116);

struct BurstAreaTask {
    Placement* placement;  // 0
    float area;            // 4
    void* node;            // 8
    u32 flags;             // 12: BURST_AREA_ACTIVE
};
static_assert(sizeof(BurstAreaTask) == 16);

// The data of message 53.
struct ZoneMarkerMessage {
    s32 count;
    const u8* ids;
    Character* presser;
};

// Puts the three kinds' handlers in the task tables; the placement handlers
// call it before they make the tasks.
void dbobj_registerArcZones();

void dbobj_onButtonPressed(Prop* prop);
void dbobj_updateArcVolume(TimedTask* task);
void dbobj_updateArcBox(TimedTask* task);
void dbobj_updateBurstArea(TimedTask* task);
void dbobj_onArcVolumeMessage(TimedTask* task, void* data, s32 message);
void dbobj_onArcBoxMessage(TimedTask* task, void* data, s32 message);
void dbobj_onBurstAreaMessage(TimedTask* task, void* data, s32 message);
void dbobj_burstAreaSpray(TimedTask* task);
ArcBoxTask* dbobj_findArcBoxTask(const Placement* placement);
