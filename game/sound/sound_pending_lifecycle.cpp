// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/sound/sound_pending_lifecycle.h"

#include "port_ram.h"

void music_update(float, float, float) { port_not_ported("music_update"); }
void sound_updateEffectMode() { port_not_ported("sound_updateEffectMode"); }
void music_setPaused(s32) { port_not_ported("music_setPaused"); }
s32 mpeg_getState() {
    port_not_ported("mpeg_getState");
    return 0;
}
void mpeg_pause() { port_not_ported("mpeg_pause"); }
void mpeg_resume() { port_not_ported("mpeg_resume"); }
void music_releaseStoppedSongs() { port_not_ported("music_releaseStoppedSongs"); }
void music_startLevel() { port_not_ported("music_startLevel"); }
void speech_stopForLevel(s32) { port_not_ported("speech_stopForLevel"); }
void sound_clearEffectModes() { port_not_ported("sound_clearEffectModes"); }
