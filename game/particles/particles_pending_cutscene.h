// The particle, light and character-effect services the cutscene player calls.
#pragma once

#include "port.h"

struct Character;
struct Player;
struct Prop;
struct Vec3f;

void charfire_start(Character* ch, s32 kind, s16 duration, s32 killOthers, u8 ownerTag, u8 list, const char* label);
void charfire_sendMessage(void* data, s32 message);
s32 charfx_signalKind(Character* ch, s32 kind, s32 signal, s32 argument);
// Removes the character's effect links that refer to the effect instance.
void charfx_removeForEffect(void* effect, Character* ch);
void charkind_removeEffects(Character* ch);
const u8* charkind_paramAddress(Character* ch, s32* count);
void particle_spawnPresetAt(const float* position, s32 count, s32 preset, s32 ownerTag, s32 list);
void particle_atJointPoint(Character* ch, s32 point, float size, s32 table);
