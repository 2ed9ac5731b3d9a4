// Effect services that the impact, blast and head-wound effects call.
#pragma once

#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "port.h"

// One drop of the second blood style: gravity, a drag factor, size, position,
// velocity, alpha byte, life, a flag, the ground it lands on.
void altblood_spawnDrop(float gravity, float factor, float size, const Vec3f* position, const Vec3f* velocity,
                        s32 alpha, s32 life, s32 flag, const GroundHit* ground, s32 ownerTag, s32 list);
// The pieces of an explosion (explosion_debrisBurst and the others) are in
// game/objects/weapons/explosion.h.
#include "game/objects/weapons/explosion.h"
// A debris curve laid on the target triangle (three vertex pointers) at the
// point.
void curve_spawnParabola(const s16* const* triangle, s32 state, s32 colour, s32 imageIndex, float x, float y, float z,
                         s32 size, s32 flags, s32 frameSpeed, s32 lateGroup, s32 ownerTag, s32 list);
// burnmark_spawn is in game/objects/effectarea.h, fxtask_jointTrail in
// game/objects/chartasks.h.
#include "game/objects/chartasks.h"
#include "game/objects/effectarea.h"
