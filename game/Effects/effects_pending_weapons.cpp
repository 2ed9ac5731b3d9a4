// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_weapons.h"

Quad* blood_spawnQuad(s32, const s16*, const Vec3f*, s32, float, s32, s32, u32, s32, s32) {
    port_not_ported("blood_spawnQuad");
    return nullptr;
}

void fxutil_startTask65ForCharacter(Character*, s32, s32, s32, s32) {
    port_not_ported("fxutil_startTask65ForCharacter");
}
