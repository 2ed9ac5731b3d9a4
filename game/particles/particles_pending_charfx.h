// Effect-module routines that the character effects start and that are not
// ported yet.
#pragma once

#include "port.h"

struct Character;
struct FxSprite;
struct FxSpriteTemplate;
struct ObjectHeader;

void fxpreset_startJointEmitters(Character* ch, s32 ownerTag);
void fxtask_startTask88(Character* ch);
// followfx_create is in game/objects/followfx.h.
#include "game/objects/followfx.h"
