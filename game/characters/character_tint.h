// Character tints: a colour laid over a whole character for a while (a flash,
// a pulse, a fade to black), stepped once a frame and read by the model's
// colour commands.
#pragma once

#include "port.h"

struct Character;

// The per-frame step of the tint.
void character_updateTint(Character* ch);
// The current tint colour; the model's commands use the low byte of alpha.
void character_getTintColour(Character* ch, s32* red, s32* green, s32* blue, s32* alpha);
