// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_weapons.h"

void fxutil_startTask65ForCharacter(Character*, s32, s32, s32, s32) {
    port_not_ported("fxutil_startTask65ForCharacter");
}
