// The lens-flare glow list that the glares and the level's sun use.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

struct GlowNode {
    Vec3f position;
    u8 mode;
    u8 intensity;
};
static_assert(offsetof(GlowNode, mode) == 12);

extern u8 glow_state[2];   // the glow module's two state bytes
extern u8 light_levelLights;  // non-zero while the level's lights are on

GlowNode* glow_add(s32 a, s32 b);
void glow_remove(GlowNode* node);
