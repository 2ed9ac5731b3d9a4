// Pose trails: fading copies of a fast-moving character or prop drawn where
// it stood in the last frames. Each trail keeps its last three poses (all
// joint matrices of a character, the one placement matrix of a prop) in
// both frame parities, fades in while its counter runs, fades out after it
// and then removes itself. List 0 holds character trails, list 1 prop trails.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;
struct Prop;

enum : s32 {
    POSE_TRAIL_CHARACTERS = 0,
    POSE_TRAIL_PROPS = 1,
    POSE_TRAIL_POSES = 3,
    POSE_TRAIL_START_ALPHA = 20,
    POSE_TRAIL_RISE = 16,       // alpha a tick while the counter runs
    POSE_TRAIL_FALL = 8,        // alpha a tick after it
    POSE_TRAIL_DRAWN_SLOTS = 25,  // characters 0-24 can be drawn with trails
    POSE_TRAIL_NODE_SIZE = 24,
    POSE_TRAIL_PROP_NODE_SIZE = 20,  // no draw word
};

struct PoseTrail {
    u8 kind;         // 0 character, 1 prop
    u8 poseCount;    // always 3
    u8 filled;       // poses recorded so far; 0 nothing to draw
    u8 alpha;
    u16 spacing;     // low byte: the largest distance between poses, 0 no limit
    s16 counter;     // ticks of full strength left
    FixedMatrix* buffer;  // [parity][pose][joint]; pose 2 the newest
    PoseTrail* next;
    void* owner;     // the Character or the Prop
    s32 drawWord;    // character trails: their draw word while copies are drawn
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(PoseTrail, spacing) == 4);
static_assert(offsetof(PoseTrail, counter) == 6);
static_assert(offsetof(PoseTrail, buffer) == 8);
static_assert(offsetof(PoseTrail, next) == 12);
static_assert(offsetof(PoseTrail, owner) == 16);
static_assert(offsetof(PoseTrail, drawWord) == POSE_TRAIL_PROP_NODE_SIZE);
static_assert(sizeof(PoseTrail) == POSE_TRAIL_NODE_SIZE);

extern PoseTrail* poseTrail_lists[2];

void poseTrail_add(Character* ch, s32 counter, s32 spacing);
void poseTrail_addProp(Prop* prop, s32 counter, s32 spacing);
void poseTrail_clearCounts(Character* ch);
void poseTrail_setWord(Character* ch, s32 value);
void poseTrail_remove(Character* ch);
void poseTrail_append(PoseTrail* node, PoseTrail** head);
void poseTrail_tick(s32 list);
void poseTrail_limitSpacing(s32 list);
// The end-of-frame step of a list: keeps its poses within their spacing.
void poseTrail_endFrame(s32 list);
DisplayListCommand* poseTrail_emitDisplayList(DisplayListCommand* gfx, s32 list, s32 v);
