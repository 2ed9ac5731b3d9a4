// The character services the cutscene player calls.
#pragma once

#include "port.h"

struct Character;
struct Player;
struct Prop;

void character_readLipSyncMessages();
void character_setExpression(Character* ch, s32 expression, s32 priority, s32 time, s32 shapeTime);
void character_playAnimation(Character* ch, s32 animation, s32 hold, float speed, float blendFrames, float startFrame, float loopFrame);
float character_animationLength(Character* ch);
void character_restoreBaseExpression(Character* ch);
void character_runClassHandler(Character* ch);
void character_updateExpression(Character* ch);
void character_updateRenderFlags(Character* ch);
void character_endStep();
void animSeq_tick(Character* ch);
void animSeq_restart(Character* ch);
void character_onLandedOn(float height, Character* ch, s32 a, s32 b, s32 c, s32 d, s32 e, s32 f, s32 g, s32 h);
void character_blastAndFree(Character* ch);
void character_spawnAttachmentSet(Character* ch, s32 set, float scale);
void character_removeAttachmentSets(Character* ch);
s16 character_kindHeight(Character* ch);
extern u8 character_talkerSlot;
void character_stripAttachments(Character* ch);
void character_runClassHook(Character* ch, s32 argument);
