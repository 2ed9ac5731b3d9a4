// Head turning and eye tracking: the joint hooks that turn a character's
// neck or head toward what it looks at while its skeleton is built, the
// searches that choose what it looks at, and the per-frame eye update.
#pragma once

#include <cstddef>

#include "game/characters/character.h"
#include "game/core/math_vec.h"
#include "port.h"

enum : s32 {
    LOOK_SLOTS = 3,     // look slots: one per look-hook call of a posing
    LOOK_LIMIT_ROWS = 13,
    LOOK_RATE_ROWS = 11,
    LOOK_HOLD_SEEN = 40,  // the hold timer while a target is seen
    LOOK_FADE_FULL = 10,  // the fade timer of a fully animated head
};

constexpr float LOOK_NONE = -99999.0f;

// The head-look state of one character (72 bytes), each field per look slot.
struct LookState {
    float yaw[LOOK_SLOTS];         // 0: degrees; LOOK_NONE = not started
    float pitch[LOOK_SLOTS];       // 12
    float yawSpeed[LOOK_SLOTS];    // 24
    float pitchSpeed[LOOK_SLOTS];  // 36
    u8 hold[LOOK_SLOTS];           // 48: 40 while a target is seen, then counts down
    u8 fade[LOOK_SLOTS];           // 51: 10 fully animated, 0 fully turned
    u8 blocked[LOOK_SLOTS];        // 54: renderFlags & 4 seen by the last call
    u8 pad57;                      // 57
    s16 yawOffset[LOOK_SLOTS];     // 58: degrees, decaying toward 0
    s16 pitchOffset[LOOK_SLOTS];   // 64
    u8 pad70[2];                   // 70
};
static_assert(sizeof(LookState) == 72);
static_assert(offsetof(LookState, hold) == 48);
static_assert(offsetof(LookState, yawOffset) == 58);
static_assert(offsetof(LookState, pitchOffset) == 64);

// Axis modes: which local axis of a joint points forward.
enum : s32 { LOOK_AXIS_Z = 0, LOOK_AXIS_X = 1, LOOK_AXIS_NEG_X = 2, LOOK_AXIS_NEG_Y = 3 };
// Axis flags of the neck turn: which angles follow the target.
enum : s32 { LOOK_TURN_YAW = 1, LOOK_TURN_PITCH = 2 };

// One look-limit row: max yaw, min yaw, max pitch, min pitch, yaw margin, pitch margin.
extern const float look_limits[LOOK_LIMIT_ROWS][6];
// One turn-rate row: yaw gain, pitch gain, yaw step, pitch step.
extern const float look_rates[LOOK_RATE_ROWS][4];

// Shared look values, rewritten for each character posed.
extern float character_lookTarget[3];
extern float character_eyeLinePoint[3];
extern u8 character_cutsceneAnglesFlag;
extern float character_cutsceneAngles[2];  // yaw, pitch
extern s16 character_globalLookPoint[3];   // set by scripts
extern u8 look_hookCounter;                // look-hook calls of the current posing

// The hook codes of the kind's joint-hook set for the joints of a posing
// (null when the kind has none); clears the hook counter.
const u8* character_buildJointHooks(s32 kind);

void character_allocLookState(Character* ch);
void character_updateLookBlock(Character* ch);
void character_lookAngles(float* yaw, float* pitch, s32 mode, float x, float y, float z);
void character_clampLook(float* yaw, float* pitch, float* yawBefore, float* pitchBefore, float animYaw,
                         float animPitch, s32 slot);
void character_clampLookByKind(s32 row, float* yaw, float* pitch, float* yawBefore, float* pitchBefore,
                               float animYaw, float animPitch, s32 slot);
void character_turnNeck(s32 joint, s32 frameJoint, const float* target, s32 slot, s32 limitRow, s32 rateRow,
                        s32 k, s32 axisFlags, s32 freeTurn, s32 relative, float bias, s32 axisMode);

void jointHook_lookHumanoid(float* matrices);
void jointHook_lookCreature(float* matrices);
void jointHook_pinJoint(float* matrices);
void jointHook_scaleJoint(float* matrices);
void jointHook_lookAndScale(float* matrices);
// Sets the turn of one joint of the character's animation state (left out).
void character_setJointTurn(Character* ch, s32 joint, s32 value, s32 axisWord, s32 a, s32 b, s32 c);

// ---- Look targets and the eyes ----

void character_findLookTarget(float* out, s32 originJoint, s32 frameJoint, s32 slot, float cone, s32 wantedKind,
                              s32 axisMode);
void character_lookAround(float* out, s32 originJoint, s32 frameJoint, s32 slot, float cone, s32 wantedKind,
                          float* bestSq, s32 takeAsIs, s32 playersOnly, s32 far, s32 axisMode);
s32 character_findLookCharacter(float* out, s32 originJoint, s32 frameJoint, s32 slot, float cone, s32 wantedKind,
                                float* bestSq, s32 takeAsIs, s32 playersOnly, s32 far, s32 axisMode);
s32 character_lookModeTarget(s32 slot, float* out);
s32 character_targetInCone(s32 slot, s32 originJoint, s32 frameJoint, float* out, float x, float y, float z,
                           float cone, s32 axisMode);
s32 character_testPointAtJoint(s32 slot, s32 originJoint, s32 frameJoint, float* out, float x, float y, float z,
                               s32 takeAsIs, float cone, s32 axisMode);
void character_updateHeadTracking(Character* ch);
