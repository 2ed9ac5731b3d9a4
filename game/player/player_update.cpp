// The players' frame: the order of the camera's steps, and the view matrix
// built from where they leave the eye and the target.
#include <cstring>

#include "game/characters/character.h"
#include "game/core/level_scene.h"
#include "game/core/math_interp.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/playermove.h"
#include "game/levels/player_stats.h"
#include "game/particles/pad_state.h"
#include "game/player/camera_quake.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "game/player/player_level_settings.h"
#include "game/player/player_occlusion.h"
#include "game/player/player_follow.h"
#include "game/player/player_modes.h"
#include "game/player/player_aim.h"
#include "game/player/player_setup.h"
#include "game/player/player_view.h"
#include "game/player/view_shake.h"

// Moves each active player's camera once a frame and turns the result into that player's view
// matrix. The normal path restores the eye and target saved last frame, applies events, input and
// the camera mode, corrects the eye for obstacles and ends in the frame tail, which builds the
// matrix; a cutscene camera goes straight to the matrix. The matrix starts as a plain look-at and
// then takes tracks, shake, bob, quake and wobble on top. Those effects stay out of the saved eye
// and target, so they do not pile up from frame to frame. While firstFrames is above zero, eased
// values jump to their goals instead.
enum : u32 {
    CAMERA_MASK_0x20 = 0x20,  // like the held view: the final target is the subject itself
    PLAYER_STATE_MOVE_KIND_2 = 0x80,  // stateFlags: the behaviour record's movement kind 2
};

static const float FOV_EASE = 0.1f;
static const float AIM_FOV_NEAR = 16.0f;
static const float BOB_PER_SPEED = 0.25f;

static CharacterBrain* player_brain(const Player* player) { return (CharacterBrain*)player->behaviour; }
// A player without a behaviour record counts as not looking.
static bool player_lookSet(const Player* player) {
    const CharacterBrain* b = player_brain(player);
    return b != nullptr && b->lookFlag != 0;
}
static bool player_dying(const Player* player) {
    const CharacterBrain* b = player_brain(player);
    return b != nullptr && b->deathState != 0;
}

// ---- The frame ----

void player_updateAll() {
    if (playerRecords == nullptr) return;  // no level loaded yet
    // Ticks are sixtieths of a second: 2 ticks give about 0.033 s, the step the springs use.
    float frameTime = (float)(s32)game_frameTicks * (1.0f / 60.0f);
    for (s32 n = 0; n <= playerCountMinusOne; n++) {
        // Player 0 is updated whatever its stat says; the others are skipped while stat 0 is zero.
        if (n != 0 && player_getStat(n, 0) == 0) continue;
        Player* player = player_get(n);
        player->frameTime = frameTime;
        // A cutscene that drives its own camera leaves the players' cameras
        // to their normal update.
        if (cutscene_running != 0 && !cutscene_ownCamera() && !(player->modeMask[0] & CAMERA_EXTERNAL)) {
            player_pushState(player, CAMERA_CUTSCENE, 0, player->modeOption[0], PLAYER_SLOT_CUTSCENE);
            player_runSequenceCamera(player);
        } else {
            // The cutscene slot is given back before the normal update, so the update reads the
            // mode that holds after the pop.
            if (player->slotInUse[PLAYER_SLOT_CUTSCENE]) player_popState(player, PLAYER_SLOT_CUTSCENE);
            player_update(player);
        }
    }
    // Counts calls, not players, and stands still while there are no records.
    playerFrameCounter++;
}

static void player_copy3(float* dst, const float* src) { memcpy(dst, src, 3 * sizeof(float)); }

// Gets one player from last frame's saved camera to a finished view. The order matters: the mode
// places the eye and target, sway and the obstacle steps then move them, and the angles are
// refreshed after such moves because later steps read them. When player_updateSpecialView returns
// true, nothing after it runs in this call.
void player_update(Player* player) {
    s32 n = player->playerNumber;
    // In the first frames the record's own pair is the valid one. Saving it here makes the restore
    // below a no-op, where it would otherwise bring back an older position.
    if (player->firstFrames) {
        player_copy3(player->targetSaved, player->target);
        player_copy3(player->eyeSaved, player->eye);
    }
    CharacterBrain* brain = player_brain(player);
    // The copied state is frozen in aim phase 3, and in phase 0 of the aim mode, so later steps go
    // on seeing the last value taken.
    if (brain != nullptr && player->aimPhase != 3 && !(player->modeMask[0] == CAMERA_AIM && player->aimPhase == 0))
        player->behaviourState = brain->state;
    // This tests for one exact counter value; with any other, above or below, the bit is dropped.
    if (holdCounters[n] != PLAYER_HOLD_KEEPS_EVENT_BIT) player->stateFlags &= ~PLAYER_STATE_EVENT_MOVED;
    // The camera starts from where the last frame left it, whatever other
    // code did to the record meanwhile.
    if (!(player->modeMask[0] & CAMERA_EXTERNAL)) {
        player_copy3(player->target, player->targetSaved);
        player_copy3(player->eye, player->eyeSaved);
    }
    player->input = &pad_players[n].buttons;
    player->newButtons = pad_pressed[n];
    // Taken after the restore, so the previous values are where last frame's camera really ended.
    player_copy3(player->eyePrevious, player->eye);
    player->referencePrevious = player->floorUnderEye;
    player_copy3(player->targetPrevious, player->target);

    if (player->firstFrames) {
        player->fovH = player->fovTargetH;
        player->fovV = player->fovTargetV;
    } else {
        // A tenth of the remaining gap closes each update: from 60 towards 50 gives 59, then 58.1.
        player->fovH += (player->fovTargetH - player->fovH) * FOV_EASE;
        player->fovV += (player->fovTargetV - player->fovV) * FOV_EASE;
    }
    view_setFov(n, player->fovH, player->fovV, view_get(n)->projScale,
                (player->modeMask[0] & CAMERA_AIM) ? AIM_FOV_NEAR : 0.0f);

    playermove_push(n);
    player_fixedCameraForState42(player);
    player_processEvents(player);
    player_filterInput(player);
    if (player_dying(player) && player_lookSet(player)) player_leaveLookMode(player);

    if (player_updateSpecialView(player)) return;

    u32 flags = player->cameraFlags[0];
    // The camera command has two possible places. With COMMAND_LATE set it runs here, before the
    // subject is updated; with it clear it runs after the mode number is refreshed. COMMAND_FIRST
    // rules out both.
    if ((flags & CAMERA_FLAG_COMMAND_LATE) && !(flags & CAMERA_FLAG_COMMAND_FIRST)) player_runCameraCommand(player);
    level_runEnvironmentHook(player, (s32)game_currentMap);
    player_updateSubject(player);
    player_updateHeadingTrigger(player);
    player_updateAimEntry(player);
    player_refreshModeNumber(player);
    // Read again so that a change made by the steps above counts.
    flags = player->cameraFlags[0];
    if (!(flags & CAMERA_FLAG_COMMAND_LATE) && !(flags & CAMERA_FLAG_COMMAND_FIRST)) player_runCameraCommand(player);

    player_cycleProfile(player);
    player_updateSwimMode(player);
    player_dispatchMode(player);
    // The mode runs three times in all on such a frame, with the angles and relative yaw brought
    // up to date after the first run.
    if (player->firstFrames) {
        // The camera settles at once.
        player_refreshAngles(player);
        player_updateRelativeYaw(player);
        player_dispatchMode(player);
        player_dispatchMode(player);
    }

    player_readTurnButtons(player);
    // The buttons are read in any case, but they turn the camera only with flag 0x2 set and no
    // aiming from the view.
    if ((player->cameraFlags[0] & 0x2) && !(brain != nullptr && brain->aimFromView)) player_turnByButtons(player);
    player_refreshAngles(player);
    player_updateSway(player);
    player_updateQuake(n);

    // On first frames a second pass starts from the eye as the first one corrected it.
    for (s32 pass = player->firstFrames ? 2 : 1; pass > 0; pass--) {
        player_turnAwayWhenClose(player);
        player_updateOcclusion(player);
        player_avoidPillar(player);
        player_collideEye(player);
    }

    // Sway and the obstacle steps have moved the eye since the last refresh.
    player_refreshAngles(player);
    player_updateRelativeYaw(player);
    if (!player->blendActive) player_updateTilt(player, nullptr, nullptr);
    player_blendYawOverride(player);
    player_frameTail(player);
}

// Closes the frame: builds the matrix, remembers where the Character stood, and counts firstFrames
// down. The snap test comes last, so a jump shows from the next update on.
void player_frameTail(Player* player) {
    player_buildViewMatrix(player);
    Character* ch = player->character;
    if (ch != nullptr) {
        player->subjectPrevious[0] = ch->posX;
        player->subjectPrevious[1] = ch->posY;
        player->subjectPrevious[2] = ch->posZ;
    }
    // Counted down after the matrix is built, because the springs and the wobble read it there.
    if (player->firstFrames) player->firstFrames--;
    // Snap behind: once the target has stayed hidden for the whole wait, the
    // eye jumps to the Character and looks along its heading.
    if ((player->cameraFlags[0] & CAMERA_FLAG_SNAP_BEHIND) && player->occlusionWait <= 0 && ch != nullptr) {
        // Starting the wait again keeps the snap from repeating on the next frame.
        player->occlusionWait = PLAYER_OCCLUSION_WAIT;
        player->referenceHeight = ch->floorY;
        const float at[3] = {ch->posX, ch->posY, ch->posZ};
        player_copy3(player->eye, at);
        player_copy3(player->eyeSweepStart, at);
        // The view looks along (-sin yaw, -cos yaw), so half a turn off the heading faces the same
        // way as the Character: heading 90 gives yaw -90, which looks along +x.
        player->yaw = math_wrapDegrees(ch->headingDeg - 180.0f);
        if (player_brain(player) != nullptr) player_brain(player)->cameraYawOverride = PLAYER_NO_OVERRIDE;
        // Set after the countdown, so the next update still sees it. That update then saves the
        // new eye instead of restoring the old one over it.
        player->firstFrames = 1;
    }
}

// ---- The view matrix ----

// The camera that events and cutscene tracks place: only the view is built.
void player_runSequenceCamera(Player* player) { player_buildViewMatrix(player); }

// view = view x m: m acts in view space, after the look-at.
static void player_applyToView(Player* player, const FloatMatrix* m) {
    FixedMatrix f;
    mtx_toFixed(m, &f);
    FixedMatrix* view = player_viewMatrix(player);
    // The view is both an operand and the result, so this relies on mtx_multiplyFixed accepting
    // the same matrix for both.
    mtx_multiplyFixed(view, &f, view);
}

static void player_rotateView(Player* player, float rx, float ry, float rz) {
    // No turn leaves the matrix untouched and saves a fixed-point multiply.
    if (rx == 0.0f && ry == 0.0f && rz == 0.0f) return;
    FloatMatrix m;
    mtx_rotationDegrees(&m, rx, ry, rz);
    player_applyToView(player, &m);
}

static void player_translateView(Player* player, float x, float y, float z) {
    if (x == 0.0f && y == 0.0f && z == 0.0f) return;
    FloatMatrix m;
    mtx_translation(&m, x, y, z);
    player_applyToView(player, &m);
}

// Moves a value towards its target with a spring stepped by the frame time. On first frames it
// lands on the target with no speed, so nothing swings in from an earlier place.
static void player_springTo(Player* player, float* value, float* speed, float target, float k, float c) {
    if (player->firstFrames) {
        *value = target;
        *speed = 0.0f;
    } else {
        math_springStep(value, speed, target, k, c, player->frameTime);
    }
}

// A direction turned by the view's pitch and yaw (degrees), as the view is.
static void player_turnDirection(float* d, float rx, float ry) {
    if (rx == 0.0f && ry == 0.0f) return;
    FloatMatrix m;
    mtx_rotationDegrees(&m, rx, ry, 0.0f);
    float v[3];
    // The result goes into v first, because each component needs all three old ones.
    for (s32 c = 0; c < 3; c++) v[c] = d[0] * m.m[0][c] + d[1] * m.m[1][c] + d[2] * m.m[2][c];
    player_copy3(d, v);
}

// The bob: the view pitches with the speed of a Character that swims in the
// swim camera or rides while it moves, and eases back otherwise.
static void player_updateBob(Player* player) {
    const Character* ch = player->character;
    bool riding = player_characterRides(player) != 0;
    bool swims = ch != nullptr && ch->liquidState != 0 && player->modeMask[0] == CAMERA_SWIM;
    bool moves = ch != nullptr && ch->speed != 0.0f;
    // Both conditions imply a Character, so the speed is not read through null. A speed of 8 gives
    // a goal of 2 degrees.
    float goal = (swims || (riding && moves)) ? ch->speed * BOB_PER_SPEED : 0.0f;
    // Riding takes precedence over movement kind 2 when both hold.
    float k = 2.0f, c = 8.0f;
    if (riding) k = 4.0f, c = 8.0f;
    else if (player->stateFlags & PLAYER_STATE_MOVE_KIND_2) k = 2.0f, c = 4.0f;
    player_springTo(player, &player->viewPitchOffset, &player->viewPitchOffsetSpeed, goal, k, c);
}

// Builds the matrix in layers: the springs settle the aim offsets, the offsets shift local copies
// of the eye and target, the look-at overwrites last frame's matrix, and each later effect
// multiplies onto it. The menu, held and look views return early with fewer layers.
void player_buildViewMatrix(Player* player) {
    s32 n = player->playerNumber;
    u32 mask = player->modeMask[0];
    // Values and targets are both cleared, so the springs below do not pull a dying player's view
    // back to an aim offset.
    if (player_dying(player)) {
        player->aimPitchValue = player->aimPitchValueTarget = 0.0f;
        player->aimOffset = player->aimOffsetTarget = 0.0f;
        player->sideOffsets[0] = player->sideOffsets[1] = 0.0f;
    }
    // Aiming, or a behaviour state other than 0, uses a stiffer spring so the offsets arrive
    // sooner.
    bool quick = mask == CAMERA_AIM || player->behaviourState != 0;
    player_springTo(player, &player->aimOffset, &player->aimOffsetSpeed, player->aimOffsetTarget, quick ? 4.0f : 0.75f,
                    quick ? 6.0f : 1.1f);
    player_springTo(player, &player->aimPitchValue, &player->aimPitchValueSpeed, player->aimPitchValueTarget,
                    quick ? 4.0f : 0.75f, quick ? 6.0f : 1.1f);
    // Saved before the side shift; otherwise the shift would be added again on each following
    // frame.
    player_copy3(player->targetSaved, player->target);
    player_copy3(player->eyeSaved, player->eye);

    // The final eye and target. The angles are taken from them; the record
    // keeps the unmoved pair, which the next frame starts from.
    bool look = player_lookSet(player);
    float eye[3], target[3];
    player_copy3(eye, player->eye);
    player_copy3(target, player->target);
    if (mask & (CAMERA_MASK_0x20 | CAMERA_HELD)) {
        player_copy3(target, player->subjectPosition);
    } else if (!look) {
        // Positive values shift to the right of the view. At yaw 0 the view looks along -z and the
        // angle is -90 degrees, so a side of 10 moves eye and target by +10 in x.
        float side = player->sideOffsets[0] + player->sideOffsets[1] + player->aimOffset;
        float a = (player->yaw - 90.0f) * MATH_DEG_TO_RAD;
        // The direction of the yaw - 90 degrees: the view looks along
        // (-sin yaw, -cos yaw).
        float dx = -math_sinf(a) * side, dz = -math_cosf(a) * side;
        eye[0] += dx, eye[2] += dz, eye[1] += player->aimPitchValue;
        target[0] += dx, target[2] += dz, target[1] += player->aimPitchValue;
        // player_refreshAngles works on the record, so the shifted pair is put there for that one
        // call and then taken out again.
        player_copy3(player->eye, eye);
        player_copy3(player->target, target);
        player_refreshAngles(player);
        player_copy3(player->eye, player->eyeSaved);
        player_copy3(player->target, player->targetSaved);
    } else {
        player_refreshAngles(player);
    }

    // The character code aims with the final pair and the direction between them.
    PlayerLook* lookBlock = player_hasLook(player) ? player_look(player) : nullptr;
    if (lookBlock != nullptr) {
        player_copy3(lookBlock->eye, eye);
        player_copy3(lookBlock->target, target);
        float d[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
        float len = port_sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // With the eye on the target there is no direction, and the last one is kept rather than
        // dividing by zero.
        if (len > 0.0f)
            for (s32 i = 0; i < 3; i++) lookBlock->aimDirection[i] = d[i] / len;
    }

    Vec3f e = {eye[0], eye[1], eye[2]}, t = {target[0], target[1], target[2]}, up = {0.0f, 1.0f, 0.0f};
    mtx_lookAtIntoFixed(&e, &t, &up, player_viewMatrix(player));

    if (mask & CAMERA_MENU) {
        player_updateWobble(player);
        return;
    }
    if (mask & CAMERA_HELD) {
        player_rotateView(player, 0.0f, 0.0f, player->roll);
        player_updateWobble(player);
        return;
    }

    player_addSequenceTrack(player, look);
    if (player->pendingEventState != 0) player_stepPendingEvent(player);
    float s = view_get(n)->projScale;
    // Halfway between the view's scale and 1: a scale of 0.5 gives 0.75, so the track motion
    // shrinks less than the scale does.
    float f = s + (1.0f - s) * 0.5f;
    const float* acc = player->trackAccumulators;
    // Roll is held back here and applied together with the quake and shake below.
    float roll = player->roll + f * acc[0];
    player_rotateView(player, -f * acc[1], f * acc[2], 0.0f);
    // The aim turns with the picture, so it still points where the view does.
    if (lookBlock != nullptr) player_turnDirection(lookBlock->aimDirection, -f * acc[1], f * acc[2]);

    const ViewShakeOffsets* shake = &viewShakeOffsets[n];
    if (look) {
        player_rotateView(player, shake->rotation[0], shake->rotation[1], shake->rotation[2]);
        player_translateView(player, shake->translation[0], shake->translation[1], shake->translation[2]);
        return;
    }

    player_updateBob(player);
    float pitchOffset = player->viewPitchOffset;
    if (mask == CAMERA_FOLLOW) pitchOffset -= player->startPitchOffset;
    const CameraQuake* quake = &cameraQuakes[n];
    // Half of the quake's roll is used: a roll of 8 adds 4 degrees.
    player_rotateView(player, pitchOffset + shake->rotation[0], shake->rotation[1] + player->rollOffset,
                      roll + quake->roll * 0.5f + shake->rotation[2]);
    // The wobble scales the view before the offsets are added, so quake and shake distances are
    // not scaled with it.
    player_updateWobble(player);
    player_translateView(player, quake->offset[0] + shake->translation[0], quake->offset[1] + shake->translation[1],
                         quake->offset[2] + shake->translation[2]);
}
