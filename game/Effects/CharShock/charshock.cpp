// The character shock death.

#include "game/Effects/CharShock/charshock.h"

#include "game/characters/character.h"
#include "game/characters/character_death.h"
#include "game/levels/level_callbacks.h"

enum : s32 {
    CHAR_SHOCK_DEATH = 5,
    CHAR_SHOCK_SPARKS_UP = 0,  // the sparks' second point above the root joint
};

void charShock_killCharacter(Character* ch) {
    if (ch == nullptr) return;
    character_kill(ch, CHAR_SHOCK_DEATH);
    charShock_startEmitter(ch, CHAR_SHOCK_SPARKS_UP);
}
