// The multiplayer HUD panel and the radar.
#pragma once

#include "game/frontend/hud_panels.h"
