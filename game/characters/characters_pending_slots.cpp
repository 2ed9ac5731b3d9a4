// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_slots.h"

const u8* character_formList(s32) {
    port_not_ported("character_formList");
    return nullptr;
}
void character_randomStartFrame(Character*) { port_not_ported("character_randomStartFrame"); }
s32 character_soundRowOfKind(s32) { return port_not_ported("character_soundRowOfKind"); }
