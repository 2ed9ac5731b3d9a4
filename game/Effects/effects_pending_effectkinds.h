// Creators of the other effect files that the effect-kind core calls.
#pragma once

#include "port.h"

struct ParticleSystem;
struct ParticleSystemTemplate;
// A parameter-block particle system (class 1): its parameter block, the
// three hook bytes, a further byte and the anchor; null when refused.
ParticleSystem* psys_createWithParams(const ParticleSystemTemplate* t, const void* params, s32 paramBytes, s32 hookA,
                                      s32 hookB, s32 hookC, s32 further, const void* anchor, s32 ownerTag, s32 list);
