// The character services the cutscene player calls.
#pragma once

#include "game/characters/animation.h"
#include "port.h"
#include "game/characters/character_face.h"
#include "game/characters/character_fade.h"

struct Character;
struct Player;
struct Prop;

void animSeq_restart(Character* ch);
void character_onLandedOn(Character* ch, s32 joint, s32 linkFlags, s32 resetFade, float height, s32 scriptId, s32 guard,
                          s32 ruleSet, s32 force, s32 sound);
s16 character_kindHeight(Character* ch);
extern u8 character_talkerSlot;
