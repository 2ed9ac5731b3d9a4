// Small queries on a character for other modules: its animation's blend
// counter, where it aims, and points on the joint an attachment names.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct Character;

// Whether the 16-bit blend counter of its animation state is above 0.
s32 character_animCounterPositive(const Character* ch);
// A point 2000 units ahead of the character along its facing (tilted by the
// behaviour record's aim angles while it aims) and that direction at length 1000.
void character_aimDirection(const Character* ch, Vec3f* point, Vec3f* dir);
// Transforms n offsets by the joint matrix the attachment names; 0 when the
// character has no matrices or the attachment names none.
s32 character_jointWorldPositions(const Character* ch, const void* attachment, s32 frameIndex, const Vec3f** offsets,
                                  Vec3f** outs, s32 n);
