// The particle, light and character-effect services the cutscene player calls.
#pragma once

#include "game/particles/charfire.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "port.h"

struct Character;
struct Player;
struct Prop;
struct Vec3f;

void particle_spawnPresetAt(const float* position, s32 count, s32 preset, s32 ownerTag, s32 list);
void particle_atJointPoint(Character* ch, s32 point, float size, s32 table);
