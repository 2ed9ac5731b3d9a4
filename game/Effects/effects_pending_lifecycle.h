// Effect services that the level lifecycle calls.
#pragma once

#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/Effects/ColourSlot/colourslot.h"
#include "game/Effects/ExpiryQueue/expiryqueue.h"
#include "game/Effects/LevelEffects/levelfx.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "port.h"

extern u32 effects_listWord;  // an effect list word cleared at each level load

#include "game/Effects/PipeExplode/pipeexplode.h"
#include "game/Effects/ScreenFx/screenfx.h"
