// The music's door level (map 2: the music follows a door's opening).
#pragma once

#include "port.h"

void music_setDoorLevel(s32 level);
