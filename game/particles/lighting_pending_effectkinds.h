// The light list services that the light effects call.
#pragma once

#include "port.h"

struct Light;

// Allocates a Light, appends it to the light list and fills it; null when
// the heap refuses.
Light* lighting_addLight(s32 x, s32 y, s32 z, s32 intensity, s32 red, s32 green, s32 blue, s32 mask, s32 off,
                         s32 group);
// Unlinks the Light from the light list and frees it.
void lighting_removeLight(Light* light);
// The level's effect colour setting (0..15).
s32 particle_levelSetting();

struct Vec3f;
// One small particle-system burst whose look comes from a row of the
// particle preset table; null when none was made.
void* particle_spawnSystemPreset(const Vec3f* point, const Vec3f* velocity, s32 life, s32 byte, float valueA,
                                 float valueB, float valueC, float valueD, s32 particles, s32 flagA, s32 flagB,
                                 s32 presetRow, void* data, s32 wordA, s32 wordB, s32 wordC, s32 ownerTag, s32 list);
