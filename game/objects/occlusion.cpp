#include "game/objects/occlusion.h"

#include "game/characters/character.h"
#include "port_ram.h"

enum : s32 {
    OCCLUSION_LAST_SLOT = 24,
};
enum : u32 {
    OCCLUSION_USER = 1u << 23,  // flagsB: the character uses occlusion tests
};

GAME_BSS2 u8 occlusion_testing;
GAME_DATA2 s8 occlusion_choice = -1;

void occlusion_nextCharacter() {
    if (!occlusion_testing) return;
    for (s32 step = 1; step <= OCCLUSION_LAST_SLOT + 1; step++) {
        const s32 slot = (occlusion_choice + step + OCCLUSION_LAST_SLOT + 1) % (OCCLUSION_LAST_SLOT + 1);
        if (characters[slot].flagsB & OCCLUSION_USER) {
            occlusion_choice = (s8)slot;
            return;
        }
    }
}

s32 occlusion_isHidden(Character* ch, s32 view) {
    if (!occlusion_testing) return 0;
    // How the test decides is described nowhere.
    return port_not_ported("occlusion_isHidden");
}
