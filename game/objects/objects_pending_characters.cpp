// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/objects/objects_pending_characters.h"

void fx_spawnCharacterEffectA(Character*, s32, s32) { port_not_ported("fx_spawnCharacterEffectA"); }
