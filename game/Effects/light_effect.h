// The light effect object as its creators hand it back: the object header,
// the copy of its six creation bytes, the size of its parameter block, the
// light it steers, then the parameter block its creator asked for.
#pragma once

#include <cstddef>

#include "game/core/object.h"
#include "port.h"

struct Light;

// The six creation bytes of a light effect.
struct LightEffectParams {
    u8 flags;      // bit 0 timed, bit 1 owns its light
    s8 behaviour;  // -1: none
    s16 timer;     // frame ticks
    u8 lightClass;
    u8 spare;
};
static_assert(sizeof(LightEffectParams) == 6);

struct LightEffect {
    ObjectHeader head;
    LightEffectParams params;  // 16
    u16 blockBytes;            // 22: the parameter block's size, as created
    Light* light;              // 24
};
static_assert(offsetof(LightEffect, params) == 16);
static_assert(offsetof(LightEffect, light) == 24);
static_assert(sizeof(LightEffect) == 28);

// The parameter block behind the fixed part.
static inline u8* lightEffect_data(LightEffect* e) { return (u8*)(e + 1); }
