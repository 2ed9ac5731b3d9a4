// Effect-kind services that the message handlers call: homing effects,
// explosions, view flashes, level effect switches and effect sprites.
#pragma once

#include "game/Effects/fxsprite.h"
#include "game/objects/homingfx.h"
#include "game/objects/weapons/explosion.h"
#include "port.h"

struct Character;

void fx_characterEffect46(Character* ch);
// impact_characterHit is in game/objects/impact_character.h.
#include "game/objects/impact_character.h"
void fxpreset_start(s32 preset);
// fxtask_tremorStep is in game/objects/tremor.h.
#include "game/objects/tremor.h"
// View flashes (viewflash_create, viewflash_endForView) are in game/objects/viewfx.h.
#include "game/objects/viewfx.h"
// The level events (levelfx_lightsOffOnce, levelfx_taskOnce, levelfx_lightsEvent
// and levelfx_lightsEventUndo) are in game/Effects/LevelEvents/levelevents.h.
#include "game/Effects/LevelEvents/levelevents.h"
