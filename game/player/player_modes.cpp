// The camera modes and the mode dispatcher.
//
// The mode is one bit of modeMask; the dispatcher compares the whole mask
// with each row of the mode table, so a mask with two bits set reaches no
// routine. Before the dispatcher, the special views (held, menu, chase,
// overview, external and zoom) may take the whole frame. The swim camera is
// entered and left automatically through stack slot 13.
#include "game/player/player_modes.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/collision/collision_floor.h"
#include "game/core/math_interp.h"
#include "game/core/math_trig.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/viewfx.h"
#include "game/Effects/Blood/emitter.h"
#include "game/flow/frame_state.h"
#include "game/flow/mode_object.h"
#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/frontend/setup.h"
#include "game/frontend/bubble.h"
#include "game/frontend/ring_camera.h"
#include "game/objects/waterfx.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_aim.h"
#include "game/player/player_follow.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "port_ram.h"

GAME_BSS2 PlayerLook playerLooks[PLAYER_MAX];

enum : s32 {
    SLOT_SWIM = 13,
    // The depth is truncated to a whole number before it is compared with this, so 99.9 units down
    // still counts as shallow and 100 counts as deep.
    SWIM_ENTER_DEPTH = 99,   // more than this below the surface is deep
};

static const float SWIM_MIN_EYE = 120.0f;  // the swim eye stays this far from the target

// The pitch the swim camera last settled on; it moves only by steps of 10
// degrees or more, so small wobbles of the swimmer do not shake the view.
GAME_BSS2 static float swim_smoothedPitch;

// ---- The mode table ----

static void mode_followBehind(Player* p) { player_followBehind(p, 0.0f); }

const CameraModeRow cameraModes[CAMERA_MODE_COUNT] = {
    {CAMERA_FOLLOW, 0, "CAMERA_FOLLOW", player_followFree},
    {CAMERA_WATCH, 1, "CAMERA_WATCH", player_followWatch},
    {CAMERA_BEHIND, 3, "CAMERA_BEHIND", mode_followBehind},
    {CAMERA_FIXED_POINT, 6, "CAMERA_FIXED_POINT", player_followFromPoint},
    {CAMERA_SWIM, 7, "CAMERA_SWIM", player_followSwim},
    {CAMERA_AIM, 8, "CAMERA_AIM", player_updateAimCamera},
    {CAMERA_POINT, 10, "CAMERA_POINT", player_followPoint},
    {CAMERA_FOLLOW_B, 11, "CAMERA_FOLLOW_B", player_followFree},
    {CAMERA_CUTSCENE, 13, "CAMERA_CUTSCENE", nullptr},  // the sequence camera moves it
    {CAMERA_HELD, 18, "CAMERA_HELD", nullptr},          // the special views move these
    {CAMERA_MENU, 19, "CAMERA_MENU", nullptr},
    {CAMERA_CHASE, 20, "CAMERA_CHASE", nullptr},
    {CAMERA_OVERVIEW, 21, "CAMERA_OVERVIEW", nullptr},
    {CAMERA_EXTERNAL, 22, "CAMERA_EXTERNAL", nullptr},
    {CAMERA_ORBIT, 23, "CAMERA_ORBIT", player_orbit},
};

// A mask without a row gives null, so callers must test the result before using it.
const CameraModeRow* player_modeRow(u32 mask) {
    for (const CameraModeRow& row : cameraModes)
        if (row.mask == mask) return &row;
    return nullptr;
}

// A row without a handler is treated like a missing row: nothing is called, and the eye and target
// stay as other code left them.
void player_dispatchMode(Player* p) {
    const CameraModeRow* row = player_modeRow(p->modeMask[0]);
    if (row != nullptr && row->handler != nullptr) row->handler(p);
}

// ---- Special views ----

static void special_endFrame(Player* p) {
    player_updateStateFlags(p);
    player_frameTail(p);
}

// Returns 1 when a special view has used up the frame and 0 when the normal camera path should go
// on. The held view is tested before the blend check, so it also runs during a blend; the others
// wait until the blend is over. The held view also returns without special_endFrame, so neither
// the state flags nor the frame tail are run for it here.
s32 player_updateSpecialView(Player* p) {
    u32 mask = p->modeMask[0];
    if (mask == CAMERA_HELD) {
        player_holdView(p);
        return 1;
    }
    if (p->blendActive) return 0;
    switch (mask) {
    case CAMERA_MENU:
        frontend_playerStateStep(p->playerNumber);
        memcpy(p->target, p->subjectPosition, sizeof p->target);
        player_updateSway(p);
        break;
    case CAMERA_CHASE: player_chaseView(p); break;
    case CAMERA_OVERVIEW: player_overviewView(p); break;
    case CAMERA_EXTERNAL: break;  // nothing moves
    default:
        // Every mode without its own case lands here, so zoom can take over from any of them; a
        // zero result hands the frame back.
        if (!player_updateZoom(p)) return 0;
        break;
    }
    special_endFrame(p);
    return 1;
}

// Works backwards from the usual direction: eye and target are taken as given, and yaw, pitch and
// view angles are derived from them.
void player_holdView(Player* p) {
    // Clears bits 0 to 3 and 6, then sets bits 7, 9, 10 and 13; the remaining flags survive.
    p->cameraFlags[0] = (p->cameraFlags[0] & ~0x4Fu) | 0x2680u;
    p->roll = p->rollTarget = 0.0f;
    float dx = p->target[0] - p->eye[0], dy = p->target[1] - p->eye[1], dz = p->target[2] - p->eye[2];
    float flat = port_sqrtf(dx * dx + dz * dz);
    p->yaw = player_yawOfEye(p->eye, p->target);
    // The sign is flipped so that looking down is positive: a target 100 below and 100 away gives
    // a pitch of 45 degrees. The yaw and pitch fields are in degrees, viewAngles in radians.
    p->pitch = -math_atan2(dy, flat) / MATH_DEG_TO_RAD;
    p->yawOverride = p->yaw;
    p->viewAngles[0] = 0.0f;
    p->viewAngles[1] = p->pitch * MATH_DEG_TO_RAD;
    p->viewAngles[2] = p->yaw * MATH_DEG_TO_RAD;
    player_refreshDirection(p);
    if (*player_lookFlag(p) != 0) player_leaveLookMode(p);
    // Runs last, so the angles above describe the eye and target as they stood before this call.
    player_runSequenceCamera(p);
}

void player_chaseView(Player* p) {
    const Character* ch = &characters[p->playerNumber == 3 ? 1 : 0];
    p->target[0] = ch->posX;
    p->target[1] = ch->posY + 150.0f;
    p->target[2] = ch->posZ;
    // The 16-bit heading points along (cos h, -sin h).
    float h = (float)(u16)ch->heading * (2.0f * MATH_PI / 65536.0f);
    // The eye goes 60 units behind the character. Heading 0 puts it at posX - 60; heading 0x4000,
    // a quarter turn, puts it at posZ + 60. It shares the target's height, so the view is level.
    p->eye[0] = ch->posX - 60.0f * math_cosf(h);
    p->eye[1] = p->target[1];
    p->eye[2] = ch->posZ + 60.0f * math_sinf(h);
}

// Frames all counted characters from the +X side, looking back along X. Without a mode object or
// players it uses a fixed view.
void player_overviewView(Player* p) {
    s32 count = modeObjects != nullptr ? modeObject_players : 0;
    if (count <= 0) {
        p->target[0] = -10000.0f, p->target[1] = 150.0f, p->target[2] = 0.0f;
        p->eye[0] = -9200.0f, p->eye[1] = 350.0f, p->eye[2] = 0.0f;
        return;
    }
    // The count comes from the mode object, so it is capped to keep both loops inside the
    // characters array.
    if (count > CHARACTER_SLOTS) count = CHARACTER_SLOTS;
    float maxX = characters[0].posX, minZ = characters[0].posZ, maxZ = minZ, sumY = 0.0f;
    for (s32 i = 0; i < count; i++) {
        const Character* ch = &characters[i];
        maxX = camera_max(maxX, ch->posX);
        minZ = camera_min(minZ, ch->posZ);
        maxZ = camera_max(maxZ, ch->posZ);
        sumY += ch->posY;
    }
    p->target[0] = maxX;
    p->target[2] = (minZ + maxZ) * 0.5f;
    p->target[1] = sumY / (float)count + 150.0f;
    float m = 0.0f;
    for (s32 i = 0; i < count; i++) {
        m = camera_max(m, (characters[i].posX - maxX) * 0.5f);
        m = camera_max(m, port_fabsf(characters[i].posZ - p->target[2]));
    }
    // For characters at Z -500 and 300 the middle is -100 and m is 400, so the eye sits 1000 out
    // and 250 up. At m = 300 the far formulas give exactly 800 and 200, so the view does not jump
    // when it changes between near and far.
    bool near = m < 300.0f;
    p->eye[0] = maxX + (near ? 800.0f : (m + 100.0f) * 2.0f);
    p->eye[1] = p->target[1] + (near ? 200.0f : (m + 100.0f) * 0.5f);
    p->eye[2] = p->target[2];
}

// ---- Swim camera ----

s32 player_isDeepUnderWater(Player* p) {
    const Character* ch = p->character;
    if (ch == nullptr || ch->liquidState != 1) return 0;
    return (s32)(ch->liquidSurfaceY - ch->posY) > SWIM_ENTER_DEPTH;
}

// Decides each call whether the swim mode should be on. It needs the automatic flag or a ride, and
// a fixed-point camera is never interrupted. Deep water alone is not enough: movement, as judged
// below, also ends the mode.
void player_updateSwimMode(Player* p) {
    if (player_modeIs(p, CAMERA_FIXED_POINT)) return;
    bool riding = player_hasLook(p) && player_look(p)->riding != 0;
    if ((p->cameraFlags[0] & CAMF_SWIM_AUTO) == 0 && !riding) return;
    const PlayerLook* look = player_hasLook(p) ? player_look(p) : nullptr;
    // The cast drops the fraction, so a speed between -1 and 1 counts as standing still.
    bool moving = look != nullptr && ((s32)look->speedValue != 0 || look->movementKind != 0);
    if (!player_isDeepUnderWater(p) || moving) {
        if (player_modeIs(p, CAMERA_SWIM)) {
            if (p->slotInUse[SLOT_SWIM]) player_popState(p, SLOT_SWIM);
            p->aimPitchValue = 0.0f;
        }
        // Tested apart from the mode, so the profile bit is cleared even if another mode has since
        // replaced the swim camera. Height is taken from the present eye, so it matches where the
        // camera really is.
        if (p->stateFlags & PSTATE_SWIM_PROFILE) {
            p->stateFlags &= ~PSTATE_SWIM_PROFILE;
            p->height = p->heightLimit = p->eye[1] - p->referenceHeight;
        }
        return;
    }
    // During a command the mode is still pushed, but the profile is not applied and its bit is not
    // set, so leaving later does not recompute the height on its account.
    if (player_pushState(p, CAMERA_SWIM, 1, 1, SLOT_SWIM) && !p->commandActive) {
        player_applyCameraProfile(p);
        p->stateFlags |= PSTATE_SWIM_PROFILE;
    }
}

// Picks a pitch, places a wanted eye around the target, springs towards it, then applies the
// minimum distance and the floor. The order matters: the later limits override the spring. The
// character and look must both exist.
void player_followSwim(Player* p) {
    const Character* ch = p->character;
    const PlayerLook* look = player_look(p);
    bool riding = look->riding != 0;
    bool rHeld = (player_held(p) & PAD_BUTTON_R) != 0;
    player_updateReference(p);

    float pitch;
    // An override wins; otherwise a living character's lateralSpeed is used as the pitch in
    // degrees, and a dead one gives a level view.
    if (p->pitchOverride != CAMERA_NO_OVERRIDE) pitch = p->pitchOverride;
    else if (ch->health != 0) pitch = ch->lateralSpeed + (riding ? 10.0f : 0.0f);
    else pitch = 0.0f;
    // The halving comes after the riding bonus and also applies to an override: a lateralSpeed of
    // 30 becomes (30 + 10) * 0.5 = 20.
    if (riding) pitch *= 0.5f;
    // Stopping short of 90 degrees keeps the cosine above zero, so the eye never ends up straight
    // over or under the target.
    pitch = camera_clamp(pitch, -88.0f, 88.0f);
    // From a settled 20, a pitch of 29 is ignored and 31 is taken over whole; the eye springs
    // below soften the jump. The value is shared by all players and kept between swims.
    if (port_fabsf(pitch - swim_smoothedPitch) >= 10.0f) swim_smoothedPitch = pitch;
    pitch = swim_smoothedPitch;

    player_updateRelativeYaw(p);
    float distance = rHeld ? 150.0f : p->distance;
    // After a collision on a ride the distance may shrink but not grow past the current one, so
    // the camera does not push outwards again.
    if (riding && p->collided && distance > p->currentDistance) distance = p->currentDistance;

    float flat = distance * math_cosf(pitch * MATH_DEG_TO_RAD);
    bool aboveWater = (p->stateFlags & PSTATE_UNDER_WATER) == 0;
    // Above the water the eye keeps the camera's yaw; under it (or riding) it
    // trails behind the character's heading.
    float around = (aboveWater && !riding) ? p->yaw : ch->headingDeg - 180.0f;
    float dx, dz;
    player_yawDirection(around, &dx, &dz);
    float want[3];
    want[0] = p->target[0] + flat * dx;
    want[2] = p->target[2] + flat * dz;
    // Only the vertical part is limited: distance 400 at 60 degrees would rise 346 and is cut to
    // 200, while the flat distance stays 200.
    want[1] = p->target[1] + camera_clamp(distance * math_sinf(pitch * MATH_DEG_TO_RAD), -200.0f, 200.0f);

    float k = riding ? 4.0f : 2.0f, c = riding ? 8.8f : 4.4f;
    for (s32 a = 0; a < 3; a++) {
        // The first frames snap to the wanted place and clear the speed, so no motion from an
        // earlier mode carries over.
        if (p->firstFrames) {
            p->eye[a] = want[a];
            p->eyeSpeed[a] = 0.0f;
        } else {
            math_springStep(&p->eye[a], &p->eyeSpeed[a], want[a], k, c, p->frameTime);
        }
    }

    if (!riding && (p->newButtons & PAD_BUTTON_R) == 0) {
        float dx = p->eye[0] - p->target[0], dy = p->eye[1] - p->target[1], dz = p->eye[2] - p->target[2];
        float d = port_sqrtf(dx * dx + dy * dy + dz * dz);
        // Too near an eye is pushed out along its own line: at distance 60 the scale is 2. An eye
        // exactly on the target has no direction, and the second test avoids dividing by zero.
        if (d < SWIM_MIN_EYE && d > 0.0f) {
            float s = SWIM_MIN_EYE / d;
            p->eye[0] = p->target[0] + dx * s;
            p->eye[1] = p->target[1] + dy * s;
            p->eye[2] = p->target[2] + dz * s;
        }
    }
    // Done after the distance push, so the 30-unit floor clearance has the last word on height.
    if (p->eye[1] < p->floorUnderEye + 30.0f) p->eye[1] = p->floorUnderEye + 30.0f;
    p->roll += (p->rollTarget - p->roll) * 0.15f;
    float ex = p->eye[0] - p->target[0], ez = p->eye[2] - p->target[2];
    // Measured from the final eye and in the ground plane only; the collision limit above reads it
    // on the next call.
    p->currentDistance = port_sqrtf(ex * ex + ez * ez);
    p->height = p->heightLimit = p->eye[1] - p->referenceHeight;
}

// ---- Fixed point and orbit ----

void player_followFromPoint(Player* p) {
    if (startPointCount <= 0 || p->aimPhase != AIM_PHASE_NONE) return;
    const float* pivot = p->commandPoint;
    float line[3] = {p->target[0] - pivot[0], p->target[1] - pivot[1], p->target[2] - pivot[2]};
    float length = port_sqrtf(line[0] * line[0] + line[1] * line[1] + line[2] * line[2]);
    // The eye sits the command's offset nearer the target than the pivot,
    // never behind the pivot.
    float along = length > 0.0f ? camera_clamp(p->commandOffset / length, 0.0f, 1.0f) : 0.0f;
    // With an offset of 200 and a target 800 from the pivot, along is 0.25 and the eye sits 200
    // from the pivot. An offset beyond the target stops at the target.
    float want[3] = {pivot[0] + line[0] * along, pivot[1] + line[1] * along, pivot[2] + line[2] * along};
    // For a target 100 above the pivot and along at 0.25, the height becomes 25 + 120 = 145 over
    // the pivot, which is 45 above the target.
    if ((p->commandSetup & 0xF) == 0) want[1] += 1.2f * line[1];
    for (s32 a = 0; a < 3; a++) {
        if (p->firstFrames) {
            p->eye[a] = want[a];
            p->eyeSpeed[a] = 0.0f;
        } else if (a == 1) {
            math_springStep(&p->eye[a], &p->eyeSpeed[a], want[a], 1.0f, 2.0f, p->frameTime);
        } else {
            math_springStep(&p->eye[a], &p->eyeSpeed[a], want[a], 1.0f, 3.0f, p->frameTime);
        }
    }
    player_blendYawOverride(p);
    player_updateReference(p);
    static const float FOV_SPRINGS[4] = {1.0f, 2.0f, 1.0f, 2.0f};
    memcpy(p->fovSprings, FOV_SPRINGS, sizeof FOV_SPRINGS);
}

// The orbit offset turned by a quarter-turn count: each quarter turn maps
// (x, z) to (z, -x).
static void orbit_turn(const float* in, s32 quadrant, float* out) {
    float x = in[0], z = in[1];
    // The mask wraps the count, so 4 turns equal none. One turn takes (1, 2) to (2, -1), two take
    // it to (-1, -2).
    for (s32 q = 0; q < (quadrant & 3); q++) {
        float t = x;
        x = z;
        z = -t;
    }
    out[0] = x, out[1] = z;
}

// Keeps the eye on a circle around the command point, as far out as the subject is. The stored
// offset gives only the direction.
void player_orbit(Player* p) {
    float dx = p->subjectPosition[0] - p->commandPoint[0], dz = p->subjectPosition[2] - p->commandPoint[2];
    float radius = port_sqrtf(dx * dx + dz * dz);
    float offset[2];
    orbit_turn(p->orbitOffset, p->orbitQuadrant, offset);
    float len = port_sqrtf(offset[0] * offset[0] + offset[1] * offset[1]);
    // A subject 300 away and an offset of length 100 give a scale of 3. A zero offset puts the eye
    // directly over or under the point.
    float scale = len > 0.0f ? radius / len : 0.0f;
    float want[3] = {p->commandPoint[0] + offset[0] * scale, p->commandPoint[1] + p->orbitHeight,
                     p->commandPoint[2] + offset[1] * scale};
    if (p->firstFrames) {
        p->orbitRates[0] = p->orbitRates[1] = 40.0f;
        memcpy(p->eye, want, sizeof want);
        p->eyeSpeed[0] = p->eyeSpeed[1] = p->eyeSpeed[2] = 0.0f;
        return;
    }
    // The two rates start at 40 and ease towards 10, and they serve as the constants of the eye
    // springs below, so the eye's response changes gradually after the snap.
    for (s32 r = 0; r < 2; r++)
        math_springStep(&p->orbitRates[r], &p->orbitRateSpeeds[r], 10.0f, 0.6f, 1.4f, p->frameTime);
    math_springStep(&p->eye[0], &p->eyeSpeed[0], want[0], p->orbitRates[0], p->orbitRates[1], p->frameTime);
    math_springStep(&p->eye[1], &p->eyeSpeed[1], want[1], p->orbitRates[0], p->orbitRates[1], p->frameTime);
    math_springStep(&p->eye[2], &p->eyeSpeed[2], want[2], p->orbitRates[0], p->orbitRates[1], p->frameTime);
}

// ---- State bits ----

void player_updateStateFlags(Player* p) {
    const Character* ch = p->character;
    if (player_hasLook(p) && ch != nullptr) {
        const PlayerLook* look = player_look(p);
        // These three bits are rebuilt from the look on every call, so setting them elsewhere does
        // not last. PSTATE_HIGH_EYE is only cleared here, on the ground.
        u32 s = p->stateFlags & ~(PSTATE_HOLD | PSTATE_RIDING | PSTATE_MOVE_KIND_2);
        if (look->holdFlags[0] || (look->holdFlags[1] && !look->climbFlag)) s |= PSTATE_HOLD;
        if (ch->heightAboveGround == 0.0f) s &= ~PSTATE_HIGH_EYE;
        if (look->rideFlag && !look->dismountFlag) s |= PSTATE_RIDING;
        if (look->movementKind == 2) s |= PSTATE_MOVE_KIND_2;
        p->stateFlags = s;
    }
    // Must be read before the bit changes below, because comparing old and new is what tells
    // entering or leaving the water from staying.
    bool wasUnder = (p->stateFlags & PSTATE_UNDER_WATER) != 0;
    bool byEvent = (p->stateFlags & PSTATE_MOVED_BY_EVENT) != 0;
    bool held = player_modeIs(p, CAMERA_HELD);
    s32 n = p->playerNumber;
    // An eye exactly at the water level counts as under. The aim camera counts as above wherever
    // its eye is, so switching to it under water takes the leaving path.
    if (p->eye[1] <= p->waterLevel && !player_modeIs(p, CAMERA_AIM)) {
        p->stateFlags |= PSTATE_UNDER_WATER;
        if (!wasUnder) water_enter(n);
        else if (p->firstFrames || (!byEvent && !held)) water_stillUnder(n);
        else water_stayQuiet(n);
    } else {
        p->stateFlags &= ~PSTATE_UNDER_WATER;
        if (!wasUnder) {
            water_stillAbove(n);
        } else {
            water_leave(n);
            // Surfacing reapplies the camera profile, except when an event moved the camera or the
            // view is held, so their placement is not overridden.
            if (!byEvent && !held) player_applyCameraProfile(p);
        }
    }
}

// The orbit's offset, quadrant, height and start rates come from the camera
// zone by a layout that is not known: the orbit keeps what it has.
void player_setupOrbit(Player*) { port_left_out("player_setupOrbit"); }
