// Joint bands and the body shatter. A joint band is a glowing band stretched
// from a point at one side of a character's chest to the hand of that side
// (a timed task of kind 49); it narrows toward its middle the further the
// hand is pulled away, and ends with its stop message, with the animation
// that was playing when it started, or with its character. The body shatter
// throws seven body-part models off a character with a dust burst.
#pragma once

#include <cstddef>

#include "game/core/timed_task.h"
#include "port.h"

struct Character;

enum : s32 {
    JOINTBAND_TASK_KIND = 49,
    JOINTBAND_UPDATE = 97,
    JOINTBAND_DRAW = 4,
    JOINTBAND_MSG_STOP = 24,
    JOINTBAND_SIDES = 2,        // 0 left, 1 right
    JOINTBAND_SEGMENTS = 6,
    BODYSHATTER_PIECES = 7,
};

struct JointBandTask {
    Character* character;   // 0
    u8 characterId;         // 4
    u8 pad5;
    s16 animation;          // 6: the character's animation at the start
    float size;             // 8: the mean of the character's x and y scale
    u8 alpha;               // 12
    u8 side;                // 13
    u8 pad14[2];
};
static_assert(offsetof(JointBandTask, animation) == 6);
static_assert(offsetof(JointBandTask, size) == 8);
static_assert(offsetof(JointBandTask, side) == 13);
static_assert(sizeof(JointBandTask) == 16);

// The script command's start; a side other than 0 or 1 starts nothing.
TimedTask* fxtask_startSideEffect(Character* ch, s32 side, s32 ownerTag, s32 list);
// Message 24 with {character, id byte} to every timed task.
void jointband_stop(Character* ch);
void jointband_update(TimedTask* task);
DisplayListCommand* jointband_draw(DisplayListCommand* gfx, TimedTask* task, s32 view);
void jointband_onMessage(TimedTask* task, void* data, s32 number);
// How far the band bows in at its middle (0 to 0.6) for a joint distance.
float jointband_bowFactor(float length);

void fx_shatterBody(Character* ch, s32 ownerTag, s32 list);
