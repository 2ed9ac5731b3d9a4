// Action codes: what a player character (or a kind with a behaviour record)
// does when the action selection picks a code. character_performAction runs
// the code's handler with the buttons and the height above the ground and
// applies the three endings (started, not started, ended); effects on other
// characters (ray shots, hand attacks, state events) are raised as pending
// event bits and run by character_runPendingEvents after every character has
// moved. Also the aim of the player characters and the animation requests
// that the action states go through.
#pragma once

#include "game/characters/character.h"
#include "port.h"

// Results of character_performAction and character_requestAnimation besides
// an animation number.
enum : s32 {
    ACTION_NOT_STARTED = 0,
    ACTION_REFUSED = 999,
    ACTION_CONSUMED = 1000,  // done without an animation
    ACTION_CODES = 67,       // codes 1 to 66
};

// Bits of CharacterBrain::pendingEvents.
enum : u8 {
    PENDING_SHOOT_RAY = 1,
    PENDING_STATE_EVENT = 2,
    PENDING_HAND_ATTACK_0 = 4,
    PENDING_HAND_ATTACK_1 = 8,
};

// CharacterBrain::animRequest.
enum : u8 {
    ANIM_REQUEST_NONE = 0,
    ANIM_REQUEST_STATE = 1,    // a request with a state
    ANIM_REQUEST_HELD = 2,     // held by the carrying sets: no further request with a state
    ANIM_REQUEST_PLAIN = 3,    // a request without a state
};

// One call of character_performAction as its handler sees it: the inputs,
// and what the handler chose.
struct ActionCall {
    Character* ch;
    CharacterBrain* brain;
    u16 held;
    u16 pressed;
    s32 forced;
    float height;  // with the extra of a rising character
    s32 code;
    s32 inReaction;
    s32 timerRanOut;
    s32 noPlay;
    // Chosen by the handler.
    s32 started;     // the action started (or was consumed)
    s32 result;      // returned when started or when not started
    s32 anim;        // the animation to play, -1 none
    float speed;
    float blend;
    float startFrame;
    s32 sound;       // played with the animation, -1 none
    s32 seqMode;     // set the brain's seqMode
    s32 returnNow;   // return the result with none of the endings
};

typedef void (*ActionHandler)(ActionCall* call);

// The stick's aim contribution of the last update and the aim rate, read by
// the player camera; set when a pending event was raised this frame.
extern s16 character_aimDelta;
extern float character_aimRate;
extern u8 character_pendingAny;

// The buttons of the current player's update: newly pressed after the
// suppression of an action, the same before it, and held (set by the player
// class before its action selection).
extern u16 player_buttonsPressed;
extern u16 player_buttonsPressedRaw;
extern u16 player_buttonsHeldRaw;

// The animation number played, 0 when nothing was started, 999 when a
// request was refused, 1000 when the action was consumed without one.
s32 character_performAction(Character* ch, u16 held, u16 pressed, s32 forced, float height, s32 code, s32 inReaction,
                            s32 timerRanOut, s32 noPlay);
// n, or 999 when refused.
s32 character_requestAnimation(Character* ch, s32 n, s32 flags, s32 state);
// The same, only when B is pressed and the character stands.
s32 character_requestGroundAnimation(Character* ch, s32 n, s32 flags, s32 state);
s32 character_pickAttackAnimation(Character* ch, s32 first, s32 second, s32 finisher);
// The 16-bit direction from the character to character targetSlot (0 when
// the slot names no character).
s32 character_angleToTarget(Character* ch);
s32 character_aimAtTarget(Character* ch);
// 1 when it aimed, 0 when no button of the mask is held.
s32 character_updateAim(Character* ch, u16 held, u16 mask);
void character_fireShot(Character* ch, s32 shotType);
void character_shootStoredRay(Character* ch);
void character_alertTarget(Character* ch);
void character_runPendingEvents();

// The weapon and item codes (2, 9, 10, 12, 18 to 22, 24, 25, 33 to 36, 38,
// 52, 55 to 60, 63 to 65).
void character_runItemAction(ActionCall* call);
// Take-out, hold, use and put-away animations of the held items (rows 0 to
// 3: codes 2, 19, 10 and 52; row 4 code 9, row 5 code 56, row 6 code 27).
extern const u16 ItemAnimations[7][4];
