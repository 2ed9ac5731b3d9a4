// Level, placement, prop and player-start services that the level lifecycle calls.
#pragma once

#include "game/levels/level_descriptor_load.h"
#include "game/levels/level_env.h"
#include "game/levels/level_link_state.h"
#include "game/levels/level_resets.h"
#include "game/levels/level_setup.h"
#include "game/levels/placement.h"
#include "game/levels/placement_spawn.h"
#include "game/levels/player_stats.h"
#include "game/levels/waypoint.h"
#include "port.h"

extern u32 objClass3_list;  // head of the world-object class 3 list
extern u32 level_perLevelWords[4];  // per-level words of the environment, set-up, start data and collision
extern u8 levelEnv_lightFogFrameByte;  // the byte of the light and fog state that each world update clears

void levelEnv_prepareBackdrop(s32 drawRecords);
#include "game/characters/character_status.h"
