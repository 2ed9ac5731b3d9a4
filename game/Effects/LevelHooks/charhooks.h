// Character hooks of one effect file that the character code calls for a few
// kinds: joint hooks on the finished joint matrices (kinds 96 and 123), the
// face sets of kind 123, the pose entries of kinds 123, 33 and 75 (pairs
// {target, value} of the pose builder) and an empty hook.
#pragma once

#include "port.h"

struct Character;
struct PoseAdjustment;

enum : s32 {
    CHARFX_SWING_PAIRS = 6,
};

// The shared pulse phase of charfx_pulseJointScale and the shared swing value
// of charfx_swingParams.
extern s16 charfx_pulsePhase;
extern s16 charfx_swingValue;

// Kind 96: joint 1's translation becomes (x, 2706, z).
void charfx_pinJoint1(Character* ch);
// Kind 123: joint 62 pulses in size.
void charfx_pulseJointScale(Character* ch);
// Kind 123's face sets.
void charfx_setFace(Character* ch);
// Pose entries; each returns the list after the pairs it wrote.
PoseAdjustment* charfx_swingParams(PoseAdjustment* list, s32 slot);    // kind 123
PoseAdjustment* charfx_stateParams(PoseAdjustment* list, s32 slot);    // kind 33
PoseAdjustment* charfx_headingParam(PoseAdjustment* list, s32 slot);   // kind 75
// An empty hook.
s32 charfx_noop(s32 x);
