// Secondary motion on top of the animation: the pose adjustments (jaw,
// swinging joint, nod, the player's lean, per-kind turn values), the joint
// hooks run on the finished matrices (the hanging chain of joints 24 to 27
// and a few kinds' own hooks) and the end-of-frame collapse of hidden parts.
#pragma once

#include <cstddef>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "port.h"

enum : s32 {
    CHAIN_SEGMENTS = 4,
    CHAIN_FIRST_JOINT = 24,
    CHAIN_EASE_TICKS = 30,
    CHAIN_RESET_SLOTS = 8,
};

// The hanging chain's state (80 bytes), kept in the behaviour record.
struct ChainState {
    float points[CHAIN_SEGMENTS + 1][3];  // 0: point 0 at joint 24, then the segment ends
    float walkPhase;                      // 60: degrees
    float swayAngle;                      // 64: degrees
    float swaySpeed;                      // 68: degrees a frame
    float swayAmplitude;                  // 72
    s16 swayTimer;                        // 76: ticks of rest before the next sway
    u8 easeCount;                         // 78: ticks left while easing to the animation
    u8 pad79;                             // 79
};
static_assert(sizeof(ChainState) == 80);
static_assert(offsetof(ChainState, walkPhase) == 60);
static_assert(offsetof(ChainState, swayTimer) == 76);
static_assert(offsetof(ChainState, easeCount) == 78);

extern float chainAnchor[3];
extern u8 chainResetMask;
extern s16 jawAngleNow;

extern const float chainSegmentLengths[2][CHAIN_SEGMENTS];
extern const float chainFollowXZ[CHAIN_SEGMENTS];
extern const float chainFollowY[CHAIN_SEGMENTS];
extern const float chainBendLimits[CHAIN_SEGMENTS];

// The jaw and the second swinging joint of a kind (255: none).
void character_specialJoints(s32 kind, s32* jaw, s32* swing);

void character_buildPoseAdjustments(PoseAdjustment* list, s32 slot);
PoseAdjustment* character_buildJawAdjustments(PoseAdjustment* at, Character* ch, s32 jawJoint, s32 swingJoint);
PoseAdjustment* character_addPlayerAdjustments(PoseAdjustment* at, s32 slot);
PoseAdjustment* character_addNodAdjustment(PoseAdjustment* at, s32 slot);
PoseAdjustment* character_addTwistAdjustments(PoseAdjustment* at, s32 slot);
PoseAdjustment* character_addTurnAdjustments(PoseAdjustment* at, s32 slot);

void character_runJointHooks(s32 slot);
void character_updateChain(s32 slot);
ChainState* character_allocChainState(Character* ch);
void character_buildChainMatrices(s32 slot, s32 mode, ChainState* cs, float ease);
s32 character_chainModeFromFlags(s32 slot, ChainState* cs);
void character_setChainAnimFlags(Character* ch);
void character_resetChains();
void character_lowerJawJoints(Character* ch, s32 jointA, s32 jointB);
void character_aimJointAwayFromPlayer(s32 slot, s32 joint);

void character_updateExtras();
void character_collapsePartJoints(Character* ch);
void character_collapseJoints(Character* ch);
