// Facial expressions and lip sync: a Character's current expression with its
// priority and time, the return to the resting expression, the blinking
// eyelids, the face parts of the kinds that draw their lids as model parts,
// and the speech stream's lip-sync events turned into mouth expressions.
#pragma once

#include "port.h"

struct Character;

enum : u16 {
    EXPRESSION_TIME_FREE = 0,
    EXPRESSION_TIME_SPEECH = 0xFFFE,  // held by speech: no count-down, no blinking
    EXPRESSION_TIME_ENDLESS = 0xFFFF,
};

// One 10-byte row of a kind's expression table as the ROM holds it.
struct ExpressionEntry {
    u8 lid[2];          // 0: texture of each eyelid while shown
    u8 faceShape;       // 2
    u8 shapeTime;       // 3: default blend time of the face shape
    u8 attachSelector;  // 4: 0 none, 1 to 5 an attachment set
    u8 unused5;         // 5
    u8 attachMsBE[2];   // 6: attachment time in milliseconds, big-endian
    u8 eyeSet;          // 8: 0 = the kind's default
    u8 mouthSet;        // 9: 0 = the kind's default
};
static_assert(sizeof(ExpressionEntry) == 10);

// A speech-stream message; type 'L' is a lip-sync event.
struct LipSyncMessage {
    u8 type;          // 0
    u8 unused1[2];    // 1
    u8 mouth;         // 3: mouth expression + 1
    u8 samples[4];    // 4: 28-bit duration in samples, seven bits a byte, most significant first
    u8 rest[248];     // 8
};
static_assert(sizeof(LipSyncMessage) == 256);

void character_setExpression(Character* ch, u8 expression, u8 priority, u16 time, u8 shapeTime);
void character_setBaseExpression(Character* ch, s32 expression);
void character_clearBaseExpression(Character* ch);
void character_restoreBaseExpression(Character* ch);
void character_updateExpression(Character* ch);
void character_updateBlink(Character* ch);
void character_applyExpression(Character* ch, u8 shapeTime);
void character_setSpeechExpression(Character* ch, s32 expression, u8 shapeTime);
u8* character_getExpressionEntry(Character* ch, s32 n);
s32 character_countExpressions(Character* ch);
void character_attachExpressionSet(Character* ch, s32 selector, u32 milliseconds);
bool character_isBlinkExpression(Character* ch);
void character_updateFacePartMask(Character* ch);
void character_readLipSyncMessages();
void character_setTalking(Character* ch, s32 mouthExpression, s32 ticks);
void character_resetLipSync();
// The slot of the character that speaks the current cutscene line.
extern u8 character_talkerSlot;
