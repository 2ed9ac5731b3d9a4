// The character actions' animation-event runner, the dispatcher actions and
// the script-side animation and state actions.
#include "game/player/action.h"

#include <cstring>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_slots.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/character_death.h"
#include "game/characters/character_behaviour.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_motion.h"
#include "game/core/math_convert.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/levels/anim_sequence.h"
#include "port.h"
#include "game/frontend/msgbox.h"
#include "game/particles/pad_state.h"
#include "game/player/action_entries.h"
#include "game/player/script.h"
#include "game/player/script_settings.h"
#include "game/player/script_ops.h"
#include "game/player/script_turn.h"
#include "port/port_calltrace.h"
#include "port_ram.h"

// Actions take no parameters, so their input goes through this shared word. The event runner
// stores it before each event, and action_idlePick overwrites it before playing its sound.
GAME_BSS u32 action_argument;
// The same bits as action_argument read as a float. Only the event runner refreshes both together;
// action_idlePick changes the integer alone.
GAME_BSS float action_argumentFloat;
// Zeroed when a run of events starts; whatever the actions leave here becomes the runner's return
// value.
GAME_BSS float action_eventResult;
// An action that clears this ends the run before the next event.
GAME_BSS s32 action_eventContinue;

enum : s32 {
    KIND_MODE_NO_EVENTS = 4,
    OWNED_SLOTS = 25,            // the child searches of the actions look at slots 0..24
    LIQUID_NONE = -10000,
    POSE_FLAG_LOW = 0x4,         // entry 113 moves the high flag into the low one
    POSE_FLAG_HIGH = 0x8,
    POSE_FLAG_HANGING = 0x20,
    TURN_STRAIGHT = 15,          // entry 142: a turn of at most this is none
    TURN_LARGE = 49,
    TURN_WAIT = 20000,
    STATE_ALT_FLINCH = 37,
    FLINCH_ALT = 427,
    FLINCH = 240,
    IDLE_LIQUID = 720,
    IDLE_REPEATING = 167,
    BRAIN_NO_RETURN_191 = 0x2000,
    RESTART_SCRIPT = 4,
    DROP_HEIGHT = 80,
    DROP_LAND_TIMER = 12,
    FIDGET_ANIMATION = 394,
};

// ---- The event runner

// The codes that run while the character's events are filtered.
static bool action_runsFiltered(u8 code) {
    switch (code) {
    case 105: case 106: case 157: case 148: case 126: case 127: case 122: case 41: return true;
    default: return false;
    }
}

// A bad entry stops the character's script as a bad opcode does.
static bool action_entryOk(s32 entry) {
    // The range tests come first so that the table is never read outside its bounds.
    if (entry >= 0 && entry < ACTION_COUNT && action_table[entry] != nullptr) return true;
    port_log("character action %d does not exist\n", entry);
    script_stop("a bad action");
    return false;
}

// Runs the events from animEventIndex up to the given frame. The list must be in frame order,
// because the loop stops at the first later event: with events at 3, 8 and 12, index 1 and frame
// 10, it runs the one at 8 and leaves the index at 2. The actions in this module work on
// character_current, which the runner does not set, so ch should already be current.
float character_runAnimationEvents(Character* ch, s32 filtered, float frame) {
    if (ch->kindMode == KIND_MODE_NO_EVENTS) return 0.0f;
    action_eventResult = 0.0f;
    action_eventContinue = 1;
    // A frame below the stored copy means the animation has gone back, for example from 28 to 2,
    // so its events run again from the first.
    if (math_floatFromBits(ch->animFrameCopy) > frame) ch->animEventIndex = 0;
    // Tested on each pass because an action may take the event list away.
    while (ch->animEvents != nullptr) {
        const AnimationEvent* e = (const AnimationEvent*)ch->animEvents + ch->animEventIndex;
        if (frame < e->frame || action_eventContinue == 0 || e->frame >= (float)ANIMATION_EVENTS_END) break;
        action_argument = e->argument;
        action_argumentFloat = math_floatFromBits(e->argument);
        // An event held back here, by a cutscene, code 0 or the filter, still moves the index on
        // below; it is dropped, not kept for later.
        bool runs = cutscene_running == 0 && e->code != 0 && (filtered == 0 || action_runsFiltered(e->code));
        if (runs && action_entryOk(ACTION_EVENTS + e->code)) {
            // Remembered before the call, since the action may start another animation and replace
            // both.
            const void* events = ch->animEvents;
            s16 anim = ch->animId;
            action_table[ACTION_EVENTS + e->code]();
            // A freed character has nothing more to run.
            if (ch->classId == 0) return action_eventResult;
            // After a change of animation the index is not advanced, as it now applies to the new
            // list. The frame is read afresh so that the new events are compared with the new
            // animation's position.
            if (ch->animEvents != events || ch->animId != anim) {
                if (ch->anim != nullptr) frame = ((const AnimationState*)ch->anim)->frame[0];
                continue;
            }
        }
        ch->animEventIndex++;
    }
    return action_eventResult;
}

// ---- Children and dispatchers

void character_playAnimationCurrent(s32 n, float speed, float blend) {
    character_playAnimation(character_current, (s16)n, 0, speed, blend, 0.0f, 0.0f);
}

// Finds child n in slot order, counting from 0. Owners are stored as slot + 1, so a character in
// slot 6 owns those marked 7. Null when there are not enough children.
Character* character_findChild(Character* ch, s32 n) {
    u8 owner = (u8)(character_slotOf(ch) + 1);
    for (s32 slot = 0; slot < OWNED_SLOTS; slot++) {
        if (characters[slot].ownerSlotPlus1 != owner) continue;
        if (n-- == 0) return &characters[slot];
    }
    return nullptr;
}

Character* character_child(Character* ch, s32 n) { return character_findChild(ch, n); }

// Unlike the other child searches it covers all CHARACTER_SLOTS, and it also requires a non-zero
// classId and a kind other than 255.
Character* character_findChildAny(Character* ch) {
    u8 owner = (u8)(character_slotOf(ch) + 1);
    for (s32 slot = 0; slot < CHARACTER_SLOTS; slot++) {
        const Character* o = &characters[slot];
        if (o->classId != 0 && o->kind != 255 && o->ownerSlotPlus1 == owner) return &characters[slot];
    }
    return nullptr;
}

// The first character of slots 0..24 owned by the current one; -1 when none.
static s32 action_childSlot() {
    u8 owner = (u8)(character_currentSlot + 1);
    for (s32 slot = 0; slot < OWNED_SLOTS; slot++)
        if (characters[slot].ownerSlotPlus1 == owner) return slot;
    return -1;
}

void action_runIndexed() {
    s32 entry = (s32)action_argument;
    // An empty entry within the table is passed over quietly; only a number outside it reaches
    // action_entryOk, which logs it and stops the script.
    if (entry >= 0 && entry < ACTION_COUNT && action_table[entry] == nullptr) return;
    if (action_entryOk(entry)) action_table[entry]();
}

void action_runOnChild() {
    // The child is looked up before the scope below changes the current character, because the
    // search goes by character_currentSlot.
    s32 child = action_childSlot();
    if (child < 0) return;
    s32 entry = (s32)action_argument;
    if (entry >= 0 && entry < ACTION_COUNT && action_table[entry] == nullptr) return;
    if (!action_entryOk(entry)) return;
    const CharacterScope current(&characters[child]);
    action_table[entry]();
}

// ---- Script-side animation and state actions

void action_nothing() {}

static void action_clearBusyAndState() {
    character_current->busyState = 0;
    character_current->actionState = 0;
}

void action_animSeqStart() { animSeq_startCurrent(); }

void character_playAnimation56Current() {
    Character* ch = character_current;
    // Clears both flags, then sets the low one if the high one was set: 0x2A becomes 0x26, and
    // 0x04 becomes 0.
    ch->poseFlags = (u8)((ch->poseFlags & ~(POSE_FLAG_LOW | POSE_FLAG_HIGH)) | (ch->poseFlags & POSE_FLAG_HIGH ? POSE_FLAG_LOW : 0));
    character_playAnimationCurrent(56, 1.0f, 5.0f);
}

void action_anim72() { character_playAnimationCurrent(72, 1.0f, 5.0f); }

void action_anim57Marked() {
    character_current->eventMark = 1;
    character_playAnimationCurrent(57, 1.0f, 5.0f);
}

// The deeper in the liquid, the faster.
void action_playDepthAnimation() {
    Character* ch = character_current;
    // With the surface at 1000, posY 850 gives s = 0 and speed 1.0, and posY 950 gives 0.5 and
    // speed 1.5. Below 850 s is negative and the speed stays 1.0.
    float s = (ch->posY - (ch->liquidSurfaceY - 150.0f)) * 0.005f;
    character_playAnimationCurrent(209, s >= 0.0f ? s + 1.0f : 1.0f, 4.0f);
}

void action_nextAnimation() { character_playAnimationCurrent(character_current->animId + 1, character_current->animSpeed, 3.0f); }

// Calls character_playAnimation directly because the shared helper passes 0 for the third argument
// and this needs 1.
void action_nextAnimationFlag() {
    Character* ch = character_current;
    character_playAnimation(ch, (s16)(ch->animId + 1), 1, ch->animSpeed, 3.0f, 0.0f, 0.0f);
}

void action_anim60() { character_playAnimationCurrent(60, 1.0f, 3.0f); }
void action_anim84() { character_playAnimationCurrent(84, 1.0f, 3.0f); }

void action_anim15() {
    action_clearBusyAndState();
    character_playAnimationCurrent(15, 1.0f, 6.0f);
}

void action_anim62() { character_playAnimationCurrent(62, 1.0f, 5.0f); }

// While player 1 holds the current character's child, the character restarts in script 4.
void action_childHeldRestart() {
    s32 child = action_childSlot();
    // The negative test matters: without it a missing child, -1, would match a grabSlot of 0.
    if (child < 0 || characters[0].grabSlot != child + 1) return;
    character_current->script = nullptr;
    character_current->scriptId = RESTART_SCRIPT;
}

void action_nextAnimationBlend6() { character_playAnimationCurrent(character_current->animId + 1, 1.0f, 6.0f); }
void action_playerLifeLostSelf() { character_playerLifeLost(character_currentSlot); }
void action_markEvent() { character_current->eventMark = 1; }

void action_fadeOut7() {
    Character* ch = character_current;
    character_setFade(ch, 2, 7, 8, 0);
    ch->animSpeed = 0.0f;
    // The playing animation state has a speed of its own, so it is zeroed too, when there is one.
    if (ch->anim != nullptr) ((AnimationState*)ch->anim)->speed[0] = 0.0f;
}

// Turns to face player 1's character with turn preset 0's animation for the
// turn's size and side, and waits while it plays.
void action_turnToPlayer() {
    Character* ch = character_current;
    const Character* p = &characters[0];
    u16 bearing = math_angleOfVector(p->posX - ch->posX, ch->posZ - p->posZ);
    // The cast to s16 wraps the difference to the shorter way round. Heading 0x1000 against
    // bearing 0xF000 gives 0x2000, not -0xE000.
    s32 diff = (s16)(ch->heading + ch->headingBias * 256 - bearing);
    // Dropping the low byte leaves 256 steps to a circle, so 0x2000 becomes 32, an eighth of a
    // turn.
    s32 d = (diff < 0 ? -diff : diff) >> 8;
    u8 v = 0;
    // Picks preset byte 3 or 4 for a small turn and 5 or 6 for a large one, the higher of each
    // pair when diff is negative. A d of 32 with positive diff reads byte 3; at 15 or less v stays
    // 0.
    if (d > TURN_STRAIGHT) v = turnPreset_byte(0, (d >= TURN_LARGE ? 2 : 0) + (diff < 0 ? 4 : 3));
    ch->animEventIndex = 0;
    ch->moveAnim = v;
    // Set even when no turn is needed; action_endWait is what clears it early.
    ch->scriptWait = TURN_WAIT;
}

void action_endWait() { character_current->scriptWait = 0; }

void action_dieOrFlinch() {
    Character* ch = character_current;
    // The return keeps a flinch from being started on a character that has just been killed.
    if (ch->health == 0) {
        character_kill(ch, 1);
        return;
    }
    bool alt = ch->brain != nullptr && ch->brain->state == STATE_ALT_FLINCH;
    character_playAnimationCurrent(alt ? FLINCH_ALT : FLINCH, 1.5f, 3.0f);
}

void action_anim89() { character_playAnimationCurrent(89, 1.0f, 3.0f); }
void action_anim36() { character_playAnimationCurrent(36, 1.0f, 3.0f); }

// The idle pick with n choices: the behaviour record's idle animation from
// the stance's table; idle 167 repeats two to four times with its sound.
static void action_idlePick(u32 n) {
    static const u16 stance[8] = {166, 167, 166, 166, 166, 167, 166, 168};
    static const u16 altStance[8] = {172, 173, 172, 172, 172, 173, 172, 169};
    Character* ch = character_current;
    CharacterBrain* brain = ch->brain;
    if (brain == nullptr) return;
    u32 r = port_traced_random_next() % n;
    // Index 7 of the alternative table is 169, which map 41 replaces with 172.
    if (brain->altStance != 0) brain->idleAnimation = game_currentMap == 41 && r == 7 ? 172 : altStance[r];
    else brain->idleAnimation = stance[r];
    if (brain->idleAnimation != IDLE_REPEATING) return;
    action_argument = 0xFF020144;
    brain->idleRepeats = (u8)(2 + port_traced_random_next() % 3);
    action_playSoundChannelB();
    ch->speed *= 0.2f;
}

void action_idleChoice() {
    Character* ch = character_current;
    // Drawn before any test, so each call uses up one random number even without a brain; moving
    // it would shift the sequence that later draws see.
    u32 r = port_traced_random_next();
    CharacterBrain* brain = ch->brain;
    if (brain == nullptr) return;
    // LIQUID_NONE marks the absence of liquid, so it is ruled out before the heights are compared.
    if (ch->liquidSurfaceY != (float)LIQUID_NONE && ch->liquidSurfaceY > ch->posY) {
        brain->idleAnimation = IDLE_LIQUID;
    } else if (ch->animId == IDLE_REPEATING) {
        // While idle 167 plays, each call uses up one repeat, and a new idle is picked only once
        // the count is 0.
        if (brain->idleRepeats != 0) brain->idleRepeats--;
        else action_idlePick(8);
    } else if (!(r & 0x80)) {
        action_idlePick(8);
    }
}

void action_idlePick2() {
    action_clearBusyAndState();
    action_idlePick(2);
}

void action_clearAndSequence() {
    action_clearBusyAndState();
    animSeq_startCurrent();
}

void action_freeSelf() { character_free(character_current, 0); }
void action_freeSelfKeep() { character_free(character_current, 1); }

void action_anim44Busy() {
    character_playAnimationCurrent(44, 1.5f, 12.0f);
    character_current->busyState = 25;
}

void action_resetFace() {
    Character* ch = character_current;
    if (ch->brain != nullptr) ch->brain->actionTimer = 1;
    character_setBaseExpression(ch, 21);
    action_clearBusyAndState();
    animSeq_startCurrent();
}

// The animation that follows the current one; some go on only when armed and
// start the animation sequence otherwise.
void action_followUpAnimation() {
    Character* ch = character_current;
    const CharacterBrain* brain = ch->brain;
    bool armed = brain != nullptr && brain->armed != 0;
    s32 c = ch->animId, next = -1;
    switch (c) {
    case 359: case 268: case 342:
        // These three go on only with an armed brain; a character without a brain counts as
        // unarmed.
        if (!armed) {
            animSeq_startCurrent();
            return;
        }
        next = c == 359 ? 357 : (c == 268 ? 266 : 343);
        break;
    case 63: case 53: next = 58; break;
    case 253: next = 254; break;
    case 266: next = 266; break;
    case 312: next = 62; break;
    case 300: case 322: next = 301; break;
    case 373: case 374: next = 375; break;
    case 461: case 463: next = 462; break;
    case 470: next = 471; break;
    case 471: next = 472; break;
    // 623 to 628 form a loop: each leads to the next, and 628 returns to 623.
    case 623: case 624: case 625: case 626: case 627: next = c + 1; break;
    case 628: next = 623; break;
    case 190: next = 191; break;
    case 193:
        // A character with no brain still goes on to 191; only the flag prevents it.
        if (brain == nullptr || !(brain->brainFlags & BRAIN_NO_RETURN_191)) next = 191;
        break;
    default: break;
    }
    // An animation not listed leaves next at -1, so nothing new is started.
    if (next >= 0) character_playAnimationCurrent(next, 1.0f, 4.0f);
}

void action_clearCounterSequence() {
    if (character_current->brain != nullptr) character_current->brain->sequenceCounter = 0;
    animSeq_startCurrent();
}

void action_anim181() { character_playAnimationCurrent(181, 0.63f, 5.0f); }
void action_anim182() { character_playAnimationCurrent(182, 1.0f, 4.0f); }

void action_resetStateSequence() {
    if (character_current->brain != nullptr) character_current->brain->state = 0;
    action_clearBusyAndState();
    animSeq_startCurrent();
}

void action_anim191() { character_playAnimationCurrent(191, 1.0f, 4.0f); }
void action_anim175() { character_playAnimationCurrent(175, 1.0f, 4.0f); }

void action_anim197() {
    action_clearBusyAndState();
    character_playAnimationCurrent(197, 1.0f, 4.0f);
}

void action_anim222() { character_playAnimationCurrent(222, 0.75f, 4.0f); }
void action_clearMoveAnimation() { character_current->moveAnim = 0; }

// The current slot's input word gets the held flag (player slots only); the
// level remembers the message the box last opened as seen.
void action_flagPlayerAndSequence() {
    s32 slot = character_currentSlot;
    // Adds the flag and keeps the other buttons, whereas input_setControllerFlags replaces the
    // whole word. The range test keeps slots without a pad from writing past the pad array.
    if (slot >= 0 && slot < PAD_PORTS) pad_players[slot].buttons |= ACTION_INPUT_HELD;
    CharacterBrain* brain = character_current->brain;
    if (brain != nullptr) {
        brain->state = 0;
        progress_set(msgbox_messageNumber);
    }
    animSeq_startCurrent();
}

void input_setControllerFlags(s32 slot, u16 flags) {
    if (slot >= 0 && slot < PAD_PORTS) pad_players[slot].buttons = flags;
}

void action_clearFlagSequence() {
    CharacterBrain* brain = character_current->brain;
    if (brain != nullptr) {
        brain->sequenceFlag = 0;
        brain->state = 0;
    }
    animSeq_startCurrent();
}

void action_fidget() {
    CharacterBrain* brain = character_current->brain;
    if (brain == nullptr) return;
    brain->fidgetCount++;
    // The chance grows with each call: the draw is 0 to 7, so a count of 1 plays the fidget one
    // time in eight, 3 three times in eight, and 8 makes it certain. The count is not reset here.
    if ((port_traced_random_next() & 7) < brain->fidgetCount) character_playAnimationCurrent(FIDGET_ANIMATION, 1.0f, 4.0f);
}

void action_dropDown() {
    Character* ch = character_current;
    // The drop in height is applied at once, along with an animation started with a blend of 0.
    ch->posY -= (float)DROP_HEIGHT;
    character_playAnimationCurrent(663, 1.0f, 0.0f);
    ch->poseFlags &= (u8)~POSE_FLAG_HANGING;
    action_clearBusyAndState();
    if (ch->brain != nullptr) {
        ch->brain->slideState = 0;
        ch->brain->landTimer = DROP_LAND_TIMER;
    }
}

// Opcode 213: runs action a as the current character; the action sees the
// argument word last stored.
void script_runAction() {
    ActionFn action = action_table[script_operands[0]];
    if (action == nullptr) return;
    // Lives until the routine returns, so it spans the whole action.
    const CharacterScope restore;
    action();
}
