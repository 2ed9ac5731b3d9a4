// Effect utilities: what the effects read of the first player's character.

#include "game/Effects/fxutil_player0.h"

#include "game/characters/character.h"

enum : u32 { PLAYER0_BEHAVIOUR_BYTE = 125 };

u8 fxutil_player0BehaviourByte() {
    const CharacterBrain* b = characters[0].brain;
    return b != nullptr ? ((const u8*)b)[PLAYER0_BEHAVIOUR_BYTE] : 0;
}
