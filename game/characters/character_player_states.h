// The sub-behaviours that the player class handler runs in particular
// situations: swimming in liquid, the stagger of a recoil, the slide and body
// tilt on slopes and slippery floors, and the scripted dive to a point. Each
// works on the Character, its behaviour record and the pass's frame values
// (character_controller, character_frameFactor, character_floorSound).
#pragma once

#include "port.h"

struct Character;

enum : s32 {
    SWIM_AIR_GASP_LOW = 721,        // air counter from which a breath is a gasp (sound 360)
    SWIM_AIR_GASP_HIGH = 1501,      // ... a deep gasp (sound 423)
    SWIM_AIR_WARN_FIRST = 1441,     // 1441..1499: the counter jumps by 120 with a warning
    SWIM_AIR_WARN_LAST = 1499,
    SWIM_AIR_WARN_JUMP = 120,
    SWIM_AIR_OUT = 1561,            // from here each update costs a health point
    SWIM_AIR_LOSS_STEP = 60,        // ... and takes this much back off the counter
};

// While liquidState is set. surfaceChange: how far liquidSurfaceY moved since
// the last update (0 when it jumped by more than 30).
void character_updateSwimming(Character* ch, float surfaceChange);
// While the recoil timer runs or the movement state is 3; returns the sine of
// the wobble phase before its advance. The targets are the class handler's
// own, changed in place.
float character_updateStagger(Character* ch, s32* targetHeading, float* targetSpeed, s32* targetLean);
// Every frame: slope slides and the body's tilt. stickAngle is the heading the
// stick asks for, (x, z) the Character's current horizontal position.
void character_updateSliding(Character* ch, u16 stickAngle, float x, float z);
// While the behaviour record's dive state is set.
void character_updateDiveToPoint(Character* ch);
