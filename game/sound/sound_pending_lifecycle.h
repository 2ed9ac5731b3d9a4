// Sound and music services that the level lifecycle calls.
#pragma once

#include "port.h"

extern u32 audiomgr_bankLoad;  // the level load asks the audio manager to let go of unused bank records

void music_update(float x, float y, float z);
void sound_update();
void sound_updateEffectMode();
void music_setPaused(s32 paused);
void sound_setEffectsPaused(s32 paused);
s32 mpeg_getState();
void mpeg_pause();
void mpeg_resume();
void music_releaseStoppedSongs();
void music_startLevel();
void sound_initLevel(s32 map);
void speech_stopForLevel(s32 map);
void sound_clearEffectModes();
void soundemit_reset();
void soundemit_loadLevelSet(s32 map);
s32 soundemit_placeEmitters();
void soundemit_findSamples(s32 count);
