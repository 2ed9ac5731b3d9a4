// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/objects/objects_pending_characters.h"

void fx_spawnCharacterEffectA(Character*, s32, s32) { port_not_ported("fx_spawnCharacterEffectA"); }
void impact_bulletHit(const float*, const float*, const s16*, s32, s32, s32) { port_not_ported("impact_bulletHit"); }
