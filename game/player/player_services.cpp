// The player record's set-up, its mode stack, its binding to a Character and
// the small services other modules call on it.
#include <cstring>

#include "game/characters/character.h"
#include "game/collision/collision_floor.h"
#include "game/core/math_trig.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_state.h"
#include "game/levels/placement.h"
#include "game/levels/player_stats.h"
#include "game/levels/start_points.h"
#include "game/particles/pad.h"
#include "game/player/camera_quake.h"
#include "game/player/player_camera.h"
#include "game/player/action.h"
#include "game/player/player_events.h"
#include "game/player/player_follow.h"
#include "game/player/player_level_settings.h"
#include "game/player/player_occlusion.h"
#include "game/player/player_aim.h"
#include "game/player/player_modes.h"
#include "game/player/player_setup.h"
#include "port_calltrace.h"
#include "port_ram.h"

// The look-at records of the frame's lighting, one block per frame parity.
GAME_BSS PlayerLookAt player_lookAt[2];

// Marks savedDistance and savedHeight as holding nothing yet; player_init writes it to both.
static const float NO_HEIGHT = -1.0f;
// Besides the starting waterLevel, this serves the floor searches: player_placeAt starts its
// result from it, and both searches pass it as an argument. Changing it therefore affects more
// than water.
static const float NO_WATER = -10000.0f;

// ---- Mode stack ----

void player_refreshModeNumber(Player* player) {
    // The mode number is the index of the lowest set bit in the live mask: 0x8 shifts three times
    // and gives 3. A mask of 0 also gives 0, the same as mask 1, and the test for it is needed
    // because the loop would never end without a set bit.
    u32 mask = player->modeMask[0];
    s16 n = 0;
    if (mask != 0)
        while (!(mask & 1)) mask >>= 1, n++;
    player->modeNumber[0] = n;
}

// Index 0 of each mode array is the live state, and a push parks a copy of it under the given slot
// before the new mode takes over. A slot already in use returns 0 and changes nothing. Each slot
// restores what was live when it was pushed, so nested modes must be popped in reverse order:
// after pushing 2 and then 5, popping 2 first brings back the state from before both.
s32 player_pushState(Player* player, u32 mask, u32 param, u32 option, s32 slot) {
    if (slot < 0 || slot >= PLAYER_MODE_STACK) port_fatal("player mode stack slot %d outside 0..20", (int)slot);
    if (player->slotInUse[slot]) return 0;
    // Saved copies sit one place above their slot because index 0 is the live entry, so slot 0
    // saves into index 1. slotInUse has no live entry and is indexed by the slot itself.
    s32 s = slot + 1;
    player->modeNumber[s] = player->modeNumber[0];
    player->modeMask[s] = player->modeMask[0];
    player->cameraFlags[s] = player->cameraFlags[0];
    player->modeParam[s] = player->modeParam[0];
    player->modeOption[s] = player->modeOption[0];
    player->profile[s] = player->profile[0];
    player->allowedProfiles[s] = player->allowedProfiles[0];
    // Only the mask, parameter and option are replaced. The camera flags, profile and allowed
    // profiles stay live, so the new mode inherits them until something changes them, and the pop
    // then brings back the saved ones.
    player->modeMask[0] = mask;
    player->modeParam[0] = param;
    player->modeOption[0] = option;
    player->slotInUse[slot] = 1;
    player_refreshModeNumber(player);
    return 1;
}

// Drops the live state in favour of the slot's saved copy. Popping a free slot returns 0 and
// touches nothing, which lets player_resetModes run through the slots without asking which are
// pushed.
s32 player_popState(Player* player, s32 slot) {
    if (slot < 0 || slot >= PLAYER_MODE_STACK) port_fatal("player mode stack slot %d outside 0..20", (int)slot);
    if (!player->slotInUse[slot]) return 0;
    s32 s = slot + 1;
    player->modeNumber[0] = player->modeNumber[s];
    player->modeMask[0] = player->modeMask[s];
    player->cameraFlags[0] = player->cameraFlags[s];
    player->modeParam[0] = player->modeParam[s];
    player->modeOption[0] = player->modeOption[s];
    player->profile[0] = player->profile[s];
    player->allowedProfiles[0] = player->allowedProfiles[s];
    // Has to follow the copies above, so that the restored profile is the live one when it is
    // applied. The mode number needs no refresh, since it was saved along with its mask.
    player_applyCameraProfile(player);
    player->slotInUse[slot] = 0;
    return 1;
}

// Binds Character `slot` as the followed one and the player's own.
static void player_bind(Player* player, s32 slot) {
    // The slot is not checked here, so callers must pass a valid one; they pass the player's own
    // number. The brain pointer is a copy taken at this moment: if the Character gets another
    // brain later, behaviour keeps the old one until the next bind or player_linkBrain.
    Character* ch = &characters[slot];
    player->characterSlot = (s16)slot;
    player->character = ch;
    player->behaviour = ch->brain;
}

void player_resetModes(Player* player) {
    // The slots are emptied before the start values are written, because a pop overwrites the live
    // entries. allowedProfiles is not among the values set below, so it keeps what the pops leave.
    for (s32 slot = 0; slot < PLAYER_MODE_STACK; slot++) player_popState(player, slot);
    player->modeParam[0] = 0;
    player->modeMask[0] = CAMERA_FOLLOW;
    player->modeOption[0] = 1;
    player->cameraFlags[0] = CAMERA_FLAGS_START;
    player->profile[0] = PLAYER_PROFILE_START;
    player_applyCameraProfile(player);
    // Returns the record to the player's own Character after player_setCharacter has pointed it at
    // another one.
    player_bind(player, player->playerNumber);
    player->aimPitch = player->aimPitchTarget = 0.0f;
    player->aimPitchValue = player->aimPitchValueTarget = 0.0f;
    player->followFactor = 1.0f;
    *player_aimFlag(player) = 0;
    player->aimPhase = 0;
    // The mask was written directly above, not through player_pushState, so the number has to be
    // derived again.
    player_refreshModeNumber(player);
}

// ---- Angles ----

// The direction the view looks along: the yaw puts the eye at (sin, cos)
// from the target (player_yawDirection), a positive pitch looks down.
void player_refreshDirection(Player* player) {
    // viewAngles are in radians, and the result has length 1 because the cosine of the pitch
    // shrinks the horizontal part as the view tilts. Yaw 0 and pitch 0 give (0, 0, -1); a yaw of a
    // quarter turn gives (-1, 0, 0).
    float pitch = player->viewAngles[1], yaw = player->viewAngles[2];
    float c = math_cosf(pitch);
    player->viewDirection[0] = -math_sinf(yaw) * c;
    player->viewDirection[1] = -math_sinf(pitch);
    player->viewDirection[2] = -math_cosf(yaw) * c;
}

// Derives the angles from eye and target, so both must be final before the call. The fields named
// pitch and yaw are in degrees, while viewAngles and viewYawRadians are in radians.
void player_refreshAngles(Player* player) {
    float dx = player->target[0] - player->eye[0];
    float dy = player->target[1] - player->eye[1];
    float dz = player->target[2] - player->eye[2];
    float across = __builtin_sqrtf(dx * dx + dz * dz);
    float pitch = math_atan2(dy, across) * MATH_RAD_TO_DEG;
    while (pitch > 180.0f) pitch -= 360.0f;
    while (pitch < -180.0f) pitch += 360.0f;
    // The sign flips because a positive pitch looks down. With the eye 10 above the target and 10
    // away across the ground, dy is -10, the raw angle is -45 and the pitch becomes 45 before the
    // tilt and start offset are applied.
    player->pitch = -pitch - player->tiltPitch + player->startPitchOffset;
    player->yaw = player_yawOfEye(player->eye, player->target);
    // The tilt offset goes into viewYaw only; yaw itself keeps the plain eye-to-target angle.
    player->viewYaw = math_wrapDegrees(player->yaw - player->tiltYawOffset);
    player->viewPitch = player->pitch;
    player->viewAngles[0] = player->roll / MATH_RAD_TO_DEG;
    player->viewAngles[1] = player->pitch / MATH_RAD_TO_DEG;
    player->viewAngles[2] = player->viewYaw / MATH_RAD_TO_DEG;
    player->viewYawRadians = player->viewAngles[2];
    player_refreshDirection(player);
}

// ---- Set-up and binding ----

void player_init(u8* record, s32 n, s32 level, s32 option) {
    Player* player = (Player*)record;
    // Fields not set below start at zero, and the clearing also marks the mode slots as free. It
    // wipes playerNumber too, so the number can only be stored afterwards.
    memset(player, 0, sizeof(Player));
    player->playerNumber = (u8)n;
    player->firstFrames = 1;
    for (s32 slot = 0; slot < PLAYER_MODE_STACK; slot++) {
        player_popState(player, slot);
        player->profile[slot + 1] = (s16)PLAYER_NO_OVERRIDE;
    }
    // The division is done in integers before the conversion, so the rows are whole numbers: a
    // screen height of 240 gives 66 here and 44 for the low row.
    player->screenRowHigh = (float)(video_screenHeight * 60 / 216);
    player->screenRowLow = (float)(video_screenHeight * 40 / 216);
    player_bind(player, n);
    // The link back from the Character to its record, set before the start point places that
    // Character.
    player->character->player = record;
    player->scaleFactors[0] = player->scaleFactors[1] = 1.0f;
    player->modeMask[0] = CAMERA_FOLLOW;
    player->modeParam[0] = 0;
    player->cameraFlags[0] = CAMERA_FLAGS_START;
    player->modeOption[0] = 1;
    player->profile[0] = PLAYER_PROFILE_START;
    player->allowedProfiles[0] = PLAYER_ALLOWED_PROFILES_START;
    player->yawOverrideBlend = 1.0f;
    player_applyCameraProfile(player);
    player->collided = 1;
    player->swimWait = 1;
    player->startPointIndex = -1;
    player->viewRange = level_descriptor != nullptr ? (float)level_descriptor->farDistance : 0.0f;
    player->stateFlags |= PLAYER_STATE_SET_UP;
    memcpy(player->subjectPrevious, player->subjectPosition, sizeof player->subjectPosition);
    player->yawOverride = PLAYER_NO_OVERRIDE;
    player_refreshDirection(player);
    player_refreshModeNumber(player);
    player->collisionEase = 1.0f;
    player->occlusionCountdown = 10;
    player_clearEvents(player);
    player->gainOverride = -1;
    player_bind(player, n);
    if (startPointCount > 0) {
        player->startCameraIndex = 0;
        player->startCameraValue = -1.0f;
        player->startCameraRate = 1.0f / 90.0f;
    }
    player->savedDistance = player->savedHeight = NO_HEIGHT;
    player->headingTriggerCountdown = 2;
    player->pitchOverride = PLAYER_NO_OVERRIDE;
    player->blendBackYaw = PLAYER_NO_OVERRIDE;
    // This override lives in the brain, not in the record, so the memset did not reach it.
    if (player->behaviour != nullptr) ((CharacterBrain*)player->behaviour)->cameraYawOverride = PLAYER_NO_OVERRIDE;
    player_resetQuake(n);
    player_updateSwimMode(player);
    player->followFactor = 1.0f;
    startPoint_placeCharacter(player->character, option, 0);
    player_applyLevelSettings(player, level);
    player->waterLevel = NO_WATER;
    // Copied after the placement and the level settings, so that the saved pair matches whatever
    // target and eye those calls leave.
    memcpy(player->targetSaved, player->target, sizeof player->target);
    memcpy(player->eyeSaved, player->eye, sizeof player->eye);
    player->springGoal = 50.0f;
    player->restoreYaw = PLAYER_NO_OVERRIDE;
    player->firstFrames = 1;
    player->rowBuffer = rowBuffers[n];
    player->zoneCameraWords[0] = player->zoneCameraWords[1] = 0;
    player->occlusionWait = PLAYER_OCCLUSION_WAIT;
}

// Puts the eye at the point and the subject at the Character, writing the previous positions as
// well so that no movement is left between old and new.
void player_placeAt(Player* player, Character* ch, const float* point) {
    for (s32 i = 0; i < 3; i++) player->eye[i] = player->eyePrevious[i] = player->eyeSweepStart[i] = point[i];
    float floor = NO_WATER;
    collision_findFloor(nullptr, nullptr, &floor, nullptr, nullptr, nullptr, 0, nullptr, point[0], point[1], point[2],
                        point[1], NO_WATER, point[1]);
    player->referenceHeight = player->referencePrevious = player->floorUnderEye = floor;
    const float at[3] = {ch->posX, ch->posY, ch->posZ};
    for (s32 i = 0; i < 3; i++) player->subjectPosition[i] = player->target[i] = player->subjectPrevious[i] = at[i];
    // The distance is measured across the ground only, and the height from the floor found at the
    // point, not from the Character. A point at (3, 20, 4) with the Character at the origin and a
    // floor at 5 gives distance 5 and height 15.
    float dx = at[0] - point[0], dz = at[2] - point[2];
    player->distance = __builtin_sqrtf(dx * dx + dz * dz);
    player->height = player->heightLimit = point[1] - floor;
    memcpy(player->targetSaved, player->target, sizeof player->target);
    memcpy(player->eyeSaved, player->eye, sizeof player->eye);
    player_applyCameraProfile(player);
    player_refreshAngles(player);
    player->stateFlags |= PLAYER_STATE_EVENT_MOVED;
    // On map 33, or while cutscene_running is 2, the camera is still placed but none of the three
    // events is posted.
    if (game_currentMap != 33 && !(cutscene_running == 2)) {
        player_postEvent(player, PLAYER_EVENT_SAVE_CAMERA, 0);
        player_postEvent(player, PLAYER_EVENT_RESTORE_YAW, 0);
        player_postEvent(player, PLAYER_EVENT_RESTORE_CAMERA, 0);
    }
}

// Changes only which Character is followed: characterSlot and behaviour stay with the earlier
// binding. A slot out of range leaves the record untouched.
void player_setCharacter(Player* player, s32 slot) {
    if (slot < 0 || slot >= CHARACTER_SLOTS) return;
    player->viewAngles[1] = player->pitch / MATH_RAD_TO_DEG;
    player->viewAngles[2] = (player->yaw - player->yawOffset) / MATH_RAD_TO_DEG;
    player_refreshDirection(player);
    if (player->slotInUse[PLAYER_SLOT_LOOK]) player_popState(player, PLAYER_SLOT_LOOK);
    if (player->behaviour != nullptr) ((CharacterBrain*)player->behaviour)->lookFlag = 0;
    player->character = &characters[slot];
    player->aimPhase = 0;
    player->turnSpeed = 0.0f;
}

void player_syncFromCharacter(u8* record, Character* ch) {
    // A Character that no player drives has no camera to move.
    if (record == nullptr || ch == nullptr) return;
    Player* player = (Player*)record;
    player->referencePrevious = ch->floorY;
    player->eye[0] = player->eyePrevious[0] = ch->posX;
    player->eye[1] = player->eyePrevious[1] = ch->posY;
    player->eye[2] = player->eyePrevious[2] = ch->posZ;
    Character* followed = player->character != nullptr ? player->character : ch;
    // The yaw points from the target to the eye, so half a turn from the heading makes the view
    // look the way the Character faces. A heading of 270 gives a yaw of 90.
    player->yaw = math_wrapDegrees(followed->headingDeg - 180.0f);
    if (player->behaviour != nullptr) ((CharacterBrain*)player->behaviour)->cameraYawOverride = PLAYER_NO_OVERRIDE;
    player->firstFrames = 1;
}

// The camera jumps to where the record now says: the saved and previous
// positions follow, the floor under the eye is found again.
void player_replace(Player* player) {
    memcpy(player->subjectPosition, player->target, sizeof player->target);
    memcpy(player->subjectPrevious, player->target, sizeof player->target);
    memcpy(player->targetPrevious, player->target, sizeof player->target);
    memcpy(player->targetSaved, player->target, sizeof player->target);
    memcpy(player->eyePrevious, player->eye, sizeof player->eye);
    memcpy(player->eyeSweepStart, player->eye, sizeof player->eye);
    memcpy(player->eyeSaved, player->eye, sizeof player->eye);
    // The result is used only when the search reports success; otherwise floorUnderEye and
    // referencePrevious keep their old values.
    float floor = player->referenceHeight;
    if (collision_findFloor(nullptr, nullptr, &floor, nullptr, nullptr, nullptr, 0, nullptr, player->eye[0],
                            player->eye[1], player->eye[2], player->eye[1], NO_WATER, player->eye[1]))
        player->floorUnderEye = player->referencePrevious = floor;
    player_refreshAngles(player);
    player->firstFrames = 1;
}

void player_resetCamera(Player* player) {
    player_resetModes(player);
    player->firstFrames = 1;
}

void player_setFollower(Player* player, Character* ch) {
    // Passes the slot plus one, leaving 0 free to mean no second subject; the Character in slot 0
    // is passed as 1.
    player_setSecondSubject(player, ch != nullptr ? character_slotOf(ch) + 1 : 0);
}

void player_setMoveTarget(Player* player, s32 index) {
    // With no start points or an index out of range, the earlier target stays in force.
    if (startPoints == nullptr || index < 0 || index >= startPointCount) return;
    const CameraStartPoint* point = &startPoints[index];
    player->startPointIndex = (s16)index;
    player->commandPoint[0] = point->x;
    player->commandPoint[1] = point->y;
    player->commandPoint[2] = point->z;
}

void player_checkZones(Player* player) { placement_updateViewZones(player); }

// ---- The frame's drawing ----

s32 player_drawOrderBit(s32 n) { return player_get(n)->drawOrder & 1; }
s32 player_clipSignNegative(s32 n) { return player_get(n)->clipSign < 0.0f ? 1 : 0; }
u32 player_lookAtRecords(s32, s32 parity) { return (u32)(uintptr_t)player_lookAt[parity & 1].records; }
// No player-specific extra drawing is made in this game's levels.
DisplayListCommand* player_drawExtra(DisplayListCommand* gfx) { return gfx; }

// ---- Screen flash ----

s32 player_startScreenFlash(Player* player, s32 preset, s32 value) {
    // The flash is run by the camera quake of the same player, which is why
    // player_screenFlashState reads its phase from cameraQuakes.
    player_startCameraQuake(player->playerNumber, preset, (u32)value);
    return 1;
}

s32 player_screenFlashState(Player* player) { return (s32)cameraQuakes[player->playerNumber].phase; }

// ---- Queries ----

float* player_getPosition(s32 n) { return player_get(n)->eye; }

float player_getHeadingDegrees(s32 n) { return math_wrapDegrees(player_get(n)->yaw); }

// Measures from the eye, since that is what player_getPosition returns, not from the Character.
// Squares are compared to avoid a root, and the border counts as inside: an offset of (3, 4, 0)
// with d = 5 compares 25 with 25 and returns 1.
s32 player_isWithinDistance(s32 n, const float* p, float d) {
    const float* at = player_getPosition(n);
    float dx = p[0] - at[0], dy = p[1] - at[1], dz = p[2] - at[2];
    return dx * dx + dy * dy + dz * dz <= d * d ? 1 : 0;
}

// Returns 1 for the first player that passes the tests, so one call starts at most one flash and
// one rumble. Nothing happens unless at least one player has a Character with health left.
s32 player_hitInZone(s32 preset, s32 zone) {
    bool alive = false;
    for (s32 n = 0; n <= playerCountMinusOne; n++) {
        Character* ch = player_get(n)->character;
        if (ch != nullptr && ch->health != 0) alive = true;
    }
    if (!alive) return 0;
    for (s32 n = 0; n <= playerCountMinusOne; n++) {
        // Player 0 is tested whatever this stat says; the others are passed over when it is 0.
        if (n != 0 && player_getStat(n, 0) == 0) continue;
        // A zone_query result of 0 is the one that counts as a hit here.
        if (zone_query(n, zone) != 0) continue;
        player_startScreenFlash(player_get(n), preset, 1);
        RumbleParams r = {};
        r.flags = 1;
        // The masks keep the random parts small: the timer falls in 20 to 35 and the level in 4 to
        // 7. Each hit takes two numbers from the shared random sequence, timer first, so adding or
        // swapping a draw changes what later callers get.
        r.timer = (s16)(20 + (port_traced_random_next() & 15));
        r.level = (u8)(4 + (port_traced_random_next() & 3));
        r.playerMask = 0xFF;
        r.hook = -1;
        pad_startRumble(&r, 0, 255, 0);
        return 1;
    }
    return 0;
}

GAME_BSS s32 player_viewPreset;
GAME_BSS float player_clipDistance;

// Replaces the brain pointer that player_bind took from the Character; a later bind overwrites it
// again. Calls made before the records exist, or for a player not in the game, are ignored.
void player_linkBrain(s32 n, CharacterBrain* brain) {
    if (playerRecords == nullptr || n < 0 || n > playerCountMinusOne) return;
    player_get(n)->behaviour = brain;
}

// The Player record's bounds height, radius and wide-bounds value have no
// known place in the record: the class-45 size stays the Character's own and
// no player widens a humanoid.
void player_bounds(const u8*, float*, float*) { port_left_out("player_bounds"); }
s32 player_wideBounds(const u8*) { return port_left_out("player_wideBounds"); }
