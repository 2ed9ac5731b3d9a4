// Scripted characters on foot (classes 2 and 17) and in the air (class 12):
// thin handlers around the behaviour update that keep the heading, the scale
// and the lean in step, let a carried character be carried, dispose of the
// body after death and hand the character to a running cutscene.
#include "game/characters/character_classes.h"

#include "game/Effects/fxsprite.h"
#include "game/core/math_trig.h"
#include "game/objects/rope.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/characters/character_behaviour.h"
#include "game/characters/character_carry.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_find.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_route.h"
#include "game/characters/animation.h"
#include "game/characters/character_face.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_class_player.h"
#include "game/characters/character_death.h"
#include "game/characters/reaction.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/mode.h"
#include "game/sound/sound_character.h"
#include "port/port_calltrace.h"
#include "port_ram.h"

// Per slot, 1 when the last turn character_updateLean saw for a floating character was negative,
// otherwise 0. It outlasts the frame, so a change of turning direction can be noticed.
GAME_BSS2 u8 character_leanSign[CHARACTER_SLOTS];

enum : s32 {
    NPC_TURN_ENABLE = 10,
    SURFACE_DEADLY = 14,          // a floor of this kind takes all health
    KIND_LEANS_NOT = 8,
    KIND_FLYER_CHASER = 10,       // flies above its target; leans less
    KIND_BOUND_CALLER = 12,       // calls player 1 onto itself
    KIND_TRAILER = 75,            // keeps a point behind itself
    KIND_TIMED_A = 27,            // run a countdown in specialState
    KIND_TIMED_B = 126,
    KIND_FLYER_MOUNTED = 79,      // a flyer ridden on its owner
    KIND_FLYER_ZONED = 131,
    KIND_FLYER_NO_BANK = 73,
    KIND_FLYER_RESET = 158,
    TRAILER_TURN_ANIMATION = 15,
    TRAILER_TURN_STEP = -682,
    CALL_SCRIPT = 18,             // kind 12: the script that the call sets
    RIDE_SCRIPT = 12,             // kind 12: the script once ridden
    RIDE_RULE_SET = 8,
    TIMED_END_SCRIPT = 6,
    TIMED_WARNING_SOUND = 929,
    TIMED_WARNING_TICKS = 120,
    HOVER_FLOATING = 255,
    MOVE_MODE_TARGET = 3,
    MOVE_MODE_TARGET_HOLD = 8,
    MOVE_MODE_DIVE = 14,
    MOVE_FLAG_NO_LEAN = 0x8,
};

enum : u32 {
    FLAGS_C_EFFECT_REQUEST = 0x80,
    FLAGS_C_MAY_CALL = 0x400,
};


// The Character in a slot named by a link byte, null for a byte that names
// no slot of the array.
static Character* npc_slot(s32 slot) { return slot >= 0 && slot < CHARACTER_SLOTS ? &characters[slot] : nullptr; }

// Sets gravity and limits velY, but does not move the character. Between lowY and highY gravity
// keeps its last value, so the character drifts through the band without a new push.
void character_holdAltitude(Character* ch, float highY, float highGravity, float lowY, float lowGravity, float maxVelY,
                            float minVelY) {
    if (ch->posY > highY)
        ch->gravity = highGravity;
    else if (ch->posY < lowY)
        ch->gravity = lowGravity;
    // The upper limit is applied last, so it wins if the two limits ever cross.
    if (ch->velY < minVelY) ch->velY = minVelY;
    if (ch->velY > maxVelY) ch->velY = maxVelY;
}

// Floating on a surface: held 20 above the floor, falling slowly when near
// it and now and then hopping up from it. (A bounce byte that would hold the
// floater 10 below the floor until a hop of 45 is named by these rules, but
// nothing places or sets it: it reads clear.)
void character_updateFloating(Character* ch) {
    // Falls are measured as lastGroundY minus posY, so following posY here keeps a floater from
    // building up a fall.
    ch->lastGroundY = ch->posY;
    const float target = ch->floorY + 20.0f;
    // High up it may drop at 80; within 30 of the ground the limit is 18, which softens the
    // approach.
    const float dropLimit = ch->heightAboveGround > 30.0f ? -80.0f : -18.0f;
    // The random number is drawn only below 20, so the height test must stay first or the shared
    // random sequence shifts. The chance is 1 in 64 per run.
    if (ch->heightAboveGround < 20.0f && (port_traced_random_next() & 63) == 0) ch->velY = 25.0f;
    // Both limits are the same height, so gravity flips right at it: with the floor at 100, it is
    // 3.8 above 120 and -3.5 below.
    character_holdAltitude(ch, target, 3.8f, target, -3.5f, 80.0f, dropLimit);
    // Replaces the NPC_TURN_ENABLE that character_updateClassFlyer stored earlier in the same run.
    ch->turnEnable = 1;
}

// No shared float approach exists (math_clampInt holds whole numbers).
static float npc_approach(float value, float target, float step) {
    // Lands exactly on the target instead of passing it: 0.9 toward 1.0 by 0.25 gives 1.0. The
    // exact comparisons in character_approachScale rely on that.
    if (value < target) return value + step < target ? value + step : target;
    return value - step > target ? value - step : target;
}

// Each axis moves by scaleRate per run, whatever the frame length. The second call reads scaleX
// again, so it passes on what the first one set.
void character_approachScale(Character* ch) {
    if (ch->scaleX != ch->baseScaleX) character_setScale(ch, npc_approach(ch->scaleX, ch->baseScaleX, ch->scaleRate), ch->scaleY);
    if (ch->scaleY != ch->baseScaleY) character_setScale(ch, ch->scaleX, npc_approach(ch->scaleY, ch->baseScaleY, ch->scaleRate));
}

// Changes pitch by a step for the speed and returns both; ch->speed is not written. An angle
// within a quarter turn of the heading raises pitch, one further round lowers it: with heading 0,
// 0x2000 raises and 0x6000 lowers.
StrafeResult character_strafeToward(Character* ch, s32 angle, float speed, float rate) {
    character_setHeadingDegrees(ch);
    float step = rate * character_frameFactor * speed;
    if (((angle - ch->heading - 0x4000) & 0x8000) == 0)
        ch->pitch -= step;
    else
        ch->pitch += step;
    return {speed, ch->pitch};
}

// Rolls the character into its turn. previousHeadingTarget must be read before the behaviour
// update, because the turn is the difference that update made.
void character_updateLean(Character* ch, s16 previousHeadingTarget) {
    if (ch->kind == KIND_LEANS_NOT || (ch->moveFlags & MOVE_FLAG_NO_LEAN) != 0) return;
    // The s16 cast takes the short way round the circle. Scaling by the frame factor makes long
    // and short frames lean alike: a change of 256 at factor 200 counts as 128. A factor of zero
    // means no turn.
    s32 t = character_frameFactor100 != 0 ? (s16)(previousHeadingTarget - ch->headingTarget) * 100 / character_frameFactor100 : 0;
    s32 divisor;
    float rate;
    if (ch->hoverGain == HOVER_FLOATING) {
        u8& sign = character_leanSign[character_slotOf(ch)];
        u8 now = (s8)(t >> 8) < 0 ? 1 : 0;
        // When the turn changes direction, this run aims for level, so the floater passes through
        // upright before leaning the other way.
        if (now != sign) t = 0;
        sign = now;
        divisor = 4;
        rate = 0.3f;
    } else {
        divisor = ch->kind == KIND_FLYER_CHASER ? 40 : 7;
        rate = 0.08f;
    }
    s32 r = (s8)ch->turnRates[0];
    // A zero turn rate would divide by zero; the roll stays as it is.
    if (r == 0) return;
    s32 d = divisor * r;
    s32 lean = d == -1 ? -t : d == 0 ? 0 : t / d;
    // Example: a turn of 700 with rate 5 and divisor 7 gives a lean of 20, and a level character
    // rolls to 1.6 in this run.
    ch->rollDeg += ((float)lean - ch->rollDeg) * rate;
}

// ---- On foot ----

static void npc_kind12(Character* ch, s32 slot) {
    // The ride counts only while both links agree: for slot 5 the rider's ownerSlotPlus1 must be
    // 6. A leftover relatedSlot alone does not stop the calling.
    Character* rider = npc_slot(ch->relatedSlot);
    if (rider != nullptr && rider->ownerSlotPlus1 == slot + 1) return;
    if (ch->scriptId == CALL_SCRIPT) {
        character_onLandedOn(ch, 0, 4, 0, 50.0f, RIDE_SCRIPT, 0, RIDE_RULE_SET, 0, 0);
    } else if ((character_bumpedThisPass & 1) != 0 && (ch->flagsC & FLAGS_C_MAY_CALL) != 0) {
        // Slot 0 is the one called; storing it here lets the test at the top recognise that
        // character once it is riding.
        ch->relatedSlot = 0;
        character_callTarget(ch, CALL_SCRIPT, 0, 39.0f, 3.0f);
    }
}

static void npc_kind75(Character* ch) {
    float behind[3];
    math_polarOffset(behind, ch->heading + 0x8000, 0.0f, 500.0f);
    // The cast goes through s32 because turning a negative float straight into an unsigned type is
    // undefined. Negative coordinates keep their low 16 bits; x fills the low half of scriptPoint
    // and z the high half.
    u16 x = (u16)(s32)(ch->posX + behind[0]), z = (u16)(s32)(ch->posZ + behind[2]);
    ch->scriptPoint = (u32)x | (u32)z << 16;
    if (ch->animId == TRAILER_TURN_ANIMATION) {
        // A fixed turn of about 3.7 degrees per run.
        ch->heading = (s16)(ch->heading + TRAILER_TURN_STEP);
    } else {
        const Character* p = &characters[0];
        s16 toward = (s16)math_angleOfVector(p->posX - ch->posX, ch->posZ - p->posZ);
        // Closes a third of the gap by the shorter way: 3000 off turns 1000. The division drops
        // fractions, so a gap of 2 or less stays.
        ch->heading = (s16)(ch->heading + (s16)(toward - ch->heading) / 3);
    }
    // The extras run after the heading and scale steps of character_updateClassNpc, so these fixed
    // values are the ones left standing.
    ch->headingDeg = 90.0f;
    ch->scaleX = ch->scaleY = 2.0f;
}

// specialState holds the ticks left, and zero means no countdown is running.
static void npc_timedKind(Character* ch) {
    if (ch->specialState == 0) return;
    if (game_multiplayer != 0) mode_addEventPoint(ch->posX, ch->posY, ch->posZ, 900.0f);
    s32 ticks = (s32)game_frameTicks;
    if (ch->specialState > ticks) {
        // True only in the run that crosses the warning mark, so the sound plays once: 121 left
        // with 2 ticks plays and leaves 119, while 122 leaves 120 and plays next time.
        if (ch->specialState >= TIMED_WARNING_TICKS && ch->specialState < ticks + TIMED_WARNING_TICKS)
            sound_playOnCharacter(TIMED_WARNING_SOUND, ch, 32000, 500, 1000);
        ch->specialState -= ticks;
    } else {
        ch->specialState = 0;
        // The script pointer is cleared along with the new id, so it does not go on pointing at
        // the previous script.
        ch->scriptId = TIMED_END_SCRIPT;
        ch->script = nullptr;
    }
}

void character_runKindExtras(Character* ch) {
    switch (ch->kind) {
    case KIND_BOUND_CALLER: npc_kind12(ch, character_slotOf(ch)); break;
    case KIND_TRAILER: npc_kind75(ch); break;
    case KIND_TIMED_A:
    case KIND_TIMED_B: npc_timedKind(ch); break;
    }
}

// While a cutscene runs, a character it plays (or every character, unless the
// cutscene lets the characters keep their normal update) is left to it.
static bool npc_heldByCutscene(Character* ch) {
    if (cutscene_running == 0) return false;
    return cutscene_slots[0].switches[CUTSCENE_SW_NORMAL_UPDATE] == 0 || cutscene_isActorInCutscene(ch) != 0;
}

// Runs behaviour or reaction first, then pose, carrying and kind extras, and death last. Later
// steps read what earlier ones wrote, so the order matters.
void character_updateClassNpc(Character* ch) {
    s32 slot = character_slotOf(ch);
    // Served before the cutscene test, so a requested effect starts even for a character held by a
    // cutscene.
    if ((ch->flagsC & FLAGS_C_EFFECT_REQUEST) != 0) {
        ch->flagsC &= ~FLAGS_C_EFFECT_REQUEST;
        fx_startCharacterEffect(slot, 3, 1020, 6, 255, 0);
        fx_startCharacterEffect(slot, 2, 1020, 6, 255, 0);
    }
    if (npc_heldByCutscene(ch)) return;
    character_approachScale(ch);
    character_applyFlagRequests(ch);
    ch->turnEnable = NPC_TURN_ENABLE;
    // A character that is reacting while carried gets neither update; character_updateCarried
    // below handles it.
    if (ch->reactionTimer == 0)
        character_updateBehaviour(ch);
    else if (ch->carriedBy == 0)
        character_updateReaction(ch);
    character_setHeadingDegrees(ch);
    character_updatePose(ch);
    // Comes before the death test, so disposal can begin in this same run.
    if (ch->heightAboveGround == 0.0f && (ch->groundSurface & SURFACE_KIND_MASK) == SURFACE_DEADLY) ch->health = 0;
    character_tryPickUp(ch);
    // Once no longer carried, the roll loses a fifth per run: 10, 8, 6.4.
    if (ch->carriedBy != 0)
        character_updateCarried(ch);
    else
        ch->rollDeg += (0.0f - ch->rollDeg) * 0.2f;
    character_runKindExtras(ch);
    if (ch->health == 0 && character_disposeCorpseWhenDue(ch) != 0) return;
    cutscene_updateActor(ch, 0, -1);
}

// ---- In the air ----

// The height of path point n of the Character's route (the last point past
// its end), 0 without a route.
static float flyer_pointHeight(Character* ch, s32 n) {
    s32 entries = character_spawnPointCount(ch);
    if (entries <= 1) return 0.0f;
    // Point n is stored in entry n + 1. With 4 entries, point 1 reads entry 2 and point 5 reads
    // entry 3.
    s32 entry = n + 1 < entries ? n + 1 : entries - 1;
    return (float)character_spawnPoint(ch, entry)[1];
}

// Later choices override earlier ones: the kind's own height, then a nonzero homeY, then the
// target in modes 3 and 14. A homeY of zero counts as unset.
static float flyer_targetY(Character* ch) {
    Character* target = npc_slot(ch->targetSlot);
    float y = 0.0f;
    Character* owner = ch->ownerSlotPlus1 != 0 ? npc_slot(ch->ownerSlotPlus1 - 1) : nullptr;
    if (ch->kind == KIND_FLYER_CHASER && target != nullptr) {
        y = target->posY + 80.0f;
    } else if (ch->kind == KIND_FLYER_MOUNTED && owner != nullptr && ch->joints != nullptr) {
        // This also moves the flyer at once, so the function must run before the altitude control
        // in character_updateClassFlyer.
        ch->posY = owner->posY + owner->scaleY * 284.0f;
        y = flyer_pointHeight(ch, ch->pathPoint);
    } else {
        y = flyer_pointHeight(ch, ch->pathPoint);
    }
    if (ch->homeY != 0) y = ch->homeY;
    if ((ch->moveMode == MOVE_MODE_TARGET || ch->moveMode == MOVE_MODE_DIVE) && target != nullptr) y = target->posY - 40.0f;
    return y;
}

// Settles the wanted height, steers velY and gravity toward it, and only then runs behaviour and
// pose.
void character_updateClassFlyer(Character* ch) {
    s32 slot = character_slotOf(ch);
    ch->flagsB |= CHARACTER_FLAGS_B_FLYING;
    ch->turnEnable = NPC_TURN_ENABLE;
    const SpawnRoute* route = character_spawnRoute(ch->spawnIndex, nullptr);
    float ceiling = route != nullptr ? (float)route->y : 0.0f;
    float target = flyer_targetY(ch);
    bool zoned = ch->kind == KIND_FLYER_MOUNTED || ch->kind == KIND_FLYER_ZONED;
    if (zoned) {
        if (ch->zoneIndex == 1) {
            ch->pitch = -math_headingToDegrees((float)math_angleOfVector(ch->speed, ch->velY));
        } else {
            Character* related = npc_slot(ch->relatedSlot);
            if (related != nullptr && related->playerNumber == 255) ch->pitch *= 0.2f;
        }
    }
    // Here homeY comes before the target, unlike modes 3 and 14 in flyer_targetY.
    if (ch->moveMode == MOVE_MODE_TARGET_HOLD) {
        Character* t = npc_slot(ch->targetSlot);
        if (ch->homeY != 0)
            target = ch->homeY;
        else if (t != nullptr)
            target = t->posY - 40.0f;
        if (route != nullptr && ch->posY > ceiling && ch->velY > 0.0f) ch->velY *= 0.8f;
    }
    // Capped after every source of the height has been considered.
    if (route != nullptr && target > ceiling) target = ceiling;
    // The climb possible in one frame: rate 60 and frame time 0.05 give 3. Inside that band the
    // flyer stops and eases in, instead of swinging across the height.
    float band = (float)ch->climbRate * game_frameTime;
    bool levels = zoned || ch->moveMode == MOVE_MODE_TARGET_HOLD;
    if (levels && target - ch->posY < band && ch->posY - target < band) {
        ch->velY = 0.0f;
        ch->gravity = 0.0f;
        ch->posY += (target - ch->posY) * 0.15f;
    } else if (ch->hoverGain == HOVER_FLOATING) {
        character_updateFloating(ch);
        // The nose follows the vertical speed, up to 30 when falling: velY -50 gives 30, velY 20
        // gives -20.
        float goal = ch->velY < -30.0f ? 30.0f : -ch->velY;
        ch->pitch += (goal - ch->pitch) * 0.4f;
    } else if (ch->hoverGain != 0) {
        // A hoverGain of 30 pulls down with 3 above the target and up with 3 below it.
        float g = ch->hoverGain * 0.1f;
        character_holdAltitude(ch, target, g, target, -g, ch->climbRate, -ch->climbRate);
    }
    if (ch->kind != KIND_FLYER_NO_BANK && (ch->moveFlags & MOVE_FLAG_NO_LEAN) == 0)
        ch->pitch += (ch->velY * -2.5f - ch->pitch) * 0.18f;
    // Saved before behaviour can change it; character_updateLean needs the difference.
    s16 previous = ch->headingTarget;
    if (ch->reactionTimer == 0)
        character_updateBehaviour(ch);
    else
        character_updateReaction(ch);
    character_setHeadingDegrees(ch);
    character_updatePose(ch);
    character_updateLean(ch, previous);
    if (ch->kind == KIND_FLYER_RESET) ch->specialState = 0;
    // In multiplayer the slots below slotCount skip disposal and still reach the cutscene step.
    bool kept = game_multiplayer != 0 && mode_record != nullptr && slot < mode_record->slotCount;
    if (!kept && ch->health == 0 && character_disposeCorpseWhenDue(ch) != 0) return;
    cutscene_updateActor(ch, 0, -1);
}
