// Action codes and pending events: character_performAction runs the handler
// of an action code (one small function per code in actionHandlers) between
// the common entry (button suppression, the extra height of a rising
// character) and the common endings; the weapon and item codes go to their
// own handler. Effects on other characters wait in the behaviour record's
// pendingEvents until character_runPendingEvents, after all characters have
// moved.
#include "game/Effects/PouringStream/pouringstream.h"
#include "game/characters/character_actions.h"

#include <cmath>

#include "game/Effects/Gunfire/gunfire.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "game/Effects/Ambient/ambient.h"
#include "game/objects/burst_family.h"
#include "game/objects/spritefx.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/characters/animation.h"
#include "game/characters/character_find.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_raycast.h"
#include "game/characters/character_sounds.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_update.h"
#include "game/characters/character_carry.h"
#include "game/characters/character_death.h"
#include "game/characters/character_raycast.h"
#include "game/characters/reaction.h"
#include "game/characters/character_face.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_slots.h"
#include "game/objects/moneyfx.h"
#include "game/characters/character_look.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/hit.h"
#include "game/core/placement_geometry.h"
#include "game/core/math_trig.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/level_load.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "port.h"
#include "game/frontend/msgbox.h"
#include "game/levels/attachment.h"
#include "game/levels/placement.h"
#include "game/particles/pad_state.h"
#include "game/player/action_missile.h"
#include "game/player/player_events.h"
#include "game/player/player_record.h"
#include "game/player/script.h"
#include "game/sound/mpeg_player.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Turns an action code and the pressed buttons into a state, an animation and a sound for one
// character. character_performAction fills an ActionCall and passes it to a handler, which writes
// its decision there through choose, start, notStarted or refuse; playChosen then carries the
// decision out. Actions that last longer than one call keep their progress in the brain's state,
// so the handler is entered again and branches on it. character_requestAnimation guards requests
// with a cooldown and the animRequest mark. Shots run separately in character_runPendingEvents,
// which resolves a stored ray before the events that read its hit.
GAME_BSS2 s16 character_aimDelta;
GAME_BSS2 float character_aimRate;
GAME_BSS2 u8 character_pendingAny;
GAME_BSS2 u16 player_buttonsPressed;
GAME_BSS2 u16 player_buttonsPressedRaw;
GAME_BSS2 u16 player_buttonsHeldRaw;

enum : s32 {
    REQUEST_FLAG_COOLDOWN = 1,
    REQUEST_COOLDOWN = 20,
    RISING_EXTRA_HEIGHT = 50,
    DEFAULT_BLEND = 4,
    // Angles here are 16-bit with 65536 to a full turn, so 9000 is about 49 degrees and the 16000
    // below about 88 degrees.
    AIM_LIMIT = 9000,
    AIM_AT_TARGET_LIMIT = 16000,
    TARGET_WINDOW = 64,
    // The answer of character_findTargetInView when it finds nobody, so it must stay distinct from
    // a slot number.
    NO_TARGET = 255,
    FINISHER_COOLDOWN = 40,
    CARRY_LINK = 100,       // carrying and carriedBy hold slot + 100
    MAP_REST_KEEPS = 10,    // code 3 keeps its state on this map
    MAP_DIVE = 49,          // code 5's other placement and effect
    MESSAGE_LAST = 66,      // code 26: the message that ends the level's talk
    ID_SWITCH_TARGET = 7,   // code 17's character
    ENGINE_SOUND_KEY = 30,  // code 27's engine sound
    KIND_MOUNT_35 = 35,
    KIND_RIDER_128 = 128,
    SET_HELD_58 = 58,
    ATTACH_SET_60 = 60,
    MOUNT_REFUEL_TIME = 600,
    MOUNT_REFUEL_COOLDOWN = 150,
};

enum : s32 {
    ANIM_BIG_JUMP = 74,
    ANIM_REST_STOP = 45,
    ANIM_REST_START = 46,
    ANIM_REST_LOOK = 44,
    ANIM_REST_TURN = 224,
    ANIM_DIVE = 47,
    ANIM_TALK_OPEN = 300,
    ANIM_TALK_CLOSED = 302,
    ANIM_TALK_PAGE = 322,
    ANIM_TALK_LAST = 856,
    ANIM_PAUSE = 623,
    ANIM_HELD_60 = 576,
};

// ---- Small helpers

static bool onGround(const ActionCall* a) { return a->height <= 0.0f; }
// Stricter than onGround: it reads the character's own height and velocity, while onGround reads
// the height handed to the call, which already carries the extra 50 of a rising character.
static bool standing(const Character* ch) { return ch->heightAboveGround == 0.0f && ch->velY <= 0.0f; }
static bool pressedB(const ActionCall* a) { return (a->pressed & PAD_BUTTON_B) != 0; }
static bool riding(const Character* ch) { return ch->ownerSlotPlus1 != 0; }
static s32 frameTicks() { return (s32)game_frameTicks; }
static s32 stickX() { return character_controller != nullptr ? character_controller->stickX : 0; }

// The Character in a slot taken from data: null for a slot past the array or a free one.
static Character* slotCharacter(s32 slot) {
    // The range test has to come before the index is used, because the slot may come straight from
    // character data and can be negative or past the array.
    if (slot < 0 || slot >= CHARACTER_SLOTS) return nullptr;
    Character* c = &characters[slot];
    return c->classId != 0 ? c : nullptr;
}

// The owner is stored as slot plus one so that 0 can mean no mount: a value of 2 leads to slot 1.
// The result can still be null when that slot has become free.
static Character* mountOf(const Character* ch) { return ch->ownerSlotPlus1 != 0 ? slotCharacter(ch->ownerSlotPlus1 - 1) : nullptr; }

static const Placement* placementAt(s32 index) {
    // Callers must handle null, since a level may have no placement table or fewer records than
    // the index they ask for.
    if (placement_records == nullptr || index < 0 || index >= placement_count) return nullptr;
    return &placement_records[index];
}

// Chooses an animation without the common rule (state and sound codes as the row sets them).
static void choose(ActionCall* a, s32 anim, float speed = 1.0f, float blend = DEFAULT_BLEND) {
    // Nothing plays yet; playChosen reads these fields after the handler returns. The result
    // becomes the animation number, so a handler that must answer something else overwrites
    // a->result after this call.
    a->anim = anim;
    a->speed = speed;
    a->blend = blend;
    a->started = 1;
    a->result = anim;
}

// The common start: state = the code, both sound codes 255, and the animation.
static void start(ActionCall* a, s32 anim, float speed = 1.0f, float blend = DEFAULT_BLEND) {
    a->brain->state = (u8)a->code;
    // 255 goes into both codes here, so a handler that wants another sound code must set it after
    // start, as action_bigJump does.
    a->ch->soundCodeA = a->ch->soundCodeB = 255;
    choose(a, anim, speed, blend);
}

static void notStarted(ActionCall* a, s32 result = ACTION_NOT_STARTED) {
    // Leaves a->anim untouched; it is still -1 unless the handler chose one earlier, so normally
    // nothing is played.
    a->started = 0;
    a->result = result;
}

static void refuse(ActionCall* a) { notStarted(a, ACTION_REFUSED); }

// Requests n with a state (flags 1); its answer is the animation or a refusal.
static void request(ActionCall* a, s32 n, s32 state, float speed = 1.0f) {
    // The request itself writes the brain's state and both sound codes. That is why choose follows
    // and not start: start would replace the requested state with the action code, and leaving the
    // stance with state 0 would fail.
    if (character_requestAnimation(a->ch, n, REQUEST_FLAG_COOLDOWN, state) == ACTION_REFUSED) {
        refuse(a);
        return;
    }
    choose(a, n, speed);
}

static float channelFrame(const Character* ch) {
    const AnimationState* s = (const AnimationState*)ch->anim;
    // Without an animation state the frame counts as 0, so a test such as "before frame 68" holds.
    return s != nullptr ? s->frame[0] : 0.0f;
}

// ---- Handlers of the codes other than the weapon and item codes

// 1, 53: the big jump (53 also in the air).
static void action_bigJump(ActionCall* a) {
    Character* ch = a->ch;
    const CharacterBrain* first = characters[0].brain;
    // The moveState test looks at the character in slot 0, whoever is jumping. A nonzero jumpByte
    // means a jump is already under way, and since the jump sets it to 2, code 53 can't be
    // repeated in the air until it is cleared.
    if (!pressedB(a) || (a->code != 53 && !onGround(a)) || (first != nullptr && first->moveState == 1) ||
        ch->carrying >= CARRY_LINK || ch->jumpByte != 0) {
        notStarted(a);
        return;
    }
    ch->velY = 80.0f;
    ch->lastGroundY = -100000.0f;
    ch->speedFlags = 1;
    ch->speed *= 0.5f;
    ch->jumpByte = 2;
    ch->gravity = 6.0f;
    a->brain->jumpStage = 0;
    start(a, ANIM_BIG_JUMP, 1.8f);
    // Must follow start, which has just written 255 into this code.
    ch->soundCodeB = 120;
}

// The resting look of code 3: the stick aims, and far enough turns the body.
static void restLook(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    if (game_multiplayer) ch->animRequestCooldown = 10;
    // The body turn further down needs more than 8000 either way: a stick value of 54 gives 8100
    // and passes, 53 gives 7950 and doesn't.
    character_aimDelta = (s16)(stickX() * 150);
    character_aimRate = 10.0f;
    ch->soundCodeA = ch->soundCodeB = 16;
    s32 anim = ANIM_REST_LOOK;
    float speed = 1.0f;
    if (b->aimMode) {
        // In aim mode the angle is held at 0, so neither turning branch can run.
        b->aimAngle = 0;
    } else if (character_aimDelta < -8000 && b->aimAngle < -7000) {
        // Heading and target are set to the same value, so the turn takes effect at once with
        // nothing left to catch up. With a frame factor of 100 the step is 700 units, a little
        // under 4 degrees. The aim angle must already be past 7000 on that side, so the aim swings
        // out before the body follows.
        ch->heading = ch->headingTarget = (s16)(ch->headingTarget + 7 * character_frameFactor100);
        anim = ANIM_REST_TURN, speed = 3.0f;
    } else if (character_aimDelta > 8000 && b->aimAngle > 7000) {
        ch->heading = ch->headingTarget = (s16)(ch->headingTarget - 7 * character_frameFactor100);
        anim = ANIM_REST_TURN, speed = 3.0f;
    }
    choose(a, anim, speed, 8.0f);
    // Runs the effect once per rest; the flag is cleared when a new rest starts and when a forced
    // call or a reaction breaks it off.
    if (b->restEffectDone == 0) {
        b->restEffectDone = 1;
        fx_restEffect(ch);
    }
}

// 3: resting and looking around; the result is always 1000.
static void action_rest(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    // A forced call or a reaction drops the resting state, except on map 10, where state, effect
    // flag and sound code survive the interruption. Both cases still answer consumed.
    if (a->forced || a->inReaction) {
        if (game_currentMap != MAP_REST_KEEPS) {
            b->state = 0;
            b->restEffectDone = 0;
            ch->soundCodeA = 0;
        }
        notStarted(a, ACTION_CONSUMED);
        return;
    }
    if (b->restBlock != 0) {
        notStarted(a, ACTION_CONSUMED);
        return;
    }
    if (b->altMoveTime != 0) {
        s32 before = b->altMoveTime;
        s32 after = before - frameTicks();
        if (after < 0) after = 0;  // counts down to 0 and stays
        b->altMoveTime = (s16)after;
        // Fires on the one call in which the time passes from above 99 to 99 or less: going from
        // 101 to 98 triggers it, and the next call starts from 98 and doesn't. Comparing both
        // values keeps a step of several ticks from jumping over the mark.
        if (before > 99 && after <= 99) {
            b->altMoveAnim = 173;
            b->restBlock = 200;
            character_setBaseExpression(ch, 42);
            ch->soundCodeA = ch->soundCodeB = 255;
            b->state = 0;
            choose(a, ANIM_REST_STOP, 1.3f);
            a->result = ACTION_CONSUMED;
            return;
        }
    }
    if (onGround(a) && pressedB(a)) {
        ch->soundCodeA = ch->soundCodeB = 255;
        // B works as a toggle: it stops the rest from any nonzero state and starts it from state
        // 0.
        if (b->state != 0) {
            b->state = 0;
            choose(a, ANIM_REST_STOP, 1.3f);
        } else {
            b->state = 3;
            b->restEffectDone = 0;
            choose(a, ANIM_REST_START, 1.6f);
        }
        // Replaces the animation number that choose stored, since this code answers consumed
        // whatever it plays.
        a->result = ACTION_CONSUMED;
        return;
    }
    // Starting the rest writes 255 into soundCodeB, which holds the look back until that code has
    // changed. This lets the start animation run before the stick takes over.
    if (b->state == 3 && !pressedB(a) && ch->soundCodeB != 255) {
        restLook(a);
        a->result = ACTION_CONSUMED;
        return;
    }
    notStarted(a, ACTION_CONSUMED);
}

// 4: the state follows B; no ending.
static void action_holdState4(ActionCall* a) {
    // A forced call has already had B stripped from its buttons, so it sets the state to 0 here;
    // that matters because returnNow skips the common ending that would otherwise clear it.
    a->brain->state = pressedB(a) ? 4 : 0;
    a->returnNow = 1;
    a->result = ACTION_NOT_STARTED;
}

// 5: the dive toward a placement.
static void action_dive(ActionCall* a) {
    Character* ch = a->ch;
    if (!pressedB(a) || !onGround(a)) {
        notStarted(a);
        return;
    }
    // Without this test a second press during the dive would set the target and create the effect
    // again.
    if (ch->animId == ANIM_DIVE) {
        refuse(a);
        return;
    }
    bool map49 = game_currentMap == MAP_DIVE;
    const Placement* p = placementAt(map49 ? 12 : 2);
    if (p == nullptr) {  // the level has no such placement to dive toward
        notStarted(a);
        return;
    }
    a->brain->moveTargetMode = 18;
    a->brain->moveTargetX = p->x;
    a->brain->moveTargetZ = p->z;
    psys_createByType(map49 ? 5 : 0);
    // 0xC000 is 49152, which becomes -16384 as a signed 16-bit heading: a quarter turn in the
    // negative direction.
    ch->headingTarget = (s16)0xC000;
    start(a, ANIM_DIVE, 1.05f, 6.0f);
    // playChosen plays the sound even when noPlay suppresses the animation.
    a->sound = 323;
}

// 6, 7: a pose held in its state.
static void action_pose(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    s32 anim = a->code == 6 ? 68 : 69;
    // The pose goes through three phases: state 0 waits for B on the ground with no action timer
    // running, the playing animation is kept by refusing, and once another animation has taken
    // over, the state and sound codes are reset to 0.
    if (b->state == 0) {
        if (pressedB(a) && onGround(a) && b->actionTimer == 0) start(a, anim);
        else notStarted(a);
        return;
    }
    if (ch->animId == anim) {
        refuse(a);
        return;
    }
    ch->soundCodeA = ch->soundCodeB = 0;
    b->state = 0;
    notStarted(a);
}

// 8: riding a mount: A or B sends the mount a script; always refused.
static void action_rideMount(ActionCall* a) {
    Character* ch = a->ch;
    // Renewed on every call, so character_requestAnimation turns down requests with a nonzero
    // state while the character rides. Requests with state 0 don't look at this cooldown.
    ch->animRequestCooldown = REQUEST_COOLDOWN;
    // Set before the checks so that the early returns below also answer refused.
    refuse(a);
    Character* mount = mountOf(ch);
    if (mount == nullptr || !(a->pressed & (PAD_BUTTON_A | PAD_BUTTON_B))) return;
    // The mount takes a new script only when it has no animation, is in animation 12 or 13, or has
    // a running sightCooldown; otherwise the press is ignored.
    if (!(mount->animId < 0 || mount->animId == 12 || mount->animId == 13 || mount->sightCooldown != 0)) return;
    {
        const CharacterScope current(mount, character_slotOf(mount));
        // B wins when A and B arrive together.
        if (pressedB(a)) {
            mount->script = script_find(14);
        } else {
            mount->script = script_find(16);
            mount->animId = 0;
        }
    }
    mount->sightCooldown = 0;
    mount->scriptWait = 0;
}

// 11: a throw that aims at the target while it plays.
static void action_throw(ActionCall* a) {
    Character* ch = a->ch;
    if (ch->animId == 104) {
        refuse(a);
        // While the throw plays, the aim follows the target up to frame 68 and then keeps its last
        // delta. The offset of 0x2000 is an eighth of a turn: with a heading of 16384 and a target
        // angle of 8192 the delta is 16384 - 8192 - 8192 = 0.
        character_aimRate = 4.0f;
        if (channelFrame(ch) < 68.0f && slotCharacter(ch->targetSlot) != nullptr)
            character_aimDelta = (s16)(ch->heading - 0x2000 - character_angleToTarget(ch));
        return;
    }
    if (pressedB(a) && onGround(a)) start(a, 104, 1.2f, 6.0f);
    else notStarted(a);
}

// 14: refused, with the request cooldown.
static void action_refuse14(ActionCall* a) {
    a->ch->animRequestCooldown = REQUEST_COOLDOWN;
    refuse(a);
}

// 15: a held item of set 58.
static void action_held58(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    // Done on every call, in whichever state, so the character stands still as long as this code
    // runs.
    ch->speed = 0.0f;
    ch->animRequestCooldown = 10;
    if (b->state != 15) {
        if (pressedB(a) && onGround(a)) start(a, 180);
        else refuse(a);
        return;
    }
    // Any of these takes the item out of the hand and clears the pending request. The call is then
    // refused, and for a forced call or a reaction the common ending resets the state to 0.
    if (a->forced || a->inReaction || riding(ch)) {
        character_detachSet(ch, SET_HELD_58);
        b->animRequest = ANIM_REQUEST_NONE;
        ch->soundCodeA = ch->soundCodeB = 0;
        refuse(a);
        return;
    }
    if (pressedB(a) && onGround(a)) start(a, 182);
    else refuse(a);
}

// 16: a stance the stick aims in.
static void action_stance(ActionCall* a) {
    Character* ch = a->ch;
    if (a->brain->state != 16) {
        // Entering asks for state 16 and is therefore subject to the request cooldown.
        if (standing(ch) && pressedB(a)) request(a, 190, 16, 1.4f);
        else refuse(a);
        return;
    }
    // Keeps the cooldown alive during the stance, which blocks requests with a nonzero state. The
    // exit below still gets through because it asks for state 0, and that path ignores the
    // cooldown.
    ch->animRequestCooldown = 10;
    character_aimDelta = (s16)(stickX() * 200);
    // Z is read from the held buttons and wins over B, but it waits until the entry animation 190
    // is no longer playing.
    if ((a->held & PAD_BUTTON_Z) && ch->animId != 190) start(a, 193);
    else if (standing(ch) && pressedB(a)) request(a, 192, 0, 1.4f);
    else refuse(a);
}

// 17: B switches the character with id 7.
static void action_switch(ActionCall* a) {
    if (pressedB(a)) {
        Character* target = character_findById(ID_SWITCH_TARGET);
        if (target != nullptr) target->specialState = 1;
    }
    notStarted(a);
}

// 23: facing a placement's yaw.
static void action_face(ActionCall* a) {
    Character* ch = a->ch;
    s32 index = a->brain->facingPlacement;
    const Placement* p = placementAt(index);
    if (!pressedB(a) || !onGround(a) || p == nullptr) {
        refuse(a);
        return;
    }
    // Placement 0 and placements with valueA 0 accept any direction; for others the character must
    // already be within 90 degrees of the yaw.
    if (index != 0 && p->valueA != 0 && std::fabs(math_angleDiffDegrees(ch->headingDeg, p->yaw)) > 90.0f) {
        refuse(a);
        return;
    }
    // The turn target is the yaw in heading units less a quarter turn: a yaw of 180 gives 32767 -
    // 16384 = 16383.
    start(a, 142);
    // 182.044, not MATH_DEG_TO_HEADING: this turn rounds by the shorter factor.
    ch->headingTarget = (s16)((s32)(p->yaw * 182.044f) - 0x4000);
}

// 26: the message box; the result is always 1000.
static void action_message(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    if (b->state != 26) {
        if (pressedB(a) && onGround(a)) {
            ch->speed = 0.0f;
            b->state = 26;
            ch->soundCodeA = ch->soundCodeB = ch->animRequestCooldown = 255;
            msgbox_loadTexts(0);
            choose(a, ANIM_TALK_OPEN);
        } else {
            notStarted(a);
        }
        a->result = ACTION_CONSUMED;
        return;
    }
    // A reaction must close the box itself; otherwise the text would stay up after the state that
    // drives it is gone.
    if (a->inReaction) {
        msgbox_close();
        b->state = 0;
        notStarted(a, ACTION_CONSUMED);
        return;
    }
    if (msgbox_isClosed()) {
        ch->soundCodeA = ch->soundCodeB = 255;
        if (msgbox_messageNumber == MESSAGE_LAST) {
            choose(a, ANIM_TALK_LAST);
            b->state = 0;
            // This flag is what action_holdState66 tests: once it is set, code 66 no longer
            // changes the state.
            level_progressFlag |= LEVEL_PROGRESS_MESSAGE_66;
        } else {
            choose(a, ANIM_TALK_CLOSED);
        }
    } else {
        // Reads the pad of the current slot directly instead of the call's buttons. The range test
        // guards the array, because character slots can be higher than the number of pad ports.
        bool newA = character_currentSlot >= 0 && character_currentSlot < PAD_PORTS &&
                    (pad_pressed[character_currentSlot] & PAD_BUTTON_A);
        // A message flagged to wait for speech can't be paged while the player reports a nonzero
        // state.
        bool videoHolds = (msgbox_desc.flags & BUBBLE_WAIT_SPEECH) && mpeg_getState() != 0;
        if (newA && !videoHolds) choose(a, ANIM_TALK_PAGE);
        else notStarted(a);
    }
    a->result = ACTION_CONSUMED;
}

// Code 27's engine sounds: one of 1560..1562 at the character.
static void mountEngineSound(Character* ch) {
    s32 id = 1560 + (s32)(port_traced_random_next() % 3);
    // The character's address and the key together identify the sound; action_driveMount searches
    // for the same pair to see whether one is already queued.
    sound_queue(id, (s32)ch->posX, (s32)ch->posY, (s32)ch->posZ, 32000, 500, 200, nullptr, (u32)(uintptr_t)ch,
                ENGINE_SOUND_KEY, 0x300, 0);
}

static void mountRefuel(ActionCall* a, Character* mount, s32 script) {
    // Refills the running time and starts the cooldown. action_driveMount returns early while that
    // cooldown is nonzero, so the driver's buttons do nothing until it has run out.
    a->brain->holdTimer = MOUNT_REFUEL_TIME;
    a->brain->attackCooldown = MOUNT_REFUEL_COOLDOWN;
    mountEngineSound(a->ch);
    mount->scriptId = (u8)script;
    // The script pointer is cleared whenever the id changes, here and in action_driveMount; keep
    // the two together so that the old script isn't left running under a new id.
    mount->script = nullptr;
}

// 27: driving a ridden mount; always refused.
static void action_driveMount(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    b->state = 27;
    ch->animRequestCooldown = REQUEST_COOLDOWN;
    refuse(a);
    Character* mount = mountOf(ch);
    // State, request cooldown and refusal are already set at this point, so they apply even while
    // the mount is cooling down or missing.
    if (b->attackCooldown != 0 || mount == nullptr) return;
    bool k35 = mount->kind == KIND_MOUNT_35;
    bool zHeld = character_controller != nullptr && (character_controller->buttons & PAD_BUTTON_Z);
    if (zHeld) {
        u8 runScript = k35 ? 13 : 4;
        // Switches only on a change of id. Resetting the script on every call with Z held would
        // restart it again and again.
        if (mount->scriptId != runScript) {
            sound_stopCharacterSound2(mount);
            sound_stopCharacterSound(mount);
            mount->scriptId = runScript;
            mount->script = nullptr;
        }
        // Used here as a mark that Z was held, so that the first call after its release can play
        // the engine sound once.
        b->shotCount = 1;
        s32 runAnim = k35 ? 10 : 1;
        // The effect is made on calls where the mount isn't yet in its run animation, and for kind
        // 35 also while the cutscene hold counts down. A rider of kind 128 adds a voice in one of
        // four such cases on average.
        if (mount->animId != runAnim || (k35 && cutscene_holdCountdown != 0)) {
            fxtask_characterKind39(mount, ch, 0, 0);
            sound_stopCharacterSound2(mount);
            if (ch->kind == KIND_RIDER_128 && (port_traced_random_next() & 3) == 0)
                sound_queue(sound_pickVariant(1404, 6), (s32)ch->posX, (s32)ch->posY, (s32)ch->posZ, 32000, 500, 200,
                            nullptr, (u32)(uintptr_t)ch, ENGINE_SOUND_KEY, 0x300, 0);
        }
        // Time drains only while Z is held: from a full 600, steps of 2 ticks last 300 calls.
        b->holdTimer = (s16)(b->holdTimer - frameTicks());
        if (b->holdTimer <= 0) {
            sound_stopCharacterSound(mount);
            // With B pressed the refuel is left to the block at the end of the function, which
            // uses a different script. Without this test both would run and queue two engine
            // sounds.
            if (!pressedB(a)) mountRefuel(a, mount, k35 ? 21 : 12);
        }
    } else {
        if (k35 && mount->scriptId != 12 && cutscene_holdCountdown != 0) {
            mount->scriptId = 12;
            mount->script = nullptr;
        }
        if (b->shotCount == 1) {
            b->shotCount = 0;
            // A negative answer means no engine sound with this key is queued for the character,
            // so a new one doesn't pile up on an old one.
            if (sound_findRequest(nullptr, (s32)(uintptr_t)ch, ENGINE_SOUND_KEY) < 0) mountEngineSound(ch);
        }
    }
    if (pressedB(a)) {
        sound_stopCharacterSound2(mount);
        sound_stopCharacterSound(mount);
        mountRefuel(a, mount, k35 ? 16 : 11);
    }
}

// 37, 45, 46: the state only.
static void action_stateOnly(ActionCall* a) {
    a->brain->state = (u8)a->code;
    a->ch->animRequestCooldown = REQUEST_COOLDOWN;
    notStarted(a);
}

// 39: idle mode with form 6.
static void action_idleForm(ActionCall* a) {
    // Form and idle mode are written on entry only, so later changes to them last while the state
    // stays 39.
    if (a->brain->state != 39) {
        a->brain->state = 39;
        a->ch->formIndex = 6;
        a->brain->idleMode = 1;
    }
    notStarted(a);
}

// 40: B on the ground sets the state.
static void action_state40(ActionCall* a) {
    if (pressedB(a) && onGround(a)) a->brain->state = 40;
    notStarted(a);
}

// 42: a talking pause with the eyes led and expressions now and then. In
// this mode eyeJoint counts the ticks and eyeGoal[0] flags a shown expression.
static void action_talkPause(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    if (b->state != 42) {
        // Besides the ground, entry needs no slide and an expired request cooldown; until then the
        // call answers consumed without starting anything.
        if (onGround(a) && ch->slideState == 0 && ch->animRequestCooldown == 0) {
            ch->speed = 0.0f;
            ch->soundCodeA = ch->soundCodeB = ch->animRequestCooldown = 255;
            b->state = 42;
            ch->eyeTrackMode = 6;
            ch->eyeTrackTimer = 100;
            ch->eyeJoint = 0;
            ch->eyeGoal[0] = 0;
            msgbox_loadTexts(1);
            choose(a, ANIM_PAUSE);
        } else {
            notStarted(a);
        }
        a->result = ACTION_CONSUMED;
        return;
    }
    if (a->inReaction) {
        msgbox_close();
        b->state = 0;
        notStarted(a, ACTION_CONSUMED);
        return;
    }
    // The closed box ends the pause: the resting face is restored here because an expression may
    // still be showing.
    if (msgbox_isClosed()) {
        b->state = 0;
        ch->soundCodeA = 0;
        ch->soundCodeB = 255;
        character_restoreBaseExpression(ch);
        notStarted(a, ACTION_CONSUMED);
        return;
    }
    // Topped up on every call so that the eye tracking doesn't run out during a long text.
    ch->eyeTrackTimer = 100;
    if (ch->eyeGoal[0] == 0) {
        ch->eyeJoint = (u16)(ch->eyeJoint + frameTicks());
        // The limit is drawn anew on each call, between 180 and 299. An expression can therefore
        // never come at 180 ticks or fewer, and at 300 it is certain.
        if (ch->eyeJoint > 180 + port_traced_random_next() % 120) {
            u8 expression = (port_traced_random_next() & 1) ? 57 : 53;
            // The expression is given a length of 420 to 599, and the flag stops the count until
            // the face is back at rest.
            character_setExpression(ch, expression, 1, (u16)(420 + port_traced_random_next() % 180), 0);
            ch->eyeJoint = 0;
            ch->eyeGoal[0] = 1;
        }
    } else if (ch->expression == ch->restingExpression) {
        ch->eyeGoal[0] = 0;
    }
    ch->soundCodeA = ch->soundCodeB = 255;
    ch->animRequestCooldown = 10;
    // Started without an animation: anim is still -1, so playChosen leaves the running one alone
    // while the common ending treats the action as active.
    a->started = 1;
    a->result = ACTION_CONSUMED;
}

// 54: the held item of set 60, while its state word is below 300.
static void action_held60(ActionCall* a) {
    if (!pressedB(a) || !onGround(a)) {
        notStarted(a);
        return;
    }
    const Attachment* item = attach_find(a->ch, ATTACH_SET_60, 0);
    // The item must be attached and its state word below 300; a missing item is handled first
    // because the word is read through the pointer.
    if (item == nullptr || item->state[0] >= 300) {
        notStarted(a);
        return;
    }
    a->ch->animRequestCooldown = 255;
    start(a, ANIM_HELD_60);
}

// 62: the first player's speed boost.
static void action_speedBoost(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    // Set first, so the early return for other players also reports not started.
    notStarted(a);
    if (ch->playerSetupSlot != 0) return;
    if (ch->soundCodeA == 0) ch->soundCodeA = 1;
    // Once the boost is used up, each call goes below 0 and is put back to 0: 2 left with 3 ticks
    // gives -1, so the speed drops to 75 percent and the time is stored as 0.
    b->speedBoostTime = (s16)(b->speedBoostTime - frameTicks());
    if (b->speedBoostTime > 0) {
        ch->speedPercent = 150;
    } else {
        ch->speedPercent = 75;
        b->speedBoostTime = 0;
    }
}

// 66: the state follows B unless message 66 was read; no ending.
static void action_holdState66(ActionCall* a) {
    // After the flag is set the state is left as it is, not reset to 0.
    if (!(level_progressFlag & LEVEL_PROGRESS_MESSAGE_66)) a->brain->state = pressedB(a) ? 66 : 0;
    a->returnNow = 1;
    a->result = ACTION_NOT_STARTED;
}

static void action_none(ActionCall* a) { notStarted(a); }

// By code; the weapon and item codes go to their own handler.
static const ActionHandler actionHandlers[ACTION_CODES] = {
    /*  0 */ action_none,
    /*  1 */ action_bigJump,
    /*  2 */ character_runItemAction,
    /*  3 */ action_rest,
    /*  4 */ action_holdState4,
    /*  5 */ action_dive,
    /*  6 */ action_pose,
    /*  7 */ action_pose,
    /*  8 */ action_rideMount,
    /*  9 */ character_runItemAction,
    /* 10 */ character_runItemAction,
    /* 11 */ action_throw,
    /* 12 */ character_runItemAction,
    /* 13 */ action_none,
    /* 14 */ action_refuse14,
    /* 15 */ action_held58,
    /* 16 */ action_stance,
    /* 17 */ action_switch,
    /* 18 */ character_runItemAction,
    /* 19 */ character_runItemAction,
    /* 20 */ character_runItemAction,
    /* 21 */ character_runItemAction,
    /* 22 */ character_runItemAction,
    /* 23 */ action_face,
    /* 24 */ character_runItemAction,
    /* 25 */ character_runItemAction,
    /* 26 */ action_message,
    /* 27 */ action_driveMount,
    /* 28 */ action_none,
    /* 29 */ action_none,
    /* 30 */ action_none,
    /* 31 */ action_none,
    /* 32 */ action_none,
    /* 33 */ character_runItemAction,
    /* 34 */ character_runItemAction,
    /* 35 */ character_runItemAction,
    /* 36 */ character_runItemAction,
    /* 37 */ action_stateOnly,
    /* 38 */ character_runItemAction,
    /* 39 */ action_idleForm,
    /* 40 */ action_state40,
    /* 41 */ action_none,
    /* 42 */ action_talkPause,
    /* 43 */ action_none,
    /* 44 */ action_none,
    /* 45 */ action_stateOnly,
    /* 46 */ action_stateOnly,
    /* 47 */ action_none,
    /* 48 */ action_none,
    /* 49 */ action_none,
    /* 50 */ action_none,
    /* 51 */ action_none,
    /* 52 */ character_runItemAction,
    /* 53 */ action_bigJump,
    /* 54 */ action_held60,
    /* 55 */ character_runItemAction,
    /* 56 */ character_runItemAction,
    /* 57 */ character_runItemAction,
    /* 58 */ character_runItemAction,
    /* 59 */ character_runItemAction,
    /* 60 */ character_runItemAction,
    /* 61 */ action_none,
    /* 62 */ action_speedBoost,
    /* 63 */ character_runItemAction,
    /* 64 */ character_runItemAction,
    /* 65 */ character_runItemAction,
    /* 66 */ action_holdState66,
};

// ---- The common entry and endings

static void playChosen(const ActionCall* a) {
    // noPlay holds back the animation alone; the sequence mode and the sound below still take
    // effect.
    if (a->anim >= 0 && !a->noPlay)
        character_playAnimation(a->ch, a->anim, 0, a->speed, a->blend, a->startFrame, 0.0f);
    if (a->seqMode) a->brain->seqMode = 1;
    if (a->sound >= 0) character_playSound(a->sound, a->ch);
}

s32 character_performAction(Character* ch, u16 held, u16 pressed, s32 forced, float height, s32 code, s32 inReaction,
                            s32 timerRanOut, s32 noPlay) {
    CharacterBrain* b = ch->brain;
    if (b == nullptr) return ACTION_NOT_STARTED;
    if (forced) {
        // A forced call loses B and Z both in its own copy and in the global raw buttons, so code
        // reading either sees the same. The held buttons are not masked.
        pressed &= (u16)~(PAD_BUTTON_B | PAD_BUTTON_Z);
        player_buttonsPressedRaw &= (u16)~(PAD_BUTTON_B | PAD_BUTTON_Z);
        if (ch->reactionTimer == 0) ch->animEvents = nullptr;
    } else if (b->animRequest == ANIM_REQUEST_PLAIN || ch->reactionTimer != 0) {
        pressed &= (u16)~PAD_BUTTON_B;
        player_buttonsPressedRaw &= (u16)~PAD_BUTTON_B;
    }
    // Makes onGround fail for a character that has just left the ground: at height 0 with upward
    // velocity the handler sees 50.
    if (ch->velY > 0.0f) height += (float)RISING_EXTRA_HEIGHT;

    ActionCall a = {};
    a.ch = ch, a.brain = b, a.held = held, a.pressed = pressed, a.forced = forced, a.height = height;
    a.code = code, a.inReaction = inReaction, a.timerRanOut = timerRanOut, a.noPlay = noPlay;
    // -1 marks "no animation" and "no sound" for playChosen; a zeroed field would mean number 0
    // instead.
    a.anim = -1, a.speed = 1.0f, a.blend = DEFAULT_BLEND, a.sound = -1;
    // Codes above 66 have no handler: never started.
    if (code >= 0 && code < ACTION_CODES) actionHandlers[code](&a);
    if (a.returnNow) return a.result;

    // A handler that started something during a reaction escapes this ending unless the call is
    // also forced. Otherwise the action is reset, and in a reaction nothing chosen is played.
    if (forced || (inReaction && !a.started)) {
        b->actionTimer = 0;
        if (inReaction) {
            b->state = 0;
            return ACTION_CONSUMED;
        }
        b->actionBase = 0;
        b->state = 0;
        // A plain request survives the reset; other marks are cleared so that a new request can be
        // accepted.
        if (b->animRequest != ANIM_REQUEST_PLAIN) b->animRequest = ANIM_REQUEST_NONE;
        playChosen(&a);
        // If the handler chose an animation but left started at 0, the animation number is the
        // answer; in other cases it is the handler's own result.
        return a.started || a.anim < 0 ? a.result : a.anim;
    }
    if (!a.started) return a.result;
    playChosen(&a);
    return a.result;
}

// ---- Animation requests

s32 character_requestAnimation(Character* ch, s32 n, s32 flags, s32 state) {
    CharacterBrain* b = ch->brain;
    // Refuses when n is already playing, so a caller may ask repeatedly without restarting it. A
    // waiting request also blocks, apart from a held one, which is decided below.
    if (b == nullptr || b->animRequestBlock || ch->animId == n || b->animLock ||
        (b->animRequest != ANIM_REQUEST_NONE && b->animRequest != ANIM_REQUEST_HELD))
        return ACTION_REFUSED;
    if (state != 0) {
        if (ch->animRequestCooldown != 0) return ACTION_REFUSED;
        // The cooldown is renewed before the held request is checked, so a request refused for
        // that reason still restarts it.
        if (flags & REQUEST_FLAG_COOLDOWN) ch->animRequestCooldown = REQUEST_COOLDOWN;
        if (b->animRequest == ANIM_REQUEST_HELD) return ACTION_REFUSED;
        b->animRequest = ANIM_REQUEST_STATE;
    } else {
        if (flags & REQUEST_FLAG_COOLDOWN) ch->animRequestCooldown = REQUEST_COOLDOWN;
        // State 0 skips the cooldown check and replaces a held request. This is the way out of a
        // state whose handler keeps the cooldown running.
        b->animRequest = ANIM_REQUEST_PLAIN;
    }
    b->state = (u8)state;
    ch->soundCodeB = 255;
    ch->soundCodeA = 255;
    return n;
}

s32 character_requestGroundAnimation(Character* ch, s32 n, s32 flags, s32 state) {
    // Works from the global button word, not from an ActionCall, so the masking of a call's own
    // buttons has no influence here.
    if (!(player_buttonsPressed & PAD_BUTTON_B) || !standing(ch)) return ACTION_REFUSED;
    return character_requestAnimation(ch, n, flags, state);
}

s32 character_pickAttackAnimation(Character* ch, s32 first, s32 second, s32 finisher) {
    // Picks one of the two basic attacks at random. If one of them is already playing, the
    // follow-up is the finisher, and only once hitCooldown has reached 40.
    s32 pick = (port_traced_random_next() & 1) ? second : first;
    if (ch->animId == first || ch->animId == second) {
        if (ch->hitCooldown < FINISHER_COOLDOWN) return ACTION_REFUSED;
        pick = finisher;
    }
    // While the finisher plays the pick is refused, but the character still turns to a target in
    // view and gets its sound code set.
    if (ch->animId == finisher) pick = ACTION_REFUSED;
    s16 angle = 0;
    if (character_findTargetInView(ch, &angle, 0, NO_TARGET, TARGET_WINDOW) != NO_TARGET) ch->headingTarget = angle;
    ch->soundCodeA = 255;
    return pick;
}

// ---- Aim

s32 character_angleToTarget(Character* ch) {
    const Character* t = slotCharacter(ch->targetSlot);
    // 0 is also a valid angle, so callers that must tell the cases apart check the target slot
    // first, as action_throw does.
    if (t == nullptr) return 0;
    // The second term runs from target to character, the reverse of the first; swapping it would
    // mirror the angle.
    return math_angleOfVector(t->posX - ch->posX, ch->posZ - t->posZ);
}

s32 character_aimAtTarget(Character* ch) {
    s32 aim = ch->brain != nullptr ? ch->brain->aimAngle : 0;
    // The cast to 16 bits takes the short way round: a heading of 32000 and a target at -32000
    // differ by 64000, which wraps to -1536.
    s32 d = (s16)(ch->heading - aim - character_angleToTarget(ch));
    if (d < -AIM_AT_TARGET_LIMIT) d = -AIM_AT_TARGET_LIMIT;
    if (d > AIM_AT_TARGET_LIMIT) d = AIM_AT_TARGET_LIMIT;
    character_aimDelta = (s16)d;
    return d;
}

s32 character_updateAim(Character* ch, u16 held, u16 mask) {
    CharacterBrain* b = ch->brain;
    // Returns 0 and changes nothing unless at least one button of the mask is held.
    if (!(held & mask) || b == nullptr) return 0;
    s32 d = stickX() * 200;
    if (b->aimMode) d = character_aimAtTarget(ch);
    // At a frame factor of 100 a stick value of 60 gives 12000 and moves the aim by 600 per call.
    s32 g = b->aimAngle + character_frameFactor100 * d / 2000;
    character_aimRate = 12.0f;
    // An aim of 8800 plus that 600 gives 9400: the aim stops at 9000 and the body's heading takes
    // the other -400.
    s32 clamped = g < -AIM_LIMIT ? -AIM_LIMIT : g > AIM_LIMIT ? AIM_LIMIT : g;
    // What the limit cuts off turns the body instead.
    ch->heading = (s16)(ch->heading + clamped - g);
    ch->headingTarget = (s16)(ch->headingTarget + clamped - g);
    b->aimAngle = (s16)clamped;
    character_aimDelta = (s16)clamped;
    return 1;
}

// ---- Shots

void character_fireShot(Character* ch, s32 shotType) {
    CharacterBrain* b = ch->brain;
    if (b == nullptr) return;
    // The muzzle: 27 forward for type 2, 11 down for types 3 and 6, turned by
    // the aim yaw, from the hand (shotStart doubles as the hand position).
    float forward = shotType == 2 ? 27.0f : 0.0f;
    float down = shotType == 3 || shotType == 6 ? 11.0f : 0.0f;
    float yaw = b->aimYaw * MATH_DEG_TO_RAD;
    float pos[3] = {b->shotStart[0] + forward * std::sin(yaw), b->shotStart[1] - down,
                    b->shotStart[2] + forward * std::cos(yaw)};
    float dir[3];
    // With a valid aim point the shot is directed from the shifted muzzle to that point, so it
    // still meets it; otherwise the direction comes from pitch and yaw.
    if (b->aimValid) {
        dir[0] = b->aimPoint[0] - pos[0], dir[1] = b->aimPoint[1] - pos[1], dir[2] = b->aimPoint[2] - pos[2];
    } else {
        float pitch = b->aimPitch * MATH_DEG_TO_RAD;
        dir[0] = std::cos(pitch) * std::sin(yaw), dir[1] = std::sin(pitch), dir[2] = std::cos(pitch) * std::cos(yaw);
    }
    float horizontal = std::sqrt(dir[0] * dir[0] + dir[2] * dir[2]);
    float length = std::sqrt(horizontal * horizontal + dir[1] * dir[1]);
    // The aim point can coincide with the muzzle, and the divisions below need a nonzero length.
    if (length == 0.0f) return;
    float headingDeg = std::atan2(dir[0], dir[2]) * MATH_RAD_TO_DEG;
    // The direction is passed as a heading plus the horizontal and vertical shares of a unit
    // vector: (3, 4, 0) has length 5 and gives 90 degrees, 0.6 and 0.8.
    character_spawnMissile(100, shotType, pos, 1, headingDeg, horizontal / length, dir[1] / length, 0.0f, 0, 1.0f, 0);
}

void character_shootStoredRay(Character* ch) {
    CharacterBrain* b = ch->brain;
    if (b == nullptr) return;
    // The hit is kept in the brain so that the state events can read it after this function has
    // returned.
    RayHit* hit = (RayHit*)b->shotHit;
    float d[3] = {b->shotEnd[0] - b->shotStart[0], b->shotEnd[1] - b->shotStart[1], b->shotEnd[2] - b->shotStart[2]};
    float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length == 0.0f) {  // no segment: nothing is hit
        hit->character = nullptr;
        hit->kind = RAYHIT_NONE;
        hit->distance = -1.0f;
        return;
    }
    // The ray takes a unit direction and its range separately, hence the division; the last
    // argument carries the bit of the shooter's own slot.
    character_raycast(ch, hit, 0, 0, b->shotStart[0], b->shotStart[1], b->shotStart[2], d[0] / length, d[1] / length,
                      d[2] / length, length, 0, RAY_NO_FILTER, 0, 1u << character_slotOf(ch));
    character_alertTarget(ch);
}

void character_alertTarget(Character* ch) {
    if (ch->brain == nullptr) return;
    Character* hitCharacter = ((const RayHit*)ch->brain->shotHit)->character;
    // Only a record of the array counts: the word is data.
    if (hitCharacter < characters || hitCharacter >= characters + CHARACTER_SLOTS) return;
    // The character hit may have no brain, and then there is nowhere to record the alert.
    if (hitCharacter->brain == nullptr) return;
    hitCharacter->brain->alertedTime = 30;
    hitCharacter->brain->alertedBy = (u8)character_slotOf(ch);
}

// ---- Pending events

static void reportEvent(Character* ch, s32 event) {
    // Characters without a player record report nothing.
    if (ch->player != nullptr) player_setPendingEvent((Player*)ch->player, event);
}

static void fireAndCount(Character* ch, s32 shotType) {
    character_fireShot(ch, shotType);
    // Counter and event follow even when no missile was spawned for lack of a direction. The brain
    // is used unchecked, because character_runPendingEvents has already skipped characters without
    // one.
    ch->brain->actionCounter++;
    reportEvent(ch, 1);
}

// The state event (pending bit 2), by the brain's state.
static void runStateEvent(Character* ch) {
    CharacterBrain* b = ch->brain;
    // States 35, 36 and 59 apply this stored hit, so a ray due in the same pass must have been
    // shot before this function runs.
    RayHit* hit = (RayHit*)b->shotHit;
    switch (b->state) {
    case 20: fireAndCount(ch, 2); break;
    case 63: fireAndCount(ch, 18); break;
    case 24:
    case 65: fireAndCount(ch, 6); break;
    case 35:
        character_applyShot(ch, hit, 8);
        reportEvent(ch, 0);
        break;
    case 36:
        // The sound is tied to a result other than 2 and to a flag that is used up at once, even
        // when another sound is playing and this one is dropped.
        if (character_applyShot(ch, hit, 7) != 2 && b->eventSoundPending) {
            b->eventSoundPending = 0;
            if (!sound_isCharacterSound2Playing(ch))
                sound_playOnCharacterDelayed(1339 + (s32)(port_traced_random_next() % 3), ch, 32000, 800, 3000, 30);
        }
        reportEvent(ch, 1);
        break;
    case 59:
        character_applyShot(ch, hit, 16);
        weapon_muzzleParticlesFromHand(ch);
        break;
    default: break;
    }
}

void character_runPendingEvents() {
    character_pendingAny = 0;
    const CharacterScope restore;
    for (s32 slot = 0; slot < CHARACTER_SEARCH_SLOTS; slot++) {
        Character* ch = &characters[slot];
        if (ch->classId == 0 || ch->brain == nullptr || ch->brain->pendingEvents == 0) continue;
        // The globals are set by hand for each slot, so that the functions called below find the
        // character they work on as the current one.
        character_current = ch;
        character_currentSlot = slot;
        // The tests use this copy: bits added to the record while its events run are not acted on,
        // and the reset at the end of the loop clears them.
        u8 events = ch->brain->pendingEvents;
        // The ray goes first because it fills the hit that the state event applies.
        if (events & PENDING_SHOOT_RAY) character_shootStoredRay(ch);
        if (events & PENDING_HAND_ATTACK_0) weapon_handAttackEvent(ch, 0);
        if (events & PENDING_HAND_ATTACK_1) weapon_handAttackEvent(ch, 1);
        if (events & PENDING_STATE_EVENT) runStateEvent(ch);
        // Goes through ch->brain again, so the functions called above must leave the brain in
        // place.
        ch->brain->pendingEvents = 0;
    }
}
