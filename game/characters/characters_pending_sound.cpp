// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_sound.h"

#include "port_ram.h"

const SpawnPathPoint* character_spawnPath(s32, s32* count) {
    *count = 0;
    port_not_ported("character_spawnPath");
    return nullptr;
}
