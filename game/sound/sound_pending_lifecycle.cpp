// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/sound/sound_pending_lifecycle.h"

#include "port_ram.h"

void music_update(float, float, float) { port_not_ported("music_update"); }
void sound_updateEffectMode() { port_not_ported("sound_updateEffectMode"); }
void music_setPaused(s32) { port_not_ported("music_setPaused"); }
void music_releaseStoppedSongs() { port_not_ported("music_releaseStoppedSongs"); }
void music_startLevel() { port_not_ported("music_startLevel"); }
void sound_clearEffectModes() { port_not_ported("sound_clearEffectModes"); }
