// Sound and music services that the level lifecycle calls.
#pragma once

#include "game/sound/music.h"
#include "game/sound/scenery_item.h"
#include "game/sound/mpeg_player.h"
#include "game/sound/sound_effects.h"
#include "game/sound/sound_env.h"
#include "game/sound/speech.h"
#include "port.h"

extern u32 audiomgr_bankLoad;  // the level load asks the audio manager to let go of unused bank records

