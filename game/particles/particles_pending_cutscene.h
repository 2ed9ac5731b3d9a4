// The particle, light and character-effect services the cutscene player calls.
#pragma once

#include "port.h"

struct Character;
struct Player;
struct Prop;

void charfire_start(Character* ch, s32 kind, s32 duration, s32 a, s32 owner, s32 flag);
void charfire_sendMessage(Character* ch, s32 message);
void charfx_signalKind(Character* ch, s32 kind, s32 subKind);
void charkind_removeEffects(Character* ch);
const u8* charkind_paramAddress(Character* ch, s32* count);
void particle_spawnPresetAt(s32 preset, s32 count, const float* position);
void particle_atJointPoint(Character* ch, s32 point, float size, s32 table);
