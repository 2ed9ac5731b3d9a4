// Character handlers that live with the effects: the updates of class 26 (a watcher that turns toward an alarm) and
// class 32 (a flyer that a player lands on and rides), impact hook 25, the footstep surface hook and the digit
// script commands '0' to '3'.

#include "game/Effects/ClassHooks/classhooks.h"

#include <cstring>

#include "game/Effects/Light/light.h"
#include "game/characters/character_behaviour.h"
#include "game/characters/character_classes.h"
#include "game/characters/character_death.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_slots.h"
#include "game/characters/hit.h"
#include "game/characters/reaction.h"
#include "game/collision/collision_nodes.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/mode_object.h"
#include "game/levels/attachment.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/jointfx.h"
#include "game/objects/spritespray.h"
#include "game/objects/screenimg.h"
#include "game/objects/viewfx.h"
#include "game/objects/curvefx.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/objects/chartasks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/objects/stomp.h"
#include "game/player/action.h"
#include "game/player/action_entries.h"
#include "game/player/action_missile.h"
#include "game/sound/sound_character.h"
#include "port_calltrace.h"

// Runs two character classes every update and a few hooks called from elsewhere. The watcher
// spends its alert flag on each update and times the alert with a counter, which decides when it
// turns and whether an all-clear sounds. The flyer either follows the rider that holds it or idles
// and calls a player aboard, and then flies or hovers with the speed that step left. Their state
// sits in shared Character fields reached through the watcher_ and flyer_ accessors, so another
// use of such a field changes it too. The hooks add a flash, footstep effects and counted shots.
enum : s32 {
    DEGREES_QUARTER_TURN = 0x4000,
    NO_SLOT = 255,
    TURN_MODE_WATCH = 3,
    WATCHER_RANGE = 15,
    WATCHER_TURN_RATE = 10,
    WATCHER_CALL_GAP = 60,         // counted alert ticks above this sound the all-clear
    WATCHER_ZONE_CALM = 3,         // the alert does not take over here
    WATCHER_ZONE_SCRIPT_2 = 2,
    WATCHER_SCRIPT_TURN = 4,
    FLYER_RANGE = 25,
    FLYER_KIND_HOVER = 72,
    FLYER_KIND_GROUNDED = 127,     // carries its rider along the ground
    FLYER_HOVER_ATTACHMENT = 122,
    FLYER_SCRIPT_CALLED = 4,
    FLYER_SCRIPT_RIDDEN = 5,
    FLYER_CALL_SLOTS = 2,
    FLYER_RIDER_STATE_BOOST = 2,
    FLYER_END_SOUND = 81,
    FLYER_END_VOLUME = 28000,
    FLYER_ENGINE_SOUND = 1656,
    FLYER_ENGINE_VOLUME_MOST = 18000,
    FLYER_ENGINE_NEAR = 1000,
    FLYER_ENGINE_FAR = 2000,
    FLYER_REACTION = 30,
    FLYER_GUARD_OFF = 255,
    FLYER_RIDER_GUARD = 20,
    FLYER_RIDER_TIMER_A = 10,
    FLYER_RIDER_TIMER_B = 70,
    FLYER_RIDER_SURFACE = 4,
    FLYER_HOVER_RIDER_OFFSET = 30,
    SURFACE_KIND_MASK = 0x1F,
    SURFACE_FOOTSTEP = 5,
    MAP_FOOTSTEP_SURFACE = 20,
    KIND_FOOTSTEP_TASK = 83,
    FOOTSTEP_KINDS_BELOW = 5,
    DIGIT_RECOIL = 120,
    DIGIT_SHOT_SOUND = 1576,
    DIGIT_SHOT_NEAR = 500,
    DIGIT_SHOT_FAR = 1000,
    DIGIT_MISSILE_KIND = 13,
    DIGIT_MISSILE_TAG = 30,
    DIGIT_HOMING_TAG = 60,
    DIGIT_MISSILE_HEIGHT = 310,
    IMPACT_LIGHT_LIST = 1,
};

// These are kept apart from the signed constants because 0xFF020133 does not fit in an s32.
enum : u32 {
    WATCHER_ALL_CLEAR_SOUND = 0xFF020133,
    FLAGS_B_HOVERING = 0x10000,
};

static const float FLYER_RIDE_GRAVITY = 6.0f;
static const float FLYER_SWAY_SHARE = 0.45f;
static const float FLYER_FLING_SPEED = 80.0f;
static const float FLYER_FLING_LEAN_RATE = 15.0f;
static const float FLYER_CALL_SPEED = 39.0f;
static const float FLYER_CALL_GRAVITY = 3.0f;
static const float FLYER_LAND_HEIGHT = 50.0f;
static const float FLYER_CLIMB_HEIGHT = 75.0f;
static const float FLYER_RIDER_BASE = 44.0f;
static const float FLYER_DROP_GRAVITY = 4.0f;

// A slot outside the table gives null, so callers treat a bad link as having no rider.
static Character* linkedSlot(s32 slot) { return slot >= 0 && slot < CHARACTER_SLOTS ? &characters[slot] : nullptr; }

// Runs an action entry as another character, with its argument.
static void runActionAs(Character* who, u32 argument, void (*entry)()) {
    // The entry takes no parameters, so both scope objects must still be alive when it is called.
    const CharacterScope current(who);
    const ActionArgumentScope withArgument(argument);
    entry();
}

// ---- Class 26: the watcher ----

static void watcher_turn(Character* ch) { character_turnTowards(ch, TURN_MODE_WATCH, ch->scriptHeading); }

// Counting stops once the byte is above 99, which keeps a long alert from wrapping it to a small
// value: with 2 ticks per update, 99 becomes 101 and stays there.
static void watcher_alerted(Character* ch, Character* first) {
    u8& count = watcher_alertCount(ch);
    const bool long_alert = count > WATCHER_ALERT_COUNT_MOST;
    if (!long_alert) count = (u8)(count + (u8)game_frameTicks);
    // At 2 ticks per update the count goes 2, 4, 6, so the third alerted update is the first to
    // react. Zone 3 keeps whatever script it had.
    if ((count > WATCHER_ALERT_REACTS || long_alert) && ch->zoneIndex != WATCHER_ZONE_CALM) {
        ch->script = nullptr;
        // The heading is taken again on each reacting update, so the watcher keeps following the
        // way slot 0 is turning.
        ch->scriptHeading = first->headingTarget;
        ch->scriptId = ch->zoneIndex == WATCHER_ZONE_SCRIPT_2 ? WATCHER_ZONE_SCRIPT_2 : WATCHER_SCRIPT_TURN;
    }
    if (ch->scriptId == WATCHER_SCRIPT_TURN) watcher_turn(ch);
}

// The count must be read before it is cleared. An alert that reached 61 sounds the all-clear once,
// one that ended at 60 ends silently, and the next calm update finds 0.
static void watcher_calm(Character* ch, Character* first) {
    u8& count = watcher_alertCount(ch);
    if (count > WATCHER_CALL_GAP) runActionAs(first, WATCHER_ALL_CLEAR_SOUND, action_playSoundChannelB);
    count = 0;
    if (ch->scriptId == WATCHER_SCRIPT_TURN) {
        // Aiming at its own target heading replaces the one borrowed from slot 0, so the watcher
        // stops following that character.
        ch->scriptHeading = ch->headingTarget;
        watcher_turn(ch);
    }
}

void character_updateClass26(Character* ch) {
    Character* first = &characters[0];
    watcher_rangeByte(ch) = WATCHER_RANGE;
    ch->turnEnable = WATCHER_TURN_RATE;
    if (watcher_alert(ch) != 0)
        watcher_alerted(ch, first);
    else
        watcher_calm(ch, first);
    // The flag is cleared after use, so it has to be raised again before the next update for the
    // alert to go on counting.
    watcher_alert(ch) = 0;
    if (ch->reactionTimer != 0)
        character_updateReaction(ch);
    else
        character_updateBehaviour(ch);
    // The sum is cut to 16 bits so that it wraps like a heading: 0x7000 plus the quarter turn is
    // 0xB000, read as -0x5000. It is done after the behaviour, which may have turned the
    // character.
    ch->headingDeg = math_headingToDegrees((float)(s16)(u16)(ch->heading + DEGREES_QUARTER_TURN));
    character_updatePose(ch);
    // The sideways speed pair: this update's move.
    ch->pitchRate = ch->posX - ch->prevX;
    ch->rollRate = ch->posZ - ch->prevZ;
    if (character_tryDisposeCorpse(ch) == 0) cutscene_updateActor(ch, 0, -1);
}

// ---- Class 32: the rideable flyer ----

// The held byte of a rider's behaviour record: non-zero while it rides.
static u8* flyer_heldByte(Character* p) { return p->brain != nullptr ? &p->brain->moveState : nullptr; }
// A character without a behaviour record counts as not held, which sends a carrying flyer down the
// release path.
static bool flyer_isHeld(Character* p) {
    const u8* held = flyer_heldByte(p);
    return held != nullptr && *held != 0;
}
// The two timer bytes of a rider that a grounded flyer sets.
static u8& flyer_riderTimerA(Character* p) { return p->statusTimer; }
static u8& flyer_riderTimerB(Character* p) { return p->slowTimer; }

// Step 2: the rider steers, the flyer follows its ground and heading.
static void flyer_carry(Character* ch, Character* p, float* workingSpeed) {
    // The size is zero for the whole ride; flyer_idle puts back the value that
    // character_updateClass32 remembered.
    ch->radius = 0;
    ch->floorY = p->floorY;
    ch->groundSurface = p->groundSurface;
    memcpy(ch->groundTri, p->groundTri, sizeof ch->groundTri);
    ch->gravity = FLYER_RIDE_GRAVITY;
    flyer_leanTarget(ch) = p->bodyTiltDeg;
    // Only part of the rider's roll is passed on: a roll of 20 degrees gives an offset of 9, which
    // flyer_settleLean adds to the lean target.
    flyer_leanOffset(ch) = FLYER_SWAY_SHARE * p->rollDeg;
    bool boosted = false;
    if (ch->kind != FLYER_KIND_GROUNDED) {
        ch->velY = 0.0f;
    } else {
        // Only the low five bits are replaced, so 0x125 becomes 0x124. The flyer has already
        // copied the unchanged value above.
        p->groundSurface = (p->groundSurface & ~(u32)SURFACE_KIND_MASK) | FLYER_RIDER_SURFACE;
        p->guardTimer = FLYER_RIDER_GUARD;
        flyer_riderTimerA(p) = FLYER_RIDER_TIMER_A;
        ch->posY = p->posY;
        // Each update closes half the sideways gap, so 40 units become 20 and then 10, while the
        // height is matched at once.
        ch->posX += (p->posX - ch->posX) * 0.5f;
        ch->posZ += (p->posZ - ch->posZ) * 0.5f;
        if (p->brain != nullptr && p->brain->state == FLYER_RIDER_STATE_BOOST) {
            flyer_riderTimerB(p) = FLYER_RIDER_TIMER_B;
            // With a factor of 40 the boost is 54, and a flyer already moving faster keeps its own
            // speed. This must come before ch->speed is overwritten with the rider's speed below.
            const float boost = 1.35f * p->moveSpeedFactor;
            *workingSpeed = ch->speed > boost ? ch->speed : boost;
            boosted = true;
        }
    }
    u16& smoothed = flyer_smoothedHeading(ch);
    // The heading takes the smoothed value before it is advanced, so it trails the smoothing by
    // one update.
    ch->heading = ch->headingTarget = (s16)smoothed;
    // The 16-bit difference makes the turn go the short way round: from 0xF000 to 0x1000 it is
    // 8192, a step of 2730 through zero. Integer division drops differences below 3.
    smoothed = (u16)(smoothed + (s16)(p->heading - (s16)smoothed) / 3);
    ch->speed = p->speed;
    if (!boosted) *workingSpeed = ch->speed;
    if (ch->attack != 0) character_performAttack(ch, character_currentSlot);
}

// Step 4, script other than 4: a player that came down on the flyer is
// called aboard.
static void flyer_callPlayer(Character* ch) {
    // Slot 0 is tried first and the first match ends the search, so one player at most is called
    // per update.
    for (s32 slot = 0; slot < FLYER_CALL_SLOTS; slot++) {
        Character* p = &characters[slot];
        if (p->classId != CHARACTER_CLASS_PLAYER || p->brain == nullptr) continue;
        if (p->brain->state != 0 || p->brain->animLock != 0) continue;
        // The player must have been bumped in this pass and be falling; touching the flyer while
        // rising or level does not count.
        if ((character_bumpedThisPass >> slot & 1) == 0 || !(p->velY < 0.0f)) continue;
        ch->relatedSlot = (u8)slot;
        if (ch->kind == FLYER_KIND_HOVER) p->reactionTimer = 0;
        character_callTarget(ch, FLYER_SCRIPT_CALLED, -1, ch->kind == FLYER_KIND_HOVER ? 0.0f : FLYER_CALL_SPEED,
                             FLYER_CALL_GRAVITY);
        return;
    }
}

// Step 4: without a rider. False when the flyer is gone (a landing freed it).
static bool flyer_idle(Character* ch) {
    // Keeping the smoothed heading equal to the real one lets the next ride start without a jump
    // in direction.
    flyer_smoothedHeading(ch) = (u16)ch->heading;
    ch->radius = flyer_rememberedRadius(ch);
    ch->ownerSlotPlus1 = 0;
    character_approachSpeed(ch, 1.0f, 0.0f, 0.0f, 0.5f);
    ch->reactionTimer = FLYER_REACTION;
    // The speed is put back after the pose update, so nothing that call does to it reaches the
    // movement.
    const float speed = ch->speed;
    character_updatePose(ch);
    ch->speed = speed;
    // When the lean is not spinning, flyer_settleLean sets it to target plus offset, so a swing
    // fades by a fifth each update: 10, 8, 6.4 around a fixed target of 0.
    flyer_leanOffset(ch) = 0.8f * (flyer_lean(ch) - flyer_leanTarget(ch));
    if (ch->scriptId != FLYER_SCRIPT_CALLED) {
        flyer_callPlayer(ch);
        return true;
    }
    character_onLandedOn(ch, -1, 0, 0, FLYER_LAND_HEIGHT, FLYER_SCRIPT_RIDDEN, 0, 0, 0, 0);
    // Class 0 after the landing call means the slot no longer holds this flyer, and the caller
    // must stop using it.
    return ch->classId != 0;
}

// Step 6: the climb counter and the end of a ride that came down again.
static void flyer_rideEndTest(Character* ch) {
    // The counter arms the end test after 11 updates above 75 units. A dip after 5 updates resets
    // it, but from 10 on it is kept, so coming down cannot disarm the test.
    u8& climb = flyer_climbCount(ch);
    if (ch->heightAboveGround > FLYER_CLIMB_HEIGHT) {
        if (climb < FLYER_CLIMB_MOST) climb++;
    } else if (climb < FLYER_CLIMB_RIDE_END) {
        climb = 0;
    }
    if (climb <= FLYER_CLIMB_RIDE_END) return;
    Character* p = ch->carrying != 0 ? linkedSlot(ch->relatedSlot) : nullptr;
    const Character* grounded = p != nullptr ? p : ch;
    // The rider's height decides when there is one, otherwise the flyer's own. The ride goes on
    // until that height is exactly 0 or the flyer is in liquid.
    if (grounded->heightAboveGround != 0.0f && ch->liquidState == 0) return;
    if (p != nullptr) {
        p->drawOffsetY = 0;
        if (u8* held = flyer_heldByte(p)) *held = 0;
        p->liquidState = 0;
        p->gravity = FLYER_DROP_GRAVITY;
    }
    sound_stopCharacterSound(ch);
    sound_playSizedOnCharacter(0, FLYER_END_SOUND, FLYER_END_VOLUME, 0, 0, ch);
    // Zero health also makes flyer_engine take its stop branch later in this same update.
    ch->health = 0;
}

// Step 7: the lean settles on the ground and spins while flung.
static void flyer_settleLean(Character* ch) {
    if (ch->scaleY < 1.0f) ch->scaleY += 0.05f;
    float& lean = flyer_lean(ch);
    float& rate = flyer_leanRate(ch);
    // Touching the ground cancels the spin, and the lean then snaps to target plus offset in the
    // same call.
    if (ch->heightAboveGround == 0.0f) rate = 0.0f;
    if (rate == 0.0f) {
        flyer_tiltRate(ch) *= 0.5f;
        lean = flyer_leanTarget(ch) + flyer_leanOffset(ch);
        return;
    }
    // A flung flyer turns 15 degrees per update, a full turn in 24. Wrapping keeps the angle
    // within 0 to 360, so 350 goes to 5.
    lean += rate;
    if (lean < 0.0f) lean += 360.0f;
    if (lean > 360.0f) lean -= 360.0f;
}

static void flyer_engine(Character* ch, float speed) {
    if (speed > 0.2f && ch->heightAboveGround < 10.0f && ch->health != 0 && cutscene_running == 0) {
        // Speed 12 gives volume 12000, and anything from 18 up stays at the cap. A sound already
        // playing only has its volume changed, so it does not restart.
        s32 volume = (s32)(speed * 1000.0f);
        if (volume > FLYER_ENGINE_VOLUME_MOST) volume = FLYER_ENGINE_VOLUME_MOST;
        if (sound_isCharacterSoundPlaying(ch))
            sound_setCharacterSoundVolume(ch, volume);
        else
            sound_playOnCharacter(FLYER_ENGINE_SOUND, ch, volume, FLYER_ENGINE_NEAR, FLYER_ENGINE_FAR);
    } else {
        sound_stopCharacterSound(ch);
    }
}

// Steps 6 to 9, the flyers other than kind 72.
static void flyer_fly(Character* ch, float speed) {
    // The end test runs first because it can zero the health that flyer_engine checks, and the
    // lean is settled before the rider's offset is worked out from it.
    character_playAnimationCurrent(0, 2.0f, 4.0f);
    flyer_rideEndTest(ch);
    flyer_settleLean(ch);
    Character* p = ch->carrying != 0 ? linkedSlot(ch->relatedSlot) : nullptr;
    float& offset = flyer_riderOffset(ch);
    if (p == nullptr) {
        offset = FLYER_RIDER_BASE;
    } else {
        const float lean = flyer_lean(ch) * 0.7f;
        // The rider is raised by the size of the lean, whichever side it is on: 20 or -20 degrees
        // gives 14 + 44 = 58, and a draw offset of 102 at full scale.
        offset = (float)(s32)((lean < 0.0f ? -lean : lean) + FLYER_RIDER_BASE);
        p->drawOffsetY = (s16)(s32)((offset + FLYER_RIDER_BASE) * ch->scaleY);
    }
    flyer_engine(ch, speed);
    // The working speed is used rather than ch->speed, because a boost exists only in the working
    // value.
    character_strafeToward(ch, ch->headingTarget, speed, 0.55f);
}

// Step 10: the kind-72 flyer with attachment 122 hovers in a band.
static void flyer_hover(Character* ch) {
    // The heights are measured from the current floor, so the band from 180 to 190 units moves
    // with the ground below.
    ch->flagsB |= FLAGS_B_HOVERING;
    character_holdAltitude(ch, ch->floorY + 190.0f, 1.2f, ch->floorY + 180.0f, -1.1f, 4.0f, -4.0f);
    Character* p = ch->carrying != 0 ? linkedSlot(ch->relatedSlot) : nullptr;
    if (p != nullptr) p->drawOffsetY = FLYER_HOVER_RIDER_OFFSET;
    flyer_lean(ch) = -ch->velY;
    ch->headingDeg = math_headingToDegrees((float)(u16)ch->heading);
}

void character_updateClass32(Character* ch) {
    watcher_rangeByte(ch) = FLYER_RANGE;
    s32 attachmentId = -1;
    if (ch->kind == FLYER_KIND_HOVER) {
        const Attachment* a = attach_first(ch);
        if (a != nullptr) attachmentId = a->id;
    }
    // Only a non-zero size is remembered; during a ride the field is 0, and saving that would lose
    // the value flyer_idle restores.
    if (ch->radius != 0) flyer_rememberedRadius(ch) = ch->radius;
    float speed = ch->speed;
    Character* p = ch->carrying != 0 ? linkedSlot(ch->relatedSlot) : nullptr;
    if (ch->carrying != 0 && p != nullptr && flyer_isHeld(p)) {
        flyer_carry(ch, p, &speed);
    } else {
        // Still carrying without a held rider means the ride has just ended. Clearing the field
        // below makes this release run once.
        if (ch->carrying != 0) {
            flyer_smoothedHeading(ch) = (u16)ch->heading;
            // A rider who left while in a reaction throws the flyer upward and starts its spin;
            // one who simply let go does not.
            if (p != nullptr && p->reactionTimer != 0) {
                ch->velY = FLYER_FLING_SPEED;
                flyer_leanRate(ch) = FLYER_FLING_LEAN_RATE;
            }
            ch->carrying = 0;
        }
        if (!flyer_idle(ch)) return;
        // Idling slows the flyer, so the speed read at the top is out of date here.
        speed = ch->speed;
    }
    ch->guardTimer = FLYER_GUARD_OFF;
    // This has to follow the carry step, which replaces the floor height, and precede the fly
    // step, which tests the result several times.
    ch->heightAboveGround = ch->posY - ch->floorY;
    if (ch->kind != FLYER_KIND_HOVER)
        flyer_fly(ch, speed);
    else if (attachmentId == FLYER_HOVER_ATTACHMENT)
        flyer_hover(ch);
    character_tryDisposeCorpse(ch);
}

// ---- Impact hook 25 ----

void impact_flashAndStreams(Character*, Character* victim, u8*) {
    u8 params[6] = {3, 255, 0, 0, 0, 0};  // timed, owns its light
    const s32 intensity = 90 + (s32)math_randomBelow(31);
    const s16 life = (s16)(5 + (s32)math_randomBelow(9));
    // The parameter block is plain bytes, so the 16-bit life is copied into bytes 2 and 3 instead
    // of being written through a cast pointer.
    memcpy(params + 2, &life, 2);
    const s32 at[3] = {(s32)victim->posX, (s32)(victim->posY + 50.0f), (s32)victim->posZ};
    light_create(params, at, intensity, 255, 255, 255, 255, 0, 0, OBJECT_NO_OWNER, IMPACT_LIGHT_LIST);
}

// ---- The footstep surface hook ----

s32 footstep_hasSurfaceEffect(const Character* ch, s32* isKind83) {
    *isKind83 = ch->kind == KIND_FOOTSTEP_TASK;
    return ch->kind < FOOTSTEP_KINDS_BELOW || ch->kind == KIND_FOOTSTEP_TASK;
}

// The effect is only a side effect: the surface kind is returned unchanged on every path.
s32 footstep_surfaceHook(Character* ch, s32) {
    const s32 surface = collision_surfaceKind(ch->groundSurface);
    s32 isKind83 = 0;
    if (surface != SURFACE_FOOTSTEP || game_currentMap != MAP_FOOTSTEP_SURFACE) return surface;
    if (!footstep_hasSurfaceEffect(ch, &isKind83)) return surface;
    if (isKind83)
        fxtask_characterKind21(ch);
    else
        dusttrail_onSurface(ch);
    return surface;
}

// ---- The digit script commands ----

// A missile of the digit kind from the character, heading its way, linked
// back to it.
static Character* digit_missile(Character* ch, s32 tag) {
    Character* m = character_spawnMissile(tag, DIGIT_MISSILE_KIND, nullptr, 0, ch->headingDeg, 0.0f, 0.0f, 0.0f,
                                          DIGIT_MISSILE_HEIGHT, 1.0f, 0);
    // The link is stored as slot plus one, so slot 0 is written as 1. The flyer code above keeps
    // the plain slot number in the same field.
    if (m != nullptr) m->relatedSlot = (u8)(character_currentSlot + 1);
    return m;
}

// The missile starts with no target slot and receives a copy of the shooter's mode object. If the
// shooter owns none or no free one is found, the missile still flies, without the copy.
static void digit_homingMissile(Character* ch) {
    Character* m = digit_missile(ch, DIGIT_HOMING_TAG);
    if (m == nullptr) return;
    m->targetSlot = NO_SLOT;
    const s32 owned = modeObject_findByOwner(character_currentSlot);
    if (owned < 0) return;
    const s32 free = modeObject_findFree(character_slotOf(m));
    if (free >= 0) modeObject_copy(owned, free);
}

// A character without a behaviour record has no shot counter, so '2' and '3' are unlimited for it,
// while '0' and '1' do nothing because they need the record for the cooldown.
void charscript_onDigitCommand(Character* ch, s32 command) {
    CharacterBrain* b = ch->brain;
    // The shot counter is a signed byte: 0 or less has no shots left.
    if (b != nullptr && (s8)b->shotCount <= 0) return;
    switch (command) {
    case '0':
    case '1':
        if (b == nullptr) return;
        b->attackCooldown = DIGIT_RECOIL;
        sound_playOnCharacter(DIGIT_SHOT_SOUND, ch, 0x7FFF, DIGIT_SHOT_NEAR, DIGIT_SHOT_FAR);
        break;
    case '2': digit_missile(ch, DIGIT_MISSILE_TAG); break;
    case '3': digit_homingMissile(ch); break;
    // Leaving here skips the decrement, so an unknown command costs no shot.
    default: return;
    }
    // The shot is spent even when no missile could be created. Going from 1 to 0 makes the check
    // at the top refuse the next command.
    if (b != nullptr) b->shotCount = (u8)(b->shotCount - 1);
}
