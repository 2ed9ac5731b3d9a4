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
struct FxSprite;
// Shot end handler 4: the material impact of a tracer by its target.
void shot_targetFlash(FxSprite* sprite);
// A debris curve laid on the target triangle (three vertex pointers) at the
// point.
void curve_spawnParabola(const s16* const* triangle, s32 state, s32 colour, s32 imageIndex, float x, float y, float z,
                         s32 size, s32 flags, s32 frameSpeed, s32 lateGroup, s32 ownerTag, s32 list);
struct Quad;
struct TimedTask;
struct Character;
// A burn mark laid on the triangle (nine s16) at the position: null, and
// nothing made, when life < 1.
Quad* burnmark_spawn(s32 alpha, const s16* triangle, const Vec3f* position, s32 life, float size, s32 lit, s32 dim,
                     s32 ownerTag, s32 list);
// A task that trails sprite particles from a point in a joint's space of the
// character (timer -1: 300 ticks, not counted down).
TimedTask* fxtask_jointTrail(Character* ch, const Vec3f* offset, s32 joint, s32 timer, float rateBase,
                             float rateRange, float gravityBase, float gravityRange, s32 lifeBase, s32 lifeRange,
                             s32 alphaBase, s32 alphaRange, float sizeBase, float sizeRange, float groundChance,
                             s32 picker, s32 ownerTag, s32 list);
