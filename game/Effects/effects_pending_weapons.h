// Effect services that the weapon and item action codes call.
#pragma once

#include "game/Effects/Blood/blood.h"
#include "game/Effects/FxUtil/fxutil.h"

#include "game/objects/weapons/weapon_fire.h"
#include "game/particles/charfx.h"
#include "port.h"

struct Character;
struct RayHit;
struct Vec3f;

// Fires one model shot from start along direction (the model-shot effect file).
void fx_spawnAimedModelParticles(const Vec3f* start, const Vec3f* direction, void* targetObject,
                                 const Vec3f* targetVector, float speed, float timePerUnit, float maxTime,
                                 u8 copyTarget, const RayHit* givenRecord, Character* owner, u8 traceNow,
                                 u8 impactAtEnd, u8 hitCharacters, u8 testOption, s32 hitType, s8 filter,
                                 s32 soundId, u8 traceOption, s32 ownerTag, s32 list);

