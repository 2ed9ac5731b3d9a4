// The behaviour update of the scripted characters, in its stages: the script
// step, the target of the target modes (with the chase and flee warnings and
// the attack trigger), the sight tests (watched characters and player 1), the
// goal, the steering with its turn animations, the arrival at path points,
// and the heading and speed. A script switch always sets the script and a
// wait of 0, so the next script step starts the new script at once.
//
// Angles: headings are 16-bit; "direction + 0x4000" (math_angleOfVector) is
// the heading that faces a point. The sight and view cones compare byte angles
// (the heading >> 8) modulo 256.
#include "game/characters/character_behaviour.h"

#include <cmath>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_route.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_slots.h"
#include "game/core/math_trig.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_status.h"
#include "game/characters/character_death.h"
#include "game/collision/lookat.h"
#include "game/core/geometry.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/script.h"

// Runs one thinking step for each call of character_updateBehaviour, passing a BehaviourStep
// through the stages. behaviour_begin steps the script and fills the shared values; then either
// behaviour_targetMode picks the goal, or the sight and goal stages do. The approach turns that
// goal into scriptHeading, a distance and a speed factor, which steering, arrival and the heading
// and speed stage read and change in that order. Stages answer the script by setting scriptWait to
// 0 or by switching the script, and both are picked up by the next script_step. The standing modes
// skip steering and arrival.
const TurnPreset turnPresets[TURN_PRESETS] = {
    {16, 0, 48, {4, 5}, {2, 3}, 255, {2, 3}},        {32, 3, 255, {6, 5}, {6, 5}, 255, {6, 5}},
    {32, 0, 64, {10, 11}, {4, 3}, 112, {8, 9}},      {14, 0, 32, {4, 3}, {2, 1}, 255, {2, 1}},
    {32, 255, 64, {5, 4}, {5, 4}, 255, {5, 4}},      {21, 0, 48, {12, 13}, {12, 13}, 255, {12, 13}},
    {40, 255, 104, {5, 4}, {13, 16}, 255, {13, 16}}, {64, 0, 255, {5, 4}, {5, 4}, 255, {5, 4}},
    {16, 0, 21, {11, 12}, {16, 15}, 255, {16, 15}},  {22, 0, 255, {5, 4}, {5, 4}, 255, {5, 4}},
    {32, 0, 255, {9, 8}, {9, 8}, 80, {18, 18}},      {96, 255, 96, {13, 16}, {13, 16}, 255, {13, 16}},
};

// The letter names the word a bit belongs to, flagsA, flagsB or flagsC. The same bit recurs with
// another meaning: bit 0 is FLAGA_NO_MOVE in one word and FLAGC_WATCH_SLOT in another.
enum : u32 {
    FLAGA_NO_MOVE = 1u << 0,         // no turning by rate, and speed 0
    FLAGA_WAKE_BITS = 0xEu,          // bits 1-3: what wakes the script at the animation's end
    // The value 4 inside the three-bit field, so 8. Clear FLAGA_WAKE_BITS before setting it, or
    // leftover bits would form another value.
    FLAGA_WAKE_AT_END = 4u << 1,
    FLAGA_NO_ARRIVAL_WAKE = 1u << 4,
    FLAGA_KEEP_HEADING = 1u << 6,    // the script heading does not follow the goal
    FLAGA_SLOW_TURN = 1u << 9,
    FLAGA_THINK_ON_GROUND = 1u << 12,
    FLAGA_NO_WEAVE = 1u << 14,
    FLAGB_FACE_TARGET = 1u << 17,
    FLAGB_MOMENTUM = 1u << 18,
    FLAGB_FLYING = 1u << 19,
    FLAGC_WATCH_SLOT = 1u << 0,
    FLAGC_NO_PLAYER_SIGHT = 1u << 2,
};

enum : s32 {
    CLASS_PLAYER = 1,
    TARGET_REMEMBERED = 0x80,       // rememberedTarget: slot | this bit
    PLAYER_SLOTS = 4,
    SIGHT_UNLIMITED = 255,
    CHASE_UNLIMITED = 255,
    WATCH_COOLDOWN = 5,
    TURN_ANIMATION_WAIT = 20000,
    ANIM_STATUS_SNAPPED = 1 << 3,   // set at a snap to a path point
    KIND_NO_WARNINGS = 22,
    KIND_CHASE_ANY_DISTANCE = 33,
    KIND_CHASE_ANY_SPEED = 83,
    KIND_VERTICAL_CHASE = 8,
    KIND_LOOK_AT_SIGHT = 158,
    MAP_LOW_FLYERS = 38,
    CHASED_WARNING = 10,
    APPROACH_WARNING = 6,
};

// A squared distance, about 31600 units. The sight test for player 1 has its own cap of 1e8, so
// unlimited sight of that player ends at 10000 units.
static const float SIGHT_FAR = 1e9f;
// A plain distance, not a squared one, because behaviour_attackTrigger compares it with d
// directly.
static const float CHASE_FAR = 3e6f;

// The working values of one thinking step.
struct BehaviourStep {
    Character* ch;
    s32 mode;        // the working mode
    // Kept beside mode because the variants folded into MOVE_CHASE or MOVE_PATH still differ in
    // the lead, the territory check and the weave.
    s32 rawMode;     // moveMode itself
    // The largest change of headingTarget in this step, in 16-bit angle units; it also limits the
    // pitch change.
    u16 turnStep;
    s32 headingRate;
    float sight2;
    const CharacterKindData* kind;
    SpawnRoute* route;
    s32 entries;     // route entries, the territory header included
    Character* target;
    float goal[3];
    float s;         // the speed factor
    // Distance to the goal before this step's move; height counts only with MOVEF_3D.
    float dist;
    float walk;
    // The turn still needed before this step's turning, as a byte angle from 0 to 127.
    s32 turn;
};

// Used for a kind without a record, so the stages need no null test. Its sight width of 0 makes
// the cone tests fail, and its sharp-turn limit of 0 makes a turn of one byte step or more count
// as sharp.
static const CharacterKindData behaviour_noKindData = {};

// The lookup depends on the current character, so switching another character's script needs a
// CharacterScope around the call, as in behaviour_watch.
static void behaviour_runScript(Character* ch, s32 id) {
    ch->script = script_find(id);
    ch->scriptWait = 0;
}

// The range is tested first because a shift by a negative count or by 32 and more is undefined;
// such modes belong to no set.
static bool behaviour_modeIn(s32 mode, u32 modes) { return mode >= 0 && mode < 32 && ((modes >> mode) & 1); }
template <typename... Modes>
static constexpr u32 behaviour_modes(Modes... modes) {
    // Modes 1 and 3 give 2 | 8 = 10. A mode must be below 32 to have a bit here.
    return ((1u << modes) | ...);
}

// The byte-angle cone test: ((centre - angle) + half) mod 256 < width.
static bool behaviour_inCone(s32 centreByte, u16 angle, s32 width) {
    // With centre 0 and width 32, byte angles 241 to 255 and 0 to 16 pass: 241 gives 31, while 240
    // gives 32 and fails. Width 0 accepts nothing and a width above 255 accepts every direction.
    return ((centreByte + width / 2 - (angle >> 8)) & 0xFF) < width;
}

static float behaviour_distanceXZ(const float* a, float x, float z) {
    float dx = a[0] - x, dz = a[2] - z;
    return sqrtf(dx * dx + dz * dz);
}

// ---- the target of the target modes ----------------------------------------

static void behaviour_warnTarget(BehaviourStep& st, float d) {
    Character* ch = st.ch;
    CharacterBrain* brain = st.target->brain;
    bool playerTarget = ch->targetSlot < PLAYER_SLOTS;
    if (st.mode == MOVE_CHASE) {
        // A fast chaser wakes its script once the target is beyond 1.25 times the sight range: a
        // range of 80 units wakes it past 100.
        if (ch->moveSpeedFactor > 1.0f && sqrtf(st.sight2) < 0.8f * d) ch->scriptWait = 0;
        if (ch->kind != KIND_NO_WARNINGS && ch->scriptOnAttack != 0 && (d < 370.0f || ch->kind == KIND_CHASE_ANY_DISTANCE) &&
            playerTarget && (ch->speed > 15.0f || ch->kind == KIND_CHASE_ANY_SPEED) && brain != nullptr)
            brain->chasedWarning = CHASED_WARNING;
    } else if (st.mode == MOVE_FLEE && ch->kind != KIND_NO_WARNINGS) {
        // The bit is set when the two headings lie within a quarter turn of each other, so the
        // player is running the same way as the fleeing character. Equal headings give 0xC000,
        // which has the bit; opposite ones give 0x4000, which has not.
        if (d < 470.0f && playerTarget && ((ch->headingTarget - 0x4000 - st.target->headingTarget) & 0x8000) &&
            brain != nullptr)
            brain->approachWarning = APPROACH_WARNING;
    }
}

static float behaviour_chaseRange(const Character* ch) {
    // A range of 0 is never greater than a distance, so the attack trigger stays off during the
    // cooldown.
    if (ch->sightCooldown != 0) return 0.0f;
    if (ch->chaseRange == CHASE_UNLIMITED) return CHASE_FAR;
    // A chaseRange of 0 falls back to spawnByte28; both count in steps of 8 units.
    return (ch->chaseRange != 0 ? ch->chaseRange : ch->spawnByte28) * 8.0f;
}

static void behaviour_attackTrigger(BehaviourStep& st, float d) {
    Character* ch = st.ch;
    const Character* t = st.target;
    float r = behaviour_chaseRange(ch);
    if (ch->scriptOnAttack == 0 || !(r > d)) return;
    if (ch->kind == KIND_VERTICAL_CHASE && fabsf(t->posY - ch->posY) > r) return;
    if (ch->chaseVertical != 0 && character_slotOf(ch) != 0 &&
        fabsf(characters[0].posY - ch->posY) < ch->chaseVertical * 8.0f)
        return;
    if (ch->viewCone == 0) return;
    // The z difference is passed negated, character minus target, as for the other headings
    // computed here; swapping it would mirror the direction.
    u16 angle = math_angleOfVector(t->posX - ch->posX, ch->posZ - t->posZ);
    if (!behaviour_inCone((u16)ch->headingTarget >> 8, angle, ch->viewCone)) return;
    behaviour_runScript(ch, ch->scriptOnAttack);
}

// Step 11: modes that follow a character. False when the goal is chosen by the
// sight stage and the goal stage after it.
static bool behaviour_targetMode(BehaviourStep& st) {
    Character* ch = st.ch;
    Character* t = st.target;
    st.goal[0] = t->posX, st.goal[1] = t->posY, st.goal[2] = t->posZ;
    // The lead grows with distance: at 600 units with a divisor of 20 and a target speed of 10,
    // the goal lies 600 / 20 * 10 = 300 units ahead of the target. A divisor of 0 means no lead.
    if (st.rawMode == MOVE_CHASE_LEAD && ch->leadDivisor != 0) {
        float dx = t->posX - ch->posX, dy = t->posY - ch->posY, dz = t->posZ - ch->posZ;
        float lead[3];
        math_polarOffset(lead, t->headingTarget, 0.0f, sqrtf(dx * dx + dy * dy + dz * dz) / ch->leadDivisor * t->speed);
        st.goal[0] += lead[0], st.goal[1] += lead[1], st.goal[2] += lead[2];
    }
    // Measured to the goal, so with a lead the warnings and the attack range count from the point
    // ahead of the target.
    float d = behaviour_distanceXZ(st.goal, ch->posX, ch->posZ);
    behaviour_warnTarget(st, d);
    if (st.mode == MOVE_TARGET_3D) return false;
    // Subtracting the height above the ground compares the floors under the two characters, so a
    // jump alone does not wake the script.
    if ((ch->moveFlags & MOVEF_HEIGHT_GAP) &&
        fabsf((ch->posY - ch->heightAboveGround) - (t->posY - t->heightAboveGround)) > 30.0f)
        ch->scriptWait = 0;
    if (st.rawMode != MOVE_CHASE_ANYWHERE && !character_isSlotInTerritory(ch, ch->targetSlot)) ch->scriptWait = 0;
    if (behaviour_modeIn(st.mode, behaviour_modes(MOVE_CHASE, MOVE_STATION, MOVE_PATH_WATCH))) behaviour_attackTrigger(st, d);
    // These two modes still need the later stages: MOVE_PATH_WATCH takes its goal from the route
    // there, and both get the sight tests.
    return !behaviour_modeIn(st.mode, behaviour_modes(MOVE_PATH_WATCH, MOVE_TARGET_SIGHT));
}

// ---- sight -----------------------------------------------------------------

// The nearest living character of the watched kind within the watch radius
// and the cone of three times the kind's sight width; -1 when none.
static s32 behaviour_findWatched(const BehaviourStep& st) {
    const Character* ch = st.ch;
    s32 w = st.kind->scriptByte * 3;
    // Starts at the radius and shrinks with each match, so a radius of 0 finds no one and the
    // lower slot wins a tie.
    float best = ch->watchRadius * 8.0f;
    s32 found = -1;
    for (s32 slot = 0; slot < CHARACTER_SEARCH_SLOTS; slot++) {
        const Character* o = &characters[slot];
        if (o == ch || o->classId == 0 || o->health == 0 || o->kind != ch->watchKind || !(o->visibility & 1)) continue;
        float dx = o->posX - ch->posX, dz = o->posZ - ch->posZ;
        float d = sqrtf(dx * dx + dz * dz);
        if (!(d < best)) continue;
        u16 angle = math_angleOfVector(dx, -dz);
        // The cone covers w / 2 byte angles around the current heading: a scriptByte of 20 gives w
        // = 60, so 30 angles pass, from 14 below the heading to 15 above it.
        if (((w / 4 + ((u16)ch->heading >> 8) - (angle >> 8)) & 0xFF) >= w / 2) continue;
        best = d;
        found = slot;
    }
    return found;
}

static void behaviour_watch(BehaviourStep& st) {
    Character* ch = st.ch;
    if (ch->scriptOnWatch == 0) return;
    s32 slot = behaviour_findWatched(st);
    if (slot < 0) return;
    behaviour_runScript(ch, ch->scriptOnWatch);
    ch->rememberedTarget = (u8)(TARGET_REMEMBERED + slot);
    ch->targetSlot = (u8)slot;
    // Besides delaying the next sighting, this stops behaviour_playerSight, which runs next in the
    // same step, from replacing the script just chosen.
    ch->sightCooldown = WATCH_COOLDOWN;
    if (ch->scriptForWatched == 0) return;
    // The watched character's script is looked up as its own kind's.
    Character* watched = &characters[slot];
    const CharacterScope current(watched, slot);
    behaviour_runScript(watched, ch->scriptForWatched);
    watched->targetSlot = (u8)character_slotOf(ch);
}

// Kind 158 sees through a view box looking along its heading and pitch.
static bool behaviour_inLookAtBox(const Character* ch, const Character* p) {
    float along[3];
    // The length only fixes the viewing direction for the matrix; how far the character sees is
    // decided by the box test.
    math_polarOffset(along, ch->heading, ch->pitch, 9000.0f);
    FloatMatrix m;
    math_lookAtMatrix(&m, ch->posX, ch->posY, ch->posZ, ch->posX + along[0], ch->posY + along[1], ch->posZ + along[2],
                      0.0f, 1.0f, 0.0f);
    return math_pointInViewBox(&m, p->posX, p->posY, p->posZ, 80.0f, 80.0f, 0.0f, 4000.0f, 320.0f, 320.0f) != 0;
}

static bool behaviour_seesPlayer(const BehaviourStep& st, bool alert) {
    const Character* ch = st.ch;
    const Character* p = &characters[0];
    if (ch->speed < st.kind->bytes24[0] || !character_isSlotInTerritory(ch, 0)) return false;
    // Slot 0 is the character being looked for, so it must not see itself.
    if (character_slotOf(ch) == 0) return false;
    float dx = p->posX - ch->headPoint[0], dz = p->posZ - ch->headPoint[2];
    float d2 = dx * dx + dz * dz;
    // Kind 158 with specialState 0 ignores its sightRange and uses a fixed 360 units.
    float limit2 = ch->kind == KIND_LOOK_AT_SIGHT && ch->specialState == 0 ? 360.0f * 360.0f : st.sight2;
    if (!(d2 < limit2) || !(d2 < 1e8f)) return false;
    if (ch->sightVertical != 0) {
        // 0 skips the height test, 255 allows the same distance as the horizontal range, and other
        // values count in steps of 8 units.
        float vertical = ch->sightVertical == SIGHT_UNLIMITED ? sqrtf(st.sight2) : ch->sightVertical * 8.0f;
        if (!(vertical > fabsf(p->posY - ch->posY))) return false;
    }
    if (ch->kind == KIND_LOOK_AT_SIGHT) return behaviour_inLookAtBox(ch, p);
    // The tripled width may exceed 255, and the direction then no longer matters: 90 becomes 270.
    s32 w = st.kind->scriptByte * (alert ? 3 : 1);
    u16 angle = math_angleOfVector(p->posX - ch->headPoint[0], ch->headPoint[2] - p->posZ);
    return behaviour_inCone(ch->sightConeOffset + ((u16)ch->heading >> 8), angle, w);
}

static void behaviour_playerSight(BehaviourStep& st) {
    Character* ch = st.ch;
    if (ch->sightCooldown != 0 || st.mode == MOVE_TURN_ONLY || st.mode == MOVE_STAND_A) return;
    bool alert = ch->scriptOnSightAlert != 0;
    // The alert script takes precedence, and FLAGC_NO_PLAYER_SIGHT silences only the plain sight
    // script.
    if (!alert && !(ch->scriptOnSightPlayer != 0 && !(ch->flagsC & FLAGC_NO_PLAYER_SIGHT))) return;
    if (!behaviour_seesPlayer(st, alert)) return;
    behaviour_runScript(ch, alert ? ch->scriptOnSightAlert : ch->scriptOnSightPlayer);
    ch->targetSlot = 0;
    ch->rememberedTarget = TARGET_REMEMBERED;
}

static void behaviour_sight(BehaviourStep& st) {
    Character* ch = st.ch;
    // Counted down before the two sight tests, so a cooldown that behaviour_watch sets in this
    // step keeps its full length.
    s32 left = ch->sightCooldown - (s32)game_frameTicks;
    ch->sightCooldown = (s16)(left > 0 ? left : 0);
    behaviour_watch(st);
    behaviour_playerSight(st);
}

// ---- goal ------------------------------------------------------------------

// Route entry pathPoint + 1 (path point pathPoint); a point past the route
// reads its last entry.
static const SpawnRoute* behaviour_pathEntry(const BehaviourStep& st) {
    // Entry 0 is the territory header. With 4 entries, points 0 to 2 exist and point 5 reads entry
    // 3.
    s32 entry = st.ch->pathPoint + 1;
    if (entry >= st.entries) entry = st.entries - 1;
    return &st.route[entry];
}

// MOVE_CIRCLE_POINT passes the stored circleAngle, so the goal moves round by circleStep on each
// step. MOVE_STATION passes the target's heading, so circleStep is a fixed bearing relative to the
// target. The sum wraps as a byte: 250 + 10 gives 4.
static void behaviour_circleGoal(BehaviourStep& st, s32 angleByte) {
    Character* ch = st.ch;
    ch->circleAngle = (u8)(angleByte + ch->circleStep);
    float offset[3];
    math_polarOffset(offset, ch->circleAngle * 256, 0.0f, ch->circleRadius * 16.0f);
    st.goal[0] += offset[0], st.goal[1] += offset[1], st.goal[2] += offset[2];
}

static void behaviour_goal(BehaviourStep& st) {
    Character* ch = st.ch;
    const Character* t = st.target;
    if (st.mode == MOVE_TARGET_3D || st.mode == MOVE_TARGET_SIGHT) {
        st.goal[0] = t->posX, st.goal[1] = t->posY, st.goal[2] = t->posZ;
    } else if (st.mode == MOVE_STATION) {
        st.goal[0] = t->posX, st.goal[1] = t->posY, st.goal[2] = t->posZ;
        behaviour_circleGoal(st, (u16)t->heading >> 8);
    } else {
        const SpawnRoute* p = behaviour_pathEntry(st);
        st.goal[0] = p->x, st.goal[1] = p->y, st.goal[2] = p->z;
        if (st.mode == MOVE_CIRCLE_POINT) behaviour_circleGoal(st, ch->circleAngle);
    }
}

// ---- approach and steering ---------------------------------------------------

static void behaviour_approach(BehaviourStep& st) {
    Character* ch = st.ch;
    st.s = ch->moveSpeedFactor;
    float dx = st.goal[0] - ch->posX, dy = st.goal[1] - ch->posY, dz = st.goal[2] - ch->posZ;
    if (st.mode != MOVE_STAND_A && st.mode != MOVE_STAND_B) {
        // Close to its station the character stops and faces the target instead of the station
        // point. The closeness is the sum of both axis distances, not the straight line.
        if (st.mode == MOVE_STATION && (ch->moveFlags & MOVEF_STATION) && fabsf(dx) + fabsf(dz) < 100.0f) {
            ch->scriptHeading = (s16)math_angleOfVector(st.target->posX - ch->posX, ch->posZ - st.target->posZ);
            st.s = 0.0f;
        } else if (st.s >= 0.5f && !(ch->flagsA & FLAGA_KEEP_HEADING)) {
            ch->scriptHeading = (s16)math_angleOfVector(dx, -dz);
        }
    }
    st.dist = ch->moveFlags & MOVEF_3D ? sqrtf(dx * dx + dy * dy + dz * dz) : sqrtf(dx * dx + dz * dz);
    st.walk = ch->walkSpeed / 10.0f;
}

static void behaviour_sharpTurn(BehaviourStep& st) {
    Character* ch = st.ch;
    // ch->speed is still the speed of the previous step here, so zeroing st.s just before does not
    // hide a fast turn.
    if (ch->scriptOnSharpTurn != 0 && ch->speed > 15.0f) behaviour_runScript(ch, ch->scriptOnSharpTurn);
}

static void behaviour_steer(BehaviourStep& st, s16 oldHeadingTarget) {
    Character* ch = st.ch;
    if (st.mode == MOVE_FLEE) {
        // The approach aimed at the target, so half a turn points away from it.
        ch->scriptHeading = (s16)(ch->scriptHeading + 0x8000);
        // Weaves by 16 * 256 = 4096 units, 22.5 degrees, to either side; the side changes each
        // time scriptWait passes a multiple of 3200.
        if (!(ch->flagsA & FLAGA_NO_WEAVE)) ch->scriptHeading += (s16)((((ch->scriptWait / 100) & 0x20) - 0x10) * 256);
    }
    // The same 22.5 degrees, as 8 * 512, but the side changes every 1600 of scriptWait.
    if (st.rawMode == MOVE_PATH_WEAVE) ch->scriptHeading += (s16)((((ch->scriptWait / 100) & 0x10) - 8) * 512);
    if ((ch->flagsA & FLAGA_SLOW_TURN) && ch->slowTurnValue < 3.0f) st.turnStep = 0, st.headingRate = 0;
    float arrive = ch->arriveRadius * 8.0f;
    st.turn = character_turnHeadingTarget(ch, st.turnStep);
    s32 sharp = st.kind->bytes24[1];
    if (st.mode == MOVE_TURN_ANIMATION) {
        if (st.turn > sharp) {
            st.s = 0.0f;
            if (ch->scriptOnSharpTurn != 0 && ch->speed > 15.0f) {
                behaviour_runScript(ch, ch->scriptOnSharpTurn);
                ch->targetSlot = 0;
            }
        }
        // With both at 0 the later stages pass on no turn rate, and the pitch stays as it is while
        // the turn animation plays.
        st.turnStep = 0, st.headingRate = 0;
        return;
    }
    s32 p = ch->turnPreset;
    // Presets are numbered from 1, and 0 means none. On a path no turn animation starts inside the
    // arrival radius, because the next point is about to be chosen.
    if (p > 0 && p <= TURN_PRESETS && (st.mode != MOVE_PATH || st.dist > arrive) &&
        st.turn > turnPresets[p - 1].minimumTurn) {
        // Undoes the step just taken, so the animation starts from the heading that st.turn was
        // measured from. If the preset has no animation for this turn, headingTarget does not move
        // in this step.
        ch->headingTarget = oldHeadingTarget;
        character_startTurnAnimation(ch, st.turn, p - 1);
    }
    if (st.turn > sharp) {
        // Others stop until they have turned far enough, while a fleeing character keeps its speed
        // through the turn.
        if (st.mode != MOVE_FLEE) st.s = 0.0f;
        behaviour_sharpTurn(st);
    }
}

// The next path point in the walking direction, wrapped into the end and
// raised to pathStart. A route without points to step between (an end of 0)
// stays at pathStart.
static void behaviour_stepPathPoint(BehaviourStep& st) {
    Character* ch = st.ch;
    s32 end = ch->pathEnd != 0 ? ch->pathEnd : st.entries - 1;
    if (end <= 0) {
        ch->pathPoint = ch->pathStart;
        return;
    }
    // Adding the end keeps a backward step positive, and the mask lets a direction of 255 act as
    // -1. With an end of 4, point 3 goes forward to 4 + 4 = 8, which wraps to 0, and point 0 goes
    // back to 3.
    s32 next = ((ch->pathPoint + ch->pathDir + end) & 0xFF) % end;
    ch->pathPoint = (u8)(next < ch->pathStart ? ch->pathStart : next);
}

static void behaviour_arrive(BehaviourStep& st) {
    Character* ch = st.ch;
    if (st.mode != MOVE_PATH && st.mode != MOVE_PATH_WATCH) return;
    if (!(st.dist < ch->arriveRadius * 8.0f)) return;
    if (ch->moveFlags & MOVEF_SNAP) {
        ch->posX = st.goal[0];
        ch->posZ = st.goal[2];
        if (ch->moveFlags & MOVEF_3D) ch->posY = st.goal[1];
        // Also makes behaviour_pitchTowardGoal leave the pitch alone.
        ch->animStatus |= ANIM_STATUS_SNAPPED;
    }
    if (!(ch->flagsA & FLAGA_NO_ARRIVAL_WAKE)) ch->scriptWait = 0;
    // Comes after the snap, which needs the point just reached. st.goal keeps the old point, so
    // the new one counts from the next step.
    behaviour_stepPathPoint(st);
}

static void behaviour_fly(BehaviourStep& st) {
    Character* ch = st.ch;
    if (ch->flagsB & FLAGB_FLYING) {
        float h = st.goal[1] - ch->posY + 70.0f;
        // At a scale of 1 this lowers the aim from 70 to 25 units above the goal.
        if (game_currentMap == MAP_LOW_FLYERS) h -= 45.0f * ch->scaleY;
        float horizontal = behaviour_distanceXZ(st.goal, ch->posX, ch->posZ);
        u16 a = math_angleOfVector(horizontal, h);
        ch->climbRate = (s8)((s16)(a + 0x4000) / 200);
    } else if (ch->pitchStep != 0) {
        ch->climbRate = 0;
    }
}

static void behaviour_momentum(BehaviourStep& st, s16 oldHeadingTarget, float run) {
    Character* ch = st.ch;
    float want[3];
    math_polarOffset(want, ch->scriptHeading, 0.0f, st.s);
    // True when the wanted heading lies within a quarter turn of the heading before steering:
    // equal headings give 0x4000, with the top bit clear.
    bool ahead = !((oldHeadingTarget + 0x4000 - ch->scriptHeading) & 0x8000);
    float rate = st.s >= 1.0f && ahead ? st.walk : run;
    math_approachPoint2(&ch->momentumX, &ch->momentumZ, want[0], want[2], rate);
    // The heading follows the actual drift, replacing what steering chose, so the character slides
    // through its turns.
    ch->headingTarget = (s16)math_angleOfVector(ch->momentumX, -ch->momentumZ);
    ch->speed = 2.0f * sqrtf(ch->momentumX * ch->momentumX + ch->momentumZ * ch->momentumZ);
}

static void behaviour_headingAndSpeed(BehaviourStep& st, s16 oldHeadingTarget) {
    Character* ch = st.ch;
    s32 goalHeading = ch->scriptHeading;
    // Lets the body face the target while scriptHeading still leads the movement elsewhere.
    if (ch->flagsB & FLAGB_FACE_TARGET)
        goalHeading = math_angleOfVector(st.target->posX - ch->posX, ch->posZ - st.target->posZ);
    character_turnTowards(ch, st.headingRate, goalHeading);
    float run = ch->runSpeed / 10.0f;
    // The low two bits of hopSpeed also act as a frame mask: 5 hops only on even frames, while a
    // multiple of 4 hops whenever the character is on the ground.
    if (ch->hopSpeed != 0 && ch->heightAboveGround == 0.0f && (character_frameCounter & ch->hopSpeed & 3) == 0) {
        ch->animId = 255;
        ch->velY = ch->hopSpeed;
    }
    if (ch->flagsA & FLAGA_NO_MOVE) st.s = 0.0f;
    // Such a character moves only while it is in the air, so it pairs with the hop above.
    if ((ch->moveFlags & MOVEF_NO_GROUND_SPEED) && ch->heightAboveGround == 0.0f) st.s = 0.0f, st.walk = 1.0f;
    // This class gets only the speed factor; its speed, climb and momentum are not set here.
    if (ch->classId == CLASS_PLAYER) {
        ch->moveSpeedFactor = st.s;
        return;
    }
    behaviour_fly(st);
    if (ch->flagsB & FLAGB_MOMENTUM) behaviour_momentum(st, oldHeadingTarget, run);
    else character_approachSpeed(ch, st.turn, st.s, st.walk, run);
}

// A quarter of the way toward the goal's angle above the horizon, limited to
// the turn step.
static void behaviour_pitchTowardGoal(BehaviourStep& st) {
    Character* ch = st.ch;
    if (!(ch->moveFlags & MOVEF_3D) || (ch->animStatus & ANIM_STATUS_SNAPPED)) return;
    float horizontal = behaviour_distanceXZ(st.goal, ch->posX, ch->posZ);
    float want = atan2f(st.goal[1] - ch->posY, horizontal) * MATH_RAD_TO_DEG;
    if (want > 180.0f) want -= 360.0f;
    // From a pitch of 0 toward 40 degrees the step is 10, then cut to the limit; a turnStep of 512
    // allows about 2.8 degrees.
    float step = (want - ch->pitch) * 0.25f;
    float limit = math_headingToDegrees(st.turnStep);
    if (step > limit) step = limit;
    if (step < -limit) step = -limit;
    ch->pitch += step;
}

// ---- the update ----------------------------------------------------------------

static s32 behaviour_workingMode(s32 raw) {
    if (raw == MOVE_CHASE_14 || raw == MOVE_CHASE_ANYWHERE || raw == MOVE_CHASE_LEAD) return MOVE_CHASE;
    if (raw == MOVE_PATH_WEAVE) return MOVE_PATH;
    return raw;
}

static void behaviour_watchSlot(BehaviourStep& st) {
    Character* ch = st.ch;
    // Without a watched slot, this flag ends a chase or follow by waking the script on every step.
    if ((ch->flagsC & FLAGC_NO_PLAYER_SIGHT) && !(ch->flagsC & FLAGC_WATCH_SLOT) &&
        (st.mode == MOVE_CHASE || st.mode == MOVE_FOLLOW))
        ch->scriptWait = 0;
    // Being inside the territory is enough here: no cone, distance or cooldown is tested, and
    // FLAGC_NO_PLAYER_SIGHT does not block the sight script.
    if ((ch->flagsC & FLAGC_WATCH_SLOT) && (st.mode == MOVE_PATH || st.mode == MOVE_CIRCLE_POINT) &&
        character_isSlotInTerritory(ch, ch->watchSlot)) {
        behaviour_runScript(ch, ch->scriptOnSightPlayer);
        ch->targetSlot = ch->watchSlot;
        ch->rememberedTarget = (u8)(ch->watchSlot | TARGET_REMEMBERED);
    }
}

static bool behaviour_standStill(Character* ch) {
    ch->speed = 0.0f;
    character_startMoveAnimation(ch, 0.0f);
    // Returned so that behaviour_begin can end the step with this call.
    return false;
}

static bool behaviour_needsTarget(s32 mode) {
    return behaviour_modeIn(mode, behaviour_modes(MOVE_CHASE, MOVE_FLEE, MOVE_FOLLOW, MOVE_STATION, MOVE_TARGET_3D,
                                                  MOVE_PATH_WATCH, MOVE_TARGET_SIGHT));
}

// Steps 1 to 10: the script, and the values the later stages share. False
// when the step ends here.
static bool behaviour_begin(BehaviourStep& st) {
    Character* ch = st.ch;
    // Installed before the cutscene test, so the request is taken over even when the step ends
    // there.
    if (ch->pendingScriptId != 0) {
        behaviour_runScript(ch, ch->pendingScriptId);
        ch->pendingScriptId = 0;
    }
    if (cutscene_running != 0 && cutscene_isActorInCutscene(ch)) return false;
    // Must precede script_step, so that landing wakes the script in this same step.
    if ((ch->flagsA & FLAGA_THINK_ON_GROUND) && ch->heightAboveGround < 0.2f) ch->scriptWait = 0;
    script_step(ch);
    // Read after script_step, so a mode set by the script counts at once.
    st.rawMode = ch->moveMode;
    st.mode = behaviour_workingMode(st.rawMode);
    if (ch->reactionTimer != 0) return false;  // the reaction drives the character
    // turnRates[0] holds whole byte angles and turnRates[2] the 1/256 parts: 2 and 128 give 640
    // units at a frame factor of 100.
    st.turnStep = (u16)(character_frameFactor100 * (ch->turnRates[0] * 256 + ch->turnRates[2]) / 100);
    st.headingRate = ch->turnRates[1];
    st.route = character_spawnRoute(ch->spawnIndex, &st.entries);
    if (st.route == nullptr) return behaviour_standStill(ch);
    // A target slot past the table is no one: the modes that need a target
    // stand still, the others read their own position in its place.
    bool targetValid = ch->targetSlot < CHARACTER_SLOTS;
    if (!targetValid && behaviour_needsTarget(st.mode)) return behaviour_standStill(ch);
    st.target = targetValid ? &characters[ch->targetSlot] : ch;
    st.kind = character_kindDataOf(ch->kind);
    if (st.kind == nullptr) st.kind = &behaviour_noKindData;
    float sight = ch->sightRange * 8.0f;
    st.sight2 = ch->sightRange == SIGHT_UNLIMITED ? SIGHT_FAR : sight * sight;
    behaviour_watchSlot(st);
    // Applied after the script has run, so it wins over a factor set there.
    if (ch->speedOverride != 0) ch->moveSpeedFactor = ch->speedOverride;
    return true;
}

void character_updateBehaviour(Character* ch) {
    BehaviourStep st = {};
    st.ch = ch;
    if (!behaviour_begin(st)) return;
    // MOVE_STATION without MOVEF_STATION heads straight for the target and skips the sight stage;
    // with the flag it takes the circle point beside the target from behaviour_goal.
    bool followTarget =
        behaviour_modeIn(st.mode, behaviour_modes(MOVE_CHASE, MOVE_FLEE, MOVE_FOLLOW, MOVE_TARGET_3D, MOVE_PATH_WATCH,
                                        MOVE_TARGET_SIGHT)) ||
        (st.mode == MOVE_STATION && !(ch->moveFlags & MOVEF_STATION));
    bool goalChosen = followTarget && behaviour_targetMode(st);
    if (!goalChosen) {
        behaviour_sight(st);
        behaviour_goal(st);
    }
    behaviour_approach(st);
    // Saved before steering changes it: steering restores it for a turn animation, and the
    // momentum compares against it.
    s16 oldHeadingTarget = ch->headingTarget;
    if (behaviour_modeIn(st.mode, behaviour_modes(MOVE_TURN_ONLY, MOVE_STAND_A, MOVE_STAND_B))) {
        character_turnTowards(ch, ch->turnRates[1], ch->scriptHeading);
        ch->speed = st.s;
        // The target heading jumps to the wanted one at once; only the visible heading turns at
        // its rate.
        ch->headingTarget = ch->scriptHeading;
    } else {
        behaviour_steer(st, oldHeadingTarget);
        behaviour_arrive(st);
        behaviour_headingAndSpeed(st, oldHeadingTarget);
        if (ch->classId == CLASS_PLAYER) return;
    }
    character_startMoveAnimation(ch, st.walk);
    behaviour_pitchTowardGoal(st);
}

s32 character_turnHeadingTarget(Character* ch, s32 maxStep) {
    // The 16-bit difference takes the short way round: from 0xF000 to 0x1000 it is +0x2000.
    s16 diff = (s16)(ch->scriptHeading - ch->headingTarget);
    s16 step = 0;
    if (!(ch->flagsA & FLAGA_NO_MOVE) && maxStep != 0) {
        s32 size = diff < 0 ? -diff : diff;
        if (size > maxStep) size = maxStep;
        step = (s16)(diff < 0 ? -size : size);
        ch->headingTarget = (s16)(ch->headingTarget + step);
    }
    // Keeps the signed step actually taken, 0 when turning was blocked.
    ch->turnClampMax = step;
    // ~ instead of - keeps a half turn of -32768 in range: it becomes 32767, so the result is at
    // most 127.
    return (diff < 0 ? ~diff : diff) >> 8;
}

void character_startTurnAnimation(Character* ch, s32 turn, s32 presetIndex) {
    if (presetIndex < 0 || presetIndex >= TURN_PRESETS) return;
    const TurnPreset& p = turnPresets[presetIndex];
    // Tested from the largest down. A turn is at most 127, so a threshold of 255 is never passed
    // and leaves that column unused.
    const u8* column = turn > p.largeThreshold ? p.largeAnims : turn > p.mediumThreshold ? p.mediumAnims : p.smallAnims;
    // The first column is for negative turns. The sign must be read before scriptHeading is
    // overwritten below.
    u8 anim = column[(s16)(ch->scriptHeading - ch->headingTarget) < 0 ? 0 : 1];
    if (anim == 255) return;
    ch->script -= SCRIPT_INSTRUCTION_SIZE;  // the script repeats its instruction after the turn
    ch->scriptWait = TURN_ANIMATION_WAIT;
    ch->moveSpeedFactor = 0.0f;
    // Sends the next steps through the turn animation branch of behaviour_steer, so no second turn
    // animation starts over this one.
    ch->moveMode = MOVE_TURN_ANIMATION;
    ch->moveAnim = anim;
    ch->scriptHeading = ch->heading = ch->headingTarget;
    ch->flagsA = (ch->flagsA & ~FLAGA_WAKE_BITS) | FLAGA_WAKE_AT_END;
    ch->animEventIndex = 0;
}
