// Creators of the other effect files that the effect-kind core calls.
#pragma once

#include "game/Effects/FxUtil/fxutil.h"

#include "gfx/gfx_dl.h"
#include "game/objects/spritefx.h"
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
