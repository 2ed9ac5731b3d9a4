// Sound and music services that the level lifecycle calls.
#pragma once

#include "game/sound/scenery_item.h"
#include "game/sound/sound_effects.h"
#include "port.h"

extern u32 audiomgr_bankLoad;  // the level load asks the audio manager to let go of unused bank records

void music_update(float x, float y, float z);
void sound_updateEffectMode();
void music_setPaused(s32 paused);
s32 mpeg_getState();
void mpeg_pause();
void mpeg_resume();
void music_releaseStoppedSongs();
void music_startLevel();
void speech_stopForLevel(s32 map);
void sound_clearEffectModes();
