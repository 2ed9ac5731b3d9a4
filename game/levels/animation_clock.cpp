// The animation clock: moves every animation state's frame on by the frame
// time, loops or holds it at the end, runs the end hook and the animation
// events, turns a turning animation's character at each loop, and retires
// the cross-fade.
#include <cstring>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/action.h"
#include "game/player/player_setup.h"
#include "game/player/action_entries.h"

// Moves an animation state's frame on and settles what happens at its end.
// character_advanceAnimations picks the usable slots and hands their states to anim_advance, which
// scales the step, lets the animation events change the new frame and then wraps, turns, holds or
// loops it. The end hook runs midway and may put in another animation, so the key stream and
// number are compared before and after it. character_current and character_currentSlot are set
// before events and hook run. The outcome is left on the character in animStatus bits and
// animFrameCopy.
enum : u32 {
    FLAGS_A_HOLD_BITS = 1u << 1 | 1u << 2 | 1u << 3,
    FLAGS_A_HOLD_AT_LAST = 1u << 1 | 1u << 3,
    FLAGS_A_CLEAR_WAIT = 1u << 2,
    FLAGS_A_REACTION = 1u << 3,
    FLAGS_C_NO_ANIMATION = 0x200,
    ANIM_STATUS_HELD = 1 << 0,
    ANIM_STATUS_ENABLED = 1 << 1,
    ANIM_STATUS_LOOPED = 1 << 2,
    CHARACTER_ADVANCED_SLOTS = 25,  // the overflow slot is never advanced
    KIND_MODE_ADVANCED = 4,
};

static float anim_runEvents(Character* ch, float frame) {
    return character_runAnimationEvents(ch, 0, frame);
}

// The character's reaction ends with its animation.
static void anim_endReaction(AnimationState* state, Character* ch) {
    ch->reactionTime = 0;
    ch->reactionTimer = 0;
    state->speed[0] = 0.0f;
}

float anim_advance(AnimationState* state, Character* ch, s32 track, float timeScale) {
    float f;
    // Outside cutscenes the frame time is capped at 2: a frame time of 5 at timeScale 0.5 gives
    // 1.0, not 2.5. In a cutscene neither the cap nor timeScale applies.
    if (ch == nullptr) f = timeScale;
    else if (cutscene_running == 0) f = game_frameTime < 2.0f ? game_frameTime * timeScale : 2.0f * timeScale;
    else f = game_frameTime;
    if (game_paused != 0) f = 0.0f;

    const float end = state->frameCount[0];
    float step = state->speed[0] * f;
    float n = state->frame[0] + (step < end ? step : end);
    bool hold = (state->animNumber[0] & ANIM_HOLD) != 0;
    bool events = false;
    if (ch != nullptr) {
        hold = hold || (ch->flagsA & FLAGS_A_HOLD_BITS) != 0;
        character_current = ch;
        character_currentSlot = character_slotOf(ch);
        ch->animStatus &= (u8)~ANIM_STATUS_LOOPED;
        events = !(track >= 0 && track < 2 && cutscene_runningOf(track) == 1 && cutscene_numberOf(track) == 0);
        if (events) {
            float r = anim_runEvents(ch, n);
            if (r != 0.0f) n = r;
        }
    }

    if (state->speed[0] < 0.0f) {
        // Playing backward, the frame re-enters at the end: loopFrame 5, end 20 and n 3 give 18.
        if (n < state->loopFrame[0]) n = n - state->loopFrame[0] + end;
        state->frame[0] = n;
    } else {
        const float last = end - 1.0f;
        // frame still holds the old value, so the hook runs on the pass that crosses last: with 20
        // frames, 18.5 to 19.2 runs it, and a frame resting on 19 does not.
        if (state->frame[0] < last && last <= n && state->endHook != nullptr) {
            // Comes before the hook, as it would otherwise zero a speed the hook has just set.
            if (ch != nullptr && (ch->flagsA & FLAGS_A_REACTION)) anim_endReaction(state, ch);
            u32 before = state->keyStream[0];
            u16 number = state->animNumber[0];
            if (cutscene_running == 0) state->endHook();
            if (state->keyStream[0] != before || state->animNumber[0] != number) {
                // n was worked out for the replaced animation, so the new one's own frame is used
                // instead.
                n = state->frame[0];
                if (ch != nullptr && events) anim_runEvents(ch, n);
            }
        }
        if (ch != nullptr && ch->animTurnStep != 0 && n >= last) {
            // A turn step of 64 adds 16384, a quarter of the 16-bit range; the three headings move
            // alike, so their differences stay.
            s16 turn = (s16)(ch->animTurnStep * 256);
            ch->headingTarget = (s16)(ch->headingTarget + turn);
            ch->scriptHeading = (s16)(ch->scriptHeading + turn);
            ch->heading = (s16)(ch->heading + turn);
            state->frame[0] = state->loopFrame[0];
            if (ch->flagsA & FLAGS_A_CLEAR_WAIT) ch->scriptWait = 0;
        } else if (hold) {
            if (n < last) {
                state->frame[0] = n;
            } else if (ch == nullptr) {
                if (state->animNumber[0] & ANIM_HOLD) state->frame[0] = last;
                else state->frame[0] = state->frame[0] == last ? state->loopFrame[0] : last;
            } else {
                if ((ch->flagsA & FLAGS_A_HOLD_AT_LAST) || (state->animNumber[0] & ANIM_HOLD)) {
                    state->frame[0] = last;
                } else if (state->frame[0] == last) {
                    // With flag bit 2 alone, the last frame stays for one pass; the next usually
                    // comes here, goes back to loopFrame and starts the event index over.
                    state->frame[0] = state->loopFrame[0];
                    ch->animEventIndex = 0;
                    ch->animStatus |= ANIM_STATUS_HELD;
                } else {
                    state->frame[0] = last;
                }
                if (ch->flagsA & FLAGS_A_REACTION) anim_endReaction(state, ch);
            }
            if (state->frame[0] < 0.0f) state->frame[0] = 0.0f;
        } else if (n < last) {
            state->frame[0] = n;
        } else {
            // The overshoot is carried over to keep the pace even: loopFrame 0, last 19 and n 19.6
            // give 0.6.
            state->frame[0] = state->loopFrame[0] + (n - last);
            if (ch != nullptr) {
                ch->animStatus |= ANIM_STATUS_LOOPED;
                if (events) anim_runEvents(ch, state->frame[0]);
            }
        }
    }

    // The weight may end below 0 (10 less 4 times 3 ticks is -2); the test then leaves it alone.
    if (state->blendWeight > 0) state->blendWeight = (s16)(state->blendWeight - state->blendStep * (s32)game_frameTicks);
    if (ch != nullptr) memcpy(&ch->animFrameCopy, &state->frame[0], sizeof(float));
    return timeScale;
}

float anim_advanceState(AnimationState* state, Character* ch, s32 track, float timeScale) {
    if (state->keyStream[0] == 0) return timeScale;
    return anim_advance(state, ch, track, timeScale);
}

void character_advanceAnimations(s32 modeFourOnly) {
    for (s32 slot = 0; slot < CHARACTER_ADVANCED_SLOTS; slot++) {
        Character* ch = &characters[slot];
        if (ch->classId == 0 || (ch->flagsC & FLAGS_C_NO_ANIMATION)) continue;
        if (modeFourOnly != 0 && ch->kindMode != KIND_MODE_ADVANCED) continue;
        if (cutscene_running != 0 && cutscene_isActorInCutscene(ch) == 0) continue;
        AnimationState* state = (AnimationState*)ch->anim;
        if (state == nullptr || !(ch->animStatus & ANIM_STATUS_ENABLED) || state->keyStream[0] == 0) continue;
        // modeFourOnly also serves as the track number, so 0 and 1 decide which cutscene track can
        // silence the events.
        anim_advance(state, ch, modeFourOnly, ch->timeScale);
    }
}

void anim_syncFrame(Character* ch, Character* other) {
    AnimationState* state = (AnimationState*)ch->anim;
    const AnimationState* from = (const AnimationState*)other->anim;
    if (state == nullptr || from == nullptr) return;
    float limit = state->frameCount[0] - 1.0f;
    state->frame[0] = from->frame[0] < limit ? from->frame[0] : limit;
}
