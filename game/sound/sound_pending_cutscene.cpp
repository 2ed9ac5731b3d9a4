// The sound word that cutscene event 5/99 sets; nothing in the sound code reads it yet.
#include "game/sound/sound_pending_cutscene.h"

#include "port_ram.h"

GAME_BSS s32 sound_cutsceneWord;
