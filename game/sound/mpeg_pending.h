// The streamed-sound player as the synthesis driver calls it (not ported
// yet: no stream can be opened, so the driver never calls into it).
#pragma once

#include "game/sound/synth.h"

// Set once the streamed-sound player exists; the driver then lets it write
// each sub-frame's opening commands.
extern u8 mpeg_playerActive;

// 1 when it wrote the sub-frame's opening commands, 0 when the caller writes
// its own.
s32 mpeg_update(s32 samples, AudioCommand** commands);
