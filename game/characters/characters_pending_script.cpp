// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_script.h"

u16 math_angleOfVector(float x, float z) { return (u16)port_not_ported("math_angleOfVector"); }
void character_startTurnAnimation(Character* ch, s32 diff, s32 preset, s32 rate) {
    port_not_ported("character_startTurnAnimation");
}
void character_setCollisionRadius(Character* ch, s32 r) { port_not_ported("character_setCollisionRadius"); }
void character_setCollisionHeight(Character* ch, s32 h) { port_not_ported("character_setCollisionHeight"); }
