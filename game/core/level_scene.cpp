// The scene sets are filled by the level's scene-block loading, which is not
// ported yet.
#include "game/core/level_scene.h"

#include "port_ram.h"

GAME_BSS SceneSet level_sceneSets[LEVEL_SCENE_SETS];
