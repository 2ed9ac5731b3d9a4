// The player-controlled class (class 1). character_updateClassPlayer runs its
// stages in order: controls, the situations that take them away, steering,
// turning, speed, motion, floor and walls, landing, long falls, ledge grabs,
// deep water, sinking floors, very long falls and the locomotion animation.
// The controller record (character_controller) is the pad module's for a
// human player; inputs taken away are cleared in it for the rest of the
// handler and put back at its end, so the suppression lasts one handler run.
#include "game/characters/character_class_player.h"

#include <cmath>
#include <initializer_list>

#include "game/characters/animation.h"
#include "game/characters/character_actions.h"
#include "game/characters/character_behaviour.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_player_actions.h"
#include "game/characters/character_player_states.h"
#include "game/characters/character_services.h"
#include "game/characters/character_sounds.h"
#include "game/characters/character_tint.h"
#include "game/characters/character_update.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/characters/character_death.h"
#include "game/characters/character_slots.h"
#include "game/objects/moneyfx.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/reaction.h"
#include "game/characters/hit.h"
#include "game/collision/collision_floor.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_sweep.h"
#include "game/core/math_trig.h"
#include "game/flow/cutscene.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/mode.h"
#include "game/frontend/fade.h"
#include "game/levels/anim_sequence.h"
#include "game/levels/level_state.h"
#include "game/levels/scenery.h"
#include "game/levels/projectile.h"
#include "game/levels/eye_effects.h"
#include "game/particles/pad_state.h"
#include "game/player/action.h"
#include "game/player/player_aim.h"
#include "game/player/player_setup.h"
#include "game/player/action_entries.h"
#include "game/player/player_record.h"
#include "port_ram.h"

// Collects bits during one handler run: why inputs were taken away, and marks that steering or
// locomotion ran. readControls starts it afresh, and the end of character_updateClassPlayer tests
// it to decide whether the controller record is put back.
GAME_BSS2 u32 player_inputBlock;
// Where the head should turn. It is set back to 0 each run, so the head returns to the middle
// unless a later step asks for something else.
GAME_BSS2 s16 player_headTurnTarget;
// Share of the remaining head turn made per run: 4 means a quarter at frame factor 1. Zero leaves
// the head where it is.
GAME_BSS2 float player_headTurnDivisor;
// Cleared at the start of each run; a nonzero value keeps Z from choosing the crouch animation.
GAME_BSS2 u8 player_actionLock;
// The absolute heading the controls ask for. steer writes it, character_updateStagger may change
// it, and turn then moves headingTarget toward it.
GAME_BSS2 u16 player_targetHeading;

namespace {

// The floor surface table (kinds 0 to 21 of bits 0-4 of the surface word).
const SurfaceRow surfaceRows[SURFACE_TABLE_ROWS] = {
    {0, 0, 0},    {0, 0, 0},    {0, 0, 0},  {0, 0, 0},    {0, 0, 0},   {0, 0, 0},   {0, 0, 0},  // 0-6
    {45, -5, 50},                                                                             // 7
    {0, 0, 0},    {0, 0, 0},                                                                  // 8, 9
    {-6, 0, 90},  {-6, 0, 90},                                                                // 10, 11: mud
    {44, -6, 40},                                                                             // 12
    {0, 0, 0},                                                                                // 13
    {-100, 0, 0},                                                                             // 14: swallows
    {44, -4, 80},                                                                             // 15
    {0, 0, 0},    {0, 0, 0},                                                                  // 16, 17
    {44, -4, 80},                                                                             // 18
    {-100, 0, 30},                                                                            // 19: quicksand
    {0, 0, 0},                                                                                // 20
    {-64, 0, 64},                                                                             // 21
};
const SurfaceRow noSurface = {0, 0, 0};

constexpr u16 HOLD_IN_PLACE = 0x10;
constexpr u8 TINT_GUARD_MODE = 4;
// Floor and liquid heights below this stand for none at all.
constexpr float NO_FLOOR = -9000.0f;
constexpr u32 FLOOR_SOUND_KINDS = 6;  // bits 28-30 of the surface word; 6 and 7 mean none
constexpr u32 FLAGS_A_BIG_FALL_SEARCH = 0x100000;
constexpr u32 FLAGS_A_WALL_MOVED = 0x10000;
constexpr u32 FLAGS_B_CACHED_FLOOR = 0x2;
constexpr u32 FLAGS_B_MEETS_WALLS = 0x4;
constexpr u32 FLAGS_C_DROP = 0x02;
constexpr u32 FLAGS_C_THROW_POSE = 0x10;
// Its low seven bits are 1, so accelerate handles it together with movement state 1 and then tells
// the two apart.
constexpr u8 MOVE_STEER_ARC = 0x81;
// character_tickTimers counts soundCodeB down only from 1 to 249, so this value stays until
// something else clears it.
constexpr u8 SOUND_CODE_HOLD = 255;
constexpr s32 ANIM_BUMP = 122;
constexpr s32 ANIM_CROUCH = 22;
constexpr s32 ANIM_LEDGE_HANG = 66;
constexpr s32 ANIM_DIVE_IN = 209;
constexpr s32 ANIM_FALL_CRY = 207;
constexpr s32 ANIM_SLIDE_BACK = 257;
constexpr s32 ANIM_FALL = 56;
constexpr s32 ANIM_STUMBLE = 33;
// A carrying value from here on names a character slot: 103 is slot 3. Smaller nonzero values are
// no slot number.
constexpr u8 CARRY_SLOT_LINK_BASE = 100;
constexpr u32 SOUND_FALL_CRY = 0x2007E5;
constexpr u32 SOUND_DIZZY_HOP = 0xFF030170;
constexpr s32 CLASS_PLAYER = 1;

bool isAnyOf(s32 v, std::initializer_list<s32> list) {
    for (s32 x : list)
        if (v == x) return true;
    return false;
}

// Matches the byte counters it is taken from, so just the low 8 bits of the tick count are kept.
u8 byteTicks() { return (u8)game_frameTicks; }

// The state that one run of the handler carries from stage to stage.
struct PlayerFrame {
    Character* ch;
    CharacterBrain* brain;
    s32 slot;
    PadInput* pad;
    PadInput saved;        // the controller record as the handler found it
    bool computer;
    // Starts as the stick's or a fixed speed in steer, may be changed by the stagger, and is then
    // read by accelerate and the animation choice.
    float targetSpeed;
    s32 stickAngle;        // relative to character_viewHeading
    // Zero means no override; a hard bump against a wall sets it.
    s32 overrideAnim;
    float previousX, previousY, previousZ;
    float previousSurfaceY;
    bool wallsSwept;       // the wall collision ran this frame
};

// Empties the controller record itself, so every later stage sees an idle pad without having to
// ask. The raw button copies made in readControls are not touched.
void takeAllInputs(PlayerFrame& f, u32 why) {
    player_inputBlock |= why;
    f.pad->stickX = 0;
    f.pad->stickY = 0;
    f.pad->buttons = 0;
    player_buttonsPressed = 0;
}

// Removes just the named buttons, both held and newly pressed; the stick keeps working.
void takeButtons(PlayerFrame& f, u32 why, u16 buttons) {
    player_inputBlock |= why;
    f.pad->buttons &= (u16)~buttons;
    player_buttonsPressed &= (u16)~buttons;
}

// ---- 1. Controls ----

void readControls(PlayerFrame& f) {
    Character* ch = f.ch;
    CharacterBrain* brain = f.brain;
    // A slot without a pad port reads as nothing pressed, which also keeps the index inside
    // pad_pressed.
    const u16 pressed = f.slot < PAD_PORTS ? pad_pressed[f.slot] : 0;
    // The raw copies are taken before any stage removes a button.
    player_buttonsPressed = player_buttonsPressedRaw = pressed;
    player_buttonsHeldRaw = f.pad->buttons;
    player_headTurnDivisor = 4.0f;
    player_actionLock = 0;
    player_headTurnTarget = 0;
    player_inputBlock = INPUT_BLOCK_RAN;
    if (!f.computer) {
        // Copied before player_updateAim, which gets the address of the buttons and may change
        // them.
        brain->brainButtons = f.pad->buttons;
        // The aim flag: R held in an aiming state aims from the player's view.
        player_updateAim(ch, &f.pad->buttons);
        return;
    }
    // Behaviour runs first because the lines below copy the brain's stick and buttons into the pad
    // record. From there on a computer player goes through the same stages as a human one. During
    // a reaction behaviour is skipped, and what the brain already holds is used.
    if (ch->reactionTimer == 0) character_updateBehaviour(ch);
    f.pad->stickX = brain->stick[0];
    f.pad->stickY = brain->stick[1];
    f.pad->buttons = brain->brainButtons;
    player_buttonsPressed = brain->buttonsPressed;
    if (ch->player == nullptr) player_updateAim(ch, &f.pad->buttons);
    character_tickBrainTimers(ch);
}

// ---- 2 to 8. What takes the controls away ----

void applyViewZoom(PlayerFrame& f) {
    // Game mode 2 lets a dying player keep the inputs.
    if (f.slot >= playerCount || f.slot >= FADE_VIEWS || mode_number == 2) return;
    // The guard above has already limited the slot to the size of fade_views.
    const FadeView& view = fade_views[f.slot];
    if (view.irisFollow != 0 && view.irisValue > 0.75f) takeAllInputs(f, INPUT_BLOCK_VIEW_ZOOM);
}

// Lets the player break out of a reaction: bit 0 of escapeBits allows A, bit 1 a stick pushed to
// 15 or more. It runs after the view zoom check, so inputs taken there cannot trigger it.
void applyReactionEscape(PlayerFrame& f) {
    Character* ch = f.ch;
    if (ch->reactionTimer == 0 || ch->health == 0) return;
    const bool byA = (f.brain->escapeBits & 1) && (player_buttonsPressed & PAD_BUTTON_A);
    const bool byStick = (f.brain->escapeBits & 2) && character_stickMagnitude(f.pad) >= 15.0f;
    if (!byA && !byStick) return;
    // The reaction is updated at once with its time at zero, so the later stages of this run
    // already see the result.
    ch->reactionTime = 0;
    f.brain->reactionByte = 3;
    character_updateReaction(ch);
}

void applyRespawnGuard(PlayerFrame& f) {
    Character* ch = f.ch;
    CharacterBrain* brain = f.brain;
    // The strict comparison sends the last ticks to the other branch, so the guard never wraps
    // below zero: 3 left with 4 ticks ends it.
    if (brain->respawnGuard > byteTicks()) {
        brain->respawnGuard = (u8)(brain->respawnGuard - byteTicks());
        // The tint mode doubles as the mark that the guard tint is on, so the fade is not
        // restarted every run.
        if (ch->tintMode != TINT_GUARD_MODE) character_setTintFade(ch, 255, 255, 255, 191, TINT_GUARD_MODE);
    } else if (ch->tintMode == TINT_GUARD_MODE) {
        brain->respawnGuard = 0;
        character_stopTint(ch);
    }
    if (!isAnyOf((s32)game_currentMap, {26, 45, 48, 52, 63})) return;
    // C-down must be the only one of the three newly pressed; together with A or B it does not
    // count.
    if ((player_buttonsPressed & (PAD_BUTTON_A | PAD_BUTTON_B | PAD_BUTTON_C_DOWN)) != PAD_BUTTON_C_DOWN) return;
    // The cast drops the fraction, so a height below 1 counts as standing. velY must also be
    // negative.
    if ((s32)ch->heightAboveGround != 0 || ch->velY >= 0.0f || ch->soundCodeB != 0 || ch->carrying != 0) return;
    if (brain->pickUpBlock != 0 || brain->state != 0 || (brain->actionBase & 0x7F) == 3 || brain->heldCount == 0)
        return;
    brain->pickUpBlock = (game_currentMap == 26 || game_currentMap == 63 || ch->kind == 59) ? 5 : 1;
}

void applyDeathByHealth(PlayerFrame& f) {
    Character* ch = f.ch;
    if (ch->health != 0) return;
    // Renewed in every run without health, so the countdown in character_tickTimers cannot free
    // the character. While it is nonzero, steer gives a target speed of zero.
    ch->soundCodeB = 20;
    // The kill waits until no reaction is running and is not repeated once a death state is set.
    if (ch->reactionTimer != 0 || f.brain->deathState != 0) return;
    const u32 kind = ch->groundSurface & SURFACE_KIND_MASK;
    // Surfaces 14 and 19 pass death 13; the others pass 0.
    character_kill(ch, kind == 14 || kind == 19 ? 13 : 0);
}

// ---- 9. Steering ----

// The pitch input of the aiming states is the camera's; the handler only
// takes the buttons away that the state does not allow.
void applyIgnoredStick(PlayerFrame& f, s32 state) {
    Character* ch = f.ch;
    CharacterBrain* brain = f.brain;
    player_inputBlock |= INPUT_BLOCK_STICK_IGNORED;
    f.targetSpeed = 0.0f;
    const bool rHeld = (f.pad->buttons & PAD_BUTTON_R) != 0;
    // These states turn the body with the aim. aimYaw is a quarter turn behind the heading, hence
    // the 90: a yaw of 180 gives 270 degrees, which wraps to -16384 in the s16.
    if (isAnyOf(state, {2, 10, 18, 19, 52}) || (state == 16 && brain->jumpBlock) || (state == 22 && rHeld)) {
        ch->heading = ch->headingTarget = (s16)(s32)((brain->aimYaw + 90.0f) * MATH_DEG_TO_HEADING);
        takeButtons(f, INPUT_BLOCK_A, PAD_BUTTON_A);
    } else if (state == 9) {
    } else if (isAnyOf(state, {21, 38, 55, 56, 57, 58, 59, 20, 63})) {
        takeButtons(f, INPUT_BLOCK_A, PAD_BUTTON_A);
    } else {
        // A state not listed above loses both Z and A; state 9 keeps all its buttons.
        takeButtons(f, INPUT_BLOCK_Z, PAD_BUTTON_Z);
        takeButtons(f, INPUT_BLOCK_A, PAD_BUTTON_A);
    }
}

// Movement kind 0x81: the stick x turns headingTarget inside an arc and the
// speed is fixed.
void steerInArc(PlayerFrame& f) {
    Character* ch = f.ch;
    // A stick of 64 at frame factor 100 turns by -800, about 4.4 degrees.
    s32 turn = -((s32)f.pad->stickX * (s32)character_frameFactor100) / 8;
    ch->headingTarget = (s16)(ch->headingTarget + (s16)turn);
    // The limits are offsets from centre, not distances to either side of it. With these values
    // the allowed headings run from 0x8000 up through the wrap to 0x1000.
    s32 centre = 0x6000, width = 0xB000, edge = 0x2000;
    f.targetSpeed = 65.0f;
    if (game_currentMap == 6) {
        f.targetSpeed = 42.0f;
        // On this map the arc follows the character: centre is the bearing of the point x 2540, z
        // -160 as seen from where it stands.
        centre = math_angleOfVector(2540.0f - ch->posX, ch->posZ + 160.0f);
        width = 0xF000;
        edge = 0x8000;
    }
    // Masked to 0 to 0xFFFF so that the arc may cross zero. A heading of 0x2000 gives 0xC000,
    // beyond 0xB000, and is set to 0x1000.
    const s32 d = ((s32)(u16)ch->headingTarget - centre) & 0xFFFF;
    if (d > width) ch->headingTarget = (s16)((centre + width) & 0xFFFF);
    else if (d < edge) ch->headingTarget = (s16)((centre + edge) & 0xFFFF);
    // All three headings are set at once, and stickAngle is worked back from them, so turn
    // normally has nothing left to do.
    ch->scriptHeading = ch->heading = ch->headingTarget;
    f.stickAngle = (s16)(ch->headingTarget - character_viewHeading);
}

void applyDizzy(PlayerFrame& f) {
    Character* ch = f.ch;
    CharacterBrain* brain = f.brain;
    // The timer counts hundredths of a standard frame. It may drop below zero, which steer treats
    // as finished.
    brain->dizzyTimer = (s16)(brain->dizzyTimer - (s16)character_frameFactor100);
    if (player_buttonsPressed & (PAD_BUTTON_A | PAD_BUTTON_B)) {
        if (ch->heightAboveGround <= 0.0f) {
            ch->speed *= 0.4f;
            ch->velY = 10.0f;
            ch->gravity = 5.0f;
            ch->ruleSound = SOUND_DIZZY_HOP;
        }
        // Each press of A or B shortens the spell by four standard frames more, even in the air
        // where no hop is made.
        brain->dizzyTimer = (s16)(brain->dizzyTimer - 400);
    }
    if (ch->soundCodeB != 0) return;
    // With the stick almost idle the character staggers straight on instead of following a
    // meaningless angle.
    if (f.targetSpeed < 5.0f) f.stickAngle = (s16)(ch->headingTarget - character_viewHeading);
    // In turn this rate replaces every other limit, so steering stays slow while dizzy.
    brain->turnRate = 4;
    f.targetSpeed = 28.0f;
    // The sway completes a circle about every 21 ticks, since 12 times the clock wraps at 256. It
    // reaches 10240 to either side, about 56 degrees.
    const float phase = (float)((12u * character_tickClock) & 0xFF) * 2.0f * MATH_PI / 256.0f;
    brain->swayHeading = (s16)(s32)(math_sine(phase) * 10240.0f);
    brain->swayPhase = (u8)(brain->swayPhase + 16);
}

// The heading the controls ask for, snapped to the behaviour record's axis
// (or its opposite) within 45 degrees when moveOptions bit 1 is set.
void keepJumpHeading(PlayerFrame& f) {
    Character* ch = f.ch;
    CharacterBrain* brain = f.brain;
    // During a reaction the previous jumpHeading stays.
    if (ch->reactionTimer != 0) return;
    const float speed = f.computer ? ch->moveSpeedFactor : f.targetSpeed;
    const s32 angle = f.computer ? (s16)(ch->scriptHeading - character_viewHeading) : f.stickAngle;
    // Without speed the stick angle says nothing, so the current heading is taken.
    s16 wanted = speed <= 0.0f ? ch->heading : (s16)(character_viewHeading + angle);
    if (brain->moveOptions & 2) {
        // 45 degrees is 8192. With the axis at 0, a wish of 0x1000 snaps to 0. One of 0x3000 is
        // too far from both the axis and its opposite and stays as it is.
        const s32 limit = (s32)(45.0f * MATH_DEG_TO_HEADING);
        for (s32 axis : {(s32)brain->axisHeading, (s32)brain->axisHeading + 0x8000}) {
            const s32 diff = (s16)(wanted - (s16)axis);
            if (diff >= -limit && diff < limit) {
                wanted = (s16)axis;
                break;
            }
        }
        if (speed > 0.0f) f.stickAngle = (s16)(wanted - character_viewHeading);
    }
    brain->jumpHeading = wanted;
}

// Turns the stick into targetSpeed, stickAngle and player_targetHeading. Later steps override
// earlier ones: state, heading hold, dizziness, walk-in, then the speed cuts.
void steer(PlayerFrame& f) {
    Character* ch = f.ch;
    CharacterBrain* brain = f.brain;
    const s32 state = brain->state;
    // These defaults mean standing still and facing on; state 27 keeps them and takes no buttons
    // away.
    f.targetSpeed = 0.0f;
    f.stickAngle = (s16)(ch->headingTarget - character_viewHeading);
    if (state == 27) {
    } else if (isAnyOf(state, {2, 3, 10, 18, 19, 52}) || brain->jumpBlock) {
        applyIgnoredStick(f, state);
    } else {
        player_inputBlock |= INPUT_BLOCK_STEERS;
        if (brain->moveState == MOVE_STEER_ARC) {
            steerInArc(f);
        } else {
            f.stickAngle = (s16)math_angleOfVector((float)f.pad->stickX, (float)f.pad->stickY);
            f.targetSpeed = character_stickMagnitude(f.pad);
        }
        if (brain->headingHoldTimer > 0) {
            brain->headingHoldTimer = (s16)(brain->headingHoldTimer - (s16)character_frameFactor100);
            // Only the direction is held; the speed still comes from the stick.
            f.stickAngle = (s16)(ch->headingTarget - character_viewHeading);
        }
        if (brain->dizzyTimer > 0) applyDizzy(f);
    }
    if (brain->aimStance > 0) {  // startValue: the walk-in from the start point
        const s32 left = brain->aimStance - byteTicks();
        brain->aimStance = (s8)(left < 0 ? 0 : left);
        takeAllInputs(f, INPUT_BLOCK_WALK_IN);
        // A nonzero soundCodeB would set the speed to zero further down and stop the walk-in.
        ch->soundCodeB = ch->soundCodeA = 0;
        f.targetSpeed = 18.0f;
        f.stickAngle = (s16)(ch->headingTarget - character_viewHeading);
    }
    // Comes before the speed cuts, because a speed cut to zero would make it take the current
    // heading instead of the steered one.
    keepJumpHeading(f);
    // Zero means no change, not a stop. A speed of 40 at 75 percent becomes 30, and 24 when also
    // carrying.
    if (ch->speedPercent != 0) f.targetSpeed = f.targetSpeed * (float)ch->speedPercent / 100.0f;
    if (ch->carrying != 0) f.targetSpeed *= 0.8f;
    if (ch->soundCodeB != 0) f.targetSpeed = 0.0f;
    player_targetHeading = (u16)(character_viewHeading + f.stickAngle);
}

// ---- 10 and 11. Turning and speed ----

// Turns headingTarget toward the steered heading; returns the turn asked
// for in degrees (0 to 180).
float turn(PlayerFrame& f) {
    Character* ch = f.ch;
    CharacterBrain* brain = f.brain;
    const s32 diff = (s16)(player_targetHeading - (u16)ch->headingTarget);
    const float degrees = math_headingToDegrees(std::fabs((float)diff));
    // The angle is returned even when no turn is made, since accelerate hands it on to
    // character_approachSpeed.
    if (f.targetSpeed == 0.0f || diff == 0) return degrees;
    // Counted in steps of 256 heading units, about 1.4 degrees. Slow characters get 25; a faster
    // one turns more heavily, so speed 24 allows 10 steps, about 14 degrees.
    s32 limit = ch->speed < 5.0f ? 25 : (s32)((64.0f - ch->speed) * 0.25f);
    if (brain->turnLock) limit = 5;
    limit = limit * character_frameFactor100 / 100;
    if (ch->carrying != 0) limit = limit * 2 / 3;
    if (ch->liquidState != 0) limit /= 4;
    // Replaces the limit after the cuts for carrying and liquid, so those do not apply to a set
    // turnRate.
    if (brain->turnRate != 0) limit = brain->turnRate * character_frameFactor100 / 100;
    const s32 step = limit * 256;
    // Limits the turn in both directions, so the last step lands exactly on the wanted heading.
    const s32 move = diff > step ? step : (diff < -step ? -step : diff);
    ch->headingTarget = (s16)(ch->headingTarget + move);
    // The Character faces the direction it is steered to at once.
    ch->heading = ch->headingTarget;
    return degrees;
}

// Picks acceleration and braking by situation; the first match counts. Recoil and pauseFlag are
// tested last and replace what was chosen.
void accelerate(PlayerFrame& f, float turnDegrees) {
    Character* ch = f.ch;
    CharacterBrain* brain = f.brain;
    float accel, brake, target = f.targetSpeed;
    if ((brain->moveState & 0x7F) == 1) {
        accel = brain->moveState == MOVE_STEER_ARC ? 0.2f : (brain->holdFlag ? 0.27f : 0.8f);
        brake = 0.65f;
    } else if (ch->animId == ANIM_CROUCH) {
        // A crouching character cannot gain speed, only lose it.
        accel = 0.0f;
        brake = 3.2f;
        if (f.pad->buttons & PAD_BUTTON_Z) target = 0.0f;
    } else if (ch->carrying == 0 && ch->slideState == 0) {
        accel = brain->speedBoostTime > 0 ? 4.0f : 1.0f;
        brake = 2.5f;
    } else if (ch->carrying == 0) {
        // During a slide the stick neither speeds up nor holds the speed; it runs down toward
        // zero.
        accel = 0.0f;
        brake = 2.0f;
        target = 0.0f;
    } else {
        // Values below 100 name no slot and give -1, which the next line rejects before it indexes
        // the array.
        const s32 carried = ch->carrying >= 100 ? ch->carrying - 100 : -1;
        const bool light = carried >= 0 && carried < CHARACTER_SLOTS && characters[carried].kind == 19;
        accel = 0.75f;
        brake = light ? 0.75f : 2.5f;
    }
    if (brain->recoilTimer > 0) {
        accel = 1.0f;
        brake = 2.0f;
    }
    // Last, so that pauseFlag removes the braking whichever case was chosen.
    if (brain->pauseFlag) brake = 0.0f;
    character_approachSpeed(ch, turnDegrees, target, accel, brake);
}

// ---- 12 to 14. Motion, floor and walls ----

void move(PlayerFrame& f) {
    Character* ch = f.ch;
    CharacterBrain* brain = f.brain;
    if (brain->ropeState != 0) return;  // the rope carries the Character
    // A dive to a point uses its own movement step, and gravity is left out for it below.
    if (brain->diveState != 0) {
        character_updateDiveToPoint(ch);
    } else {
        character_integrateMotion(ch);
    }
    if (brain->pullTimer > 0) {
        brain->pullTimer = brain->pullTimer > byteTicks() ? (u8)(brain->pullTimer - byteTicks()) : 0;
        // Closes a fifth of the distance per run whatever the frame length: 50 away moves 10.
        ch->posX += (brain->pullX - ch->posX) * 0.2f;
        ch->posZ += (brain->pullZ - ch->posZ) * 0.2f;
    }
    cutscene_updateActor(ch, 0, -1);
    if (brain->diveState == 0) character_applyGravity(ch);
    character_pushApart(ch, f.slot);
}

// Returns the floor height and, on a full search, also refreshes the liquid height and the surface
// word.
float searchFloor(Character* ch) {
    float height = GROUND_NONE;
    const bool liquidKnown = ch->liquidSurfaceY > NO_FLOOR;
    // The remembered triangle is tried only when no liquid is known, because this shortcut does
    // not refresh the liquid height. If the triangle does not answer for the position, the full
    // search follows.
    if (!liquidKnown && (ch->flagsB & FLAGS_B_CACHED_FLOOR)) {
        float cached;
        if (collision_heightOnTri(nullptr, ch->groundTri, &cached, ch->posX, ch->posZ) != nullptr) return cached;
    }
    // With the flag set the search starts at 30000 instead of at the character's own height.
    const float from = (ch->flagsA & FLAGS_A_BIG_FALL_SEARCH) ? 30000.0f : ch->posY;
    collision_findFloorFullRangeEx(nullptr, ch->groundTri, &height, &ch->liquidSurfaceY, &ch->groundSurface, nullptr,
                                   0, ch, ch->posX, from, ch->posZ, from, 0);
    return height;
}

void findFloorAndWalls(PlayerFrame& f) {
    Character* ch = f.ch;
    CharacterBrain* brain = f.brain;
    ch->headingDeg = math_headingToDegrees((float)(s16)(ch->heading + 0x4000));
    float floor = searchFloor(ch);
    // A character that is hanging, on a rope, in prop contact or riding another is placed by
    // those, so the wall sweep must not push it.
    if ((ch->flagsB & FLAGS_B_MEETS_WALLS) && brain->hangTimer <= 0 && brain->ropeState == 0 &&
        ch->propContact == 0 && ch->ownerSlotPlus1 == 0) {
        const float beforeX = ch->posX, beforeZ = ch->posZ;
        // Taken before the sweep, because the sweep can change the position.
        const s32 movedAngle = math_angleOfVector(beforeX - f.previousX, beforeZ - f.previousZ);
        f.wallsSwept = true;
        // The sweep records the props it meets in their contact words: a
        // player walking into a door is what the door's touch waits for.
        if (collision_collideCharacterWalls(ch, 1, 1, f.previousX, f.previousY, f.previousZ) != 0) {
            ch->flagsA |= FLAGS_A_WALL_MOVED;
            // The sweep moved the character, so the floor found before may belong to another
            // place.
            floor = searchFloor(ch);
            const s32 after = math_angleOfVector(ch->posX - f.previousX, ch->posZ - f.previousZ);
            // Whole degrees in integers, not math_headingToDegrees: the fraction is dropped.
            const s32 turned = ((after - movedAngle) & 0xFFFF) * 360 / 65536;
            // The push counts as a bump when it reverses the movement to within 48 degrees of
            // straight back, at speed 10 or more and on the ground. A straight reversal gives 180.
            if (turned >= 132 && turned <= 228 && ch->speed >= 10.0f && ch->heightAboveGround <= 0.0f) {
                if (ch->speed > 14.0f) ch->speed = 14.0f;
                f.overrideAnim = ANIM_BUMP;
            }
        }
    }
    // The shift binds tighter than the mask, so this reads bits 28 to 30.
    const u32 sound = ch->groundSurface >> 28 & 7;
    character_floorSound = (u8)(sound < FLOOR_SOUND_KINDS ? sound : 0);
    ch->floorY = floor;
}

// ---- 15 to 20. Landing, falls, ledges, water and sinking ----

void land(PlayerFrame& f) {
    Character* ch = f.ch;
    CharacterBrain* brain = f.brain;
    if (brain->moveState == 2 || brain->reactionMark != 0) {
        // In these states a falling character is set down only if it is near the floor. With the
        // floor at 100, a height between 50 and 101 becomes 99; one further below is not lifted.
        if (ch->velY < 0.0f && ch->posY < ch->floorY + 1.0f && ch->posY > ch->floorY - 50.0f)
            ch->posY = ch->floorY - 1.0f;
        character_setGroundHeight(ch, ch->floorY);
    } else {
        character_playerLand(ch, ch->floorY);
    }
}

void countLongFall(PlayerFrame& f) {
    Character* ch = f.ch;
    CharacterBrain* brain = f.brain;
    if (ch->floorY < NO_FLOOR && ch->velY < -120.0f) {
        const s32 total = brain->fallCounter + byteTicks();
        // Held at 255, because a wrap to a small number would start the count again.
        brain->fallCounter = (u8)(total > 255 ? 255 : total);
        // More than 35 ticks of fast falling with no floor below costs a life. Any run that does
        // not meet the condition sets the count back to zero.
        if (brain->fallCounter > 35) action_playerLifeLost();
    } else {
        brain->fallCounter = 0;
    }
}

// Catches a falling character on a ledge found by this run's wall sweep. It must follow
// findFloorAndWalls and land, whose results it tests.
void grabLedge(PlayerFrame& f) {
    Character* ch = f.ch;
    CharacterBrain* brain = f.brain;
    if (brain->moveState != 0 || ch->heightAboveGround <= 5.0f) return;
    if (ch->propContact || ch->soundCodeB || brain->state || ch->reactionTimer || ch->liquidState || ch->carrying ||
        ch->slideState || brain->speedBoostTime > 0 || brain->recoilTimer > 0)
        return;
    // A fall of 450 or more is too long to be caught.
    if (ch->floorY < NO_FLOOR || ch->health == 0 || ch->lastGroundY - ch->posY >= 450.0f) return;
    // The sweep of this frame leaves a ledge's height (and its angle) on the
    // side where it found one; its heights start unset at each sweep.
    if (!f.wallsSwept) return;
    s32 side;
    // Side 0 is preferred; side 1 is accepted only below speed 10.
    if (collision_ledgeHeight[0] != LEDGE_NONE) side = 0;
    else if (collision_ledgeHeight[1] != LEDGE_NONE && ch->speed < 10.0f) side = 1;
    else return;
    // headingDeg was stored a quarter turn ahead of heading, so 90 is taken off again; side 1 adds
    // a further quarter turn.
    const float degrees = ch->headingDeg + collision_ledgeAngle[side] - 90.0f + (side ? 90.0f : 0.0f);
    // One unit is 360/256 degrees, so the heading drops to a multiple of 256: 135 degrees gives
    // 96, then 24576.
    const s32 byteAngle = (s32)(degrees / 1.40625f);
    ch->heading = ch->headingTarget = (s16)(byteAngle * 256);
    const float ledgeY = collision_ledgeHeight[side];
    ch->posX = collision_ledgeGrabX;
    ch->posZ = collision_ledgeGrabZ;
    ch->posY = ledgeY - 25.0f;
    // Together with soundCodeB this blocks a second grab, the wall sweep and the steering speed
    // while hanging.
    ch->propContact = 1;
    ch->speed = ch->velY = ch->gravity = 0.0f;
    ch->soundCodeB = SOUND_CODE_HOLD;
    character_playAnimation(ch, ANIM_LEDGE_HANG, 0, 1.0f, 1.0f, 0.0f, 0.0f);
    brain->ledgeState = 1;
    // While this is above zero the wall sweep is skipped; character_tickTimers counts it down.
    brain->hangTimer = 12;
}

void enterDeepWater(PlayerFrame& f) {
    Character* ch = f.ch;
    // Needs a known liquid surface more than 60 above the character, which must not be rising at 5
    // or more.
    if (ch->velY >= 5.0f || ch->liquidSurfaceY <= NO_FLOOR || ch->posY >= ch->liquidSurfaceY - 60.0f) return;
    // What follows happens once on entry; a character already in this state is left alone.
    if (ch->liquidState == 1) return;
    // Read first, because the animation is replaced further down.
    const bool fromDive = ch->animId == 59 || ch->animId == 60;
    ch->liquidState = 1;
    ch->headingTarget = ch->heading;
    ch->lastGroundY = ch->posY;
    ch->speed *= 0.5f;
    ch->reactionTimer = 0;
    if (ch->slideState == 2) {
        ch->heading = (s16)(ch->heading + 0x8000);
        ch->speed = 20.0f;
        ch->pitch = -30.0f;
    }
    ch->slideState = 0;
    if (fromDive) {
        ch->gravity = -2.4f;
        ch->velY *= 0.5f;
        ch->pitch = 89.0f;
    } else {
        ch->gravity = -3.0f;
        ch->velY *= 0.4f;
    }
    if (ch->health != 0) {
        character_playAnimation(character_current, ANIM_DIVE_IN, 0, 2.0f, fromDive ? 0.0f : 4.0f, 0.0f, 0.0f);
    } else {
        ch->soundCodeB = SOUND_CODE_HOLD;
        character_kill(ch, 4);
        // Set after character_kill. At 255 the handler does not choose actions as it does for
        // other running reactions.
        ch->reactionTimer = 255;
    }
}

void sinkAndAttack(PlayerFrame& f) {
    Character* ch = f.ch;
    character_easeSink(ch);
    // A surface row with base -100 and factor 0 passes this mark on the way to -100, so standing
    // in it long enough kills.
    if (ch->drawOffsetY < -93) {
        ch->health = 0;
        character_kill(ch, 3);
    }
    if (ch->attack != 0) character_performAttack(ch, 255);
}

void cryOnVeryLongFall(PlayerFrame& f) {
    Character* ch = f.ch;
    // The drop is counted from the last ground height and must be more than 600.
    if (ch->lastGroundY - ch->posY <= 600.0f || f.brain->deathState != 0) return;
    if (ch->liquidSurfaceY > NO_FLOOR || ch->animId == ANIM_SLIDE_BACK || ch->liquidState != 0) return;
    // Once the fall animation is playing the cry is not repeated, although the rest runs every
    // time.
    if (ch->animId != ANIM_FALL_CRY) {
        u32 word = SOUND_FALL_CRY;
        // The lookup works on a local copy and may reject the sound by returning zero.
        if (character_resolveSoundId(ch, &word, 0) != 0) character_playSound((s32)word, ch);
    }
    character_playAnimation(ch, ANIM_FALL_CRY, 0, 1.0f, 2.0f, 0.0f, 0.0f);
    // Renewed on each run of the fall, then counted down by character_tickTimers. Meanwhile it
    // blocks the steering speed and the walking animations.
    ch->soundCodeB = 200;
}

}  // namespace

// The result is never null, so callers can read the row without a test.
const SurfaceRow* character_surfaceRow(u32 groundSurface) {
    const u32 kind = groundSurface & SURFACE_KIND_MASK;
    // Kinds 22 to 31 fit the 5 bits but have no row: they read as a plain floor.
    return kind < SURFACE_TABLE_ROWS ? &surfaceRows[kind] : &noSurface;
}

void character_applySurface(Character* ch) {
    const SurfaceRow* row = character_surfaceRow(ch->groundSurface);
    // A percentage already set by something else is kept.
    if (row->speedPercent != 0 && ch->speedPercent == 0) ch->speedPercent = row->speedPercent;
    // Factor 0 means a fixed depth. Otherwise the depth depends on speed: base 45 and factor -5
    // give -22 when standing and -10 at speed 25, so running sinks less.
    if (row->sinkFactor == 0) ch->drawOffsetTarget = row->sinkBase;
    else ch->drawOffsetTarget = (s16)(s32)(((float)row->sinkBase - ch->speed) * (float)row->sinkFactor * 0.1f);
}

void character_easeSink(Character* ch) {
    const s32 diff = ch->drawOffsetTarget - ch->drawOffsetY;
    if (diff == 0) return;
    // The added 1 keeps small gaps closing: a gap of 100 moves 9, one of 5 moves 1. The limit
    // below stops at the target exactly.
    const s32 step = (diff < 0 ? -diff : diff) / 12 + 1;
    if (diff > 0) ch->drawOffsetY = (s16)(ch->drawOffsetY + (step > diff ? diff : step));
    else ch->drawOffsetY = (s16)(ch->drawOffsetY - (step > -diff ? -diff : step));
}

void character_applyFlagRequests(Character* ch) {
    if (ch->flagsC & FLAGS_C_THROW_POSE) {
        ch->soundCodeA = ch->soundCodeB = SOUND_CODE_HOLD;
        // Scripted characters also pass through here, but the pose belongs to the player class.
        if (ch->classId == CLASS_PLAYER) character_playAnimation(ch, 214, 0, 1.0f, 3.0f, 0.0f, 0.0f);
        ch->flagsC &= ~FLAGS_C_THROW_POSE;
    }
    // Without anything carried the request stays set and waits for a later run.
    if ((ch->flagsC & FLAGS_C_DROP) && ch->carrying != 0) {
        character_dropCarried(ch);
        ch->flagsC &= ~FLAGS_C_DROP;
    }
}

void character_tickTimers(Character* ch) {
    const u8 t = byteTicks();
    auto lower = [t](u8 v) { return v > t ? (u8)(v - t) : (u8)0; };
    // Values from 250 up are holds and are not counted down.
    if (ch->soundCodeB >= 1 && ch->soundCodeB <= 249) ch->soundCodeB = lower(ch->soundCodeB);
    ch->inputLockTimer = lower(ch->inputLockTimer);
    // 255 is kept here and for guardTimer as a value that does not run out.
    if (ch->animRequestCooldown != 255) ch->animRequestCooldown = lower(ch->animRequestCooldown);
    if (ch->guardTimer != 255) ch->guardTimer = lower(ch->guardTimer);
    // Counts handler runs, not ticks, unlike the timers around it.
    if (ch->hitCooldown > 0) ch->hitCooldown--;
    CharacterBrain* brain = ch->brain;
    // The timers below live in the brain, so a character without one is finished here.
    if (brain == nullptr) return;
    brain->attackCooldown = brain->attackCooldown > t ? (u16)(brain->attackCooldown - t) : 0;
    brain->recoilTimer = lower(brain->recoilTimer);
    brain->jumpGrace = lower(brain->jumpGrace);
    if (brain->hangTimer > 0) brain->hangTimer = (s8)(brain->hangTimer > (s8)t ? brain->hangTimer - (s8)t : 0);
}

void character_updateClassPlayer(Character* ch) {
    CharacterBrain* brain = ch->brain;
    // Without a brain or a controller record no stage could run, so the character is left
    // unchanged.
    if (brain == nullptr || character_controller == nullptr) return;
    PlayerFrame f{};
    f.ch = ch;
    f.brain = brain;
    f.slot = character_currentSlot;
    f.pad = character_controller;
    // Must be copied before any stage runs, since the stages write into the controller record.
    f.saved = *character_controller;
    f.computer = brain->aimMode != 0;
    f.previousX = ch->prevX;
    f.previousY = ch->prevY;
    f.previousZ = ch->prevZ;
    f.previousSurfaceY = ch->liquidSurfaceY;

    readControls(f);
    character_tickTimers(ch);
    applyViewZoom(f);
    applyReactionEscape(f);
    applyRespawnGuard(f);
    if (cutscene_player.actorLock != 0) takeAllInputs(f, INPUT_BLOCK_CUTSCENE);
    animSeq_tick(ch);
    character_applyFlagRequests(ch);
    // Ten or more above the ground the surface has no hold, so the drawn body rises back to its
    // normal height.
    if (ch->heightAboveGround < 10.0f) character_applySurface(ch);
    else ch->drawOffsetTarget = 0;
    if (ch->inputLockTimer != 0 || (ch->holdFlags & HOLD_IN_PLACE)) takeAllInputs(f, INPUT_BLOCK_SCRIPT);
    applyDeathByHealth(f);

    steer(f);
    // The stagger may change heading and speed, so it stands between steer, which sets them, and
    // turn, which uses them.
    if (brain->recoilTimer > 0 || brain->moveState == 3) {
        s32 heading = player_targetHeading, lean = 0;
        character_updateStagger(ch, &heading, &f.targetSpeed, &lean);
        player_targetHeading = (u16)heading;
    }
    // turn runs before the body of accelerate, so its turn limit depends on the speed left by the
    // previous run.
    accelerate(f, turn(f));
    // While a reaction runs an action may be chosen but no jump; 255 counts as no running reaction
    // here.
    if (ch->reactionTimer != 0 && ch->reactionTimer != 255) {
        character_selectAction(ch, f.pad->buttons, player_buttonsPressed, 0, ch->heightAboveGround);
    } else {
        character_playerJump(ch, f.pad);
    }
    if (ch->liquidState != 0) {
        const float change = ch->liquidSurfaceY - f.previousSurfaceY;
        character_updateSwimming(ch, change > 30.0f || change < -30.0f ? 0.0f : change);
    }
    move(f);
    // Must follow move and come before landing, ledge and water checks, which rely on the floor
    // height and wall results found here.
    findFloorAndWalls(f);
    character_updateSliding(ch, (u16)(character_viewHeading + f.stickAngle), ch->posX, ch->posZ);
    land(f);
    countLongFall(f);
    grabLedge(f);
    enterDeepWater(f);
    sinkAndAttack(f);
    cryOnVeryLongFall(f);
    character_selectLocomotionAnim(ch, f.targetSpeed, f.overrideAnim);

    const float dx = ch->posX - f.previousX, dz = ch->posZ - f.previousZ;
    // Measured from the final position, so wall pushes and ledge grabs are included; height is
    // not.
    brain->moveSpeed = 2.0f * std::sqrt(dx * dx + dz * dz);
    // A computer player's inputs were written into the same record, so it is put back for it in
    // every run.
    if ((player_inputBlock & INPUT_BLOCK_ALL) || f.computer) *character_controller = f.saved;
}

namespace {

// The seat animation of a Character riding another, by the owner's kind.
s32 seatAnimation(const Character* owner, const CharacterBrain* brain) {
    // The seat follows what the owner is doing, so that rider and mount match; owners of other
    // kinds share animation 15.
    switch (owner->kind) {
    case 12: return owner->animId == 12 ? 91 : (owner->animId == 13 ? 92 : 90);
    case 83: return owner->animId == 11 ? 162 : (owner->animId == 13 ? 163 : 140);
    case 33: return 361;
    case 138: {
        const bool raised = owner->actionState == 4;
        if (brain->mountFlag) return raised ? 848 : 847;
        return raised ? 420 : 417;
    }
    default: return 15;
    }
}

// Whether the movement states choose the animation (the movement-state
// chooser) rather than the walking table of an ordinary player.
bool walksByState(const Character* ch, const CharacterBrain* brain) {
    return brain->state != 0 || brain->moveHeadingTime > 0 || brain->moveState == 2 ||
           ch->carrying >= CARRY_SLOT_LINK_BASE || brain->altMoveTime > 0 || (brain->moveOptions & 3) != 0 ||
           brain->idleMode != 0;
}

}  // namespace

// v is the wanted speed, overrideAnim zero for none. The first matching case chooses animation,
// playback rate and blend; falling and stumbling can then replace that choice.
void character_selectLocomotionAnim(Character* ch, float v, s32 overrideAnim) {
    CharacterBrain* brain = ch->brain;
    if (brain == nullptr) return;
    // Done before the early returns, so the head keeps turning on a rope, in a seat or while busy.
    if (player_headTurnDivisor != 0.0f)
        brain->headTurn = (s16)(brain->headTurn +
                                (s32)((float)(player_headTurnTarget - brain->headTurn) * character_frameFactor /
                                      player_headTurnDivisor));
    if (brain->ropeState != 0) return;
    const s32 ownerSlot = ch->ownerSlotPlus1 - 1;
    if (ownerSlot >= 0 && ownerSlot < CHARACTER_SLOTS && ch->reactionTimer == 0) {
        character_playAnimation(ch, seatAnimation(&characters[ownerSlot], brain), 0, 1.0f, 6.0f, 0.0f, 0.0f);
        return;
    }
    if (ch->busyState != 0 || ch->reactionTimer != 0 || ch->liquidState != 0 || ch->soundCodeB != 0) return;
    player_inputBlock |= INPUT_BLOCK_LOCOMOTION;
    // Mixes wanted and actual speed, so the animation answers the stick before the body catches
    // up: wanted 20 at speed 10 gives 16, already a run.
    const float w = v * 0.6f + ch->speed * 0.4f;
    // Staying at -1 means that no movement was found, and the idle sequence starts at the end.
    s32 anim = -1;
    float speed = 1.0f, blend = 4.0f;
    const bool zHeld = character_controller != nullptr && (character_controller->buttons & PAD_BUTTON_Z);
    const bool belowSurface = ch->liquidSurfaceY > NO_FLOOR && ch->posY < ch->liquidSurfaceY;
    if (overrideAnim != 0) {
        anim = overrideAnim;
    } else if (zHeld && player_actionLock == 0 && brain->state == 0 && !brain->platformMove) {
        // Crawling can begin only out of the crouch or the crawl itself, so a moving character
        // crouches first.
        const bool crawling = ch->animId == ANIM_CROUCH || ch->animId == character_crawlAnimId();
        if (ch->moveSpeedFactor > 2.6f && crawling) {
            anim = character_crawlAnimId();
            speed = ch->moveSpeedFactor / 15.0f + 0.5f;
            blend = 5.0f;
        } else {
            anim = ANIM_CROUCH;
            speed = 1.5f;
            blend = 6.0f;
        }
    } else if (walksByState(ch, brain)) {
        // This chooser plays the animation itself, so the fall and stumble checks below are
        // skipped.
        character_pickLocomotionAnim(ch, 0, w, v, ch->speed);
        return;
    } else if (brain->platformMove && w > 1.0f) {
        const bool slow = ch->speed <= 23.0f;
        anim = slow ? 770 : 771;
        speed = slow ? ch->speed / 7.0f + 0.2f : ch->speed / 23.0f + 0.3f;
    } else if (brain->carryPoseA && w >= 5.0f) {
        anim = 43;
        speed = w / 12.0f;
    } else if (brain->carryPoseB && w >= 5.0f) {
        anim = 223;
        speed = w / 12.0f;
    } else if (belowSurface && ch->speed >= 1.0f) {
        anim = 139;
        // steer has already used speedPercent in this run, so the slower wading cannot count
        // before the next one.
        ch->speedPercent = 75;
        speed = w / 18.0f + 0.2f;
    } else if (w > 14.0f) {
        anim = game_currentMap == 4 ? 434 : 2;
        // The playback rate grows with speed so that the steps fit the ground covered: 23 gives
        // 1.8.
        speed = w / 23.0f + 0.8f;
    } else if (w > 6.0f) {
        anim = 1;
        speed = w * 0.125f + 0.3f;
    } else if (w > 1.0f) {
        anim = ch->kind == 128 ? 1 : 0;
        speed = w * 0.125f + 0.1f;
        blend = 15.0f;
    }
    if (ch->posY - ch->floorY > 60.0f) {
        // More than 60 above the floor the fall replaces any choice made so far.
        anim = ANIM_FALL;
        speed = 0.5f;
    } else if (ch->speed > 18.0f && ch->heightAboveGround <= 0.0f && v == 0.0f && character_floorSound == 0) {
        // Letting go of the stick at more than 18 on a plain floor. The sound code of 8 then holds
        // back steering and this choice for 8 ticks, so the stumble can play.
        anim = ANIM_STUMBLE;
        speed = 0.5f;
        blend = 3.0f;
        ch->soundCodeB = 8;
        ch->soundCodeA = 17;
    }
    if (anim < 0) {
        character_startIdleSequence();
        return;
    }
    character_playAnimation(ch, anim, 0, speed, blend, 0.0f, 0.0f);
}
