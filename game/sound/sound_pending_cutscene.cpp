// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/sound/sound_pending_cutscene.h"

#include "port_ram.h"

GAME_BSS s32 sound_cutsceneWord;
void music_stopFlagged() { port_not_ported("music_stopFlagged"); }
s32 music_isFlaggedSong(s32 song) { return (s32)port_not_ported("music_isFlaggedSong"); }
void music_setChannelVolumeNow(s32 song, s32 volume, s32 mask) { port_not_ported("music_setChannelVolumeNow"); }
void sound_setEffectModeOverride(s32 mode) { port_not_ported("sound_setEffectModeOverride"); }
s32 sound_queue(s32 id, s16 x, s16 y, s16 z, s32 volume, s32 far, s32 near, s32 option, s32 flags, SoundEnvelopeCallback callback, void* data) { return (s32)port_not_ported("sound_queue"); }
