// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/sound/sound_pending_cutscene.h"

#include "port_ram.h"

GAME_BSS s32 sound_cutsceneWord;
s32 sound_queue(s32 id, s16 x, s16 y, s16 z, s32 volume, s32 far, s32 near, s32 option, s32 flags, SoundEnvelopeCallback callback, void* data) { return (s32)port_not_ported("sound_queue"); }
