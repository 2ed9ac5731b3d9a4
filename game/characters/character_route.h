// The spawn routes: per spawn record a territory (centre and radius) and the
// path points that a character of the record walks (built by the level's cast
// from the level's route asset).
#pragma once

#include <cstddef>

#include "game/characters/character_spawn.h"
#include "port.h"

struct Character;

// The territory header that opens a route; the path points (SpawnPathPoint)
// follow it. The route's entry count counts the header as entry 0, so path
// point n is entry n + 1.
struct SpawnRoute {
    s16 x, y, z;
    u16 radius;  // units of 8; 0 = no territory
};
static_assert(sizeof(SpawnRoute) == 8);
static_assert(offsetof(SpawnRoute, radius) == 6);

// The route of spawn record `index` with its entry count (header included)
// in *entries when that is not null; null (and 0) for a record without one.
SpawnRoute* character_spawnRoute(s32 index, s32* entries);
// Entry n of the Character's route (0 the territory centre, n + 1 path point
// n) as x, y, z; null beyond its entries.
s16* character_spawnPoint(Character* ch, s32 n);
// The number of entries of the Character's route (0 without one).
s32 character_spawnPointCount(Character* ch);
// True without a territory; else whether the slot's x, z lie strictly within
// the territory's radius of its centre.
bool character_isSlotInTerritory(const Character* ch, s32 slot);
