// The spawn routes of the characters: the territory and path points of each
// spawn record, and the territory test of the behaviour update.
#include "game/characters/character_route.h"

#include "game/characters/character.h"
#include "game/levels/cast.h"

SpawnRoute* character_spawnRoute(s32 index, s32* entries) {
    if (entries != nullptr) *entries = 0;
    if (cast_spawnPaths == nullptr || index < 0 || index >= character_spawnRecordCount) return nullptr;
    SpawnRoute* route = (SpawnRoute*)cast_spawnPaths[index];
    if (route == nullptr || cast_spawnPathCounts[index] == 0) return nullptr;
    if (entries != nullptr) *entries = cast_spawnPathCounts[index];
    return route;
}

s32 character_spawnPointCount(Character* ch) {
    s32 entries = 0;
    character_spawnRoute(ch->spawnIndex, &entries);
    return entries;
}

s16* character_spawnPoint(Character* ch, s32 n) {
    s32 entries = 0;
    SpawnRoute* route = character_spawnRoute(ch->spawnIndex, &entries);
    if (route == nullptr || n < 0 || n >= entries) return nullptr;
    return &route[n].x;  // the header and the path points are 8 bytes each, x first
}

bool character_isSlotInTerritory(const Character* ch, s32 slot) {
    const SpawnRoute* route = character_spawnRoute(ch->spawnIndex, nullptr);
    if (route == nullptr || route->radius == 0) return true;
    if (slot < 0 || slot >= CHARACTER_SLOTS) return false;
    const Character* other = &characters[slot];
    float r = (float)route->radius * 8.0f;
    float dx = other->posX - route->x, dz = other->posZ - route->z;
    return dx * dx + dz * dz < r * r;
}
