#include "game/Effects/Light/light_hooks.h"

#include "game/characters/character.h"
#include "game/Effects/Light/light_behaviours.h"
#include "port_calltrace.h"
#include "port_ram.h"

enum : s32 {
    LAMP_FLIP_LIT = 70,    // in 1000 a frame
    LAMP_FLIP_DARK = 35,
};

GAME_BSS2 u8 fx_lampLit[LAMP_LEVEL_LAMPS];
GAME_BSS2 u8 fx_lampCounter;

// The character pointer and its id byte sit behind the track block.
s32 fx_lightTrackCharacter(LightEffect* e) {
    const LightTrackBlock* t = (const LightTrackBlock*)lightEffect_data(e);
    const Character* ch = *(Character* const*)(t + 1);
    u8 id = *((const u8*)(t + 1) + sizeof(Character*));
    return ch != nullptr && ch->classId != 0 && ch->id == id;
}

// Each lamp flips at most once a frame; one going dark gives a flash sound
// and switches its group's lights off, one lighting up switches them on.
void fx_levelFlickerLamps(s32 first) {
    if (first != 0) return;
    fx_lampCounter++;
    for (s32 i = 0; i < LAMP_LEVEL_LAMPS; i++) {
        s32 chance = fx_lampLit[i] ? LAMP_FLIP_LIT : LAMP_FLIP_DARK;
        if ((s32)(port_traced_random_next() % 1000) >= chance) continue;
        fx_lampLit[i] = fx_lampLit[i] ? 0 : 1;
        if (fx_lampLit[i] == 0) {
            light_sendMessage(LAMP_LEVEL_FIRST_GROUP + i, LIGHT_MSG_FLASH_SOUND, 0);
            light_sendMessage(LAMP_LEVEL_FIRST_GROUP + i, LIGHT_MSG_ON, 0);
        } else {
            light_sendMessage(LAMP_LEVEL_FIRST_GROUP + i, LIGHT_MSG_OFF, 0);
        }
    }
}
