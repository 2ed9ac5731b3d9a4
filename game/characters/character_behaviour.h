// The thinking of a scripted character: it steps the behaviour script, turns
// the movement mode into a goal, a heading and a speed, switches the script
// when it sees a player or another character, walks its route, and starts the
// movement animation.
#pragma once

#include "port.h"

struct Character;

// Movement modes (Character::moveMode).
enum : s32 {
    MOVE_PATH = 0,          // walk the route's points
    MOVE_CHASE = 1,         // approach the target
    MOVE_FLEE = 2,          // turn away from the target
    MOVE_FOLLOW = 3,
    MOVE_TURN_ONLY = 4,
    MOVE_CIRCLE_POINT = 5,  // circle the current path point
    MOVE_STATION = 6,       // the target; with MOVEF_STATION a point on a circle around it
    MOVE_STAND_A = 7,
    MOVE_STAND_B = 8,
    MOVE_TARGET_3D = 9,
    MOVE_PATH_WATCH = 10,   // walk the route, and chase when the target comes near
    MOVE_TARGET_SIGHT = 12,
    MOVE_TURN_ANIMATION = 13,
    MOVE_CHASE_14 = 14,     // raw modes that work as MOVE_CHASE
    MOVE_CHASE_ANYWHERE = 15,
    MOVE_CHASE_LEAD = 16,   // chase a point ahead of the target
    MOVE_PATH_WEAVE = 17,   // raw mode that works as MOVE_PATH, weaving
};

// moveFlags bits.
enum : u16 {
    MOVEF_STATION = 1 << 0,      // keep station beside the target
    MOVEF_SNAP = 1 << 2,         // snap to path points on arrival
    MOVEF_3D = 1 << 3,           // three-dimensional goals
    MOVEF_NO_GROUND_SPEED = 1 << 4,
    MOVEF_HEIGHT_GAP = 1 << 7,   // re-run the script when the height gap exceeds 30
};

enum : s32 {
    TURN_PRESETS = 12,
    TURN_PRESET_SIZE = 10,
};

// A turn preset: the minimum turn for a turn animation (1/256 turn), the
// medium and large thresholds, and per size the animation for a turn to the
// negative and to the positive side (255 = none).
struct TurnPreset {
    u8 minimumTurn;      // 0
    u8 byte1;            // 1: not read by the behaviour
    u8 mediumThreshold;  // 2
    u8 smallAnims[2];    // 3
    u8 mediumAnims[2];   // 5
    u8 largeThreshold;   // 7
    u8 largeAnims[2];    // 8
};
static_assert(sizeof(TurnPreset) == TURN_PRESET_SIZE);

extern const TurnPreset turnPresets[TURN_PRESETS];

void character_updateBehaviour(Character* ch);
// Turns headingTarget toward scriptHeading by at most maxStep, storing the
// step taken in turnClampMax; the difference before the step >> 8.
s32 character_turnHeadingTarget(Character* ch, s32 maxStep);
void character_startTurnAnimation(Character* ch, s32 turn, s32 presetIndex);
