// Effect services that the weapon and item action codes call.
#pragma once

#include "game/Effects/FxUtil/fxutil.h"

#include "game/particles/charfx.h"
#include "port.h"

struct Character;
struct FxSprite;
struct RayHit;

// Fires one traced shot and launches its tracer; the tracer or null.
FxSprite* shot_fire(const Vec3f* muzzle, const Vec3f* direction, const Vec3f* aimOrigin, const Vec3f* aimDirection,
                    float speed, float inverseSpeed, float halfWidth, float length, float maxTime, float preAdvance,
                    u8 aimDirectionIsUnit, const RayHit* presetHit, u8 alpha, Character* shooter, u8 traceNow,
                    u8 hitsCharacters, u8 preciseTest, u8 flybyChance, u8 notifyProp, u8 runEndHandler,
                    s8 endHandler, s32 attackCode, u8 viewMask, s8 characterFilter, s32 extraBytes, u8 ownerTag,
                    s32 ownerList);

// A point trail task (kind 53) at the character's weapon muzzle of pointKind.
void fxutil_startTask65ForCharacter(Character* ch, s32 pointKind, s32 timer, s32 ownerTag, s32 list);
// Start handler 49: a character burst on the character.
