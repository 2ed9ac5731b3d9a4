// Sound and music services that the level lifecycle calls.
#pragma once

#include "game/sound/scenery_item.h"
#include "game/sound/mpeg_player.h"
#include "game/sound/sound_effects.h"
#include "game/sound/speech.h"
#include "port.h"

extern u32 audiomgr_bankLoad;  // the level load asks the audio manager to let go of unused bank records

void music_update(float x, float y, float z);
void sound_updateEffectMode();
void music_setPaused(s32 paused);
void music_releaseStoppedSongs();
void music_startLevel();
void sound_clearEffectModes();
