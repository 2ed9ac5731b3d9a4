// Characters that deal with a player: the call that launches the player in
// relatedSlot toward a character, the landing that binds a player that came
// down on it, class 36, the carrier that picks up a player touching it, and
// class 31, the mount that a player rides and steers.
#include "game/characters/character_classes.h"

#include "game/characters/animation.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_face.h"
#include "game/characters/character_kinds.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/flow/frame_draw.h"
#include "game/flow/lifecycle.h"
#include "game/levels/attachment.h"
#include "game/player/action.h"
#include "game/player/action_entries.h"
#include "game/player/player_record.h"
#include "game/player/player_setup.h"
#include "game/characters/character_actions.h"
#include "game/characters/character_services.h"
#include "game/characters/character_update.h"
#include "game/characters/character_class_player.h"
#include "game/characters/character_death.h"
#include "game/particles/pad_state.h"
#include "port/port_calltrace.h"

// Joins a player and another character so that one carries the other. character_callTarget throws
// the character named by relatedSlot toward the caller, and character_onLandedOn, tried on later
// updates, binds it once it has come down. Links are stored with an offset so that 0 means none:
// carrying holds slot + 100, ownerSlotPlus1 holds slot + 1. The class 36 and class 31 updates step
// through this by scriptId, and both stop if character_updateClassNpc leaves classId at 0.
enum : s32 {
    SEARCHED_SLOTS = CHARACTER_SLOTS - 1,  // searches cover slots 0..24 (25 is the overflow slot)
    CARRY_LINK = 100,
    CALL_ANIMATION = 50,
    CALL_PULL_TIMER = 70,
    CLASS_EFFECT_FLYER = 32,           // carries its rider without binding it
    KIND_LIFT = 72,
    LIFT_ATTACHMENT = 122,             // the kind-72 lift that hands its rider an attachment set
    LIFT_RIDER_ANIMATION = 5,
    LIFT_RIDER_SET = 121,
    MAP_LOW_RIDE = 6,
    MOVE_STATE_RIDING = 1,
    MOVE_STATE_RIDING_LOW = 129,
    MOVE_STATE_LIFTED = 2,
    CHILD_KEEPS_FADE_RESET = 0x40,
    FADE_RESET = 1,
    // Class 36.
    KIND_CARRIER_35 = 35,
    HOLD_TIMER = 600,
    PLAYER_NONE = 255,
};

enum : u32 {
    DRAW_FLAG_AIMED = 0x20,
};


// The Character named by a 0-based link byte, null for a byte that names no
// slot (26 and above).
static Character* carry_linked(s32 slot) { return slot >= 0 && slot < CHARACTER_SLOTS ? &characters[slot] : nullptr; }

// The caller must set relatedSlot first, since the target is read from there. Nothing changes, not
// even the script, when the target is busy with a reaction, a rope or an earlier call.
void character_callTarget(Character* ch, s32 scriptId, s32 joint, float velY, float gravity) {
    Character* p = carry_linked(ch->relatedSlot);
    if (p == nullptr) return;
    if (p->soundCodeB != 0 || p->reactionTimer != 0) return;
    if (p->brain != nullptr && p->brain->ropeState != 0) return;
    p->velY = velY;
    p->gravity = gravity;
    // The 255 in soundCodeB also makes a second call return early, until the field is 0 again, as
    // character_onLandedOn leaves it.
    p->guardTimer = p->soundCodeA = p->soundCodeB = 255;
    p->headingTarget = ch->heading;
    ch->scriptId = (u8)scriptId;
    ch->script = nullptr;
    character_playAnimation(p, CALL_ANIMATION, 0, 1.3f, 4.0f, 0.0f, 0.0f);
    // A target without a brain is still thrown, but gets no point to be pulled to.
    if (p->brain == nullptr) return;
    p->brain->pullTimer = CALL_PULL_TIMER;
    p->brain->pullX = ch->posX;
    p->brain->pullZ = ch->posZ;
    // Joint -1 keeps the character's own position as the pull point; another joint replaces X and
    // Z, and its height is not used.
    if (ch->joints != nullptr && joint != -1) {
        Vec3f at;
        mtx_getTranslation(ch->joints, joint, &at);
        p->brain->pullX = at.x;
        p->brain->pullZ = at.z;
    }
    character_brainMore(p->brain)->pullFlag = 1;
}

static void carry_resetFade(Character* p) {
    character_setFade(p, 1, 0, 0, 0);
    p->childKeepsScale |= CHILD_KEEPS_FADE_RESET;
}

// Meant to be tried on each update while the player is in the air: until the landing test passes
// it returns without changing anything. A nonzero force skips the test. relatedSlot names the
// player, and a character cannot land on itself.
void character_onLandedOn(Character* ch, s32 joint, s32 linkFlags, s32 resetFade, float height, s32 scriptId, s32 guard,
                          s32 ruleSet, s32 force, s32 sound) {
    s32 pSlot = ch->relatedSlot;
    Character* p = carry_linked(pSlot);
    if (p == nullptr || p == ch) return;
    s32 liftAttachment = -1;
    if (ch->kind == KIND_LIFT) {
        Attachment* a = attach_first(ch);
        liftAttachment = a != nullptr ? a->id : -1;
    }
    // The player must be falling and below the scaled height: with height 156, scaleY 1 and ch at
    // 200, that is under 356. The velY test keeps a player who is still rising through that range
    // from being bound.
    if (force == 0 && !(p->posY < ch->posY + height * ch->scaleY && p->velY < 0.0f)) return;
    ch->carrying = (u8)(pSlot + CARRY_LINK);
    if (sound != 0) {
        const CharacterScope current(ch);
        // The sound routine takes no parameters; it reads its word from this global, so the word
        // must be set before the call.
        action_argument = (u32)sound;
        action_playSoundChannelA();
    }
    p->lastGroundY = p->posY;
    p->headingTarget = ch->heading;
    if (p->brain != nullptr) p->brain->moveTargetMode = 0;
    s32 slot = character_slotOf(ch);
    // Every class but 32 binds here and returns; the rest of the function serves class 32 alone.
    if (ch->classId != CLASS_EFFECT_FLYER) {
        p->carryPose = (u32)joint;
        p->soundCodeB = 0;
        p->guardTimer = (u8)guard;
        p->reactionRuleSet = (u8)ruleSet;
        // This marks the player as taken: the class 36 search skips a player whose value is not 0.
        p->ownerSlotPlus1 = (u8)(slot + 1);
        p->childKeepsScale |= (u8)linkFlags;
        if (p->brain != nullptr) p->brain->animLock = 0;
        ch->scriptId = (u8)scriptId;
        ch->script = nullptr;
        if (resetFade != 0) carry_resetFade(p);
        return;
    }
    // A flyer of the effect files carries its rider without binding it.
    p->velY = ch->velY = 0.0f;
    u8 moveState;
    // Set when the link is turned round: the lift gets the player as its owner, the player gets
    // the attachment set, and the lift itself is freed at the end.
    bool freeLift = false;
    if (ch->kind == KIND_LIFT) {
        moveState = MOVE_STATE_LIFTED;
        if (liftAttachment == LIFT_ATTACHMENT) {
            ch->childKeepsScale |= (u8)linkFlags;
            ch->carryPose = (u32)joint;
            ch->ownerSlotPlus1 = (u8)(pSlot + 1);
            character_playAnimation(p, LIFT_RIDER_ANIMATION, 0, 1.0f, 0.0f, 0.0f, 0.0f);
            character_attachSet(p, LIFT_RIDER_SET, 0, 1.0f);
            freeLift = true;
        }
    } else {
        // The flatter scale also lowers the landing limit of later calls: a height of 100 then
        // counts as 75.
        ch->scaleY = 0.75f;
        p->posY = ch->posY;
        moveState = game_currentMap == MAP_LOW_RIDE ? MOVE_STATE_RIDING_LOW : MOVE_STATE_RIDING;
    }
    p->headingTarget = p->scriptHeading = p->heading = ch->heading;
    // A quarter turn is added, and the casts wrap the sum into the signed range: 0x5000 + 0x4000 =
    // 0x9000 becomes -0x7000.
    p->headingDeg = math_headingToDegrees((float)(s16)(u16)(ch->heading + 0x4000));
    p->guardTimer = (u8)guard;
    p->reactionRuleSet = (u8)ruleSet;
    p->soundCodeA = p->soundCodeB = 0;
    if (p->brain != nullptr) {
        p->brain->moveState = moveState;
        p->brain->animLock = 0;
    }
    ch->script = nullptr;
    ch->scriptId = (u8)scriptId;
    if (resetFade != 0) carry_resetFade(p);
    // Last, because the lines above still write to ch.
    if (freeLift) character_free(ch, 0);
}

// ---- Class 36: the carrier that picks up a player touching it ----

struct CarrierIds {
    // Three script ids and a joint. The scripts run in the order call (waiting for a touch), carry
    // (player on the way), ride (player bound).
    u8 carry, call, ride, joint;
};

void character_updateClass36(Character* ch) {
    const CarrierIds ids = ch->kind == KIND_CARRIER_35 ? CarrierIds{11, 10, 12, 1} : CarrierIds{2, 1, 3, 3};
    // Fades by an eighth per update: 80, 70, 62. The shift rounds down, so a positive value stops
    // at 7 while a negative one reaches 0.
    ch->specialState -= ch->specialState >> 3;
    character_kindValueB(ch) = 0;
    ch->forcedHiddenViews = 0;
    if (game_multiplayer != 0) ch->drawFlags &= ~DRAW_FLAG_AIMED;
    // Values below 100 are no link, and carry_linked turns a slot past the table into null.
    Character* rider = ch->carrying >= CARRY_LINK ? carry_linked(ch->carrying - CARRY_LINK) : nullptr;
    if (rider != nullptr && rider->player != nullptr) {
        s32 view = ((const Player*)rider->player)->playerNumber;
        // One bit per view, so view 2 gives 4; the limit of 8 keeps the bit inside the byte.
        if (view < 8) ch->forcedHiddenViews = (u8)(1 << view);
    }
    if (rider != nullptr && rider->brain != nullptr && rider->brain->aimFromView != 0) {
        const CharacterBrain* b = rider->brain;
        ch->heading = ch->headingTarget = (s16)(s32)(b->aimYaw * MATH_DEG_TO_HEADING);
        character_kindValueB(ch) = 1;
        ch->drawFlags |= DRAW_FLAG_AIMED;
        // Brings 180..360 down to -180..0, so looking slightly the other way gives a small
        // negative number: 350 becomes -10 and specialState -100.
        float pitch = b->aimPitch > 180.0f ? b->aimPitch - 360.0f : b->aimPitch;
        ch->specialState = (s32)(10.0f * pitch);
    }
    character_updateClassNpc(ch);
    // The update above may have freed the character, so its fields are not used further.
    if (ch->classId == 0) return;
    if (ch->scriptId == ids.carry) {
        // Repeated on every update with force 0, so the script stays at carry until the player
        // falls below 100 times scaleY.
        character_onLandedOn(ch, ids.joint, 4, 0, 100.0f, ids.ride, 0, 0, 0, 0);
        return;
    }
    if (ch->scriptId != ids.call) return;
    // One bit per slot: bit 3 stands for characters[3]. Characters masked as out of play are
    // dropped.
    u32 touched = character_bumpedThisPass & ~(u32)game_outOfPlayMasks[0];
    if (touched == 0 || character_findChild(ch, 0) != nullptr) return;
    for (s32 n = 0; n < SEARCHED_SLOTS; n++) {
        if ((touched >> n & 1) == 0) continue;
        Character* p = &characters[n];
        // Only a player who is neither carried nor carrying can be taken; the first one that fits,
        // by lowest slot, ends the search.
        if (p->classId == 0 || p->playerNumber == PLAYER_NONE || p->ownerSlotPlus1 != 0 || p->carrying != 0) continue;
        if (p->brain == nullptr || p->brain->pickUpBlock != 0 || p->brain->aimFromView != 0) continue;
        // Must come before the call, which finds its target through relatedSlot.
        ch->relatedSlot = (u8)n;
        character_callTarget(ch, ids.carry, ids.joint, 44.0f, 3.2f);
        p->brain->holdTimer = HOLD_TIMER;
        p->brain->pickUpWord = 0;
        return;
    }
}

// ---- Class 31: a mount that a player is called onto, rides and steers ----

struct MountIds {
    u8 call, ride, joint;
    u8 choices[2][2];  // [multiplayer][choice - 1]
};
// With choice 2 in single player this gives script 1, with choice 1 in multiplayer script 33.
static const MountIds mountIdsOther = {16, 10, 1, {{6, 1}, {33, 34}}};
static const MountIds mountIdsKind33 = {12, 13, 25, {{17, 17}, {0, 0}}};

enum : s32 {
    KIND_WANDERING_MOUNT = 33,
    MOUNT_CHOICE_COOLDOWN = 180,
    MOUNT_OFF_SCRIPT = 17,        // the ride called off
    MOUNT_TURN_BACK_SCRIPT = 16,  // kind 33 turning round
    MOUNT_STOP_SCRIPT = 5,
    MOUNT_SCRIPT_TURN_FAST = 4,
    MOUNT_SCRIPT_TURN_SLOW = 5,
    MOUNT_SCRIPT_AHEAD = 3,
    MOUNT_COUNTED_SCRIPT = 34,
    MOVE_MODE_STEERED = 1,
    MOVE_MODE_HALTED = 13,
    MOUNT_LEAN_ANIMATION = 10,
    MOUNT_LEAN_LIMIT = 0x3000,
};

enum : u32 {
    FLAGS_C_CALLS = 0x400,
};

// Whether a heading lies behind the mount: (headingTarget - heading) modulo
// the full turn in 20480..45055.
static bool mount_isBehind(const Character* ch, s32 heading) {
    u16 d = (u16)(ch->headingTarget - heading);
    return d >= 20480 && d <= 45055;
}

// Returns 0 for no choice, otherwise 1 or 2, which the caller uses as an index after subtracting
// 1. Off the ground there is no choice.
s32 character_mountChoice(const Character* ch, u16 buttons) {
    if (ch->heightAboveGround != 0.0f) return 0;
    // A choice sets soundCodeB to 180. Kind 33 may still take the second choice then, other kinds
    // must wait for 0.
    bool second = ch->kind == KIND_WANDERING_MOUNT ? ch->soundCodeB != 255 : ch->soundCodeB == 0;
    bool bz = (buttons & (PAD_BUTTON_B | PAD_BUTTON_Z)) != 0;
    // B or Z wins over A when the second choice is open, and also works without A; with it closed,
    // A still gives 1.
    if ((buttons & PAD_BUTTON_A) != 0 && ch->animRequestCooldown == 0) return bz && second ? 2 : 1;
    return bz && second ? 2 : 0;
}

// Step 4: the stick or player 1's controls steer the mount.
static void mount_steer(Character* ch, s32 slot) {
    s32 target;
    if (game_multiplayer == 0) {
        // In single player the mount follows what slot 0 already worked out from the controls.
        // Because of the 1.75, the idle limit of 5 is reached at a factor of about 2.86 there.
        ch->moveSpeedFactor = 1.75f * characters[0].moveSpeedFactor;
        target = characters[0].brain != nullptr ? characters[0].brain->jumpHeading : ch->heading;
    } else if (ch->brain != nullptr && ch->brain->aimMode != 0) {
        return;  // a computer player's mount is steered by its behaviour
    } else {
        const Player* p = slot < (s32)PLAYER_MAX ? player_get(slot) : nullptr;
        character_viewHeading = p != nullptr ? (s32)(p->yaw * MATH_DEG_TO_HEADING) : 0;
        const PadInput* pad = character_controller;
        // The stick angle is relative to the player's view, so the view heading is added, and the
        // cast wraps the sum to one turn.
        target = (u16)(character_viewHeading + (pad != nullptr ? math_angleOfVector(pad->stickX, pad->stickY) : 0));
        ch->moveSpeedFactor = pad != nullptr ? character_stickMagnitude(pad) : 0.0f;
    }
    if (ch->moveMode == MOVE_MODE_HALTED) ch->moveSpeedFactor = 0.0f;
    bool idle = ch->moveSpeedFactor < 5.0f || ch->moveMode == MOVE_MODE_HALTED;
    if (ch->kind != KIND_WANDERING_MOUNT) {
        if (idle) {
            ch->moveSpeedFactor = 0.0f;
            // Equal headings take away the turn that mount_clampedTurn measures, so the lean
            // returns to zero while stopping.
            if (ch->scriptId != MOUNT_STOP_SCRIPT) ch->scriptHeading = ch->headingTarget;
            return;
        }
        ch->scriptHeading = (s16)target;
        // In other move modes the heading is passed on but the running script is left alone.
        if (ch->moveMode != MOVE_MODE_STEERED) return;
        ch->turnRates[0] = ch->turnRates[1] = ch->speed < 35.0f ? 4 : 3;
        if (mount_isBehind(ch, target))
            ch->scriptId = ch->speed > 35.0f ? MOUNT_SCRIPT_TURN_FAST : MOUNT_SCRIPT_TURN_SLOW;
        else
            ch->scriptId = MOUNT_SCRIPT_AHEAD;
        ch->script = nullptr;
        return;
    }
    // Kind 33 never stops: without a wish of its own it wanders.
    if (idle) {
        // Idle takes two random draws before the shared one below. Adding, removing or reordering
        // draws shifts the values that later callers get.
        target = (s32)(port_traced_random_next() & 0xFFFF);
        ch->moveSpeedFactor = (float)(port_traced_random_next() % 60) + 20.0f;
    }
    // Spreads the heading by -5000..4999, about 27 degrees to either side.
    ch->scriptHeading = (s16)(u16)(target - 5000 + (s32)(port_traced_random_next() % 10000));
    // Keeps the factor at 22 or more: a random 20 becomes 32, and 79 becomes 61.5.
    ch->moveSpeedFactor = ch->moveSpeedFactor * 0.5f + 22.0f;
    if (mount_isBehind(ch, ch->scriptHeading)) {
        ch->scriptId = MOUNT_TURN_BACK_SCRIPT;
        ch->script = nullptr;
    }
}

// Step 6: the player in slot 0 gets onto the mount.
static void mount_ride(Character* ch, const MountIds& ids) {
    Character* p = &characters[0];
    CharacterBrain* b = p->brain;
    if (b != nullptr && b->animLock != 0) {
        if (ch->scriptId == ids.call && ch->reactionTimer == 0) {
            if (game_multiplayer == 0) character_onLandedOn(ch, ids.joint, 4, 0, 156.0f, ids.ride, 255, 0, 0, 0);
            return;
        }
        b->animLock = 0;
        // Takes back the 255s that character_callTarget put into the player.
        p->soundCodeB = p->soundCodeA = p->guardTimer = 0;
        ch->scriptId = MOUNT_OFF_SCRIPT;
        return;
    }
    if (game_multiplayer != 0) return;
    if (ch->scriptId == ids.call) {
        character_onLandedOn(ch, ids.joint, 4, 0, 156.0f, ids.ride, 255, 0, 0, 0);
        return;
    }
    Character* related = carry_linked(ch->relatedSlot);
    // Bit 0 is slot 0, the only character called here.
    if ((character_bumpedThisPass & 1) != 0 && related != nullptr && related->ownerSlotPlus1 == 0 &&
        (ch->flagsC & FLAGS_C_CALLS) != 0) {
        ch->relatedSlot = 0;
        character_callTarget(ch, ids.call, ids.joint, 50.0f, 3.0f);
    }
}

static float mount_clampedTurn(const Character* ch) {
    // The s16 cast gives the shorter way round: 0x7000 minus 0x9000 is -0x2000. The limit of
    // 0x3000 caps the lean at 61.44.
    s32 d = (s16)(ch->headingTarget - ch->scriptHeading);
    return (float)(d < -MOUNT_LEAN_LIMIT ? -MOUNT_LEAN_LIMIT : d > MOUNT_LEAN_LIMIT ? MOUNT_LEAN_LIMIT : d);
}

// Step 7: the lean, and kind 33's two pose values.
static void mount_lean(Character* ch, s16 headingBefore) {
    float lean = 0.0f;
    if (ch->kind != KIND_WANDERING_MOUNT) {
        if (ch->animId == MOUNT_LEAN_ANIMATION) lean = mount_clampedTurn(ch) * 0.005f;
        // Covers 15 percent of the remaining way per update: from 0 towards 60 it goes to 9, then
        // 16.65.
        ch->rollDeg += (lean - ch->rollDeg) * 0.15f;
        return;
    }
    s32 d = 0;
    if (ch->speed > 5.0f) {
        d = (s32)mount_clampedTurn(ch);
        // Without a rider the turn counts half, so the lean stays within 30.72.
        if (ch->carrying == 0) d >>= 1;
        lean = (float)d * 0.005f;
    }
    ch->rollDeg += (lean - ch->rollDeg) * 0.15f;
    s32& a = character_kindValue(ch);
    s32& b = character_kindValueB(ch);
    // Moves an eighth of the way towards four times this update's heading change: from 0, a change
    // of 100 adds 50. Integer division drops gaps under 8.
    a += (4 * (s16)(ch->heading - headingBefore) - (s16)(a & 0xFFFF)) / 8;
    // Moves an eighth of the way towards -d: with d at 800 it goes from 0 to -100.
    b += -(b + d) / 8;
}

void character_updateClass31(Character* ch) {
    const MountIds& ids = ch->kind == KIND_WANDERING_MOUNT ? mountIdsKind33 : mountIdsOther;
    s32 slot = character_slotOf(ch);
    // Taken before the update turns the mount, so that mount_lean can measure the turn.
    s16 headingBefore = ch->heading;
    bool multi = game_multiplayer != 0;
    s32 choice = 0;
    // In single player the pad counts only with a rider; in multiplayer the mount reads input on
    // every update.
    bool inputRan = multi || ch->carrying != 0;
    if (inputRan) {
        u16 word = 0;
        if (!multi) {
            s32 rider = ch->carrying - CARRY_LINK;
            word = rider >= 0 && rider < PAD_PORTS ? pad_pressed[rider] : 0;
        } else if (ch->brain != nullptr && ch->brain->aimMode != 0) {
            character_tickBrainTimers(ch);
            word = player_buttonsPressed;
        } else {
            word = slot < PAD_PORTS ? pad_pressed[slot] : 0;
        }
        player_buttonsPressed = word;
        choice = character_mountChoice(ch, word);
        if (choice != 0) {
            ch->script = nullptr;
            ch->scriptId = ids.choices[multi ? 1 : 0][choice - 1];
            ch->soundCodeB = MOUNT_CHOICE_COOLDOWN;
            if (multi && ch->scriptId == MOUNT_COUNTED_SCRIPT && ch->specialState == 0 && ch->brain != nullptr)
                ch->brain->actionCounter++;
        }
        ch->relatedSlot = 0;
        if (choice == 0 && ch->soundCodeB == 0) mount_steer(ch, slot);
    }
    // In multiplayer a player's mount with a nonzero deathState skips the general update, but the
    // lean still runs.
    bool skipsNpc = multi && slot < playerCount && ch->brain != nullptr && ch->brain->deathState != 0;
    if (!skipsNpc) {
        character_updateClassNpc(ch);
        if (ch->classId == 0) return;
        mount_ride(ch, ids);
    } else if (characters[0].brain != nullptr && characters[0].brain->animLock != 0) {
        mount_ride(ch, ids);
    }
    mount_lean(ch, headingBefore);
    if (multi && character_bumpedThisPass != 0 && ch->brain != nullptr && ch->brain->fadeDeath != 0)
        character_touchPlayers(ch);
}
