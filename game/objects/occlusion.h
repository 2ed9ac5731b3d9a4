// The occlusion tester's choice: one character at a time, in turn, among
// those that use occlusion tests (flagsB bit 23), while testing is on.
// Nothing in the game's data turns testing on, so the choice stays put and
// no character is hidden by it.
#pragma once

#include "port.h"

struct Character;

extern u8 occlusion_testing;   // non-zero: the tester runs
extern s8 occlusion_choice;    // the chosen slot, -1 none

// Moves the choice on to the next character in turn (slots 0 to 24,
// wrapping) that uses occlusion tests; nothing while testing is off.
void occlusion_nextCharacter();
// Non-zero when the occlusion test hides the character from the view; 0
// while testing is off.
s32 occlusion_isHidden(Character* ch, s32 view);
