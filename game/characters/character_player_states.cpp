// Swimming, stagger, slides and tilt, and the dive to a point of a player
// Character (see character_player_states.h). Heights are in world units, y
// up; the swim level S lies 60 below the liquid surface, and D, twice the
// height above S - 170, measures how far up the water column the swimmer is.
#include "game/characters/character_player_states.h"

#include <cmath>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_death.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_services.h"
#include "game/characters/character_sounds.h"
#include "game/characters/character_update.h"
#include "game/characters/character_class_player.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/characters/character_death.h"
#include "game/collision/collision_nodes.h"
#include "game/core/math_trig.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/action.h"
#include "game/player/action_entries.h"
#include "port_calltrace.h"

// Changes position, pitch, heading and timers of one Character in place through four entry points
// that don't call each other. Swimming reads the stick, steers and, with LIQUID_DIVING, also
// handles current, surface movement, breath and buoyancy, with several early ways out. Sliding
// reads the floor into a SlopeReading, which its steps share together with slideState,
// slideContact and character_floorSound; their order counts, because one step restores the speed
// that a later one tests. The dive hands over to swimming once the Character is below the liquid
// surface.
static const float NO_LIQUID = -10000.0f;

enum : s32 {
    SOUND_GASP = 360,
    SOUND_DEEP_GASP = 423,
    SOUND_AIR_WARNING = 1177,
    ANIM_SURFACE_CLIMB = 34,
    ANIM_DROWNING = 40,
    ANIM_SWIM_LOCKED = 610,
    LIQUID_DIVING = 1,
};

// ---- Swimming ----

struct SwimLevels {
    float swim;   // S: the swim level
    float depth;  // D
};

// With a surface at 1000 the swim level is 940, and a posY of 940 gives a depth of 2 * (940 - 770)
// = 340. The result holds for the posY it was taken at, so a lift that matters to the depth needs
// a new reading.
static SwimLevels swim_levels(const Character* ch) {
    float s = ch->liquidSurfaceY - 60.0f;
    return {s, 2.0f * (ch->posY - (s - 170.0f))};
}

// Out of the liquid, back on foot.
static void swim_leave(Character* ch) {
    ch->playerWord = 0;
    ch->brain->animRequestBlock = 0;
    if (ch->health != 0) {
        ch->speedFlags = 0;
        ch->soundCodeA = 0;
        ch->soundCodeB = 6;
    }
    ch->liquidState = 0;
    ch->pitch = 0.0f;
    ch->gravity = 4.0f;
    ch->speed = 15.0f;
}

static void swim_drown(Character* ch) {
    ch->health = 0;
    if (ch->reactionTimer != 0) {
        ch->gravity = 0.0f;
        character_kill(ch, DEATH_KIND_DROWN_IN_REACTION);
    } else {
        character_kill(ch, DEATH_KIND_DROWN);
    }
}

// The air counter (playerWord) of a swimmer whose head is under the surface,
// or of one without health. t is the counter after this frame.
static void swim_holdBreath(Character* ch, u16 t) {
    const bool dead = ch->health == 0;
    if (dead && ch->brain->deathState == DEATH_STATE_ALIVE) {
        swim_drown(ch);
        return;
    }
    if (t < SWIM_AIR_OUT) {
        ch->playerWord = (s16)t;
        // The jump carries the counter past the limit: 1441 becomes 1561, so the next update takes
        // a health point. That loss leaves 1501 or more, which is above this window, so later
        // points go at the pace of SWIM_AIR_LOSS_STEP without another jump.
        if (t >= SWIM_AIR_WARN_FIRST && t <= SWIM_AIR_WARN_LAST) {
            ch->playerWord = (s16)(t + SWIM_AIR_WARN_JUMP);
            if (ch->health < 4) character_playSound(SOUND_AIR_WARNING, ch);
        }
        return;
    }
    // With one point left the loss would empty health, so it goes through swim_drown, which also
    // starts the death, instead of the decrement below.
    if (dead || ch->health < 2) {
        swim_drown(ch);
        return;
    }
    ch->playerWord = (s16)(t - SWIM_AIR_LOSS_STEP);
    if (ch->health == 4) character_playSound(SOUND_AIR_WARNING, ch);
    ch->health--;
}

// Passes the new count to swim_holdBreath or, with the head out, picks a gasp by the old count and
// clears it. A Character without health goes to swim_holdBreath even with its head out, so it
// still drowns.
static void swim_breathe(Character* ch, bool holding) {
    const u16 t = (u16)(ch->playerWord + (s32)game_frameTicks);
    const bool headOut = ch->headPoint[1] > ch->liquidSurfaceY - 50.0f || holding;
    if (!headOut || ch->health == 0) {
        swim_holdBreath(ch, t);
        return;
    }
    if (ch->playerWord > 30) {
        if (ch->playerWord >= SWIM_AIR_GASP_HIGH) character_playSound(SOUND_DEEP_GASP, ch);
        else if (ch->playerWord >= SWIM_AIR_GASP_LOW) character_playSound(SOUND_GASP, ch);
    }
    ch->playerWord = 0;
}

// The swimmer floats up, faster the longer it has been rising, and is held
// a little above the swim level.
static void swim_float(Character* ch, const SwimLevels& lv) {
    CharacterBrain* brain = ch->brain;
    CharacterBrainMore* more = character_brainMore(brain);
    // At 175 or more below the swim level, or while drowning, the rise is reset, so a deep swimmer
    // isn't carried up. Otherwise it needs 50 updates to reach its limit of 2.5.
    if (ch->posY <= lv.swim - 175.0f || ch->animId == ANIM_DROWNING) more->swimBuoyancy = 0.0f;
    else if ((more->swimBuoyancy += 0.05f) > 2.5f) more->swimBuoyancy = 2.5f;
    ch->posY += more->swimBuoyancy * character_frameFactor;
    const float top = lv.swim + 14.0f;
    // Taking off 65 percent of the overshoot lets the swimmer settle instead of snapping: 20 above
    // the limit becomes 7 above.
    if (ch->posY > top) {
        ch->posY -= (ch->posY - top) * 0.65f;
        more->swimBuoyancy = 0.0f;
    }
}

// Brings the pitch towards p by up to 2.7 per frame factor and moves headingTarget, not heading,
// by the stick. Positive pitch points down, as math_polarOffset moves by minus its sine. p may lie
// far outside 90 degrees, since the clamp is applied to the resulting pitch.
static void swim_pitchAndTurn(Character* ch, float p, s32 turn) {
    CharacterBrain* brain = ch->brain;
    const float ff = character_frameFactor;
    if (ch->animId == ANIM_SURFACE_CLIMB && p < -20.0f) p = -20.0f;
    if (ch->heightAboveGround < 40.0f) {
        float dx = 0.0f, dz = 0.0f, tr = 0.0f, tp = 0.0f, g = 0.0f;
        collision_getPlanarDirection(nullptr, ch->groundTri, &dx, &dz, 0, &tr, &tp);
        character_slopeAngles(tr, tp, 180.0f, ch, &g);
        if (g < ch->pitch) ch->pitch += (g - ch->pitch) * 0.2f;
    }
    ch->pitchRate = p - ch->pitch;
    if (std::fabs(ch->pitchRate) >= 2.7f * ff) {
        ch->pitchRate = ch->pitchRate < -2.7f ? -2.7f : (ch->pitchRate > 2.7f ? 2.7f : ch->pitchRate);
        ch->pitch += ch->pitchRate * ff;
    } else {
        ch->pitch = p;
    }
    ch->pitch = ch->pitch < -90.0f ? -90.0f : (ch->pitch > 90.0f ? 90.0f : ch->pitch);
    // The dead zone is where the division below gives 0: turn from -25 to 9 makes turn + 8 run
    // from -17 to 17. A turn of 80 gives 88 / 18 = 4, so the target moves by 4 * 256 = 1024 of
    // 65536 heading units at frame factor 1.
    if (!brain->swimFlat && (turn < -25 || turn > 9)) {
        ch->headingTarget = (s16)(ch->headingTarget - (s32)character_frameFactor100 * ((turn + 8) / 18) * 256 / 100);
        ch->swimTurn = 23;
    }
    ch->turnEnable = 1;
}

// The last rule: while animation requests are blocked the swimmer keeps its height.
static void swim_keepHeight(Character* ch) {
    if (!ch->brain->animRequestBlock) return;
    // This undoes the vertical changes made earlier in the update, so it has to run after them.
    // When the kept height is at or above the swim level, the swim ends through liquidState alone,
    // without the resets of swim_leave.
    ch->posY = ch->prevY;
    if (ch->liquidSurfaceY == NO_LIQUID || ch->liquidSurfaceY - 60.0f <= ch->prevY) ch->liquidState = 0;
}

void character_updateSwimming(Character* ch, float surfaceChange) {
    CharacterBrain* brain = ch->brain;
    CharacterBrainMore* more = character_brainMore(brain);
    if (brain == nullptr) return;
    SwimLevels lv = swim_levels(ch);
    brain->jumpHeadingOffset = 0;
    ch->slideState = 0;

    s32 stroke = 0, turn = 0;
    if (ch->reactionTimer == 0 && ch->health != 0 && brain->jumpBlock == 0 && character_controller != nullptr) {
        stroke = character_controller->stickY;
        turn = character_controller->stickX;
    }
    if (more->pushByte > 100) stroke = 80;

    const bool holding = (more->holdByte & 1) || brain->swimFlat;
    // Holding stops the breath counter and, below the cap, limits a downward stroke to 10, a pitch
    // target of 22.5, so the swimmer can't steer steeply down against the lift. The levels are
    // read again afterwards because the lift changes the depth.
    if (holding) {
        ch->playerWord = 0;
        if (lv.depth < 400.0f) {
            if (stroke > 10) stroke = 10;
            // Up by 8 a frame, no further than where D reaches 400.
            const float cap = lv.swim + 30.0f;
            ch->posY += 8.0f * character_frameFactor;
            if (ch->posY > cap) ch->posY = cap;
            lv = swim_levels(ch);
        }
    }

    // The stroke sets the pitch target (level with no stroke).
    float p = stroke != 0 ? 2.25f * (float)stroke : ch->pitch;
    if (ch->liquidState != LIQUID_DIVING) {
        // Positive gravity pulls down, so opposite signs mean that pull and velocity point the
        // same way. Both are dropped, or the rise or fall would keep building up in the liquid.
        if ((ch->gravity < 0.0f && ch->velY > 0.0f) || (ch->gravity > 0.0f && ch->velY < 0.0f))
            ch->gravity = ch->velY = 0.0f;
        swim_pitchAndTurn(ch, p, turn);
        swim_keepHeight(ch);
        return;
    }

    ch->lastGroundY = ch->posY;
    if (ch->liquidSurfaceY == NO_LIQUID) {
        swim_leave(ch);
        return;
    }
    // With no stroke the target is now level rather than the present pitch, except 175 or more
    // below the swim level. swimFlat overrides both.
    p = 2.25f * (float)stroke;
    if (stroke == 0 && ch->posY <= lv.swim - 175.0f) p = ch->pitch;
    if (brain->swimFlat) p = 0.0f;
    character_applyLiquidCurrent(ch);
    // A reaction stops the update here, before breath and buoyancy. A Character without health
    // whose velY is below 60 goes on to swim_breathe, so that it can drown during the reaction.
    if (ch->reactionTimer != 0 && !(ch->health == 0 && ch->velY < 60.0f)) return;
    if (ch->animId == ANIM_SWIM_LOCKED) return;
    // The swimmer follows a moving surface by a share that grows with the depth value, up to 300 *
    // 0.002997, about 0.9. At a value of 150 a surface rise of 10 lifts it by about 4.5.
    if (ch->animId != ANIM_SURFACE_CLIMB && lv.depth > 0.0f)
        ch->posY += (lv.depth < 300.0f ? lv.depth : 300.0f) * surfaceChange * 0.002997f;
    // Shallow liquid over near ground ends the swim. The 20 lies above the 14 at which swim_float
    // holds a swimmer back, so buoyancy alone doesn't trigger this.
    if (ch->heightAboveGround < 10.0f && ch->posY >= lv.swim + 20.0f) {
        swim_leave(ch);
        swim_keepHeight(ch);
        return;
    }
    swim_breathe(ch, holding);
    if (ch->gravity < 0.0f && ch->velY > 0.0f) ch->gravity = ch->velY = 0.0f;
    swim_float(ch, lv);
    // Close to the surface the target is turned up by 30, so a level swimmer with speed climbs,
    // and a downward stroke needs 14 or more to point down.
    if (ch->posY > lv.swim - 75.0f) p -= 30.0f;
    swim_pitchAndTurn(ch, p, turn);
    swim_keepHeight(ch);
}

// ---- Stagger ----

enum : s32 {
    STAGGER_PERIOD = 166,
    ANIM_STAGGER_FAST = 170,
    ANIM_STAGGER_SLOW = 167,
    ANIM_STAGGER_LEAN_A = 224,
    ANIM_STAGGER_LEAN_B = 44,
    MOVE_STATE_STAGGER = 3,
};

// Changes the targets through the pointers and the look, tilt and speed share on ch. The phase is
// a byte that gains 2 per call, so it wraps by itself and one wobble takes 128 calls, whatever the
// frame factor.
float character_updateStagger(Character* ch, s32* targetHeading, float* targetSpeed, s32* targetLean) {
    CharacterBrain* brain = ch->brain;
    CharacterBrainMore* more = character_brainMore(brain);
    if (brain == nullptr) return 0.0f;
    if (more->wobblePeriod == 0) more->wobblePeriod = STAGGER_PERIOD;
    // A moving stagger in animation 170 barely turns and keeps its heading.
    const bool fast = ch->animId == ANIM_STAGGER_FAST && *targetSpeed > 0.0f;
    brain->turnRate = fast ? 1 : 5;
    if (fast) more->staggerHeading = (s16)*targetHeading;
    player_headTurnDivisor = 16.0f;
    const float wobble = math_sine((float)more->wobblePhase * (MATH_TWO_PI / 256.0f));
    more->wobblePhase = (u8)(more->wobblePhase + 2);
    ch->speedPercent = more->dazed ? 25 : (ch->animId == ANIM_STAGGER_SLOW ? 50 : 32);
    ch->bodyTiltDeg *= 0.5f;
    if (ch->animId == ANIM_STAGGER_LEAN_A || ch->animId == ANIM_STAGGER_LEAN_B) {
        *targetLean = character_controller != nullptr ? character_controller->stickY >> 1 : 0;
    } else {
        // On average one call in 64 draws a new look from -12500 to 12499; until then the old one
        // holds. The second random number is drawn only on such a hit.
        if ((port_traced_random_next() & 63) == 0)
            more->staggerLook = (s16)((s32)(port_traced_random_next() % 25000) - 12500);
        player_headTurnTarget = more->dazed ? (s16)(more->staggerLook / 3) : more->staggerLook;
    }
    if (!more->dazed && !cutscene_running) {
        ch->eyeTrackMode = 0;
        ch->eyeTrackTimer = 30;
    }
    return wobble;
}

// ---- Slides and tilt ----

enum : s32 {
    ANIM_SLIDE_FORWARD = 257,
    ANIM_SLIDE_BACK = 208,
    ANIM_SKID = 654,
    ANIM_SLIDE_GETUP = 165,
    FLOOR_KIND_SHIFT = 12,
    FLOOR_KIND_ROUGH = 3,      // never slippery
    FLOOR_KIND_ICE = 4,        // always slippery
    KIND_NO_SKID_A = 8,        // standing on these does not skid
    KIND_NO_SKID_B = 73,
    SOUND_CODE_HELD = 254,
    SOUND_TILT = (s32)0xFF020146,
    MOVE_STATE_STEERED = 2,
};

enum : u8 {
    SLIDE_NONE = 0,
    SLIDE_FORWARD = 1,
    SLIDE_BACK = 2,
    SLIDE_SKID = 3,
    FLY_FLAG_GETUP = 0x20,
};

// What the floor under the Character says about sliding.
struct SlopeReading {
    float dx = 0.0f, dz = 0.0f;  // the downhill direction
    float tr = 0.0f, tp = 0.0f;  // the raw roll and pitch tilt
    float rate = 3.0f;           // k, the slide rate
    bool noContact = false;      // the slide contact is forced to 0
};

static void slide_read(Character* ch, SlopeReading* r, bool polygon) {
    collision_getPlanarDirection(polygon ? (const void*)&ch->groundTriIndex : nullptr, ch->groundTri, &r->dx, &r->dz,
                                 0, &r->tr, &r->tp);
}

// Whether the angle a lies within `half` (in 1/256 turns) of b.
static bool slide_within(u16 a, u16 b, u8 half) {
    // Works on the high byte of the difference, so it wraps across heading zero. With half 0x30,
    // 0x1000 gives 16 + 48 = 64, under 96 and inside; -0x1000 gives 240 + 48, which wraps to 32
    // and is inside; 0x4000 gives 112 and is outside.
    return (u8)(((u16)(a - b) >> 8) + half) < (u8)(2 * half);
}

static void slide_inLiquid(Character* ch) {
    float roll = 0.0f;
    // Below a v of 250 the factor is v * 0.01, which meets the fixed 2.5 exactly at 250, so the
    // roll doesn't jump there. From a pitch of 35 on, up or down, the body rolls back to level.
    if (std::fabs(ch->pitch) < 35.0f) {
        const float v = (ch->liquidSurfaceY - 30.0f) - ch->posY + 6.0f * ch->speed;
        if (v > 250.0f) roll = 2.5f * ch->bodyTiltDeg;
        else if (v * 0.01f * ch->bodyTiltDeg > 0.0f) roll = v * 0.01f * ch->bodyTiltDeg;
    }
    math_approachPoint2(&ch->pushX, &ch->pushZ, 0.0f, 0.0f, 0.3f);
    ch->rollDeg += (roll - ch->rollDeg) * 0.2f;
}

static void slide_readSlope(Character* ch, SlopeReading* r, float h) {
    const CharacterBrain* brain = ch->brain;
    if (brain->moveState == MOVE_STATE_STEERED) {
        slide_read(ch, r, true);
        // A steep reading is dropped unless the Character is below the floor.
        const float t2 = r->tr * r->tr + r->tp * r->tp;
        if (t2 >= 1.4f && t2 < 1000.0f) {
            ch->animRequestCooldown = 6;
            if (h >= 0.0f) *r = SlopeReading{};
        }
    } else if ((h <= 0.0f || ch->slideState != SLIDE_NONE) && brain->noGroundTilt == 0) {
        slide_read(ch, r, false);
    }
}

// Whether the floor is slippery for this Character; sets the skid flag.
static bool slide_isSlippery(Character* ch, const SlopeReading& r, bool* skid) {
    const CharacterBrain* brain = ch->brain;
    *skid = false;
    if (brain->aimMode != 0 || brain->moveState != 0) return false;
    const u32 kind = ch->groundSurface >> FLOOR_KIND_SHIFT & 0xF;
    bool slippery;
    // With the floor sound clear, tilt or ice decides: 0.8 and 0.7 give 0.64 + 0.49 = 1.13 and a
    // slide. With it set, idleMode and the floor kind decide. A yes sets it to 1, which later
    // steps of the same update test.
    if (character_floorSound == 0)
        slippery = (r.tr * r.tr + r.tp * r.tp >= 1.0f && kind != FLOOR_KIND_ROUGH) || kind == FLOOR_KIND_ICE;
    else
        slippery = brain->idleMode != 0 && kind != FLOOR_KIND_ROUGH;
    if (!slippery) return false;
    character_floorSound = 1;
    // standingOn is a slot number plus one, with 0 for nobody, so its range is checked before the
    // table is read. With nobody underneath the Character skids.
    const Character* under = ch->standingOn != 0 && ch->standingOn <= CHARACTER_SLOTS ? &characters[ch->standingOn - 1]
                                                                                     : nullptr;
    *skid = !(under != nullptr && (under->kind == KIND_NO_SKID_A || under->kind == KIND_NO_SKID_B));
    return true;
}

// Converts the motion when contact changes. In contact the velocity lives in pushX and pushZ with
// speed 0; out of contact it lives in speed and headingTarget with the pushes at 0. If both held
// it, character_integrateMotion would count it twice.
static void slide_contact(Character* ch, const SlopeReading& r, float h, float x, float z, u16 moveDir) {
    u8 contact = h < 5.0f && ch->slideState != SLIDE_NONE ? 1 : 0;
    if (r.noContact) contact = 0;
    if (contact && ch->soundCodeB != SOUND_CODE_HELD) ch->soundCodeB = (u8)((u8)game_frameTicks + 1);
    if (contact == ch->slideContact) return;
    ch->slideContact = contact;
    const float mx = x - ch->prevX, my = ch->posY - ch->prevY, mz = z - ch->prevZ;
    if (!contact) {
        // The factor 2 makes up for math_polarOffset, which moves by half the length: with an
        // inverse frame time of 1, 20 units covered become speed 40, while 5 units give 10 and are
        // raised to 22.
        float speed = 2.0f * std::sqrt(mx * mx + my * my + mz * mz) * game_frameTimeInverse;
        ch->speed = speed < 22.0f ? 22.0f : speed;
        if (ch->slideState == SLIDE_SKID) {
            ch->slideState = SLIDE_NONE;
            if (ch->soundCodeB != SOUND_CODE_HELD) ch->soundCodeB = 0;
            ch->speed = 17.9f;
        }
        ch->headingTarget = (s16)moveDir;
        ch->pushX = ch->pushZ = ch->driftX = ch->driftZ = 0.0f;
    } else {
        ch->pushX = mx * game_frameTimeInverse;
        ch->pushZ = mz * game_frameTimeInverse;
        ch->speed = 0.0f;
    }
}

// Holds back only the animation: slide_start has set the slide state before it asks, so a
// Character that is carrying something slides all the same.
static bool slide_mayAnimate(const Character* ch) {
    const CharacterBrain* brain = ch->brain;
    return ch->reactionTimer == 0 && ch->carrying == 0 && ch->soundCodeB != 255 && ch->soundCodeA < 250 &&
           brain->animRequest != 1 && brain->animRequest != 3 && brain->deathState == 0 && brain->pickUpBlock == 0;
}

// On a slippery floor near the ground: a slide may start.
static void slide_start(Character* ch, SlopeReading* r, bool skid, u16 stickAngle, u16 moveDir) {
    ch->animRequestCooldown = (u8)((u8)game_frameTicks + 8);
    // The push goes towards (-dx, -dz), and its heading is taken with z negated just as for
    // moveDir, so the two angles can be compared.
    ch->slideHeading = math_angleOfVector(-r->dx, r->dz);
    character_floorSound = 1;
    if (ch->slideState != SLIDE_NONE) {
        r->rate = 1.0f;
        return;
    }
    r->rate = 0.6f;
    // A slide begins only if the movement is already within 67.5 degrees of the slide direction;
    // otherwise the Character is merely pushed at the rate 0.6.
    if (!slide_within(ch->slideHeading, moveDir, 0x30)) return;
    s32 animation;
    float speed = 1.0f;
    if (skid) {
        ch->slideState = SLIDE_SKID;
        animation = ANIM_SKID;
        speed = 2.0f;
    } else {
        // Up to a moveSpeedFactor of 8 the body's heading decides the side, above it the stick's.
        // The window 0x58 is 123.75 degrees either way, which leaves an arc of 112.5 degrees for
        // the backward slide.
        const u16 c = ch->moveSpeedFactor <= 8.0f ? (u16)ch->heading : stickAngle;
        const bool forward = slide_within(ch->slideHeading, c, 0x58);
        ch->slideState = forward ? SLIDE_FORWARD : SLIDE_BACK;
        animation = forward ? ANIM_SLIDE_FORWARD : ANIM_SLIDE_BACK;
    }
    if (slide_mayAnimate(ch)) character_playAnimation(ch, animation, 0, speed, 6.0f, 0.0f, 0.0f);
}

// Relies on slide_contact having run first: in contact the speed is 0, and losing contact gives it
// back at 17.9 or more. Tested before that, the limit of 12 would end a forward slide as soon as
// it left the slippery floor.
static void slide_continue(Character* ch, float h, u16 moveDir) {
    CharacterBrain* brain = ch->brain;
    if (ch->slideState == SLIDE_NONE) return;
    brain->moveHeading = (s16)moveDir;
    const bool sliding = ch->animId == ANIM_SLIDE_BACK || ch->animId == ANIM_SLIDE_FORWARD || ch->animId == ANIM_SKID;
    if (sliding && brain->animRequest != 1 && brain->animRequest != 3)
        ch->soundCodeA = (u8)((u8)game_frameTicks + 1);
    if (character_floorSound != 0) return;
    if (ch->slideState != SLIDE_BACK) {
        if (ch->speed < 12.0f) ch->slideState = SLIDE_NONE;
        return;
    }
    ch->headingTarget = (s16)ch->slideHeading;
    brain->moveHeading = (s16)ch->slideHeading;
    if (ch->speed >= 2.0f || h > 0.0f) return;
    // A backward slide that runs out gets up facing the other way.
    if (ch->reactionTimer == 0) {
        character_playAnimation(ch, ANIM_SLIDE_GETUP, 0, 1.4f, 5.0f, 0.0f, 0.0f);
        ch->soundCodeA = 60;
        // The half turn is copied into heading at once, so the body doesn't swing round over
        // several frames. During a reaction the slide ends without it.
        ch->headingTarget = (s16)(ch->headingTarget + 0x8000);
        ch->heading = ch->headingTarget;
        ch->flyFlags |= FLY_FLAG_GETUP;
        ch->soundCodeB = 60;
        ch->animRequestCooldown = 30;
    }
    ch->slideState = SLIDE_NONE;
}

static void slide_tilt(Character* ch, const SlopeReading& r, float h) {
    CharacterBrain* brain = ch->brain;
    CharacterBrainMore* more = character_brainMore(brain);
    float roll, pitch, rate = 0.2f;
    if (h <= 0.0f) {
        roll = character_slopeAngles(r.tr, r.tp, 50.0f, ch, &pitch);
    } else {
        roll = r.tr;
        pitch = r.tp;
    }
    if (brain->moveState == MOVE_STATE_STEERED) {
        // Falling turns the nose down by the fall speed, up to 30: velY -12 adds 12, velY -50 adds
        // 30. Rising has no such limit, so velY 40 takes off 40.
        pitch = ch->velY < -30.0f ? pitch + 30.0f : pitch - ch->velY;
        roll += 6.0f * ch->bodyTiltDeg;
        rate = 0.4f;
        if (more->swayByte > 0) {
            roll += (float)(((s32)(character_tickClock & 4) - 2) * 2 * more->swayByte);
            rate = 0.25f;
        }
        const float size = std::fabs(ch->rollDeg);
        // holdTimer is a latch here: the sound plays once when the roll passes 70 and is armed
        // again under 20, so a roll hovering around 70 doesn't repeat it.
        if (size > 70.0f && !game_multiplayer && ch->health != 0 && brain->holdTimer == 0) {
            {
                const CharacterScope current(ch);
                action_argument = (u32)SOUND_TILT;
                action_playSoundChannelB();
            }
            brain->holdTimer = 1;
        }
        if (size < 20.0f) brain->holdTimer = 0;
    } else if (h <= 0.0f) {
        // tiltWeight sets how far the body follows the floor: 0 gives a fifth of both angles, 50
        // gives 0.65 of the roll and 0.9 of the pitch. The cast drops fractions, so a pitch under
        // one degree becomes 0.
        if (brain->boundsCompact == 0 && ch->slideState == SLIDE_NONE) {
            const float w = brain->tiltWeight;
            roll *= w * 0.009f + 0.2f;
            pitch = (float)(s32)((w * 0.014f + 0.2f) * pitch);
        } else {
            roll *= 0.8f;
            pitch *= 0.8f;
        }
        if ((brain->moveState & 0xF) == 1) {
            pitch = 0.0f;
            roll *= 0.4f;
        }
    }
    ch->pitch += (pitch - ch->pitch) * rate;
    ch->rollDeg += (roll - ch->rollDeg) * rate;
}

// slide_contact works with the slide state of the previous update, so a slide begun by slide_start
// changes from speed to push one update later. The tilt comes last, when the slide state is
// settled.
void character_updateSliding(Character* ch, u16 stickAngle, float x, float z) {
    if (ch->brain == nullptr) return;
    if (ch->liquidState != 0) {
        slide_inLiquid(ch);
        return;
    }
    const float h = ch->heightAboveGround;
    SlopeReading r;
    slide_readSlope(ch, &r, h);
    bool skid = false;
    // Off a slippery floor the push target becomes 0 and contact is denied, which gives a running
    // slide its speed back. The tilts stay in the reading because slide_tilt still needs them.
    if (!slide_isSlippery(ch, r, &skid) && character_floorSound == 0) {
        r.dx = r.dz = 0.0f;
        r.rate = 3.0f;
        r.noContact = true;
    }
    const u16 moveDir = math_angleOfVector(x - ch->prevX, ch->prevZ - z);
    slide_contact(ch, r, h, x, z, moveDir);
    if (character_floorSound != 0 && h < 5.0f) slide_start(ch, &r, skid, stickAngle, moveDir);
    math_approachPoint2(&ch->pushX, &ch->pushZ, -r.dx, -r.dz, r.rate);
    ch->driftX -= ch->driftX * 0.15f;
    ch->driftZ -= ch->driftZ * 0.15f;
    slide_continue(ch, h, moveDir);
    slide_tilt(ch, r, h);
}

// ---- Dive to a point ----

enum : s32 {
    ANIM_DIVE = 20,
    ANIM_FALL = 56,
    DIVE_FALLING = 4,
};

void character_updateDiveToPoint(Character* ch) {
    CharacterBrain* brain = ch->brain;
    CharacterBrainMore* more = character_brainMore(brain);
    if (brain == nullptr || brain->diveState == 0) return;
    ch->lastGroundY = ch->posY;
    if (brain->diveState < DIVE_FALLING) {
        // State 2 reaches the point in one call; the others cover 0.4 of the remaining way each
        // time, so 100 units become 60, then 36.
        const float share = brain->diveState == 2 ? 1.0f : 0.4f;
        ch->posX += ((float)more->divePoint[0] - ch->posX) * share;
        ch->posY += ((float)more->divePoint[1] - 80.0f - ch->posY) * share;
        ch->posZ += ((float)more->divePoint[2] - ch->posZ) * share;
        if (ch->animId != ANIM_DIVE) character_playAnimation(ch, ANIM_DIVE, 0, 1.0f, 6.0f, 0.0f, 0.0f);
        ch->velY = -10.0f;
    } else {
        if ((s32)ch->heightAboveGround == 0) brain->diveState = 0;
        else if (ch->animId != ANIM_FALL) character_playAnimation(ch, ANIM_FALL, 0, 1.0f, 6.0f, 0.0f, 0.0f);
        character_applyGravity(ch);
    }
    // Stored after character_applyGravity, so the value counts from the next call. The liquid test
    // has to follow, since it clears gravity again.
    ch->gravity = 6.2f;
    if (ch->posY < ch->liquidSurfaceY) {
        ch->gravity = ch->velY = 0.0f;
        brain->diveState = 0;
        ch->soundCodeA = 0;
        ch->liquidState = LIQUID_DIVING;
    }
}
