// Effect services that the level callbacks call.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct Character;

// The shock death: kills the character with death kind 5 and starts the
// shock emitter on it.
void charShock_killCharacter(Character* ch);
// The mass effect's per-frame update; track is the cutscene track whose
// running flag pauses its timers (0 from the level hook).
#include "game/Effects/MassFx/massfx.h"

struct Player;
// Level rules of the effect files (rows of levelRuleTable).
#include "game/Effects/OwnerCamera/owner_camera.h"
#include "game/Effects/PropVent/propvent.h"
void levelRule26(Player* player, s32 map, u32* state);
#include "game/Effects/TwinBarrel/twinbarrel.h"

// Per player what the aiming code found along the player's aim: the heading
// and pitch keys it was computed for, the ricochet chance in percent, the
// point hit and the surface's normal there.
struct PlayerAimResult {
    s16 headingKey;
    s8 pitchKey;
    u8 ricochetChance;
    Vec3f point;
    Vec3f normal;
};
static_assert(sizeof(PlayerAimResult) == 28);
extern PlayerAimResult fx_playerAimResults[4];

// A burst of plant sprites at a point (rustled scenery).
void spritefx_plantBurst(s32 x, s32 y, s32 z, s32 a, s32 b, s32 alpha, s32 c);

#include "game/Effects/DropletStream/dropletstream.h"
#include "game/objects/drift.h"
