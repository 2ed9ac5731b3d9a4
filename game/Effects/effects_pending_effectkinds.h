// Creators of the other effect files that the effect-kind core calls.
#pragma once

#include "game/Effects/FxUtil/fxutil.h"

#include "gfx/gfx_dl.h"
#include "port.h"

struct ParticleSystem;
struct ParticleSystemTemplate;
// A parameter-block particle system (class 1): its parameter block, the
// three hook bytes, a further byte and the anchor; null when refused.
ParticleSystem* psys_createWithParams(const ParticleSystemTemplate* t, const void* params, s32 paramBytes, s32 hookA,
                                      s32 hookB, s32 hookC, s32 further, const void* anchor, s32 ownerTag, s32 list);

struct ModelEffect;
// Rows of the animated-model effects' hook tables that other effect modules fill.
s32 modelfx_hookFadeIn(ModelEffect* e);
s32 modelfx_hookOffsets(ModelEffect* e);
DisplayListCommand* modelfx_hookMoneySegments(DisplayListCommand* gfx, ModelEffect* e, s32 view, u8* syncPending,
                                              s32* draw);

struct Character;
struct Vec3f;
// The per-kind action of kind-84 characters that the effects start.
void fxobj_characterAction84(Character* ch, s32 arg, s32 one);
// One 2D sprite anchored to a world point.
void spritefx_createSprite(s32 x, s32 y, s32 z, s32 image, s32 frame, s32 red, s32 green, s32 blue, s32 alpha,
                           s32 envRed, s32 envGreen, s32 envBlue, s32 stepHook, s32 param0, s32 param1, s32 param2,
                           s32 param3, s32 param4, s32 param5, s32 param6, s32 param7, s32 param8, s32 param9,
                           s32 width, s32 height, s32 life, s32 riseSpeed, s32 laterGroup, s32 triggerAction,
                           s32 ownerTag, s32 list);
// Sprites along the outline through four corners.
void spritefx_alongOutline(const Vec3f* corners, s32 a, s32 b, s32 count, float x, float z, float scale,
                           s32 spriteCount, s32 ownerTag, s32 list);
