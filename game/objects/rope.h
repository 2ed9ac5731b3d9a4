// Hanging ropes (object kinds 47 and 78) that the player character can grab,
// swing on and let go of: a chain of 20 simulated points whose top hangs
// fixed while the others follow a damped, length-constrained simulation
// pulled by gravity, by the character hanging on it and by the push it gets
// when the character lets go. A small holder (kind 48) places the character
// on its rope each frame.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;

enum : s32 {
    ROPE_KIND = 47,
    ROPE_KIND_LATE = 78,     // map 44: the same rope in the other draw group
    ROPE_HOLDER_KIND = 48,
    ROPE_POINTS = 20,
    ROPE_REGRAB_TICKS = 20,
    ROPE_HANGING_STATE = 18, // the holder's movement state
    ROPE_HOLD_REACH = 140,   // the hands hang this far below the held point
};

// The creation record (as the level tables and placements fill it).
struct RopeParams {
    u8 id;
    u8 pad1[3];
    float x, yTop, z;     // 4: the hanging point
    float unused16;
    float yEnd;           // 20: the height of the free end
    float unused24;
    float length;         // 28: its inverse is kept for the rope's users
    u8 pad32[4];
};
static_assert(offsetof(RopeParams, yEnd) == 20);
static_assert(offsetof(RopeParams, length) == 28);
static_assert(sizeof(RopeParams) == 36);

struct RopePoint {
    Vec3f position;
    Vec3f velocity;
};
static_assert(sizeof(RopePoint) == 24);

struct Rope {
    ObjectHeader head;
    u8 state;             // 16
    u8 pad17[3];
    RopeParams p;         // 20
    float inverseLength;  // 56
    RopePoint* points;    // 60
    float segment;        // 64: (yTop - yEnd) / 19
    u16 image;            // 68: sprite 54, or 55 on map 11
    u8 count;             // 70
    u8 pad71;
    Character* holder;    // 72
    u8* vertices;         // 76: two halves, four vertices a point
    float impulse;        // 80: the push of the last let-go
    u8 impulseAngle;      // 84
    u8 impulsePoint;      // 85
    s16 regrabTimer;      // 86
    u16 creak;            // 88: sound handle
    u8 pad90[2];
};
static_assert(offsetof(Rope, p) == 20);
static_assert(offsetof(Rope, points) == 60);
static_assert(offsetof(Rope, holder) == 72);
static_assert(offsetof(Rope, regrabTimer) == 86);

struct RopeHolder {
    ObjectHeader head;
    u8 state;             // 16: 1
    u8 pad17[3];
    u32 word20;
    u8 characterId;       // 24
    u8 pad25[3];
    Character* character; // 28
    u8 characterIdAgain;  // 32
    u8 characterIndex;    // 33
    u8 pad34[2];
    float hangOffset;     // 36
    u8 pad40[8];
};
static_assert(offsetof(RopeHolder, character) == 28);
static_assert(offsetof(RopeHolder, hangOffset) == 36);
static_assert(sizeof(RopeHolder) == 48);

// What a character on a rope keeps (the behaviour record marks it with its
// rope state): which rope, where along it and the swing it is given.
struct RopeHold {
    Rope* rope;
    float fraction;     // along the rope, 0 at the free end
    s32 heldPoint;
    u8 ropeId;
    u8 swing;           // byte angle added to the heading target's
    u8 swingCounter;    // frames the swing force lasts
    u8 pad;
    float swingForce;
};
static_assert(sizeof(RopeHold) == 20);
extern RopeHold rope_holds[26];
RopeHold* rope_holdOf(const Character* ch);

Rope* rope_create(const RopeParams* params, s32 extraBytes);
Rope* rope_findById(s32 id);
void rope_tryGrab(Character* ch, s32 ropeId);
void rope_grabInZone(Character* ch, s32 ropeId);
void rope_releaseCharacter(Character* ch);
void rope_fractionAtHeight(float x, float y, float z, float* out, const Rope* rope);
// The held point for a fraction along the rope, inside 0 .. count - 2.
s32 rope_heldPoint(const Rope* rope, float fraction, float* remainder);
void rope_placeCharacter(Rope* rope, Character* ch, float hangOffset);
RopeHolder* fxk48_create(Character* ch, float hangOffset, s32 extraBytes);

// Kind rows 47, 78 and 48.
void rope_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* rope_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
void rope_onMessage(ObjectHeader* inst, void* data, s32 message);
void fxk48_update(ObjectHeader* inst, ObjectHeader* next);
void fxk48_onMessage(ObjectHeader* inst, void* data, s32 message);

// ---- The companion link ----
// A task (update 22, task kind 18) that follows the player character A and
// the companion B (the character with id 1). Its state is 1 while B follows
// A and 2 otherwise; each change of state replaces the set of effects that
// shows it (in state 2 a joint-beam task of kind 19 on A).
struct TimedTask;

struct CompanionLink {
    Character* a;         // 0
    u8 aId;               // 4
    u8 pad5[3];
    Character* b;         // 8
    u8 bId;               // 12
    u8 state;             // 13: 0 at the start
    u8 pad14[2];
    ObjectHeader* arcs[3];  // 16
    TimedTask* beam;      // 28
};
static_assert(offsetof(CompanionLink, b) == 8);
static_assert(offsetof(CompanionLink, state) == 13);
static_assert(offsetof(CompanionLink, arcs) == 16);
static_assert(sizeof(CompanionLink) == 32);

// The data of the joint-beam task.
struct JointBeam {
    Character* character;  // 0
    u8 id;                  // 4
    u8 joint;               // 5
    u8 pad6[2];
    Vec3f offsetA;          // 8
    Vec3f offsetB;          // 20
    float width;            // 32
    TimedTask* link;        // 36
};
static_assert(offsetof(JointBeam, offsetA) == 8);
static_assert(offsetof(JointBeam, width) == 32);
static_assert(sizeof(JointBeam) == 40);

enum : s32 {
    COMPANIONLINK_UPDATE = 22,
    COMPANIONLINK_TASK_KIND = 18,
    JOINTBEAM_TASK_KIND = 19,
    JOINTBEAM_DRAW = 0,
};

TimedTask* companionlink_start(Character* a);
void companionlink_update(TimedTask* task);
void companionlink_kill(TimedTask* task);
void companionlink_delete(TimedTask* task);
void companionlink_onMessage(TimedTask* task, void* data, s32 number);
void jointbeam_kill(TimedTask* task);
void jointbeam_delete(TimedTask* task);
void jointbeam_onMessage(TimedTask* task, void* data, s32 number);
DisplayListCommand* taskdraw_jointBeam(DisplayListCommand* gfx, TimedTask* task, s32 view);
