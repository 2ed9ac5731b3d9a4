// Effect services that the game's scheduler calls.
#pragma once

#include "port.h"

// The colour frame-buffer effects (colourfb_applyToFrameBuffer runs them on
// each finished frame buffer before it is shown).
#include "game/Effects/ColourFrameBuffer/colourfb.h"

// Colour frame-buffer behaviour 1 (fits the pixelation rectangle around the
// head of the effect's character) is in game/objects/viewfx.h.
#include "game/objects/viewfx.h"

// The emitters (joint-pair emitters among them) are in Blood/emitter.h.
#include "game/Effects/Blood/emitter.h"

struct Player;
