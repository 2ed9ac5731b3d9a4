// The character services the cutscene player calls.
#pragma once

#include "game/characters/animation.h"
#include "port.h"
#include "game/characters/character_fade.h"

struct Character;
struct Player;
struct Prop;

void character_readLipSyncMessages();
// Shows an expression for `time` ticks (0xFFFF endless) at a priority;
// shapeTime 0 blends the face shape at its row's own pace. Also called by the
// characters' messages and the music's beat.
void character_setExpression(Character* ch, u8 expression, u8 priority, u16 time, u8 shapeTime);
void character_restoreBaseExpression(Character* ch);
void character_updateExpression(Character* ch);
void animSeq_restart(Character* ch);
void character_onLandedOn(Character* ch, s32 joint, s32 linkFlags, s32 resetFade, float height, s32 scriptId, s32 guard,
                          s32 ruleSet, s32 force, s32 sound);
s16 character_kindHeight(Character* ch);
extern u8 character_talkerSlot;
