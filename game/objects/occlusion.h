// The occlusion test of the characters that use it (flagsB bit 23). The
// tester's choice, one such character at a time in turn, is the level
// hooks' cycle (levelfx_nextHighlight and level_highlightIndex in
// game/Effects/LevelHooks/levelhooks.h), which runs only while its active
// byte is set. Nothing in the game's data sets it, so the choice stays put
// and no character is hidden by the test.
#pragma once

#include "game/Effects/LevelHooks/levelhooks.h"
#include "port.h"

struct Character;

// Non-zero when the occlusion test hides the character from the view; 0
// while testing is off.
s32 occlusion_isHidden(Character* ch, s32 view);
