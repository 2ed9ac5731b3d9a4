// The cutscene player's hold on the level's scene sets.
#pragma once

#include "port.h"

// Non-zero while a cutscene holds the scene sets of view v back.
s32 cutscene_holdsScene(s32 v);
