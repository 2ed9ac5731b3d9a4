// Motion services that the behaviour update calls.
#pragma once

#include "port.h"

struct Character;

// Turns heading toward a 16-bit angle; the remaining difference >> 8 (0..127).
s32 character_turnTowards(Character* ch, s32 turnRate, s32 angle);
// Moves speed toward target with the acceleration and the brake.
void character_approachSpeed(Character* ch, s32 turnAngle, float target, float accel, float brake);
// The 16-bit heading of the vector (x, z).
u16 math_angleOfVector(float x, float z);
// Moves (x, z) toward the target by speed x the frame factor per axis, never past it.
void math_approachPoint2(float* x, float* z, float targetX, float targetZ, float speed);
