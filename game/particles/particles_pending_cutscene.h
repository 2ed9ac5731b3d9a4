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
struct GroundHit;
// A sprite particle from its values: position, a second vector, the sprite
// picker, life, colour byte, the ground record and its flags, sizes and scales.
void particle_spawnSprite(const Vec3f* position, const Vec3f* second, s32 picker, s32 life, s32 colour, s32 groundFlag,
                          s32 one, const GroundHit* ground, s32 one2, s32 secondFlag, s32 ownerTag, s32 list,
                          float size1, float size2, float scale1, float scale2);
