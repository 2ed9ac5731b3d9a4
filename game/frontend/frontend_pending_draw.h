// Front-end services that the frame's drawing passes call: view fades and
// zooms, the HUD, the overlay pages, sprites and the text queue.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/frontend/fade.h"
#include "game/frontend/hud.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text.h"
#include "game/frontend/overlay_screens.h"


