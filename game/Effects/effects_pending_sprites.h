// Effect-sprite services that the glare and beam classes call.
#pragma once

#include "port.h"

struct FxSprite;
struct FxSpriteTemplate;
struct ObjectHeader;

FxSprite* fxsprite_createWhite(FxSpriteTemplate* t, s32 update, s32 second, s32 expiry, s32 vertexBuilder,
                               s32 imageFlags, s32 extraBytes, s32 ownerTag, s32 list);
void fxsprite_kill(ObjectHeader* sprite);
void fxsprite_delete(ObjectHeader* sprite);
// This frame's half of a double-buffered per-view block of `size` bytes
// (allocated on first use: *created is then 1), or null.
void* fxutil_getFrameBlock(void** slots, s32 v, s32 size, s32* created);
