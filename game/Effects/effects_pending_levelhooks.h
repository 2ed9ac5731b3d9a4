// Level effect hooks of effect files not built yet.
#pragma once

#include "port.h"

#include "game/Effects/MassFx/massfx.h"
// Level 5's screen sequence (level5_runCommand) is in game/objects/screenimg.h.
#include "game/objects/screenimg.h"
// The conveyor scroll and the ambient sound of hook 25 are in
// game/Effects/LevelHooks/levelhooks.h.
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/SceneShake/sceneshake.h"
// levelfx_hookTrapAndScroll is in game/objects/fxcallbacks.h.
#include "game/objects/fxcallbacks.h"
// Level effect hook 3: forwards to a level routine of another effect file.
#include "game/Effects/Bubbles/bubbles.h"
// The one-shot test of the level-record hooks (swirl_takeOneShot) is in
// game/Effects/LevelTasks/leveltasks.h.
#include "game/Effects/LevelTasks/leveltasks.h"
