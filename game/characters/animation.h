// Animations: the kind's animation table, the two-channel animation state of
// a character or an animated model, the bit-packed key format and the
// skeleton builder that turns a state into one matrix per joint.
#pragma once

#include <cstddef>

#include "port.h"

struct Character;

// One 8-byte entry of a kind's animation table; the table ends with the entry
// whose animation is 999.
struct AnimationEntry {
    u16 animation;  // 0: asset number in the animation directory; 999 none; above 29999 stop animating
    u16 endHook;    // 2: the end hook is action 111 + this
    u32 events;     // 4: the AnimationEvent list, an offset from the table until the loader makes it an address
};
static_assert(sizeof(AnimationEntry) == 8);
static_assert(offsetof(AnimationEntry, endHook) == 2);
static_assert(offsetof(AnimationEntry, events) == 4);

enum : u16 {
    ANIMATION_TABLE_END = 999,
    ANIMATION_STOP_ABOVE = 29999,  // asset numbers above this stop animating
    ANIM_NUMBER_MASK = 0x7FFF,
    ANIM_HOLD = 0x8000,            // play once and keep the last frame
};

enum : u32 {
    ANIM_CHANNEL_SIZE = 464,
    // Header bytes of a channel buffer (big-endian words).
    ANIM_H_ROOT_X = 0,
    ANIM_H_JOINTS = 1,  // animated joints + 1
    ANIM_H_ROOT_Y = 2,
    ANIM_H_FRAMES = 3,  // 255: the kind decides
    ANIM_H_ROOT_Z = 4,
    ANIM_H_KEY_SIZE = 5,
    ANIM_H_WIDTHS_XY = 6,
    ANIM_H_FLAGS = 7,
    ANIM_H_KEY_INTERVAL = 8,  // a key every value + 1 frames
    ANIM_H_ROOT_TRAVEL = 10,  // s16, with ANIM_F_ROOT_MOTION
    ANIM_H_TURN = 11,         // with ANIM_F_TURNING
    ANIM_H_TAIL = 10,
    ANIM_F_TRANSLATION = 0x80,
    ANIM_F_ROOT_MOTION = 0x40,
    ANIM_F_TURNING = 0x20,
    ANIM_F_KEY_QUATERNION = 0x10,
    ANIM_F_WIDTH_Z = 0x0F,
    ANIM_DESC_SCALE_BIT = 0x10,  // an angle descriptor followed by a scale descriptor
    ANIM_DESC_BASE = 0xFFF0,
    ANIM_DESC_WIDTH = 0x0F,
    ANIM_POSE_MAX = 256,         // entries of one decoded pose
    ANIM_TRANSLATED_JOINTS = 64,
};

// The animation record (992 bytes). Per-channel fields: channel 0 is the
// animation playing, channel 1 the previous one shown during a cross-fade.
struct AnimationState {
    void (*endHook)();      // 0: run when channel 0 reaches its last frame
    u16 animNumber[2];      // 4: bits 0-14 the number, bit 15 hold
    float frame[2];         // 8
    float speed[2];         // 16: frames per tick
    float frameCount[2];    // 24
    float loopFrame[2];     // 32
    u32 keyStream[2];       // 40: ROM address of the keys; 1 no keys; 0 nothing loaded
    u8* keyCopy[2];         // 48: the current key's copy
    u8 keyStride[2];        // 56: bytes from the current key's copy to the next one's
    s16 blendStep;          // 58: taken off blendWeight per tick
    s16 blendWeight;        // 60: channel 1's weight, 1023 down to 0
    u8 pad62[2];            // 62
    u8 channel[2][ANIM_CHANNEL_SIZE];  // 64: header and descriptors as on the cartridge
};
static_assert(sizeof(AnimationState) == 992);
static_assert(offsetof(AnimationState, frame) == 8);
static_assert(offsetof(AnimationState, keyStream) == 40);
static_assert(offsetof(AnimationState, keyStride) == 56);
static_assert(offsetof(AnimationState, blendWeight) == 60);
static_assert(offsetof(AnimationState, channel) == 64);

// One joint of a model's joint table (16 bytes, big-endian floats), parents
// before their children.
struct JointRecord {
    u8 parentSlot;  // 0: ignored for the first record (its parent is the root)
    u8 slot;        // 1: this joint's matrix
    u8 poseIndex;   // 2: the decoded joint that drives it
    u8 unused3;     // 3
    u8 offset[3][4];  // 4: x, y, z from the parent, big-endian f32
};
static_assert(sizeof(JointRecord) == 16);
static_assert(offsetof(JointRecord, offset) == 4);

// A change to a decoded pose: target below 0x800 adds value to the angle at
// that byte offset; from 0x800 on it scales the scale at byte offset
// target - 0x800 by value / 16384. The list ends at target 0x1000.
struct PoseAdjustment {
    u16 target;  // 0
    s16 value;   // 2
};
static_assert(sizeof(PoseAdjustment) == 4);
enum : u16 { POSE_ADJUST_SCALES = 0x800, POSE_ADJUST_END = 0x1000 };

// Restarts the idle sequence of a cutscene actor (left out: its steps are not known).
void animSeq_restart(Character* ch);
// Writes the pose adjustments of an animation state into list (ended by
// 0x1000) and fetches its keys (left out: the model keeps its rest pose).
void character_buildPose(AnimationState* state, PoseAdjustment* list);

// A joint hook, run right after the joint's world matrix is built; it
// learns the character from character_currentSlot.
typedef void (*JointHook)(float* matrices);
enum : s32 { JOINT_HOOKS = 5 };

// One decoded pose: per entry three angles, three scales (0 = 1.0, else
// value / 16384) and three translation deltas (1/16 units), and the root
// translation in 1/1024 units.
struct AnimPose {
    s16 angles[ANIM_POSE_MAX * 3];
    u16 scales[ANIM_POSE_MAX * 3];
    s16 deltas[ANIM_POSE_MAX * 3];
    s32 root[3];
    bool hasDeltas;
};

// Outputs of the last anim_buildBoneMatrices, read by drawing right after.
extern s16 anim_rootTurnAngle;
extern s32 anim_rootMotionTotal;
extern s32 anim_rootMotion;
extern s32 anim_rootMotionWrapped;
// The two scratch poses.
extern AnimPose anim_poses[2];

void anim_sinCos(u16 angle, float* c, float* s);
void anim_halfSinCos(u16 angle, float* c, float* s);
void anim_eulerToQuat(const s16* angles, float* q);  // q = w, x, y, z
void anim_copyMatrix(float** cursor, const float* source);
// Decodes one channel at `frame` into pose `which`; returns the key fraction
// (0..1024) it interpolated with.
s32 anim_decodePose(s32 which, s32 channelIndex, const u8* keyCopy, s32 keyStride, float frame, const u8* header,
                    const AnimationState* state, const PoseAdjustment* adjustments, s32 yOffset);
void anim_buildLocalMatrices(float* matrices, const u8* header, const JointRecord* joints, s32 jointCount);
void anim_blendPoses(float* matrices, const u8* header, const JointRecord* joints, s32 jointCount, s32 weight,
                     float* root);
void anim_chainJoints(float* matrices, const float* rootMatrix, const JointRecord* joints, s32 jointCount,
                      const u8* jointHooks, const float* root);
void anim_buildBoneMatrices(float** matrixCursor, const float* rootMatrix, const AnimationState* state,
                            const JointRecord* joints, s32 jointCount, const PoseAdjustment* adjustments,
                            const u8* jointHooks, s32 yOffset);

// Playback.
void character_playAnimation(Character* ch, s32 animation, s32 hold, float speed, float blendFrames, float startFrame,
                             float loopFrame);
void character_startAnimationEntry(Character* ch, const AnimationEntry* entry, AnimationState* state, float speed,
                                   float blendFrames, float startFrame, float loopFrame, s32 noBlend, s32 animNumber,
                                   s32 modelIndex, s32 hold);
void character_snapshotAnimation(AnimationState* state);
void character_startMoveAnimation(Character* ch, float defaultSpeed);
void character_clearAnimation(Character* ch);
float character_animationLength(Character* ch);

// The clock.
float anim_advance(AnimationState* state, Character* ch, s32 track, float timeScale);
float anim_advanceState(AnimationState* state, Character* ch, s32 track, float timeScale);
void character_advanceAnimations(s32 modeFourOnly);
void anim_syncFrame(Character* ch, Character* other);
