// Effect services that the weapon and item action codes call.
#pragma once

#include "game/Effects/FxUtil/fxutil.h"

#include "game/particles/charfx.h"
#include "port.h"

struct Character;
struct Quad;

// A bullet-hole quad on a hit polygon (nine s16) at the point.
Quad* blood_spawnQuad(s32 alpha, const s16* triangle, const Vec3f* position, s32 life, float size, s32 sideFlag,
                      s32 fadeFlag, u32 surface, s32 ownerTag, s32 list);

// A point trail task (kind 53) at the character's weapon muzzle of pointKind.
void fxutil_startTask65ForCharacter(Character* ch, s32 pointKind, s32 timer, s32 ownerTag, s32 list);
// Start handler 49: a character burst on the character.
