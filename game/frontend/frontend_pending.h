// Front-end and HUD services that the object system and the views call.
#pragma once

#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/frontend/setup.h"
#include "game/frontend/bubble.h"
#include "game/frontend/ring_camera.h"
