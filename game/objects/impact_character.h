// The effects the character and shot code calls when something breaks: a
// character bursting into gibs (with sounds, a shake, a rumble and marks),
// a shot striking the world (ricochet, debris or an embedded piece, a hole),
// the mark a landing leaves on the ground, and a ring of sparkles that
// follows a character.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct Character;

enum : s32 {
    IMPACT_SHOT_KINDS = 6,  // shot kinds 0..5; larger ones make nothing
    IMPACT_RAISE = 50,      // the burst point above the character's feet
};

void impact_characterHit(Character* ch, s32 ownerTag, s32 list);
// A shot of kind 0..5 reaches `point` along `direction`; `triangle` is the
// hit triangle the caller's ray found (nine s16), or null to cast one here.
void impact_bulletHit(const float* point, const float* direction, const s16* triangle, s32 kind, s32 ownerTag,
                      s32 list);
void impact_landingMark(Character* ch, s32 ownerTag, s32 list);
// The pieces whose records are not known: the bullet's spark cone, the
// landing mark's quad on the hit triangle and its dust burst.
void impact_bulletSparks(const float* point, s32 ownerTag, s32 list);
void impact_landingQuad(const s16* triangle, const Vec3f* point, s32 ownerTag, s32 list);
void impact_landingDust(const Vec3f* point, s32 ownerTag, s32 list);
void impact_characterSparkles(Character* ch, s32 ownerTag, s32 list);

// The random-parameter pieces of the burst.
void impact_pulseAt(const Vec3f* point, s32 ownerTag, s32 list);
void impact_growFadeAt(const Vec3f* point, s32 ownerTag, s32 list);
void impact_burnMark(const s16* triangle, const Vec3f* point, s32 ownerTag, s32 list);
void impact_playerFlash(s32 view, s32 ownerTag, s32 list);
