// Curve emitters (task kinds 26, 27 and 28): cutscene events make sparks
// and splinters stream off an outline. Kind 26 walks a fixed curve in the
// space of a character's joint 9, kind 27 the same shape in a prop's space,
// and kind 28 shoots glowing particles between two point pairs of joint 9.
// The curve tasks owe pieces at a rate per unit of curve length, pick a
// random point of the curve for each and hand it to a piece spawner.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct Prop;
struct TimedTask;

enum : s32 {
    CURVEFX_TASK_CHARACTER = 26,   // task kind and update handler
    CURVEFX_TASK_PROP = 27,
    CURVEFX_TASK_BEAM = 28,
    CURVEFX_NONE = -1,             // no end hook, no piece kind
    CURVEFX_PIECE_SPARK = 0,
    CURVEFX_PIECE_SPLINTER = 1,
    CURVEFX_PIECE_KINDS = 2,
    CURVEFX_JOINT = 9,
    CURVEFX_SEGMENTS = 6,
};

struct CurveCharacterData {
    Character* character;  // 0
    u8 characterId;        // 4
    u8 pad5[3];
    float accumulator;     // 8
    float rate;            // 12: pieces per unit of curve length and of frame time
    s8 endHook;            // 16: -1 none
    s8 pieceKind;          // 17: -1 none
    u8 pad18[2];
};
static_assert(offsetof(CurveCharacterData, accumulator) == 8);
static_assert(offsetof(CurveCharacterData, endHook) == 16);
static_assert(sizeof(CurveCharacterData) == 20);

struct CurvePropData {
    Prop* prop;            // 0
    float accumulator;     // 4
    float rate;            // 8
    s8 endHook;            // 12
    s8 pieceKind;          // 13
    u8 pad14[2];
};
static_assert(sizeof(CurvePropData) == 16);

struct CurveBeamData {
    Character* character;  // 0
    u8 characterId;        // 4
    u8 pad5[3];
    float accumulator;     // 8
    float baseRate;        // 12
    float randomRate;      // 16
};
static_assert(sizeof(CurveBeamData) == 20);

// duration < 0: 300 ticks that do not count down. Null for a null character
// or prop, or a refused task.
TimedTask* curvefx_startOnCharacter(Character* ch, s32 duration, s32 endHook, s32 pieceKind, float rate,
                                    s32 extraBytes, s32 ownerTag, s32 list);
TimedTask* curvefx_startOnProp(Prop* prop, s32 duration, s32 endHook, s32 pieceKind, float rate, s32 extraBytes,
                               s32 ownerTag, s32 list);
TimedTask* curvefx_startBeam(Character* ch, s32 duration, s32 ownerTag, s32 list);

// Task update handlers 26, 27 and 28; the message handler of kinds 26 and 28.
void curvefx_updateCharacter(TimedTask* task);
void curvefx_updateProp(TimedTask* task);
void curvefx_updateBeam(TimedTask* task);
void curvefx_onMessage(TimedTask* task, void* data, s32 number);

// The piece spawners (points and direction in world space).
typedef void (*CurvePieceFn)(TimedTask* task, const Vec3f* point, const Vec3f* segStart, const Vec3f* segEnd,
                             const Vec3f* inner, const Vec3f* direction);
void curvefx_spawnSpark(TimedTask* task, const Vec3f* point, const Vec3f* segStart, const Vec3f* segEnd,
                        const Vec3f* inner, const Vec3f* direction);
void curvefx_spawnSplinter(TimedTask* task, const Vec3f* point, const Vec3f* segStart, const Vec3f* segEnd,
                           const Vec3f* inner, const Vec3f* direction);
extern const CurvePieceFn curvefx_pieceSpawners[CURVEFX_PIECE_KINDS];
