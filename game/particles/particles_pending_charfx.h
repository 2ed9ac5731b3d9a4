// Effect-module routines that the character effects start and that are not
// ported yet.
#pragma once

#include "port.h"

struct Character;
struct FxSprite;
struct FxSpriteTemplate;
struct ObjectHeader;

void levelobj_startCharacterLights(Character* ch);
void fxpreset_startJointEmitters(Character* ch, s32 ownerTag);
void levelobj_startTask69(Character* ch, s32 ownerTag, s32 list);
void levelobj_startPulseLightTask(Character* ch);
void levelobj_startTask84(Character* ch, s32 ownerTag, s32 list);
void levelobj_startTask85(Character* ch, s32 ownerTag, s32 list);
void fxtask_startTask88(Character* ch);
// followfx_create is in game/objects/followfx.h.
#include "game/objects/followfx.h"
void levelobj_startJointEffect(Character* ch);
