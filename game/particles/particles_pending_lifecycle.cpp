// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/particles/particles_pending_lifecycle.h"

#include "port_ram.h"

GAME_BSS u32 pad_rumbleRequest;
GAME_BSS s32 particle_settingWord;

