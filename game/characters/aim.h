// Aiming routines of the characters: a head or turret turned toward a
// target, heading differences, the ballistic error of a lobbing launcher
// and the per-frame mark of the players aiming at a character.
#pragma once

#include "port.h"

struct Character;

// Clamps both angles (degrees) to -45..45 and turns joints 0 and 1 by them.
void character_setLookAngles(Character* ch, s32 angleA, s32 angleB);
// to - from in degrees, in (-180, 180].
float aim_angleDifference(float fromDegrees, float toDegrees);
// The signed difference in degrees from the character's heading to the
// direction of the other character.
float aim_headingTo(Character* ch, Character* other);
// How far a shell from the launcher's joint 3 misses the target: the
// horizontal miss (positive = short) or, out of reach, 1000 x the
// elevation still missing.
float aim_lobMiss(Character* launcher, float pitchDegrees, float targetX, float targetY, float targetZ,
                  float standOff);
