// Facial expressions, blinking and lip sync.
#include "game/characters/character_face.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_spawn.h"
#include "game/characters/animation.h"
#include "game/characters/character_fade.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/levels/attachment.h"
#include "game/sound/speech.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Picks a character's face from an expression table and drives its lids, face shape, eye set and
// mouth set from the chosen row. character_setExpression settles competing requests by priority,
// and character_updateExpression counts the time down, blinks and falls back to the resting
// expression. Speech goes round the priorities: lip-sync messages reach the character in
// character_talkerSlot and mark its expression time so that neither countdown nor blinking runs.
GAME_BSS u8 character_talkerSlot;

namespace {

enum : s32 {
    FACE_KIND_OWN_TABLE = 150,  // always uses its own kind's table
    FACE_KIND_NO_BLINK = 43,
    FACE_KIND_BLINK_ALWAYS = 82,
    FACE_BLINK_EXPRESSION = 21,  // may blink while shown on a kind-0 form
    EXPRESSION_ATTACH_SETS = 5,
    LIP_SAMPLES_PER_TICK = 367,
    LIP_TICKS_DEFAULT = 20,
    LIP_TICKS_MAX = 20,
    LIP_STOP_TIME = 20,
    LIP_STOP_SHAPE_TIME = 10,
    RESTORE_SHAPE_TIME = 10,
    PRIORITY_ALWAYS = 3,
    LID_FIXED = 10,  // a lid frame from 10 up is a fixed texture (frame - 10)
    BLINK_SPAN = 140,
    BLINK_MIN = 10,
};

// The attachment sets of the selectors 1 to 5.
const u8 expressionAttachSets[EXPRESSION_ATTACH_SETS] = {5, 6, 7, 10, 11};

// The expression table of the Character's current form and its row count.
s32 face_table(Character* ch, u8** rows) {
    *rows = nullptr;
    // Kind 150 skips the form lookup, so it has a face even without formKinds.
    if (ch->kind != FACE_KIND_OWN_TABLE && ch->formKinds == nullptr) return 0;  // no form: no face
    s32 kind = ch->kind == FACE_KIND_OWN_TABLE ? FACE_KIND_OWN_TABLE : character_currentFormKind(ch);
    // A count of 0 makes every row number out of range, so callers need no separate test for a
    // missing table.
    if (!character_isKind(kind) || kindData[kind] == nullptr || kindExpressions[kind] == nullptr) return 0;
    *rows = kindExpressions[kind];
    return kindExpressionCounts[kind];
}

const ExpressionEntry* face_row(Character* ch, s32 n) { return (const ExpressionEntry*)character_getExpressionEntry(ch, n); }

// A selector picks a set only when it is one of the five; others attach nothing.
bool face_selectorValid(u8 selector) { return selector >= 1 && selector <= EXPRESSION_ATTACH_SETS; }

// Removes the attachments the current expression made.
void face_leaveExpression(Character* ch) {
    // Has to run before ch->expression changes, because the row of the outgoing expression tells
    // which set to remove.
    const ExpressionEntry* row = face_row(ch, ch->expression);
    if (row == nullptr || !face_selectorValid(row->attachSelector) || character_currentFormKind(ch) != 0) return;
    // Selectors count from 1: selector 3 reads index 2 and removes set 7.
    attach_removeAllById(ch, expressionAttachSets[row->attachSelector - 1]);
}

}  // namespace

// Rows are 10 bytes apart, so row 3 starts at byte 30. Null is returned for a negative n or one at
// or past the count.
u8* character_getExpressionEntry(Character* ch, s32 n) {
    u8* rows;
    s32 count = face_table(ch, &rows);
    if (n < 0 || n >= count) return nullptr;
    return rows + n * (s32)sizeof(ExpressionEntry);
}

s32 character_countExpressions(Character* ch) {
    u8* rows;
    return face_table(ch, &rows);
}

void character_attachExpressionSet(Character* ch, s32 selector, u32 milliseconds) {
    if (selector < 1 || selector > EXPRESSION_ATTACH_SETS) return;
    character_attachSet(ch, expressionAttachSets[selector - 1], 0, (float)milliseconds * 0.001f);
}

void character_applyExpression(Character* ch, u8 shapeTime) {
    const ExpressionEntry* row = face_row(ch, ch->expression);
    if (row == nullptr) return;
    // The time is assembled from two bytes, high byte first: 0x05 and 0xDC give 1500 milliseconds,
    // passed on as 1.5 seconds. Attachments are made only on form kind 0, the same condition under
    // which face_leaveExpression removes them.
    if (row->attachSelector != 0 && character_currentFormKind(ch) == 0)
        character_attachExpressionSet(ch, row->attachSelector, (u32)(row->attachMsBE[0] << 8 | row->attachMsBE[1]));
    // An unchanged shape keeps its remaining blend time instead of starting over.
    if (row->faceShape != ch->faceShape) {
        ch->faceShape = row->faceShape;
        ch->faceShapeTime = shapeTime != 0 ? shapeTime : row->shapeTime;
    }
    // Adding 10 moves the row's texture number into the fixed range: 1 is stored as 11, which the
    // blink frames 0 and up never mean.
    ch->lidFrame[0] = (u8)(row->lid[0] + LID_FIXED);
    ch->lidFrame[1] = (u8)(row->lid[1] + LID_FIXED);
    const CharacterKindData* own = character_kindDataOf(ch->kind);
    // A 0 in the row falls back to the set of the character's own kind, not of its current form,
    // and to 0 if that kind has no data.
    ch->faceEyeSet = row->eyeSet != 0 ? row->eyeSet : own != nullptr ? own->eyeSet : 0;
    ch->faceMouthSet = row->mouthSet != 0 ? row->mouthSet : own != nullptr ? own->mouthSet : 0;
}

void character_setExpression(Character* ch, u8 expression, u8 priority, u16 time, u8 shapeTime) {
    // Asking again for the shown expression is ignored only when priority and time both match;
    // otherwise it goes through whatever its priority, which allows a new time. A different
    // expression is refused while a non-resting one with time left has equal or higher priority:
    // against a running priority 2, another 2 fails and 3 wins.
    if (expression == ch->expression) {
        if (ch->expressionPriority == priority && ch->expressionTime == time) return;
    } else if (priority != PRIORITY_ALWAYS && ch->expression != ch->restingExpression &&
               ch->expressionTime != EXPRESSION_TIME_FREE && ch->expressionPriority >= priority) {
        return;
    }
    // Tested before anything is removed, so a number outside the table leaves the current face
    // whole.
    if (expression >= character_countExpressions(ch)) return;
    face_leaveExpression(ch);
    ch->expression = expression;
    ch->expressionTime = time;
    ch->expressionPriority = priority;
    character_applyExpression(ch, shapeTime);
}

void character_setBaseExpression(Character* ch, s32 expression) {
    if (ch->restingExpression == (u8)expression) return;
    ch->restingExpression = (u8)expression;
    character_restoreBaseExpression(ch);
}

void character_clearBaseExpression(Character* ch) { character_setBaseExpression(ch, 0); }

void character_restoreBaseExpression(Character* ch) {
    // The top priority forces the change through. The time and priority are then zeroed, so the
    // resting face holds no claim against later requests.
    character_setExpression(ch, ch->restingExpression, PRIORITY_ALWAYS, EXPRESSION_TIME_ENDLESS, RESTORE_SHAPE_TIME);
    ch->expressionPriority = 0;
    ch->expressionTime = EXPRESSION_TIME_FREE;
    // The resting face blinks freely.
    for (s32 i = 0; i < 2; i++)
        if (ch->lidFrame[i] >= LID_FIXED) {
            ch->lidFrame[i] = 0;
            ch->lidTarget[i] = 0;
        }
}

bool character_isBlinkExpression(Character* ch) {
    if (ch->formKinds == nullptr) return false;
    s32 form = character_currentFormKind(ch);
    return form == FACE_KIND_BLINK_ALWAYS || (form == 0 && ch->expression == FACE_BLINK_EXPRESSION);
}

void character_updateBlink(Character* ch) {
    if (ch->kind == FACE_KIND_NO_BLINK || cutscene_running == 1) return;
    if (ch->playerNumber != 255 && ch->brain != nullptr && ch->brain->deathState != 0) {
        // A dead player's lids stay aimed at 1; returning here keeps the timer from toggling them.
        ch->lidTarget[0] = ch->lidTarget[1] = 1;
        return;
    }
    for (s32 i = 0; i < 2; i++)
        if (ch->lidTarget[i] > 2) ch->lidTarget[i] = 0;
    // With the timer at 5 and 2 ticks a frame, two calls leave 3 and then 1, and the third goes on
    // to toggle the lids.
    if (ch->blinkTimer >= game_frameTicks) {
        ch->blinkTimer = (u8)(ch->blinkTimer - game_frameTicks);
        return;
    }
    ch->blinkTimer = 0;
    // The timer stays at 0 here, so the toggle is tried again on the next call.
    if (ch->lidFrame[0] == 1) return;  // a lid half way: wait for it
    bool wasClosing = ch->lidTarget[0] == 1;
    ch->lidTarget[0] ^= 1;
    ch->lidTarget[1] ^= 1;
    // Leaving target 1 starts the long pause, 10 to 149 ticks, which fits the byte. Going to
    // target 1 sets a single tick, so the lids turn back almost at once.
    ch->blinkTimer = wasClosing ? (u8)(port_traced_random_next() % BLINK_SPAN + BLINK_MIN) : 1;
}

void character_updateExpression(Character* ch) {
    if (ch->kindMode == KIND_MODE_KEEP_MODELS || ch->expressionTime == EXPRESSION_TIME_SPEECH) return;
    // The time stops at 0 because a wrap would land on the special values: 3 less 4 ticks would
    // become 0xFFFF, an endless expression.
    if (ch->expressionTime != EXPRESSION_TIME_FREE && ch->expressionTime != EXPRESSION_TIME_ENDLESS)
        ch->expressionTime = game_frameTicks >= ch->expressionTime ? 0 : (u16)(ch->expressionTime - game_frameTicks);
    bool due = ch->expressionTime == EXPRESSION_TIME_FREE && ch->expression != ch->restingExpression;
    // At health 0 an expired expression still returns to the resting one, but the lids no longer
    // blink.
    if (ch->health == 0) {
        if (due) character_restoreBaseExpression(ch);
        return;
    }
    if (ch->expression == ch->restingExpression || character_isBlinkExpression(ch)) character_updateBlink(ch);
    if (ch->expressionTime == EXPRESSION_TIME_FREE && ch->expression != ch->restingExpression)
        character_restoreBaseExpression(ch);
}

void character_updateFacePartMask(Character* ch) {
    if (ch->kind != 15 && ch->kind != 70 && ch->kind != 76) return;
    static const u8 lidBits[2][3] = {{3, 4, 2}, {5, 6, 1}};
    // All six lid parts are hidden first, then the loop shows exactly one for each eye.
    ch->hiddenParts |= 0x7Eu;  // bits 1 to 6
    for (s32 i = 0; i < 2; i++) {
        u8 f = ch->lidFrame[i];
        // Blink frame 0 and fixed frame 11 give variant 1, fixed frame 15 gives variant 0, and the
        // rest give variant 2. So frame 0 on the first lid uncovers part 4, and frame 15 on the
        // second uncovers part 5.
        s32 variant = f < LID_FIXED ? (f == 0 ? 1 : 2) : f == LID_FIXED + 1 ? 1 : f == LID_FIXED + 5 ? 0 : 2;
        ch->hiddenParts &= ~(1u << lidBits[i][variant]);
    }
}

// Changes the face without consulting or altering priority and time, which the caller manages.
void character_setSpeechExpression(Character* ch, s32 expression, u8 shapeTime) {
    if (expression < 0 || expression >= character_countExpressions(ch)) return;
    face_leaveExpression(ch);
    ch->expression = (u8)expression;
    character_applyExpression(ch, shapeTime);
    // Set even when the shape is unchanged, unlike in character_applyExpression. The range check
    // above guarantees that the row exists.
    ch->faceShapeTime = shapeTime != 0 ? shapeTime : face_row(ch, expression)->shapeTime;
}

void character_setTalking(Character* ch, s32 mouth, s32 ticks) {
    if (ch == nullptr) return;
    if (character_countExpressions(ch) < 1) {
        if (mouth == 0) ch->jawMode = 0;
        return;
    }
    if (mouth == 0) {
        // Speech ends with an ordinary countdown of 20 ticks, after which
        // character_updateExpression brings back the resting face.
        ch->expressionTime = LIP_STOP_TIME;
        character_setSpeechExpression(ch, 0, LIP_STOP_SHAPE_TIME);
        return;
    }
    ch->expressionTime = EXPRESSION_TIME_SPEECH;
    if (mouth < 2) return;  // 1 holds the current face
    // 0 passes through and selects the row's own blend time; other values are held to 1 to 20.
    if (ticks != 0) ticks = ticks < 1 ? 1 : ticks > LIP_TICKS_MAX ? LIP_TICKS_MAX : ticks;
    character_setSpeechExpression(ch, mouth, (u8)ticks);
}

void character_readLipSyncMessages() {
    LipSyncMessage m;
    while (speech_readMessages(&m, (s32)sizeof m) != 0) {
        if (m.type != 'L') continue;
        // Each byte carries seven bits: 0, 0, 57, 44 make 57 * 128 + 44 = 7340 samples, and 7340 /
        // 367 is 20 ticks.
        u32 samples = (u32)(m.samples[0] & 0x7F) << 21 | (u32)(m.samples[1] & 0x7F) << 14 |
                      (u32)(m.samples[2] & 0x7F) << 7 | (u32)(m.samples[3] & 0x7F);
        s32 ticks = (s32)(samples / LIP_SAMPLES_PER_TICK);
        // Anything shorter than 367 samples divides to 0 and takes the default.
        if (ticks == 0) ticks = LIP_TICKS_DEFAULT;
        // A talker slot past the last one names no character.
        Character* talker = character_talkerSlot < CHARACTER_SLOTS ? &characters[character_talkerSlot] : nullptr;
        // The message counts mouths from 1: 1 stops the talking, 2 holds the current face and 3
        // shows expression 2.
        character_setTalking(talker, (u8)(m.mouth - 1), ticks);
    }
}

void character_resetLipSync() { character_talkerSlot = 0; }
