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
void light_spawnPresetJ(Light* light, s32 a, s32 b, s32 c, s32 d, s32 timer, s32 ownerTag, s32 list);
LightEffect* light_spawnPresetK(Light* light, s32 a, s32 b, s32 c, s32 timer, s32 d, s32 e, s32 f, s32 g, s32 h,
                                s32 i, s32 ownerTag, s32 list);
void light_spawnPresetL(Light* light, s32 a, s32 ownerTag, s32 list);
void light_spawnPresetM(Light* light, s32 n, s32 ownerTag, s32 list);
void light_spawnPresetN(s32 id, s32 argument);
void fxobj_spawnOnLight(Light* light);
