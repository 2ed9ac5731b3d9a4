// The follow camera: profiles, the target, the yaw of the follow modes, the
// eye behind the yaw with its wall test and height, the floor and water
// under the eye, and the eye's sweep against the walls.
//
// Every moving value goes through a damped spring stepped by the record's
// frameTime (seconds); (k, c) in the comments is stiffness and damping.
#include "game/player/player_follow.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/collision/collision_floor.h"
#include "game/collision/collision_ray.h"
#include "game/collision/collision_sweep.h"
#include "game/core/math_interp.h"
#include "game/core/math_trig.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_aim.h"
#include "game/player/player_events.h"
#include "game/player/player_modes.h"
#include "game/player/player_camera.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// Distance and height by profile number. player_cycleProfile steps through rows 1 to 3.
// player_applyCameraProfile turns profile 0 and any number outside the table into row 4, whose
// zeros leave no distance and no height.
const CameraProfile cameraProfiles[CAMERA_PROFILE_ROWS] = {
    {267.0f, 100.0f}, {247.0f, 100.0f}, {370.0f, 185.0f}, {530.0f, 400.0f}, {0.0f, 0.0f},
};

// One tilt row per set, indexed by the TILT_ columns below. The speed-dependent pitch factor is 0
// in both rows, so the Character's speed can change the yaw offset (second row, 8.0) but not the
// pitch.
const float tiltRows[TILT_ROWS][TILT_COLUMNS] = {
    {3.8f, 4.0f, 0.0f, 0.0f, 4.0f},
    {5.8f, 6.0f, 0.0f, 8.0f, 0.0f},
};

enum : s32 {
    PROFILE_ZERO_ROW = 4,
    PROFILE_CLOSE = 1,          // the profile CU never leaves
    PROFILE_WAIT_TICKS = 20,
    // The same number as COMMAND_TAKE_PROFILE: the one kind of active command under which C-up may
    // still change the profile.
    COMMAND_KIND_PROFILE_OK = 4,
    CENTRE_HOLD_TICKS = 15,     // CD held this long centres the camera
    CENTRE_WINDOW_TICKS = 180,
    MAP_NO_WATER = 40,
    MAP_LOW_EYE = 27,
    MAP_TIGHT_EYE = 49,
};

// Compared with the cosine of the angle between the ray and the wall's normal, so a wall counts
// while that angle is under about 71 degrees.
static const float WALL_FACING_DOT = 0.325322f;   // the wall must face the camera this much
static const float WALL_RAY_RISE = 140.0f;
static const float WALL_MIN_DISTANCE = 50.0f;
static const float EYE_RADIUS = 45.0f;
static const float EYE_HEIGHT = 40.0f;
// The turn at full speed is 10 / 2.5 = 4 degrees per unit of game_frameTime.
static const float TURN_SPEED_MAX = 10.0f;    // degrees per frame-factor unit, before the divisor
static const float TURN_SPEED_STEP = 0.5f;
static const float TURN_RELEASE_LOSS = 0.2f;
static const float TURN_DIVISOR = 2.5f;
static const s16 TURN_POINT_WAIT = 20;
static const float CLOSE_DISTANCE = 42.0f;
// Added once per call and not scaled by the frame time: from 0 the blend reaches 1 after 167
// calls.
static const float OVERRIDE_BLEND_STEP = 0.006f;
static const u32 TURN_FLAG_AUTOMATIC = 0x2;

// The eye as a small character for the wall sweep.
GAME_BSS2 static Character eye_sweeper;

// ---- Helpers ----

// The camera's yaw names where the eye stands around the target: yaw 0 puts
// it along +z of the target, 90 along +x, so that the camera looks along
// (-sin yaw, -cos yaw). A Character's heading in degrees points along
// (sin h, cos h) (its 16-bit heading + 90 degrees), and the pad's stick
// turns the Character relative to the camera's yaw + 180: the yaw
// heading - 180 puts the eye behind the Character, and the stick pushed
// forward walks the Character away from the eye.
void player_yawDirection(float yaw, float* dx, float* dz) {
    *dx = math_sinf(yaw * MATH_DEG_TO_RAD);
    *dz = math_cosf(yaw * MATH_DEG_TO_RAD);
}

// The inverse of player_yawDirection: an eye at +x of the target gives 90. An eye exactly above or
// below the target has no bearing and gives 0, so a caller that stores the result swings the yaw
// to 0 in that case.
float player_yawOfEye(const float* eye, const float* target) {
    float dx = eye[0] - target[0], dz = eye[2] - target[2];
    if (dx == 0.0f && dz == 0.0f) return 0.0f;
    return math_wrapDegrees(math_atan2(dx, dz) / MATH_DEG_TO_RAD);
}

// While firstFrames is set the value jumps to its goal and the speed is cleared, so a new camera
// starts at rest in its place instead of flying in from old values. The value and its speed belong
// together: each sprung value needs a speed field of its own.
void player_spring(const Player* p, float* value, float* speed, float goal, float k, float c) {
    if (p->firstFrames) {
        *value = goal;
        *speed = 0.0f;
        return;
    }
    math_springStep(value, speed, goal, k, c, p->frameTime);
}

// The same for angles in degrees. The goal is wrapped when it is taken over directly, since
// callers such as player_placeEye pass unwrapped sums like heading + 180.
void player_springAngle(const Player* p, float* value, float* speed, float goal, float k, float c) {
    if (p->firstFrames) {
        *value = math_wrapDegrees(goal);
        *speed = 0.0f;
        return;
    }
    math_springAngleDegrees(value, speed, goal, k, c, p->frameTime);
}

// The player_hasLook test must come first, because player_look is read right after it.
static bool follow_riding(const Player* p) { return player_hasLook(p) && player_look(p)->riding != 0; }
static bool follow_aimingState(s32 s) {
    return s == 9 || s == 21 || s == 38 || (s >= 55 && s <= 59);
}
static float follow_heading(const Player* p) { return p->character != nullptr ? p->character->headingDeg : 0.0f; }

// ---- Profiles ----

void player_applyCameraProfile(Player* p) {
    // Sets the goals that player_placeEye and player_updateEyeHeight work toward; the eye itself
    // is not moved here. Swimming and riding come before the profile and leave the profile number
    // as it is, so the chosen profile returns afterwards.
    bool rHeld = (player_held(p) & PAD_BUTTON_R) != 0;
    if (player_modeIs(p, CAMERA_SWIM)) {
        if (rHeld) {
            p->distance = 150.0f, p->height = 40.0f, p->heightLimit = 40.0f;
        } else {
            // Makes the eye's present offset the goal, so the height spring has nothing to pull:
            // an eye at 260 over a reference of 200 gives a height of 60. The distance keeps its
            // last value.
            p->height = p->eye[1] - p->referenceHeight;
        }
        return;
    }
    if (follow_riding(p)) {
        p->distance = 194.0f, p->height = 40.0f, p->heightLimit = 40.0f;
        return;
    }
    // The replacement is stored, not just used for the lookup, so later readers of the profile see
    // 4 instead of 0.
    if (p->profile[0] == 0) p->profile[0] = PROFILE_ZERO_ROW;
    s32 row = p->profile[0];
    if (row < 0 || row >= CAMERA_PROFILE_ROWS) row = PROFILE_ZERO_ROW;  // an unknown profile places nothing
    p->distance = cameraProfiles[row].distance;
    p->height = p->heightLimit = cameraProfiles[row].height;
}

// Death forces the close profile and drops any yaw override on each call, without a button and
// without the wait. Otherwise a new press of C-up picks the next profile, provided the camera
// flags, the mode parameter and the active command allow it.
void player_cycleProfile(Player* p) {
    bool dead = player_hasLook(p) && p->character != nullptr && p->character->brain != nullptr &&
                p->character->brain->deathState == DEATH_DEAD;
    bool lookRuns = *player_lookFlag(p) != 0;
    if (dead && !player_modeIs(p, CAMERA_FIXED_POINT) && !lookRuns) {
        p->yawOverride = CAMERA_NO_OVERRIDE;
        p->profile[0] = PROFILE_CLOSE;
        player_applyCameraProfile(p);
        p->aimPitchValue = p->aimPitchValueTarget = 0.0f;
        return;
    }
    // Presses are dropped during the wait, including on the call that brings it to zero or below.
    // With 2 ticks a frame, 20 ticks swallow ten calls.
    if (p->profileWait > 0) {
        p->profileWait -= (s16)game_frameTicks;
        return;
    }
    if ((p->cameraFlags[0] & CAMF_CU_CYCLES) == 0 || (p->newButtons & PAD_BUTTON_C_UP) == 0) return;
    if (p->modeParam[0] == 4) return;
    if (p->commandActive && p->commandKind != COMMAND_KIND_PROFILE_OK) return;
    // With profile 1 left out here, the wrap to 3 matters when the mask forbids the lower ones.
    // From profile 2 with only bit 3 set, the loop tries 1, refuses it, and stops at 3.
    if (p->profile[0] == PROFILE_CLOSE) return;
    // Step down 3, 2, 1, then round to 3, to the next allowed profile; one
    // round at most, so a mask that allows none of them changes nothing.
    s32 profile = p->profile[0];
    for (s32 tries = 0; tries < 3; tries++) {
        profile = profile <= 1 ? 3 : profile - 1;
        if (p->allowedProfiles[0] & (1 << profile)) break;
    }
    // The loop also ends after three refusals, so the last candidate has to be tested once more
    // before it is stored.
    if ((p->allowedProfiles[0] & (1 << profile)) == 0) return;
    p->profile[0] = (s16)profile;
    player_applyCameraProfile(p);
    p->profileWait = PROFILE_WAIT_TICKS;
    // Stiffness and damping for the eye-height spring in player_updateEyeHeight, which carries the
    // eye to the new profile's height.
    p->profileSpring[0] = 3.0f;
    p->profileSpring[1] = 2.5f;
}

// ---- Target ----

static float subject_lookHeight(Player* p, const Character* ch) {
    // Returns the height above the Character's feet that the camera looks at, as a share of its
    // size. A size of 160 gives 120 in the plain case and 88 in liquid state 1 outside aiming.
    // Without a look record or a brain the full size is used and none of the state flags apply.
    bool aim = player_modeIs(p, CAMERA_AIM);
    if (!player_hasLook(p) || ch->brain == nullptr) return (float)ch->height;
    float size = (float)ch->height;
    float h;
    if (ch->liquidState == 1) {
        h = size * (aim ? 0.65f : 0.55f);
    } else {
        float f = 0.75f;
        // The order counts: a pending modeWait uses the whole size outside aiming, while in aiming
        // a pitch below -15 wins over a non-zero behaviour state.
        if (!aim && p->modeWait != 0) f = 1.0f;
        else if (aim && p->aimPitch < -15.0f) f = 0.9f;
        else if (aim && p->behaviourState != 0) f = 0.85f;
        h = size * f;
    }
    if (p->stateFlags & PSTATE_RAISED_50) h += 50.0f;
    if (p->stateFlags & PSTATE_RAISED_150) h += 150.0f;
    // Replaces the height instead of adding to it, so it must follow the two raises, which it
    // cancels. The aiming bonus below still comes on top: 135 + 30 = 165.
    if (p->stateFlags & PSTATE_LOOK_135) h = 135.0f;
    s32 s = p->behaviourState;
    if (aim && (s == 12 || s == 18 || follow_aimingState(s))) h += 30.0f;
    return h;
}

// Turns the look height into a world height. The first matching case wins, so swimming or deep
// water overrides the floor flag, and the floor flag overrides a running cutscene and riding.
static float subject_targetHeight(Player* p, const Character* ch, float h) {
    if (player_modeIs(p, CAMERA_SWIM) || player_isDeepUnderWater(p)) return ch->posY + h * 0.25f;
    if (p->cameraFlags[0] & CAMF_FLOOR_HEIGHT) return ch->floorY + h;
    if (cutscene_running || ch->specialState != 0 || ch->animId == 404 || ch->liquidState == 1) return ch->posY + h;
    if (follow_riding(p)) {
        float y = ch->posY + h;
        // With the eye this close, the target moves 10 units toward the eye's side in height.
        if (p->currentDistance < 100.0f) y += p->eye[1] > y ? 10.0f : -10.0f;
        return y;
    }
    float above = ch->posY - ch->floorY;
    bool ceiling = ch->ceilingY < FLOOR_NO_CEILING;
    // Both bits of the mask must be set. The share of the height above the floor grows with that
    // height: 30 up adds 3, 150 up adds 75, and from 300 up the whole height is added, which
    // equals posY + h. If no condition holds, a jump below 170 leaves the target where it is over
    // the floor.
    if (ceiling || (p->cameraFlags[0] & 0x20200000u) == 0x20200000u || above >= 170.0f || p->currentDistance < 300.0f)
        return ch->floorY + h + above * camera_min(1.0f, above / 300.0f);
    return ch->floorY + h;
}

// Moves the target for this frame. The follow modes place the eye relative to that target, so a
// caller that wants the eye to match the new position has to run this before them.
void player_updateSubject(Player* p) {
    Character* ch = p->character;
    if (ch == nullptr) return;
    // Exact comparison on purpose: any change of position restarts the countdown and unsettles the
    // camera. subjectPrevious is not updated here, so it must still hold the last frame's
    // position.
    bool moved = ch->posX != p->subjectPrevious[0] || ch->posY != p->subjectPrevious[1] ||
                 ch->posZ != p->subjectPrevious[2];
    p->subjectMoved = moved ? 1 : 0;
    if (moved) {
        p->occlusionCountdown = 60;
        p->settled = 0;
    }
    // Clears the flag after the countdown was set, so in these two modes movement still restarts
    // the countdown but does not count as movement for player_followFree.
    if (p->modeMask[0] == CAMERA_AIM || p->modeMask[0] == 0) p->subjectMoved = 0;

    bool cHeld = (player_held(p) & PAD_BUTTON_C_ALL) != 0;
    // Runs before the target moves, so the eye is placed around the last frame's target, matching
    // the targetPrevious that player_followWatch measures from.
    if ((p->cameraFlags[0] & CAMF_C_WATCH) && ch->classId != 30 && !follow_riding(p) && cHeld &&
        !player_modeIs(p, CAMERA_FIXED_POINT))
        player_followWatch(p);
    // While a blend runs, the subject position and the target stay untouched below this point.
    if (p->blendActive) return;

    float subject[3] = {ch->posX, ch->posY, ch->posZ};
    // The number is the slot plus one, so 0 means none. The subject becomes the midpoint: x of 100
    // and 300 gives 200. The target's height below still comes from the followed Character alone.
    if (p->secondSubject > 0 && p->secondSubject <= CHARACTER_SLOTS) {
        const Character* second = &characters[p->secondSubject - 1];
        subject[0] = (subject[0] + second->posX) * 0.5f;
        subject[1] = (subject[1] + second->posY) * 0.5f;
        subject[2] = (subject[2] + second->posZ) * 0.5f;
    }
    memcpy(p->subjectPosition, subject, sizeof subject);
    // With PSTATE_HOLD the target closes a quarter of the gap per call, so a gap of 100 becomes 75
    // and then 56.25. With 1.0 it lands on the subject at once. This step is not scaled by the
    // frame time.
    p->followFactor = (p->stateFlags & PSTATE_HOLD) ? 0.25f : 1.0f;
    if (p->firstFrames) {
        p->target[0] = subject[0], p->target[2] = subject[2];
    } else {
        p->target[0] += (subject[0] - p->target[0]) * p->followFactor;
        p->target[2] += (subject[2] - p->target[2]) * p->followFactor;
    }

    float h = subject_lookHeight(p, ch);
    // Any non-zero death state aims at the body centre from the actual position, skipping the
    // floor rules and look heights, and returns before the mode springs are chosen.
    if (ch->brain != nullptr && ch->brain->deathState != 0) {
        player_spring(p, &p->target[1], &p->targetYSpeed, ch->posY + (float)ch->bodyCentreY, 4.0f, 8.0f);
        return;
    }
    float goal = subject_targetHeight(p, ch, h);
    float k = 4.0f, c = 8.0f;
    if (follow_riding(p)) k = 7.0f, c = 9.0f;
    else if (player_modeIs(p, CAMERA_AIM)) k = 5.0f, c = 9.0f;
    else if (p->stateFlags & PSTATE_MOVE_KIND_2) k = 5.0f, c = 8.0f;
    // A goal below the present target doubles both values under CAMF_C_WATCH, so the target drops
    // faster than it rises.
    if ((p->cameraFlags[0] & CAMF_C_WATCH) && goal < p->target[1]) k *= 2.0f, c *= 2.0f;
    player_spring(p, &p->target[1], &p->targetYSpeed, goal, k, c);
}

// ---- Yaw of the follow modes ----

void player_followFree(Player* p) {
    // Lets the yaw trail the eye's own bearing: the change in bearing since the last frame is
    // scaled by followRate and added. A change of 4 degrees at a rate of 0.5 moves the yaw by 2.
    // With modeParam 4 the yaw stays as it was and the eye is just placed again.
    if (p->modeParam[0] != 4) {
        float rate = 0.5f;
        if (!p->subjectMoved) rate = 0.0f;
        else if ((p->cameraFlags[0] & CAMF_FAST_FOLLOW) || (p->relativeYaw > 180.0f && p->relativeYaw < 270.0f))
            rate = 0.75f;
        // The rate is sprung too, so starting or stopping to walk fades the following in and out
        // instead of jerking the yaw.
        player_spring(p, &p->followRate, &p->followRateSpeed, rate, 1.0f, 2.0f);
        float before = player_yawOfEye(p->eyePrevious, p->targetPrevious);
        float now = player_yawOfEye(p->eye, p->target);
        p->yaw = math_wrapDegrees(p->yaw + math_angleDiffDegrees(before, now) * p->followRate);
    }
    // The eye must be placed first: the floor search in player_updateReference works from its new
    // position. The height step therefore uses the reference and water level found on the previous
    // call.
    player_placeEye(p);
    player_updateEyeHeight(p);
    player_updateReference(p);
}

// Springs the yaw to a place behind the heading, corrected for turning, steering and aiming.
// Unlike the other follow modes it refreshes the reference first, so the height step uses this
// frame's character floor, while the floor search still sees the eye before it is moved. It needs
// a Character: p->character is read without a test.
void player_followBehind(Player* p, float offset) {
    player_updateReference(p);
    const Character* ch = p->character;
    const PlayerLook* look = player_look(p);
    s32 s = p->behaviourState;
    // With a heading of 90, a turnValue of 1000 and no offset this is 90 + 5.5 - 180 = -84.5,
    // wrapped further down once all corrections are in.
    float want = ch->headingDeg + look->turnValue * 0.0055f - 180.0f - offset;
    if (look->riding && s != 28) want -= look->steering * 0.02f;
    if ((s == 9 || s == 18 || (s >= 55 && s <= 59)) && ch->brain != nullptr) want -= ch->brain->aimYaw * 0.0055f;
    want = math_wrapDegrees(want);

    bool rAim = (player_held(p) & PAD_BUTTON_R) && (p->stateFlags & PSTATE_AIM_MODE);
    // The first match decides. R-aiming or a pending modeWait gets the stiffest spring. State 9
    // gets the 2.0 pair in multiplayer but falls through to the remaining choices in single
    // player.
    float k = 0.75f, c = 2.2f;
    if (rAim || p->modeWait != 0) k = 4.0f, c = 6.0f;
    else if ((follow_aimingState(s) && s != 9) || (s == 9 && game_multiplayer)) k = 2.0f, c = 6.0f;
    else if (p->cameraFlags[0] & CAMF_C_WATCH) k = 1.0f, c = 2.8f;

    // On the first frames the yaw is set rather than sprung: to the override in the behaviour
    // record if there is one, else to the wanted yaw. The speed is cleared so that the first
    // sprung frame starts at rest.
    if (p->firstFrames) {
        const CharacterBrain* own = (const CharacterBrain*)p->behaviour;
        if (own != nullptr && own->cameraYawOverride != CAMERA_NO_OVERRIDE) {
            p->yaw = own->cameraYawOverride;
            memcpy(p->eye, look->overrideEye, sizeof p->eye);
        } else {
            p->yaw = want;
        }
        p->yawSpeed = 0.0f;
    } else if (game_multiplayer && *player_lookFlag(p) != 0) {
        // Here stiffness and damping are themselves sprung toward 5 and 8, so the pull grows
        // gradually. The goal is the plain heading, without the turn, steering, aim or offset
        // corrections.
        player_spring(p, &p->lookRates[0], &p->lookRateSpeeds[0], 5.0f, 1.0f, 2.0f);
        player_spring(p, &p->lookRates[1], &p->lookRateSpeeds[1], 8.0f, 1.0f, 2.0f);
        player_springAngle(p, &p->yaw, &p->yawSpeed, ch->headingDeg - 180.0f, p->lookRates[0], p->lookRates[1]);
    } else {
        player_springAngle(p, &p->yaw, &p->yawSpeed, want, k, c);
    }
    player_placeEye(p);
    player_updateEyeHeight(p);
}

// Takes the yaw from where the eye really stands, so that placing the eye again does not swing it
// back to an outdated yaw. With C-down held the yaw is left alone, because eye_centre is then
// springing it behind the Character and would lose its progress each frame.
void player_followWatch(Player* p) {
    if ((player_held(p) & PAD_BUTTON_C_DOWN) == 0) p->yaw = player_yawOfEye(p->eye, p->targetPrevious);
    player_followFree(p);
}

void player_followPoint(Player* p) {
    // The eye looks from the point over the target: it lies on the point's
    // side of the target, turned about the target by the point's roll.
    float want = math_wrapDegrees(player_yawOfEye(p->commandPoint, p->target) + p->pointRoll);
    // Either of the two bits gives the stiffer turn, but just CAMF_POINT_FAST also sets the pitch
    // below.
    bool fast = (p->cameraFlags[0] & (CAMF_POINT_FAST | 0x4000000u)) != 0;
    player_springAngle(p, &p->yaw, &p->yawSpeed, want, fast ? 3.0f : 1.5f, fast ? 6.0f : 2.0f);
    // Loses 8 percent per call, so a roll of 50 becomes 46 and then 42.32, and the eye drifts back
    // to the point's own side.
    p->pointRoll -= p->pointRoll * 0.08f;
    if (p->cameraFlags[0] & CAMF_POINT_FAST) p->aimPitchValue = 30.0f;
    player_placeEye(p);
    player_updateEyeHeight(p);
    player_updateReference(p);
}

// ---- The eye ----

// CD held centres the camera behind the character; a new press opens a
// window in which the centring goes on until the yaw is within 2 degrees.
static void eye_centre(Player* p) {
    // The mode mask is compared as a whole, so a mask with any additional bit set does not centre.
    // Runs inside player_placeEye after its first distance choices, which lets it override them.
    u32 m = p->modeMask[0];
    if (m != CAMERA_FOLLOW && m != CAMERA_FOLLOW_B && m != CAMERA_WATCH && m != CAMERA_POINT) return;
    bool held = (player_held(p) & PAD_BUTTON_C_DOWN) != 0;
    // The window is opened before it is counted down, so the press frame already uses some of its
    // 180 ticks.
    if (p->newButtons & PAD_BUTTON_C_DOWN) p->centreWindow = CENTRE_WINDOW_TICKS;
    p->centreTicks = held ? (s16)(p->centreTicks + game_frameTicks) : 0;
    if (p->centreWindow > 0) p->centreWindow -= (s16)game_frameTicks;
    float behind = math_wrapDegrees(follow_heading(p) - 180.0f);
    // Tested just after release. While the button is held the centring goes on even when the yaw
    // is already behind the Character.
    if (p->centreWindow > 0 && !held && port_fabsf(math_angleDiffDegrees(p->yaw, behind)) < 2.0f) p->centreWindow = 0;
    if (!held && p->centreWindow <= 0) return;
    // For the first 15 ticks of a hold only the yaw moves. After that, or once the button is
    // released with the window still open, the distance and height goals change as well and a
    // softer spring takes over. A short tap therefore goes straight to this branch on release.
    if (p->centreTicks >= CENTRE_HOLD_TICKS || !held) {
        p->height = 150.0f;
        p->turnWait = 20;
        p->distance = 300.0f;
        player_springAngle(p, &p->yaw, &p->yawSpeed, behind, 1.5f, 2.0f);
    } else {
        player_springAngle(p, &p->yaw, &p->yawSpeed, behind, 2.0f, 4.0f);
    }
}

// Casts a level ray and returns the distance to the wall, or -1 for a miss. On a miss facing is
// not written, so callers must test the distance first.
static float wall_hitDistance(const float* from, const float* dir, float range, float* facing) {
    s16 v[9] = {};  // a miss leaves them unwritten (the call trace still lists them)
    float distance = 0.0f;
    if (!port_traced_cast_ray(from[0], from[1], from[2], dir[0], 0.0f, dir[2], nullptr, v, nullptr, nullptr,
                                nullptr, &distance, nullptr, nullptr, range))
        return -1.0f;
    // Two edges of the triangle that was hit; their cross product is its normal. The subtraction
    // is done in int, so corners far apart do not wrap as s16 would.
    float e1[3] = {(float)(v[3] - v[0]), (float)(v[4] - v[1]), (float)(v[5] - v[2])};
    float e2[3] = {(float)(v[6] - v[0]), (float)(v[7] - v[1]), (float)(v[8] - v[2])};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    float len = port_sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The ray runs from the subject toward the camera: only a wall whose
    // front faces the camera (its normal along the ray) hides the subject.
    *facing = len > 0.0f ? (n[0] * dir[0] + n[2] * dir[2]) / len : 0.0f;
    return distance;
}

// Shortens the distance when a wall stands between subject and eye. It changes the distance goal,
// not the eye, so it has to run after the yaw and distance are final and before player_placeEye
// uses them.
static void eye_wallTest(Player* p) {
    const PlayerLook* look = player_look(p);
    u32 f = p->cameraFlags[0];
    if (p->aimPhase != AIM_PHASE_NONE || p->firstFrames || look->riding || (f & (CAMF_NO_WALL_TEST | CAMF_NO_EYE_COLLISION)) ||
        p->commandActive || (p->stateFlags & PSTATE_MOVE_KIND_2))
        return;
    float dir[3];
    player_yawDirection(p->yaw, &dir[0], &dir[2]);
    dir[1] = 0.0f;
    float from[3] = {p->subjectPosition[0], p->subjectPosition[1] + WALL_RAY_RISE, p->subjectPosition[2]};
    float facing = 0.0f;
    float hit = wall_hitDistance(from, dir, p->distance + 30.0f, &facing);
    // The ray reaches 30 past the eye, but a wall at or behind the eye's distance does not hide
    // the subject and is ignored.
    if (hit < 0.0f || hit >= p->distance || facing <= WALL_FACING_DOT) return;
    bool anyHit = follow_aimingState(p->behaviourState) || (p->stateFlags & PSTATE_AIM_MODE);
    if (!anyHit) {
        // A second ray from beside the subject must meet the same wall.
        float beside[3] = {from[0] - dir[2] * 10.0f, from[1], from[2] + dir[0] * 10.0f};
        float facing2 = 0.0f;
        float hit2 = wall_hitDistance(beside, dir, p->distance + 30.0f, &facing2);
        // The rays start 10 apart and their hits may differ by 1 at most, so an upright wall has
        // to stand nearly square to the view. One turned 5 degrees differs by about 0.87 and
        // passes; one turned 10 degrees differs by about 1.76 and is ignored.
        if (hit2 < 0.0f || port_fabsf(hit2 - hit) > 1.0f) return;
    }
    // Stops the eye short of the wall: a hit at 200 gives 188. A hit at 55 would give 43 and is
    // raised to the minimum of 50.
    float shorter = camera_max(hit - (p->aimPhase != AIM_PHASE_NONE ? 16.0f : 12.0f), WALL_MIN_DISTANCE);
    // Scales the height by the same ratio to keep the viewing angle: shortening 300 to 150 turns a
    // height of 100 into 50. It needs the old distance, so it comes before the assignment below.
    if (p->behaviourState == 3 && p->distance > 0.0f) p->height *= shorter / p->distance;
    p->distance = shorter;
}

// Settles the distance, then puts the eye's x and z on the circle around the target. Later choices
// win: command cap, R-aiming, hold, centring, the hold flag, and last the wall test, which works
// on whatever they chose. The height is left to player_updateEyeHeight.
void player_placeEye(Player* p) {
    const PlayerLook* look = player_look(p);
    // The cap can only shorten the distance, and 0 means no cap.
    if (p->commandDistanceCap > 0.0f && p->commandDistanceCap < p->distance) p->distance = p->commandDistanceCap;
    if ((player_held(p) & PAD_BUTTON_R) && (p->stateFlags & PSTATE_AIM_MODE)) p->distance = 130.0f;
    if ((p->stateFlags & PSTATE_HOLD) && p->aimPhase == AIM_PHASE_NONE) p->distance = 420.0f;
    eye_centre(p);
    if (look->holdFlags[1] && (p->stateFlags & PSTATE_HOLD)) {
        player_springAngle(p, &p->yaw, &p->yawSpeed, follow_heading(p) + 180.0f, 2.0f, 4.0f);
        p->distance = 530.0f;
    }
    // In cutscene mode the yaw and distance above are still updated, but the eye's position is
    // left alone.
    if (player_modeIs(p, CAMERA_CUTSCENE)) return;
    eye_wallTest(p);
    float dx, dz;
    player_yawDirection(p->yaw, &dx, &dz);
    // A yaw of 90 at distance 300 puts the eye 300 along +x of the target, at the target's z.
    p->eye[0] = p->target[0] + dx * p->distance;
    p->eye[2] = p->target[2] + dz * p->distance;
}

// Springs the eye's offset over referenceHeight, not its world height, so a change of the
// reference carries the eye along at once and the spring handles just the offset.
void player_updateEyeHeight(Player* p) {
    const Character* ch = p->character;
    const PlayerLook* look = player_look(p);
    float want = p->height;
    if ((player_held(p) & PAD_BUTTON_R) && (p->stateFlags & PSTATE_AIM_MODE)) want = 95.0f;
    if (p->stateFlags & PSTATE_HIGH_EYE) want *= 1.5f;
    bool ceiling = ch != nullptr && ch->ceilingY < FLOOR_NO_CEILING && (p->cameraFlags[0] & CAMF_KEEP_UNDER_CEILING) == 0;
    // Keeps 40 below the ceiling: a ceiling at 500 over a reference of 200 allows an offset of
    // 260. The command limits and then the blend height come later and can override this.
    if (ceiling) want = camera_min(want, ch->ceilingY - 40.0f - p->referenceHeight);
    // Equal limits mean no limits. The clamp applies only if the maximum is really above the
    // minimum.
    if (p->commandHeightMax > p->commandHeightMin) want = camera_clamp(want, p->commandHeightMin, p->commandHeightMax);
    if (p->blendActive) want = p->blendHeight;
    float offset = p->eye[1] - p->referenceHeight;
    // More than 600 above the floor, on foot and out of liquid, the eye keeps its world height and
    // the spring is not stepped, except on the first frames.
    bool highAbove = ch != nullptr && ch->posY - ch->floorY > 600.0f && !look->riding && ch->liquidState == 0 &&
                     ch->specialState == 0;
    if (!highAbove || p->firstFrames) {
        if (player_modeIs(p, CAMERA_AIM) || ceiling)
            player_spring(p, &offset, &p->heightSpeed, want, 5.0f, 9.0f);
        else
            player_spring(p, &offset, &p->heightSpeed, want, p->profileSpring[0], p->profileSpring[1]);
        p->eye[1] = p->referenceHeight + offset;
    }
    // Lifts the eye to 5 above the water directly, outside the spring, so it applies even when the
    // spring step was skipped.
    if (ch != nullptr && ch->liquidState != 0 && p->waterLevel != CAMERA_NO_WATER && p->eye[1] < p->waterLevel + 5.0f)
        p->eye[1] = p->waterLevel + 5.0f;
}

// Refreshes the floor and water under the eye and the reference for the height. The search is
// given a point 100 above the eye, so an eye slightly below the ground still has the floor beneath
// that point.
void player_updateReference(Player* p) {
    const Character* ch = p->character;
    float floor = 0.0f, liquid = CAMERA_NO_WATER;
    s32 found = collision_findFloorFullRange(nullptr, nullptr, &floor, &liquid, nullptr, nullptr, -1, nullptr,
                                             p->eye[0], p->eye[1] + 100.0f, p->eye[2], p->eye[1] + 100.0f);
    if (found) {
        p->cameraFlags[0] &= ~CAMF_NO_FLOOR;
    } else {
        p->cameraFlags[0] |= CAMF_NO_FLOOR;
        // With no floor found, single player falls back to the Character's floor; multiplayer, or
        // a missing Character, keeps the last floor known.
        floor = (!game_multiplayer && ch != nullptr) ? ch->floorY : p->floorUnderEye;
    }
    p->floorUnderEye = floor;
    p->waterLevel = game_currentMap == MAP_NO_WATER ? CAMERA_NO_WATER : liquid;
    // The reference follows the character's floor, so the eye rides the
    // ground the character walks on rather than every step under the eye.
    if (ch != nullptr && ch->floorY > -10000.0f) p->referenceHeight = ch->floorY;
    // Keeps the eye 40 above the floor at once, without a spring. Aiming is exempt.
    if (!player_modeIs(p, CAMERA_AIM) && p->eye[1] < p->floorUnderEye + 40.0f) p->eye[1] = p->floorUnderEye + 40.0f;
}

// ---- The eye against the walls ----

static void collide_limits(Player* p, float* a, float* b) {
    // Picks the goals for the two eye limits; the first match wins, so a distance over 580
    // overrides all else. A moving rider who matches no other case keeps 20 and 20.
    const Character* ch = p->character;
    const PlayerLook* look = player_look(p);
    *a = 20.0f, *b = 20.0f;
    if (p->distance > 580.0f) *a = 70.0f, *b = 140.0f;
    else if (game_currentMap == MAP_TIGHT_EYE && p->behaviourState == 3) *a = 20.0f, *b = 50.0f;
    else if (look->riding && ch != nullptr && ch->speed == 0.0f) *a = 25.0f, *b = 30.0f;
    else if (p->stateFlags & PSTATE_AIM_MODE) *a = 20.0f, *b = 72.0f;
    else if (p->stateFlags & PSTATE_LOOK_135) *a = 20.0f, *b = 40.0f;
    else if (!look->riding) *a = 30.0f, *b = 60.0f;
}

// Sweeps the eye from its last accepted place to its new one and stops it at walls. Note the sense
// of the result: collided is 1 when the way is free or the test is skipped, and 0 when a wall was
// met.
void player_collideEye(Player* p) {
    u32 f = p->cameraFlags[0];
    bool skip = (f & CAMF_NO_EYE_COLLISION) || (f & 0x280u) == 0x280u || player_look(p)->specialFlag ||
                player_modeIs(p, CAMERA_FIXED_POINT);
    // Leaves eyeSweepStart as it was, so the first sweep after a skipped stretch starts from the
    // last place that was tested.
    if (skip) {
        p->collided = 1;
        return;
    }
    float a, b;
    collide_limits(p, &a, &b);
    player_spring(p, &p->eyeLimits[0], &p->eyeLimitSpeeds[0], a, 4.0f, 6.0f);
    player_spring(p, &p->eyeLimits[1], &p->eyeLimitSpeeds[1], b, 4.0f, 6.0f);

    Character* e = &eye_sweeper;
    // Cleared on each call because the sweeper is static: nothing from an earlier sweep may carry
    // over into this one.
    memset(e, 0, sizeof *e);
    e->classId = 2;
    e->kind = 255;
    e->radius = (s16)EYE_RADIUS;
    e->height = (s16)EYE_HEIGHT;
    e->scaleX = e->scaleY = 1.0f;
    e->posX = p->eye[0], e->posY = p->eye[1], e->posZ = p->eye[2];
    collision_collideCharacterWalls(e, 0, 0, p->eyeSweepStart[0], p->eyeSweepStart[1], p->eyeSweepStart[2]);
    // Exact comparison works because the sweeper started with copies of these very values; any
    // difference means the sweep moved it.
    bool blocked = e->posX != p->eye[0] || e->posZ != p->eye[2];
    if (blocked) {
        p->collided = 0;
        p->collisionEase = 0.005f;
    } else {
        p->collided = 1;
        // A wall drops the ease to 0.005, and each free call then closes a tenth of the gap to 1:
        // 0.005, 0.1045, about 0.194.
        p->collisionEase += (1.0f - p->collisionEase) * 0.1f;
    }
    // In aiming the result is recorded in collided and collisionEase, but the eye is not pushed.
    if (!player_modeIs(p, CAMERA_AIM)) {
        p->eye[0] = e->posX;
        p->eye[2] = e->posZ;
    }
    if (blocked && game_currentMap != MAP_LOW_EYE && p->eye[1] < p->floorUnderEye + 40.0f)
        p->eye[1] = p->floorUnderEye + 40.0f;
    // Stored after the corrections, so the next sweep starts where the eye actually ended up.
    memcpy(p->eyeSweepStart, p->eye, sizeof p->eye);
}

// ---- The C-button turn ----

void player_readTurnButtons(Player* p) {
    // If both are pressed in the same frame, right wins. The direction then stays until the next
    // press.
    if (p->newButtons & PAD_BUTTON_C_LEFT) p->turnDirection = -1;
    if (p->newButtons & PAD_BUTTON_C_RIGHT) p->turnDirection = 1;
}

void player_turnByButtons(Player* p) {
    // Turns the eye about the subject at a speed that builds up while a button is held and fades
    // after release. p->yaw is not changed here; player_followFree and player_followWatch pick the
    // turn up from the eye's new bearing.
    u16 held = player_held(p);
    float r = game_frameTime;
    if ((held & (PAD_BUTTON_C_LEFT | PAD_BUTTON_C_RIGHT)) && (p->cameraFlags[0] & CAMF_C_WATCH) == 0) {
        float goal = (held & PAD_BUTTON_C_RIGHT) ? TURN_SPEED_MAX : -TURN_SPEED_MAX;
        float step = TURN_SPEED_STEP * r;
        // Moves the speed by 0.5 per frame-time unit without passing the goal, so it takes 20
        // units from rest to full speed. Changing direction first brakes through zero.
        if (p->turnSpeed < goal) p->turnSpeed = camera_min(p->turnSpeed + step, goal);
        else if (p->turnSpeed > goal) p->turnSpeed = p->turnSpeed - step < goal ? goal : p->turnSpeed - step;
        p->turnSpeed = camera_clamp(p->turnSpeed, -TURN_SPEED_MAX, TURN_SPEED_MAX);
        // In point mode the speed still builds while a button is held, but the eye is not turned;
        // turnWait is renewed instead.
        if (player_modeIs(p, CAMERA_POINT)) {
            p->turnWait = TURN_POINT_WAIT;
            return;
        }
    } else {
        // Loses a fifth per frame-time unit: 10, 8, 6.4 at a frame time of 1. The eye glides on
        // after release.
        p->turnSpeed -= p->turnSpeed * TURN_RELEASE_LOSS * r;
    }
    if (p->turnSpeed == 0.0f) return;
    float turned[3] = {p->eye[0], p->eye[1], p->eye[2]};
    math_rotateAroundXZDegrees(p->eye, p->subjectPosition, turned, p->turnSpeed * r / TURN_DIVISOR);
    p->eye[0] = turned[0];
    p->eye[2] = turned[2];
}

// ---- Closeness ----

void player_turnAwayWhenClose(Player* p) {
    // An eye almost over the target has no steady bearing, so a quarter turn away is requested.
    // Just the level distance counts, not the height.
    if (player_modeIs(p, CAMERA_FIXED_POINT) || player_modeIs(p, CAMERA_SWIM)) return;
    float dx = p->eye[0] - p->target[0], dz = p->eye[2] - p->target[2];
    if (dx * dx + dz * dz >= CLOSE_DISTANCE * CLOSE_DISTANCE) return;
    // 2 x 45 makes 90 degrees: a relative yaw below 180 asks for yaw - 90, otherwise yaw + 90. The
    // sum may leave the usual range; player_blendYawOverride wraps it. Each close call restarts
    // the blend from 0.
    float d = p->relativeYaw < 180.0f ? 2.0f : -2.0f;
    p->yawOverride = p->yaw - d * 45.0f;
    p->yawOverrideBlend = 0.0f;
    p->turnFlags |= TURN_FLAG_AUTOMATIC;
}

void player_blendYawOverride(Player* p) {
    // Draws the override toward the live yaw by a growing share of what remains. With the yaw at
    // rest, a gap of 90 becomes 89.46, then about 88.39. At 1 the override is dropped and the
    // automatic turn flag cleared.
    p->yawOverrideBlend += OVERRIDE_BLEND_STEP;
    if (p->yawOverrideBlend < 1.0f) {
        if (p->yawOverride != CAMERA_NO_OVERRIDE)
            p->yawOverride = math_wrapDegrees(p->yawOverride + math_angleDiffDegrees(p->yawOverride, p->yaw) * p->yawOverrideBlend);
        return;
    }
    p->yawOverrideBlend = 1.0f;
    p->yawOverride = CAMERA_NO_OVERRIDE;
    p->turnFlags &= ~TURN_FLAG_AUTOMATIC;
}

// ---- The second subject ----

void player_setSecondSubject(Player* p, s32 slot) {
    // Slots count from 1 here, matching the characters[secondSubject - 1] lookup in
    // player_updateSubject. Anything out of range means no second subject.
    p->secondSubject = (slot > 0 && slot <= CHARACTER_SLOTS) ? (s16)slot : 0;
}


// ---- Relative yaw, tilt and the floor under the eye ----

// 0 while the Character runs straight away from the eye (its heading is the
// direction the camera looks along, yaw + 180), 90 turned a quarter to its
// left side as the eye sees it.
void player_updateRelativeYaw(Player* p) {
    // The result lies from 0 up to but not including 360, which the comparisons with 180 and 270
    // elsewhere depend on. A heading of 90 with a yaw of 270 gives -360 and ends at 0.
    if (p->character == nullptr) return;
    float r = p->character->headingDeg - (p->yaw + 180.0f);
    while (r < 0.0f) r += 360.0f;
    while (r >= 360.0f) r -= 360.0f;
    p->relativeYaw = r;
}

// An angle folded into -180..180 and into -90..90 (mirrored about 90).
static float tilt_fold180(float a) {
    while (a > 180.0f) a -= 360.0f;
    while (a <= -180.0f) a += 360.0f;
    return a;
}
static float tilt_fold90(float a) {
    // Facing and turned away at the same slant give the same value: 120 becomes 60 and -100
    // becomes -80.
    a = tilt_fold180(a);
    if (a > 90.0f) return 180.0f - a;
    if (a < -90.0f) return -180.0f - a;
    return a;
}

enum : s32 {
    TILT_PITCH = 0,           // column: pitch per 90 degrees of relative yaw
    TILT_YAW = 1,             // yaw offset per 90 degrees
    TILT_PITCH_SPEED = 2,     // the speed-dependent pitch factor
    TILT_YAW_SPEED = 3,       // the speed-dependent yaw-offset factor
    TILT_PITCH_FIXED = 4,
};
static const float TILT_SPEED_MAX = 30.0f;
static const float TILT_SPEED_SCALE = 2700.0f;  // 90 degrees x the top speed 30

// Works in two ways. With an output pointer it just reports the unsprung angles and leaves the
// player's tilt alone; with both null it steps the tilt springs. rollOut receives the yaw offset.
// External cameras, aim transitions and a carried Character get zero instead.
void player_updateTilt(Player* p, float* pitchOut, float* rollOut) {
    const Character* ch = p->character;
    bool external = (p->modeMask[0] & CAMERA_EXTERNAL) != 0;
    bool aimMoving = p->aimPhase == AIM_PHASE_ENTER || p->aimPhase == AIM_PHASE_ACTIVE;
    bool carried = ch != nullptr && ch->carriedBy != 0;
    bool aim = player_modeIs(p, CAMERA_AIM);
    if (external || aimMoving || carried) {
        if (pitchOut != nullptr || rollOut != nullptr) {
            if (pitchOut != nullptr) *pitchOut = 0.0f;
            if (rollOut != nullptr) *rollOut = 0.0f;
            return;
        }
        player_spring(p, &p->tiltPitch, &p->tiltPitchSpeed, 0.0f, 6.0f, 9.0f);
        player_spring(p, &p->tiltYawOffset, &p->tiltYawOffsetSpeed, 0.0f, 1.5f, 2.5f);
        return;
    }
    if (ch == nullptr) return;
    const CharacterBrain* brain = (const CharacterBrain*)p->behaviour;
    // A dead or dying Character freezes the tilt. As with a missing Character, the outputs are not
    // written on this path, so a caller should set them beforehand.
    if (brain != nullptr && brain->deathState != 0) return;

    const float* row = tiltRows[player_modeIs(p, CAMERA_FIXED_POINT) ? 0 : (p->modeOption[0] & 1)];
    float s = camera_min(ch->speed, TILT_SPEED_MAX);
    if (row[TILT_PITCH] == row[TILT_PITCH_SPEED] || p->firstFrames) s = 0.0f;
    float a = tilt_fold180(p->relativeYaw);
    // Under a point command both sides tilt the same way, because the sign is dropped.
    if (p->commandActive && p->commandKind == COMMAND_POINT && a < 0.0f) a = -a;
    // Outside aiming, the pitch ignores the half circle in which the Character faces away and
    // counts just the part beyond 90: 135 becomes 45. With the first row that gives 45 x 3.8 / 90
    // + 4 = 5.9 degrees; on the other side, -45 gives 2.1.
    if (!aim) a = a > 0.0f ? (a > 90.0f ? a - 90.0f : 0.0f) : (a < -90.0f ? a + 90.0f : 0.0f);
    float b = tilt_fold90(p->relativeYaw);
    float pitch = a * row[TILT_PITCH] / 90.0f - s * a * row[TILT_PITCH_SPEED] / TILT_SPEED_SCALE + row[TILT_PITCH_FIXED];
    // At a relative yaw of 90 the first row gives -4. The second row at speed 30 gives -8 from the
    // speed part and -6 from the fixed part, -14 together.
    float yawOffset = -(s * b * row[TILT_YAW_SPEED] / TILT_SPEED_SCALE) - row[TILT_YAW] * b / 90.0f;
    if (pitchOut != nullptr || rollOut != nullptr) {
        if (pitchOut != nullptr) *pitchOut = pitch;
        if (rollOut != nullptr) *rollOut = yawOffset;
        return;
    }
    player_spring(p, &p->tiltPitch, &p->tiltPitchSpeed, pitch, 1.5f, 2.5f);
    if (aim) player_spring(p, &p->tiltYawOffset, &p->tiltYawOffsetSpeed, yawOffset, 6.0f, 9.0f);
    else player_spring(p, &p->tiltYawOffset, &p->tiltYawOffsetSpeed, yawOffset, 1.5f, 2.5f);
}

void player_findFloorUnderEye(Player* p) {
    // Starts from the old value, which stays if nothing is found. Unlike player_updateReference it
    // leaves the water level, the reference, the flags and the eye alone.
    float floor = p->floorUnderEye;
    if (collision_findFloor(nullptr, nullptr, &floor, nullptr, nullptr, nullptr, 0, nullptr, p->eye[0], p->eye[1],
                            p->eye[2], p->eye[1], CAMERA_NO_WATER, p->eye[1]))
        p->floorUnderEye = floor;
}

s32 player_characterRides(const Player* p) { return follow_riding(p) ? 1 : 0; }

// The field-of-view step of a cutscene command: its rates are not known.
void player_stepFov(Player*) { port_left_out("player_stepFov"); }

// ---- The pillar ----

// A round obstacle the eye must stay out of, set for one frame by the level;
// the occlusion test and this step clear it.
GAME_BSS2 CameraPillar player_pillar;
// How far the last player_avoidPillar call moved the eye, 0 if it did not.
GAME_BSS2 float player_pillarMoved;

static const float PILLAR_CLOSE_DEGREES = 35.0f;
static const float PILLAR_TURN_DEGREES = 5.0f;

// Pushes the eye out of the pillar's circle in x and z; height plays no part. The pillar is used
// up by the call even when the eye is outside it, so the level has to set it again for each frame.
void player_avoidPillar(Player* p) {
    CameraPillar* pillar = &player_pillar;
    player_pillarMoved = 0.0f;
    if (!pillar->active) return;
    pillar->active = 0;
    float ex = p->eye[0] - pillar->x, ez = p->eye[2] - pillar->z;
    if (ex * ex + ez * ez >= pillar->radius * pillar->radius) return;
    // Out onto the circle, on the side that faces the subject.
    float sx = p->subjectPosition[0] - pillar->x, sz = p->subjectPosition[2] - pillar->z;
    float toSubject = math_atan2(sx, sz) / MATH_DEG_TO_RAD;
    // An eye exactly on the pillar's axis has no bearing of its own, so it goes out on the
    // subject's side.
    float toEye = (ex == 0.0f && ez == 0.0f) ? toSubject : math_atan2(ex, ez) / MATH_DEG_TO_RAD;
    float diff = math_angleDiffDegrees(toEye, toSubject);
    float at = toEye;
    // Within 35 degrees of the subject's bearing the eye also slides 5 degrees along the circle:
    // an eye at 10 with a difference of 20 comes out at 15. Farther round it is pushed straight
    // out.
    if (diff < PILLAR_CLOSE_DEGREES && diff > -PILLAR_CLOSE_DEGREES)
        at = toEye + (diff < 0.0f ? -PILLAR_TURN_DEGREES : PILLAR_TURN_DEGREES);
    float nx = pillar->x + math_sinf(at * MATH_DEG_TO_RAD) * pillar->radius;
    float nz = pillar->z + math_cosf(at * MATH_DEG_TO_RAD) * pillar->radius;
    float mx = nx - p->eye[0], mz = nz - p->eye[2];
    // Measured before the eye is overwritten, since both offsets are taken from its old position.
    player_pillarMoved = port_sqrtf(mx * mx + mz * mz);
    p->eye[0] = nx;
    p->eye[2] = nz;
}
