// Small world effects bound to a character: the aiming ray that marks where
// a character aims, the band stretched between two characters, the arcs that
// crackle from a character's joint, blood drops from a joint, the marker
// image, and the kind-43 joint burst.
#pragma once

#include <cstddef>

#include "game/characters/character_raycast.h"
#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "game/levels/effect_objects.h"
#include "gfx/gfx_dl.h"
#include "gfx/gfx_geometry.h"
#include "port.h"

struct Character;
struct JointPairEmitter;

enum : s32 {
    AIM_RAY_TASK_KIND = 55,
    AIM_RAY_UPDATE = 67,
    AIM_RAY_MSG_STOP = 62,
    AIM_RAY_LENGTH = 5000,
    AIM_RAY_LIFT = 46,
    STRETCH_BAND_TASK_KIND = 21,
    STRETCH_BAND_DRAW = 1,
    STRETCH_BAND_ID_A = 23,
    STRETCH_BAND_ID_B = 22,
    STRETCH_BAND_SEGMENTS = 10,
    CHARFX49_ARCS_TASK_KIND = 66,
    CHARFX49_ARCS_UPDATE = 85,
    CHARFX49_SPRITE_TASK_KIND = 52,
    CHARFX49_SPRITE_UPDATE = 84,
    CHARFX49_SOUND = 1657,
    JOINT_STREAM_TASK_KIND = 62,
    JOINT_STREAM_UPDATE = 81,
    JOINT_DROP_SPAWN = 8,
    KIND43_EFFECT = 8,
};

struct AimRayTask {
    CharacterRef ref;     // 0
    void* blueGlow;       // 8: shown where the ray meets the world or a see-through character
    void* redGlow;        // 12: shown on a character it hits, which is tinted red
    RayHit hit;           // 16
    u8 castFlags;         // 116: bit 0 after each cast
    u8 pad117[3];
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(AimRayTask, hit) == 16);
static_assert(sizeof(AimRayTask) == 120);

struct StretchBandTask {
    GfxInputVertex vertices[2][44];  // 0: one buffer per frame parity, 40 written a frame
    CharacterRef a;                  // 1408: the character with id 23 at the start
    CharacterRef b;                  // 1416: id 22
    float halfWidth;                 // 1424
    float pinchStart;                // 1428: length below which the band is not pinched
    float pinchEnd;                  // 1432: length from which the pinch is largest
    float pinchSlope;                // 1436
    float pinchMax;                  // 1440
    u8 pad1444[4];
};
static_assert(offsetof(StretchBandTask, a) == 1408);
static_assert(offsetof(StretchBandTask, halfWidth) == 1424);
static_assert(sizeof(StretchBandTask) == 1448);

struct Charfx49ArcsTask {
    CharacterRef ref;   // 0
    s16 countdown;      // 8 (the data's id byte shares the first word's neighbour)
    u8 pad10[2];
};

// Sprite particles streaming along a character's joint 5.
struct JointStreamTask {
    CharacterRef ref;     // 0
    float accumulator;    // 8: particles owed
};
static_assert(sizeof(JointStreamTask) == 12);

// Puts the tasks' handlers in the task tables (their creators call it).
void dbobj_registerCharacterFxTasks();

// The aim ray (message system 14).
TimedTask* dbobj_startAimRay(Character* ch);
void dbobj_stopAimRay(Character* ch);
void dbobj_updateAimRay(TimedTask* task);
void dbobj_onAimRayMessage(TimedTask* task, void* data, s32 message);
void dbobj_releaseAimRay(TimedTask* task);
void dbobj_killAimRay(TimedTask* task);
void dbobj_deleteAimRay(TimedTask* task);

// The joint stream (a cutscene's).
TimedTask* dbobj_startJointStream(Character* ch, s32 timer, s32 ownerTag, s32 list);
void dbobj_updateJointStream(TimedTask* task);
void dbobj_onJointStreamMessage(TimedTask* task, void* data, s32 message);

// The stretch band between the characters with ids 23 and 22.
TimedTask* dbobj_startStretchBand(s32 timer, s32 ownerTag, s32 list);
DisplayListCommand* dbobj_drawStretchBand(DisplayListCommand* gfx, TimedTask* task, s32 view);
void dbobj_onStretchBandMessage(TimedTask* task, void* data, s32 message);
// The width factor of the band's middle for a length: 1 - the pinch.
float dbobj_stretchBandPinch(const StretchBandTask* band, float length);

// Character effect 49's arcs.
void charfx49_updateArcs(TimedTask* task);
void charfx49_onArcsMessage(TimedTask* task, void* data, s32 message);

// Blood drops from joint 3.
void dbobj_startJointDrops(Character* ch, s32 value);
void dbobj_spawnBloodDrop(Vec3f* a, Vec3f* b, Vec3f* velocityA, Vec3f* velocityB, JointPairEmitter* emitter,
                          float t);

// The marker image: fades in over a ticks, holds b, fades out over c.
void dbobj_showMarker(s32 fadeIn, s32 hold, s32 fadeOut, s32 type);
// Its 60-byte screen-image block.
void dbobj_markerBlock(u8* block, s32 fadeIn, s32 hold, s32 fadeOut, s32 type);

// Shot end handler 5: a mark, sparks and flying pieces where a shot hits.
struct FxSprite;
struct LightEffect;
void dbobj_shotImpactDebris(FxSprite* tracer);

// The kind-43 joint burst.
s32 dbobj_kind43EffectChooser();
void dbobj_kind43JointBurst(Character* ch, s32 type, s32 multiplayer);
s32 dbobj_kind43EventPoint(Vec3f* out, Character* ch, s32 type);

// Character effect 49's sprite on joint 0 and its light: the task's data
// after the character (the two objects are null when not made).
struct Charfx49SpriteTask {
    CharacterRef ref;      // 0
    FxSprite* sprite;      // 8
    LightEffect* light;    // 12
};
static_assert(sizeof(Charfx49SpriteTask) == 16);
// Per frame: the sprite stands along joint 0 and the light sits at its head
// while the character shows its model; both are hidden otherwise.
void charfx49_updateSprite(TimedTask* task);
// Kills the sprite and the light; the task's kill and delete run it first.
void charfx49_releaseSprite(TimedTask* task);
void charfx49_killSpriteTask(TimedTask* task);
void charfx49_deleteSpriteTask(TimedTask* task);
// The sprite's own kill and delete: the task (the first word of the
// sprite's data) forgets it first.
void charfx49_onSpriteKill(ObjectHeader* sprite);
void charfx49_onSpriteDelete(ObjectHeader* sprite);
