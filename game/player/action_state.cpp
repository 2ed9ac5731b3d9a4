// The event-side state actions: what an animation event changes in the
// current character at its frame (motion, state and flags, the playback and
// the event run itself, carried and linked characters). Each reads its
// argument word w from action_argument.
#include <cmath>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_event_fields.h"
#include "game/characters/character_face.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_find.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
#include "game/objects/moneyfx.h"
#include "game/characters/character_look.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/hit.h"
#include "game/characters/reaction.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/attachment.h"
#include "game/levels/pose_trail.h"
#include "game/player/action.h"
#include "game/player/action_entries.h"
#include "game/player/camera_quake.h"
#include "game/characters/character_carry.h"
#include "game/characters/character_death.h"
#include "game/characters/character_raycast.h"
#include "game/characters/reaction.h"
#include "game/frontend/fade.h"
#include "game/particles/charfx.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/sound/sound_env.h"
#include "port/port_calltrace.h"

// Changes character_current, or a character tied to it, as the animation event that is running
// asks, reading action_argument as a signed number or as packed bit fields. Actions that steer the
// event run use animEventIndex for the event to come, action_eventContinue to end the run and
// action_eventResult for its result. Carrying is stored as slot + 100 and ownership as slot + 1,
// with 0 for none, so a link is checked and converted before it indexes characters. A character
// gets a new script by clearing script and setting scriptId.
enum : s32 {
    CLASS_HOPPER = 22,
    HOP_FLOOR_BAND = 5,
    LOW_LIMIT_Y = -1750,
    LUNGE_RAISE = 70,
    LUNGE_GRAVITY = 5,
    LUNGE_ANIMATION = 15,
    LUNGE_ACTION_STATE = 20,
    LUNGE_LAND_TIMER = 12,
    POSE_LUNGED = 0x2,
    POSE_HELD = 0x10,
    EXPRESSION_LOCKED = 42,
    EXPRESSION_KEEP_TIME = 0xFFFF,
    EXPRESSION_HURT = 44,
    EXPRESSION_DYING = 41,
    ANIM_FROM_ARGUMENT_SPEED_X10 = 12,
    ANIM_HOLD_FLAG = 0x8000,
    CARRY_SLOT_BASE = 100,        // carrying and carriedBy keep slot + 100
    CARRIED_RELEASE_GRAVITY = 6,
    THROWN_KIND_STILL = 32,
    THROWN_ANIMATION = 254,
    THROWN_ANIM_KEY = 12,
    CONTROL_THROWN = 0x40,
    FLAGS_STILL = 0x200,
    DROPPED_FLAGS = 0x8200,
    DROPPED_SCRIPT = 6,
    DROPPED_HEADING = 0xE000,
    DROPPED_ANIMATION = 151,
    RELATED_GUARD = 20,
    RELATED_HIT_MASK = 0x00FF00FF,
    RELATED_KEEP_Y = 1 << 30,
    LINK_FREE = 0x4,
    LINK_ON = 0x1,
    GRAB_GUARD = 255,
    OWNED_SLOTS = 25,
    KIND_WAKES = 83,
    WAKE_ANIMATION = 31,
    ATTACHMENT_EXTENDED = 60,
    ATTACHMENT_EXTENDED_TIME = 2400,
    ZONE_BIT_8 = 0x100,
    PART_ALWAYS_SHOWN = 1,
    AIRBORNE_TEST_FLAG = 0x8000,
    ANIM_FLAG_RESTARTED = 0x4,
    RELEASE_POSE_COUNT = 5,
    VARIANT_MODE_PAIRS = 5,
    LIQUID_NONE = -10000,
    SHRINK_NEAR = 200,
    SHRINK_FAR = 1500,
    ALERT_TIME = 20,
    SOUND_MODE_ALT = 1,
    SOUND_ENV_ALT = 5,
    ATTACH_STATE_SET = 1,
    ATTACH_STATE_EXTENDED = 2,
    DAMAGE_KILL_HOW = 6,
    DAMAGE_GUARD = 255,
    KIND_NONE = 255,
};
static const float RELEASED_PLAYER_Y = -4992.0f;
enum : s32 { RELEASE_STILL_VAR = 112, RELEASE_VAR_A = 50, RELEASE_ANIMATION = 404 };
static const float LOST_GROUND_Y = 999424.0f;
static const float RELATED_DROP_Y = 99840.0f;
static const float AIRBORNE_HEIGHT = 0.2f;
static const float SHRINK_LEAST = 0.3f;
static const float SCALE_RATE = 0.02f;

// Read as signed, so 0xFFFFFFFF is -1 and speeds or heights can be negative.
static s32 action_w() { return (s32)action_argument; }
static float action_wFloat() { return (float)(s32)action_argument; }

// ---- Motion and physics

void action_setVerticalSpeed() { character_current->velY = action_wFloat(); }

// Class 22 hops off its floor by its speed; others only near the floor.
void action_hopFromFloor() {
    Character* ch = character_current;
    if (ch->classId == CLASS_HOPPER) {
        // The hopper must stand exactly on its floor; a hop already under way is not restarted.
        if (ch->posY != ch->floorY) return;
        s32 r = (s32)port_traced_random_next();
        // The hop grows with forward speed and reaches the full sum at speed 40: w = 20 with a
        // remainder of 4 gives 24 at speed 40 and 12 at speed 20. Standing still it gives no hop.
        ch->velY = ch->speed == 0.0f ? 0.0f : (float)(action_w() + r % 8) * ch->speed / 40.0f;
        return;
    }
    float dy = ch->posY - ch->floorY;
    // Both ends are excluded: a character exactly 5 from the floor keeps its vertical speed.
    if (dy > -(float)HOP_FLOOR_BAND && dy < (float)HOP_FLOOR_BAND) ch->velY = action_wFloat();
}

void action_setVerticalSpeedLow() {
    if (character_current->posY < (float)LOW_LIMIT_Y) character_current->velY = action_wFloat();
}

void action_setGravity() { character_current->gravity = action_wFloat(); }
// Tenths allow fractions in a whole-number argument: w = 25 gives a gravity of 2.5.
void action_setGravityTenths() { character_current->gravity = action_wFloat() * 0.1f; }
void action_setForwardSpeed() { character_current->speed = action_wFloat(); }
void action_setSpeedFactor() { character_current->moveSpeedFactor = action_wFloat(); }
// Kept in a signed byte, so the usable range is -128 to 127.
void action_setBounceSpeed() { character_current->hopSpeed = (s8)action_w(); }
void action_setEventValue() { character_events(character_current)->eventValue = action_wFloat(); }

// A step of w forward out of the current pose into animation 15.
void action_lunge() {
    Character* ch = character_current;
    ch->posY += (float)LUNGE_RAISE;
    // In liquid the current vertical speed and gravity stay as they are.
    if (ch->liquidState == 0) {
        ch->velY = 0.0f;
        ch->gravity = (float)LUNGE_GRAVITY;
    }
    ch->reactionStage = 0;
    ch->busyState = 0;
    float d[3];
    // The step follows scriptHeading, not heading, and only its x and z are used; the height comes
    // from the raise above.
    math_polarOffset(d, ch->scriptHeading, 0.0f, action_wFloat());
    ch->posX += d[0];
    ch->posZ += d[2];
    character_playAnimationCurrent(LUNGE_ANIMATION, 1.0f, 0.0f);
    // Set to 0 although the character was just raised, so the ground tests in this code, such as
    // action_holdWhileAirborne, take it as grounded until the field is written again.
    ch->heightAboveGround = 0.0f;
    ch->poseFlags |= POSE_LUNGED;
    ch->actionState = LUNGE_ACTION_STATE;
    if (ch->brain != nullptr) {
        ch->brain->landTimer = LUNGE_LAND_TIMER;
        character_brainMore(ch->brain)->staggerTimer = 10;
    }
}

// Shrinks toward 0.3 as player 1's character comes within 1500 (0.3 inside 200).
void action_shrinkNearPlayer() {
    Character* ch = character_current;
    CharacterEventFields* f = character_events(ch);
    float d = math_distance3(&characters[0], ch);
    // The full size is saved only while fullScale is unset (below 0.2), because baseScaleX is
    // overwritten below. Saving it each time would take the shrunken size as the new full size.
    if (f->fullScale < 0.2f) f->fullScale = ch->baseScaleX;
    // Linear between the two distances, 1300 being 1500 - 200: with a full size of 1, a distance
    // of 850 gives 0.3 + 0.5 x 0.7 = 0.65.
    float s = d < (float)SHRINK_NEAR ? SHRINK_LEAST
              : d > (float)SHRINK_FAR ? f->fullScale
                                      : SHRINK_LEAST + (d - (float)SHRINK_NEAR) / 1300.0f * (f->fullScale - SHRINK_LEAST);
    ch->baseScaleX = ch->baseScaleY = s;
    ch->scaleRate = SCALE_RATE;
}

// ---- State, timers and flags

void action_clearBusy() { character_current->busyState = 0; }
void action_setBusy() { character_current->busyState = (u8)action_w(); }

void action_setAttack() {
    // The low byte is the attack and the 24 bits above it the timer: 0x1E05 sets attack 5 for 30.
    character_current->attack = (u8)action_argument;
    character_current->attackTimer = (float)(action_argument >> 8);
}

void action_playerLifeLost() {
    if (cutscene_running != 1) character_playerLifeLost(character_currentSlot);
}

void action_setTurnPreset() { character_current->turnPreset = (s8)action_w(); }
void action_clearFaceIdle() { character_events(character_current)->faceIdle = 0; }
void action_setGroundMode() { character_events(character_current)->groundMode = (u8)action_w(); }
void action_setLandingState() { character_events(character_current)->landingState = (u8)action_w(); }
void action_setFormOption() { character_events(character_current)->formOption = (u8)action_w(); }

void action_mouth() {
    CharacterEventFields* f = character_events(character_current);
    f->mouthMode = 3;
    f->mouthValue = (u8)action_w();
}

void action_heightFromTarget() {
    Character* ch = character_current;
    // A slot number past the table means there is no target, and the old value stays.
    if (ch->targetSlot >= CHARACTER_SLOTS) return;
    // The sum loses its fraction and then must fit 16 bits.
    character_events(ch)->classParamWord = (s16)(s32)(characters[ch->targetSlot].posY + action_wFloat());
}

// Every player's character within w x 8 is alerted for 20 ticks.
void action_alertNearPlayers() {
    // Players' characters take the first slots, so playerCount is also the slot limit; the second
    // test keeps the loop inside the table.
    for (s32 i = 0; i < playerCount && i < CHARACTER_SLOTS; i++) {
        Character* p = &characters[i];
        // With w = 100 the reach is 800, and a character at exactly that distance is not alerted.
        if (p->brain != nullptr && math_distance3(character_current, p) < action_wFloat() * 8.0f)
            character_brainMore(p->brain)->alertTimer = ALERT_TIME;
    }
}

void action_setEventByte() {
    if (character_current->brain != nullptr) character_brainMore(character_current->brain)->eventByte = (u8)action_w();
}

void action_setAttachState() {
    if (character_current->brain != nullptr) character_brainMore(character_current->brain)->attachState = (u8)action_w();
}

void action_setSoundEnvironment() {
    if (character_current->brain == nullptr) return;
    CharacterBrainMore* more = character_brainMore(character_current->brain);
    // The sound mode is switched on when w is 1 and back to 0 only when the old mode was 1. The
    // old value must therefore be read before it is replaced below; a change between two other
    // modes makes no sound call.
    if (action_argument == SOUND_MODE_ALT) sound_setEffectModeAlt(SOUND_ENV_ALT);
    else if (more->soundMode == SOUND_MODE_ALT) sound_setEffectModeAlt(0);
    more->soundMode = (u8)action_w();
}

void action_addCounter() {
    if (character_current->brain == nullptr) return;
    CharacterBrainMore* more = character_brainMore(character_current->brain);
    // Wraps at 16 bits, so an argument of 0xFFFF counts down by 1.
    more->counterWord = (u16)(more->counterWord + action_argument);
}

void action_setAimValues() {
    if (character_current->brain == nullptr) return;
    CharacterBrainMore* more = character_brainMore(character_current->brain);
    // The low half is the value, and the two bytes above it go to aimBytes in order.
    more->aimValue = (float)(action_argument & 0xFFFF);
    more->aimBytes[0] = (u8)(action_argument >> 16);
    more->aimBytes[1] = (u8)(action_argument >> 24);
}

void action_startDying() { character_startDying(character_current, action_w()); }

// The damage of w to the current character in multiplayer, else to player 1's
// character while the current one carries something; damage reaching the
// health kills both.
void action_damage() {
    Character* ch = character_current;
    Character* t = ch;
    // In single player the damage lands only while something is carried, and then on slot 0 rather
    // than on the character running the event.
    if (game_multiplayer == 0) {
        if (ch->carrying == 0) return;
        t = &characters[0];
    }
    // The comparison is unsigned and strict: health 10 with damage 9 leaves 1, while damage 10
    // goes on to the kill below. The subtraction therefore cannot reach 0 or wrap.
    if (t->health > action_argument) {
        t->health = (u8)(t->health - action_argument);
        // The red tint is only for an armed character that has both a brain and a player, and goes
        // to that player's number.
        if (t->brain != nullptr && t->player != nullptr && t->brain->armed != 0)
            fade_setTint(255, 0, 0, 180, 20, t->playerNumber);
        return;
    }
    t->health = 0;
    ch->health = 0;
    // Only class 1 goes through character_kill here; for other classes the zero health is all that
    // is set.
    if (t->classId == 1) {
        t->guardTimer = DAMAGE_GUARD;
        character_kill(t, DAMAGE_KILL_HOW);
    }
}
void action_setPlayerHitCooldown() { characters[0].hitCooldown = (u8)action_w(); }
void action_setGuardTimer() { character_current->guardTimer = (u8)action_w(); }
void action_setScriptVarA() { character_current->scriptVar[0] = action_argument; }
void action_setScriptVarB() { character_current->scriptVar[1] = action_argument; }
void action_setScriptVarC() { character_current->scriptVar[2] = action_argument; }
void action_setHitReactionRules() { character_current->reactionRuleSet = (u8)action_w(); }

// The high bytes of both turn rates; their low bytes stay.
void action_setTurnRate() {
    character_current->turnRates[0] = (u8)action_argument;
    character_current->turnRates[1] = (u8)(action_argument >> 8);
}

void action_setHealth() { character_current->health = (u8)action_w(); }

// w = 0 takes back the spawn record's flags.
void action_setCharacterFlags() {
    Character* ch = character_current;
    // A nonzero word adds flags and keeps the others, but 0 replaces the whole field, so flags
    // added since the spawn are lost. Without a spawn record 0 changes nothing.
    if (action_argument != 0) ch->flagsB |= action_argument;
    else if (ch->spawnRecord != nullptr) ch->flagsB = ch->spawnRecord->spawnFlags;
}

void action_clearCharacterFlags() { character_current->flagsB &= ~action_argument; }
// Replaces all wait flags, where action_setWaitFlags adds to them.
void action_setWaitFlagsWord() { character_current->waitFlags = action_argument; }
void action_setWaitFlags() { character_current->waitFlags |= action_argument; }
void action_clearWaitFlags() { character_current->waitFlags &= ~action_argument; }
void action_setControlFlags() { character_current->flagsC |= action_argument; }
void action_clearControlFlags() { character_current->flagsC &= ~action_argument; }
void action_clearHitFlags() { character_current->hitFlags &= (u8)~action_argument; }
void action_setScriptWait() { character_current->scriptWait = (s16)action_w(); }

void action_setReaction() {
    Character* ch = character_current;
    if (ch->brain == nullptr) return;
    ch->brain->reactionByte = (u8)(action_argument & 127);
    // Tests the whole word, not the 7 bits stored: w = 128 also stores 0 but leaves scriptHeading
    // alone.
    if (action_argument == 0) ch->scriptHeading = ch->heading;
}

void action_setSlowAnimRate() { character_current->walkSpeed = (u8)action_w(); }
void action_setAnimRateB() { character_current->runSpeed = (u8)action_w(); }

// Needs a height of exactly 0; action_holdWhileAirborne, by contrast, still counts heights up to
// 0.2 as grounded.
void action_clearReactionTimeGrounded() {
    if (character_current->heightAboveGround == 0.0f) character_current->reactionTime = 0;
}

void action_setReactionTime() { character_current->reactionTime = (s16)action_w(); }

void action_clearReactionTimeSlow() {
    if (character_current->animSpeed < action_argumentFloat) character_current->reactionTime = 0;
}

void action_setReactionTimer() { character_current->reactionTimer = (u8)action_w(); }
void action_setReactDelay() { character_current->sightCooldown = (s16)action_w(); }

void action_setZoneBits() {
    Character* ch = character_current;
    // Only the low three bits are replaced: 0x105 with w = 2 becomes 0x102. Higher bits in w are
    // added to those already set.
    ch->zoneBits = (u16)((ch->zoneBits & ~7u) | action_argument);
}

void action_zoneBit8() {
    Character* ch = character_current;
    // Only an argument of exactly 1 sets the bit; every other value clears it.
    ch->zoneBits = (u16)(action_argument == 1 ? ch->zoneBits | ZONE_BIT_8 : ch->zoneBits & ~ZONE_BIT_8);
}

// The parts named by w stay and all others are hidden: w = 6 leaves bits 0, 1 and 2 visible. Bit 0
// is forced on here, while action_hideParts can hide it.
void action_showOnlyParts() { character_current->hiddenParts = ~(action_argument | PART_ALWAYS_SHOWN); }
void action_showParts() { character_current->hiddenParts &= ~action_argument; }
void action_hideParts() { character_current->hiddenParts |= action_argument; }

// ---- The playback and the event run

// The expression of the word's top byte for (w & 0xFFFF) ticks of the
// animation at its speed (0xFFFF: until changed), priority in bits 16..23.
void action_expression() {
    Character* ch = character_current;
    // Once the resting expression is the locked one, events can no longer change the face.
    if (ch->restingExpression == EXPRESSION_LOCKED) return;
    u32 d = action_argument & 0xFFFF;
    if (d != EXPRESSION_KEEP_TIME) {
        // A stopped animation counts as speed 0.01 so that the division is valid.
        float speed = ch->animSpeed == 0.0f ? 0.01f : ch->animSpeed;
        // Turns a length in animation time into ticks: 60 at speed 2 lasts 30 ticks, at speed 0.5
        // it lasts 120.
        d = (u32)(s32)((float)d / speed);
    }
    character_setExpression(ch, (u8)(action_argument >> 24), (u8)(action_argument >> 16), (u16)d, 0);
}

// In liquid up to the head the face turns hurt (or dying at health 1 or less).
void action_expressionInLiquid() {
    Character* ch = character_current;
    // The first test is the value for no liquid. A surface exactly at the head height counts as
    // covering it.
    if (ch->liquidSurfaceY == -10000.0f || ch->liquidSurfaceY < ch->posY + (float)ch->headTopY) return;
    u32 face = ch->health > 1 ? EXPRESSION_HURT : EXPRESSION_DYING;
    // Keeps the duration, puts the chosen face in the top byte and leaves the priority bits at 0,
    // because action_expression reads all three from action_argument.
    action_argument = (action_argument & 0xFFFF) | face << 24;
    action_expression();
}

// Plays the current animation again at a hundredth of normal speed, so it creeps rather than
// stops.
void action_freezeAnimation() { character_playAnimationCurrent(character_current->animId, 0.01f, 0.0f); }

// Animation (w >> 8) & 255 from frame w & 255, which the event run returns.
void action_playAnimFromArgument() {
    Character* ch = character_current;
    s32 n = (s32)((action_argument >> 8) & 255);
    // For w = 0x1F0A this is animation 31 from frame 10 at speed 1.2. The frame is given both to
    // the playback and to the run's result so that the two agree.
    ch->moveAnim = (u16)n;
    action_eventResult = (float)(action_argument & 255);
    character_playAnimation(ch, n, 0, (float)ANIM_FROM_ARGUMENT_SPEED_X10 * 0.1f, 3.0f, (float)(action_argument & 255),
                            0.0f);
}

// The result is null while the character has no playback, so callers test it before use.
static AnimationState* action_animState() { return (AnimationState*)character_current->anim; }

void action_setAnimSpeed() {
    Character* ch = character_current;
    float s = action_wFloat() * 0.1f;
    // The speed is kept in the character and in its playback state, and both are set so they
    // match: w = 15 gives 1.5.
    ch->animSpeed = s;
    if (action_animState() != nullptr) action_animState()->speed[0] = s;
}

void action_scaleAnimSpeed() {
    AnimationState* state = action_animState();
    // Changes the playback only; animSpeed keeps its value. The factor is a whole number, so 0
    // stops the playback.
    if (state != nullptr) state->speed[0] *= action_wFloat();
}

void action_flagAnimation() {
    AnimationState* state = action_animState();
    // The flag shares the field with the animation number, and a later plain write of a number, as
    // in action_throwCarried, removes it.
    if (state != nullptr) state->animNumber[0] |= ANIM_HOLD_FLAG;
}

void action_setPoseFlags() { character_current->poseFlags = (u8)action_w(); }

void action_poseTrail() {
    if (action_argument == 0) poseTrail_clearCounts(character_current);
    else poseTrail_add(character_current, (s32)(action_argument & 0xFFFF), (s32)(action_argument >> 16));
}

void action_poseTrailWord() { poseTrail_setWord(character_current, action_argument); }

// Ends this run of events; w != 0 is the run's result, w = 0 restarts the
// events from the first and marks it in animFlags.
void action_stopEvents() {
    action_eventContinue = 0;
    if (action_argument != 0) {
        action_eventResult = (float)action_w();
        return;
    }
    // A restart needs a result of its own, since w is 0 here and would give 0.
    action_eventResult = 0.1f;
    character_current->animEventIndex = 0;
    character_events(character_current)->animFlags |= ANIM_FLAG_RESTARTED;
}

void action_setEventCounter() { character_events(character_current)->eventCounter = (s8)action_w(); }

// Holds the animation at this event until the counter has used up the frame ticks.
void action_holdForCounter() {
    CharacterEventFields* f = character_events(character_current);
    // Frame ticks come off on each visit: a counter of 5 with 2 ticks a frame goes to 3, then 1,
    // and at -1 the run continues. Reaching exactly 0 still holds.
    f->eventCounter = (s8)(f->eventCounter - (s8)game_frameTicks);
    if (f->eventCounter < 0) return;
    // The index already points past this event when the action runs, so one step back makes the
    // same event come up again.
    character_current->animEventIndex--;
    action_eventContinue = 0;
    action_eventResult = (float)action_w();
}

void action_holdPose() {
    Character* ch = character_current;
    // Pairs with action_releasePose, which clears holdFlag but leaves POSE_HELD and the action
    // state as set here.
    ch->actionState = (u8)action_w();
    ch->poseFlags |= POSE_HELD;
    if (ch->brain != nullptr) ch->brain->holdFlag = 1;
}

void action_releasePose() {
    character_events(character_current)->poseCounter = RELEASE_POSE_COUNT;
    if (character_current->brain != nullptr) character_current->brain->holdFlag = 0;
}

void action_setVariant() {
    CharacterEventFields* f = character_events(character_current);
    // Mode comes from bits 16 to 23, kind from the top byte and time from the low half. The first
    // four data bytes are cleared so that no pairs from an earlier setting remain in them.
    f->variantMode = (u8)(action_argument >> 16);
    f->variantKind = (u16)(action_argument >> 24);
    f->variantTimer = (u16)action_argument;
    for (s32 i = 0; i < 4; i++) f->variantData[i] = 0;
}

void action_setVariantPair() {
    CharacterEventFields* f = character_events(character_current);
    // The longest 16-bit time. Each event fills one pair and leaves the others, so a run of events
    // can build up the set.
    f->variantTimer = 0xFFFF;
    f->variantMode = VARIANT_MODE_PAIRS;
    u32 i = (action_argument >> 16) & 255;
    // Pair i takes bytes 2i and 2i + 1, and the second must still lie in the array. A pair past
    // its end is dropped, though the mode and timer are already set.
    if (2 * i + 1 >= sizeof f->variantData) return;
    f->variantData[2 * i] = (u8)(action_argument >> 8);
    f->variantData[2 * i + 1] = (u8)action_argument;
}

void action_clearVariantTimer() { character_events(character_current)->variantTimer = 0; }

// In the air the animation holds at this event (which runs again next
// frame) with the result w & 255; bit 15 of w holds only while player 1's
// character is below the current one.
void action_holdWhileAirborne() {
    Character* ch = character_current;
    if (!(ch->heightAboveGround > AIRBORNE_HEIGHT)) return;
    // When the extra test fails, nothing is held and the run goes on to the next event even in the
    // air.
    if ((action_argument & AIRBORNE_TEST_FLAG) != 0 && !(characters[0].posY < ch->posY)) return;
    ch->animEventIndex--;
    action_eventContinue = 0;
    action_eventResult = (float)(action_argument & 255);
}

void action_skipUnlessCarrying() {
    // The index is already at the following event, so adding 1 passes over exactly one.
    if (character_current->carrying == 0) character_current->animEventIndex++;
}

void action_skipInCutscene() {
    if (cutscene_running == 1) character_current->animEventIndex++;
}

// Skips (w >> 24) events (signed) by the bits (w >> 8) of script variable
// (w >> 16) & 255; bit 0 of w is the skip with the bits clear, inverted
// when they are set.
void action_skipIfVarBits() {
    Character* ch = character_current;
    u32 index = (action_argument >> 16) & 255;
    // There are three script variables, and an index past them skips nothing.
    if (index >= 3) return;
    // The cast leaves 8 bits, so only the low byte of the variable can be tested.
    u8 v = (u8)(ch->scriptVar[index] & (action_argument >> 8));
    u8 t = (u8)action_argument;
    // Flips the skip choice when any tested bit is set. For w = 0xFE010401, variable 1 is tested
    // for bit 4: clear, the index moves by -2, back to the event before this one; set, nothing is
    // skipped.
    if (v != 0) t = (u8)~t;
    if (t & 1) ch->animEventIndex = (u8)(ch->animEventIndex + (s8)(action_argument >> 24));
}

// ---- Carried, linked and other characters

// The character carried by the current one, or null when it is not really
// carried (its carriedBy below 100).
static Character* action_carried() {
    // Value 100 is slot 0, so values 1 to 99 give a negative slot and count as carrying nothing.
    s32 slot = (s32)character_current->carrying - CARRY_SLOT_BASE;
    if (character_current->carrying == 0 || slot < 0 || slot >= CHARACTER_SLOTS) return nullptr;
    Character* c = &characters[slot];
    return c->carriedBy >= CARRY_SLOT_BASE ? c : nullptr;
}

void action_setCarriedScript() {
    Character* c = action_carried();
    if (c == nullptr) return;
    c->script = nullptr;
    c->reactionTimer = 0;
    c->scriptId = (u8)action_w();
}

void action_releaseCarried() {
    Character* c = action_carried();
    if (c != nullptr) {
        c->speed = 0.0f;
        c->ownerSlotPlus1 = 0;
        c->velY = 0.0f;
        // All motion is cleared, so the character is let go on the spot instead of being thrown.
        c->lastGroundY = LOST_GROUND_Y;
        c->gravity = (float)CARRIED_RELEASE_GRAVITY;
        c->carriedBy = 0;
    }
    // Cleared even when the link turned out not to be valid, so a stale value does not stay
    // behind.
    character_current->carrying = 0;
}

void action_throwCarried() {
    Character* ch = character_current;
    Character* c = action_carried();
    if (c != nullptr) {
        c->speed = 18.0f;
        c->velY = 40.0f;
        c->gravity = (float)CARRIED_RELEASE_GRAVITY;
        c->carriedBy = 0;
        c->ownerSlotPlus1 = 0;
        c->scriptHeading = ch->heading;
        // This kind is put down rather than thrown, so the speeds given above are zeroed again;
        // the test must follow them.
        if (c->kind == THROWN_KIND_STILL) {
            c->flagsB |= FLAGS_STILL;
            c->speed = c->velY = c->gravity = 0.0f;
        }
        AnimationState* state = (AnimationState*)c->anim;
        if (state != nullptr) state->animNumber[0] = THROWN_ANIMATION;
        // character_playAnimKey takes no key as an argument, so the key is looked up and stored
        // before the call.
        c->animKey = (u8)character_findAnimKey(THROWN_ANIM_KEY, c);
        c->lastGroundY = LOST_GROUND_Y;
        c->animId = -1;
        character_playAnimKey(character_slotOf(c), c);
        c->flagsC |= CONTROL_THROWN;
    }
    ch->carrying = 0;
}

void action_dropCarried() {
    Character* ch = character_current;
    // Worked out before carrying is cleared. Unlike action_carried, this does not ask whether the
    // other character's carriedBy agrees.
    s32 slot = (s32)ch->carrying - CARRY_SLOT_BASE;
    if (ch->carrying == 0) return;
    ch->carrying = 0;
    if (slot >= 0 && slot < CHARACTER_SLOTS) {
        Character* c = &characters[slot];
        // Replaces every flag the carried character had, rather than adding to them.
        c->flagsB = DROPPED_FLAGS;
        c->carriedBy = 0;
        c->ownerSlotPlus1 = 0;
        c->scriptHeading = ch->heading;
        c->script = nullptr;
        c->reactionTimer = 0;
        c->scriptId = DROPPED_SCRIPT;
        // As a signed 16-bit angle this is -8192, a fixed heading that does not depend on the
        // carrier; only scriptHeading is taken from it.
        c->heading = (s16)DROPPED_HEADING;
    }
    // Plays whenever carrying was nonzero, even if its slot was out of range.
    character_playAnimationCurrent(DROPPED_ANIMATION, 1.0f, 5.0f);
}

// The related character (when it hangs from an owner) is let go with a hit
// of the argument's record and flies off along the current heading + w.
void action_throwRelated() {
    Character* ch = character_current;
    if (ch->relatedSlot >= CHARACTER_SLOTS) return;
    Character* r = &characters[ch->relatedSlot];
    if (r->ownerSlotPlus1 == 0) return;
    ch->carrying = 0;
    // The guard is 0 for the length of the hit and set to 20 only afterwards, so this order
    // matters.
    r->guardTimer = 0;
    // The mask passes bits 0 to 7 and 16 to 23 as the hit; bit 30 is read separately below.
    character_hit(r, (s32)(action_argument & RELATED_HIT_MASK), 0, character_currentSlot);
    r->lastGroundY = (action_argument & RELATED_KEEP_Y) != 0 ? ch->posY : RELATED_DROP_Y;
    r->guardTimer = RELATED_GUARD;
    // The cast keeps 16 bits, so only the low half of w turns the heading, and its low byte is
    // shared with the hit.
    r->scriptHeading = (s16)(ch->heading + (s32)action_argument);
}

static Character* action_target() {
    u8 t = character_current->targetSlot;
    return t < CHARACTER_SLOTS ? &characters[t] : nullptr;
}

void action_linkTargetToSelf() {
    Character* t = action_target();
    if (t == nullptr) return;
    t->ownerSlotPlus1 = (u8)(character_currentSlot + 1);
    // The upper half is sign-extended here, while action_grabTarget takes it unsigned: 0xFFFF
    // becomes 0xFFFFFFFF here and stays 0x0000FFFF there.
    t->carryPose = (u32)(s32)(s16)(action_argument >> 16);
    t->childKeepsScale = LINK_FREE;
}

// The target hangs from joint w >> 16 of the current character and runs
// script w & 255 (only with a target slot other than 0, or in multiplayer).
void action_grabTarget() {
    Character* ch = character_current;
    // Slot 0 is player 1's character, which is not grabbed this way in single player.
    if (ch->targetSlot == 0 && game_multiplayer == 0) return;
    Character* t = action_target();
    if (t == nullptr) return;
    t->childKeepsScale = LINK_FREE;
    t->ownerSlotPlus1 = (u8)(character_currentSlot + 1);
    t->guardTimer = GRAB_GUARD;
    t->scriptId = (u8)action_argument;
    t->carryPose = action_argument >> 16;
    t->reactionTimer = 0;
    t->script = nullptr;
    // The body's shape factors go back to neutral and its radius and height to 0, so while held it
    // has no size of its own.
    t->radiusPerHeight = t->heightPerRadius = t->bodySquash = t->bodyStretch = 1.0f;
    t->radius = 0;
    t->height = 0;
    charfx_grabHook(ch, t);
}

// Player 1's character, held by the current one (w = 0: only while it is
// grabbed by the current character's first child), is let go with the
// current character's release motion and plays its release animation.
// (The game also sets bit 0x400 of a "release word" of the player record;
// the record holds no such word and nothing reads it.)
void action_releaseHeldPlayer() {
    Character* ch = character_current;
    Character* p = &characters[0];
    CharacterEventFields* f = character_events(ch);
    if (action_argument == 0) {
        Character* child = character_findChild(ch, 0);
        // grabSlot holds slot + 1, so the child's slot is raised by 1 to compare. If another
        // character holds the player, nothing is released.
        if (child == nullptr || p->grabSlot != character_slotOf(child) + 1) return;
        p->lastGroundY = RELEASED_PLAYER_Y;
        // Half a turn away from the current character's script heading.
        p->scriptHeading = (s16)(ch->scriptHeading - 0x8000);
    } else {
        if ((s32)ch->scriptVar[1] > RELEASE_STILL_VAR) {
            // Must come before holdMotion is copied below: it takes away the forward speed, and
            // the stored value stays 0 for later releases.
            f->holdMotion[2] = 0.0f;
        } else if (ch->zoneIndex != 0) {
            // Used only with script variable 1 at 112 or less and a nonzero zone; otherwise the
            // player keeps its last ground height and heading.
            p->lastGroundY = p->posY + 800.0f;
            p->scriptHeading = ch->scriptHeading;
        }
        ch->scriptVar[0] = RELEASE_VAR_A;
    }
    // holdMotion holds vertical speed, gravity and forward speed, in that order.
    p->velY = f->holdMotion[0];
    p->gravity = f->holdMotion[1];
    p->speed = f->holdMotion[2];
    character_events(p)->releaseFlag = 1;
    character_playAnimation(p, RELEASE_ANIMATION, 0, 1.0f, 2.0f, 6.0f, 0.0f);
    if (p->brain != nullptr) p->brain->holdFlag = 1;
}

void action_setChildFlag() {
    u8 owner = (u8)(character_currentSlot + 1);
    for (s32 slot = 0; slot < OWNED_SLOTS; slot++) {
        Character* c = &characters[slot];
        // The low byte of w picks the child by its tag, among owned characters in slots 0 to 24.
        if (c->classId == 0 || c->ownerSlotPlus1 != owner || character_events(c)->childTag != (u8)action_argument)
            continue;
        // Bit 0 is replaced by that of w >> 8; higher bits there can be set but not cleared.
        c->childKeepsScale = (u8)((c->childKeepsScale & ~LINK_ON) | (action_argument >> 8));
        // Stops at the first match, so a second child with the same tag is left as it was.
        return;
    }
}

void action_dropChild() {
    Character* c = character_findChild(character_current, 0);
    if (c != nullptr) character_dropHeldChild(c, character_current);
}

void action_fadeChild() {
    Character* c = character_findChild(character_current, 0);
    // Bits 8 to 15 come before the low byte in this call, the reverse of action_fade, and the
    // first value is fixed at 2.
    if (c != nullptr) character_setFade(c, 2, (s32)((action_argument >> 8) & 255), (s32)(action_argument & 255), 0);
}

void action_childrenRunScript() {
    u8 owner = (u8)(character_currentSlot + 1);
    // Every owned child in the first 25 slots gets the script, whatever its tag. Unlike
    // action_setCarriedScript, this leaves reactionTimer alone.
    for (s32 slot = 0; slot < OWNED_SLOTS; slot++) {
        Character* c = &characters[slot];
        if (c->classId == 0 || c->ownerSlotPlus1 != owner) continue;
        c->script = nullptr;
        c->scriptId = (u8)action_w();
    }
}

void action_ownerRunsScript() {
    u8 o = character_current->ownerSlotPlus1;
    // 0 means no owner; the upper bound allows CHARACTER_SLOTS itself because the value is slot +
    // 1.
    if (o == 0 || o > CHARACTER_SLOTS) return;
    characters[o - 1].script = nullptr;
    characters[o - 1].scriptId = (u8)action_w();
}

void action_freeById() {
    Character* c = character_findById((s32)(action_argument & 255));
    if (c != nullptr) character_free(c, 0);
}

void action_freeOwnedById() {
    Character* c = character_findById((s32)(action_argument & 255));
    // Frees the character only while it still has an owner, where action_freeById does not ask.
    if (c != nullptr && c->ownerSlotPlus1 != 0) character_free(c, 0);
}

void action_unlinkById() {
    Character* c = character_findById((s32)(action_argument & 255));
    if (c != nullptr) c->ownerSlotPlus1 = 0;
}

void action_wakeKind83() {
    for (s32 slot = 0; slot < CHARACTER_SLOTS; slot++) {
        Character* c = &characters[slot];
        if (c->classId == 0 || c->kind != KIND_WAKES) continue;
        if (c->moveAnim == WAKE_ANIMATION) c->scriptWait = 0;
        // The search ends at the first character of this kind, even if it is playing another
        // animation and was not woken.
        return;
    }
}

void action_attachSet() {
    CharacterBrain* b = character_current->brain;
    character_attachSet(character_current, action_w(), 0, 1.0f);
    if (b == nullptr) return;
    CharacterBrainMore* more = character_brainMore(b);
    // Only state 1 moves on to 2; other states are kept until action_detachSet puts them back to
    // 0.
    if (more->attachState == ATTACH_STATE_SET) more->attachState = ATTACH_STATE_EXTENDED;
}

void action_detachSet() {
    character_detachSet(character_current, action_w());
    if (character_current->brain != nullptr) character_brainMore(character_current->brain)->attachState = 0;
}

void action_fade() {
    // The first value is in bits 16 to 23, followed by the low byte and then bits 8 to 15.
    character_setFade(character_current, (s32)((action_argument >> 16) & 255), (s32)(action_argument & 255),
                      (s32)((action_argument >> 8) & 255), 0);
}

void action_setCollisionRadius() { character_setCollisionRadius(character_current, (s16)action_w()); }
void action_setCollisionHeight() { character_setCollisionHeight(character_current, (s16)action_w()); }

// A quake preset past the table starts nothing.
void action_screenFlash() { player_startCameraQuake(0, action_w(), 1); }

// Attachment 60 of the current character lasts 2400 more ticks.
void action_extendAttachment60() {
    Attachment* a = attach_find(character_current, ATTACHMENT_EXTENDED, 0);
    // Overwrites the time left instead of adding to it, so repeated events do not pile up.
    if (a != nullptr) a->lifetime = ATTACHMENT_EXTENDED_TIME;
}
