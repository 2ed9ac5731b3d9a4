// The twin-barrel weapon (two muzzle points on one joint), the flash-and-
// sparks burst of a character action, two pieces of the scatter spawner
// table and level rule 27.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct Player;

enum : s32 {
    TWIN_WEAPON_JOINT = 9,
    FLASH_SCATTER_JOINT = 25,
    TWIN_SHOT_KIND = 35,
    SCATTER_ROW_KIND44_STREAK = 8,
    SCATTER_ROW_PUFF = 25,
};

// Character actions 71 and 72; A and B get the two barrel points when given.
void shot_fireTwinAimed(Character* ch, s32 ownerTag, s32 list);
void shot_fireTwinAttack(Character* ch, s32 ownerTag, s32 list, Vec3f* outA, Vec3f* outB);
// Row 2 of the weapon-point table: the first muzzle (the index is ignored).
void shot_twinWeaponPoint(Character* ch, s32 index, Vec3f* out);
void shot_twinMuzzleSpurt(Character* ch, const Vec3f* a, s32 ownerTag, s32 list);
void shot_twinRecoilRumble(Character* ch);
// Character action 29.
void fx_flashScatterAtJoint(Character* ch, s32 ownerTag);
// Scatter rows 8 and 25.
s32 scatter_kind44Streak(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius,
                         float extra, s32 heading, void* word0, s32 word1, s32 ownerTag);
s32 scatter_puffParticle(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius,
                         float extra, s32 heading, void* word0, s32 word1, s32 ownerTag);
// Level rule 27.
void levelRule_twoZoneFlags(Player* player, s32 map, u32* state);
