/*
 * Answers the scene-hold query with whatever port_not_ported returns.
 */
#include "game/flow/cutscene_pending_scene.h"

s32 cutscene_holdsScene(s32 v) { return port_not_ported("cutscene_holdsScene"); }
