// Light-effect creators and effect spawners that the level's effect presets
// call. The light is the one the light placement created; 255 and 1 are the
// owner tag and the object list of most calls.
#pragma once

#include "game/Effects/ColourSlot/colourslot.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/Light/light_creators.h"
#include "port.h"

void light_spawnPresetD(Light* light, s32 ownerTag, s32 list);
void light_spawnPresetE(Light* light, s32 ownerTag, s32 list);
void light_spawnPresetF(Light* light, s32 ownerTag, s32 list);
void light_spawnPresetG(Light* light, s32 ownerTag, s32 list);
void light_spawnPresetH(Light* light, s32 ownerTag, s32 list);
void light_spawnPresetI(Light* light, s32 ownerTag, s32 list);
void light_spawnPresetN(s32 id, s32 argument);
void fxobj_spawnOnLight(Light* light);
