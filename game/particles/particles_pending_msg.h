// Character-effect and light services that the message handlers call.
#pragma once

#include "port.h"

struct Character;

// Links the effect to the character's effect list with the link kind.
void charfx_attach(void* effect, Character* ch, s32 kind);
void charkind_spawnEffect(Character* ch, s32 variant, s32 duration, s32 updateHook, s32 secondHook, s32 lightCode,
                          s32 thirdHook, s32 extraBytes, s32 ownerTag, s32 list);
void lighting_setGroupState(s32 group, s32 on);
