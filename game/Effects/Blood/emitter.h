// The emitters (object kinds 40, 41 and 42): objects that follow a point and
// spawn effect pieces along the path it covered, at a rate that grows with
// time and with the distance moved. What they spawn, how long they live and
// how they end are rows of the tables below, chosen by small indices in the
// emitter; the effect files fill the rows of their own pieces.
//
// Kind 40 (Emitter) follows a character joint, a record's position or a
// point carried by two per-frame matrices; kind 42 (TrackingEmitter) follows
// three floats through pointers; kind 41 (JointPairEmitter, joint_pair.h)
// follows two points of one joint in spawning phases and pauses.
#pragma once

#include <cstddef>

#include "game/Effects/joint_pair.h"
#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;

enum : s32 {
    EMITTER_KIND = 40,
    EMITTER_KIND_JOINT_PAIR = 41,
    EMITTER_KIND_TRACKER = 42,
    EMITTER_SPAWN_ROWS = 12,
    EMITTER_BEHAVIOUR_ROWS = 3,
    EMITTER_CLASS_ROWS = 10,
    TRACKER_SPAWN_ROWS = 7,
    TRACKER_BEHAVIOUR_ROWS = 1,
    JOINT_PAIR_RESTART_ROWS = 7,
    JOINT_PAIR_SPAWN_ROWS = 9,
    JOINT_PAIR_RATE_ROWS = 4,
    JOINT_PAIR_BEHAVIOUR_ROWS = 1,
    JOINT_PAIR_CLASS_ROWS = 6,
    EMITTER_MAX_ACCUMULATOR = 7,  // at most 6 pieces a frame
};

// Messages the emitters answer besides the object system's 0 and 45.
enum : s32 {
    EMITTER_MSG_CHARACTER_DIED = 3,
    EMITTER_MSG_CLASS5_RESTART = 17,
    EMITTER_MSG_JOINT_STREAMS = 18,
    EMITTER_MSG_REPLACE = 22,
};

enum : u8 {
    EMITTER_AT_RECORD = 0x01,     // the followed record's own position
    EMITTER_AT_JOINT = 0x02,      // a character joint
    EMITTER_TIMED = 0x04,
    EMITTER_NO_PREVIOUS = 0x08,   // the next update measures no distance
    EMITTER_WAIT_DRAW = 0x10,     // idle until one draw pass has run
    EMITTER_CUTSCENE_DRAIN = 0x20,
};

enum : u8 {
    TRACKER_TIMED = 0x01,
    TRACKER_FIRST_FRAME = 0x02,
    TRACKER_RUN_BEHAVIOUR = 0x04,
};

enum : u32 {
    JOINT_PAIR_FOLLOWING = 1,  // state bit 0
};

struct EmitterParams {
    const FloatMatrix* matrixOdd;   // 0: matrix mode, frame parity 1
    const FloatMatrix* matrixEven;  // 4
    u8 followedId;                  // 8
    u8 pad9[3];
    void* followed;                 // 12: a Character (EMITTER_AT_JOINT) or a record with a position
    u8 joint;                       // 16
    u8 pad17[3];
    Vec3f offset;                   // 20: joint- or matrix-local
    float size;                     // 32: half edge of the spawn cube
    float rate;                     // 36: pieces per unit of frame time at rest
    s16 lifetime;                   // 40: frame ticks (EMITTER_TIMED)
    u8 flags;                       // 42
    u8 spawnKind;                   // 43
    s8 behaviour;                   // 44: -1 none
    u8 emitterClass;                // 45: kill and delete row
    u8 pad46[2];
};
static_assert(offsetof(EmitterParams, followed) == 12);
static_assert(offsetof(EmitterParams, offset) == 20);
static_assert(offsetof(EmitterParams, lifetime) == 40);
static_assert(offsetof(EmitterParams, emitterClass) == 45);
static_assert(sizeof(EmitterParams) == 48);

struct Emitter {
    ObjectHeader head;
    EmitterParams p;          // 16
    Vec3f lastPosition;       // 64: world space
    float inverseDoubleSize;  // 76
    float accumulator;        // 80: pieces pending
    u8 extra[4];              // 84: the creator's bytes begin here
};
static_assert(offsetof(Emitter, lastPosition) == 64);
static_assert(offsetof(Emitter, extra) == 84);
enum : u32 { EMITTER_SIZE = offsetof(Emitter, extra) };

// The common use of an emitter's extra bytes by the effect files.
struct EmitterOwnerBytes {
    void* owner;        // 0: the record holding this emitter
    u8 keepAlive;       // 4: set by the owner every frame
    u8 spare;
    u16 sound;          // 6
    float floorHeight;  // 8
};
static_assert(sizeof(EmitterOwnerBytes) == 12);

struct TrackingEmitterParams {
    float* pointerX;      // 0
    float* pointerY;      // 4
    float* pointerZ;      // 8
    float size;           // 12
    float rate;           // 16
    s16 lifetime;         // 20 (TRACKER_TIMED)
    u8 flags;             // 22
    u8 spawnKind;         // 23
    u8 messageClass;      // 24: 1 = a record and its id at the start of the extra bytes
    s8 behaviour;         // 25: -1 none
    u8 pad26[2];
};
static_assert(offsetof(TrackingEmitterParams, lifetime) == 20);
static_assert(sizeof(TrackingEmitterParams) == 28);

struct TrackingEmitter {
    ObjectHeader head;
    TrackingEmitterParams p;  // 16
    Vec3f lastPosition;       // 44
    float inverseDoubleSize;  // 56
    float accumulator;        // 60
    u8 extra[4];              // 64
};
static_assert(offsetof(TrackingEmitter, lastPosition) == 44);
static_assert(offsetof(TrackingEmitter, extra) == 64);
enum : u32 { TRACKING_EMITTER_SIZE = offsetof(TrackingEmitter, extra) };
enum : u32 { JOINT_PAIR_EMITTER_SIZE = offsetof(JointPairEmitter, extra) };

// The rows. A null spawn row spawns nothing (its random draw is still made);
// a null hook row is skipped as if it kept the emitter.
typedef void (*EmitterSpawnFn)(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz);
typedef s32 (*EmitterKeepFn)(ObjectHeader* emitter);  // 0 kills
typedef void (*EmitterEndFn)(ObjectHeader* emitter);
typedef s32 (*JointPairRestartFn)(JointPairEmitter* emitter);  // 0 ends the emitter
typedef void (*JointPairSpawnFn)(Vec3f* a, Vec3f* b, Vec3f* velocityA, Vec3f* velocityB, JointPairEmitter* emitter,
                                 float t);
typedef float (*JointPairRateFn)(JointPairEmitter* emitter);

extern EmitterSpawnFn EmitterSpawnTable[EMITTER_SPAWN_ROWS];
extern EmitterKeepFn EmitterBehaviourTable[EMITTER_BEHAVIOUR_ROWS];
extern EmitterEndFn EmitterKillTable[EMITTER_CLASS_ROWS];
extern EmitterEndFn EmitterDeleteTable[EMITTER_CLASS_ROWS];
extern EmitterSpawnFn TrackerSpawnTable[TRACKER_SPAWN_ROWS];
extern EmitterKeepFn TrackerBehaviourTable[TRACKER_BEHAVIOUR_ROWS];
extern JointPairRestartFn JointPairRestartTable[JOINT_PAIR_RESTART_ROWS];
extern JointPairSpawnFn JointPairSpawnTable[JOINT_PAIR_SPAWN_ROWS];
extern JointPairRateFn JointPairRateTable[JOINT_PAIR_RATE_ROWS];
extern EmitterKeepFn JointPairBehaviourTable[JOINT_PAIR_BEHAVIOUR_ROWS];
extern EmitterEndFn JointPairKillTable[JOINT_PAIR_CLASS_ROWS];
extern EmitterEndFn JointPairDeleteTable[JOINT_PAIR_CLASS_ROWS];

Emitter* emitter_create(const EmitterParams* params, s32 extraBytes, s32 ownerTag, s32 list);
TrackingEmitter* emitter_createTracker(TrackingEmitterParams* params, s32 extraBytes, s32 ownerTag, s32 list);
// params: a JointPairParams record (60 bytes).
JointPairEmitter* emitter_createJointPair(const void* params, s32 extraBytes);

void emitter_update(ObjectHeader* inst, ObjectHeader* next);
void emitter_updateTracker(ObjectHeader* inst, ObjectHeader* next);
void emitter_updateJointPair(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* emitter_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
void emitter_onMessage(ObjectHeader* inst, void* data, s32 message);
void emitter_onMessageTracker(ObjectHeader* inst, void* data, s32 message);
void emitter_onMessageJointPair(ObjectHeader* inst, void* data, s32 message);
void emitter_kill(ObjectHeader* inst);
void emitter_delete(ObjectHeader* inst);
void emitter_killJointPair(ObjectHeader* inst);
void emitter_deleteJointPair(ObjectHeader* inst);
void emitter_killDefault(ObjectHeader* inst);
void emitter_deleteDefault(ObjectHeader* inst);
void emitter_killJointPairDefault(ObjectHeader* inst);
void emitter_deleteJointPairDefault(ObjectHeader* inst);
