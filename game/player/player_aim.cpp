// Aim, look and zoom cameras and the input filter.
//
// R turns the follow camera into the aim camera (stack slot 1), whose phases
// are: entering (the eye moves to its shoulder place over 60 ticks), active
// (the stick turns the aim yaw and pitch), leaving (springs back over 60
// ticks). The look and zoom views are first-person views of the character's
// head, also on slot 1. The input filter runs first each frame and takes
// away the buttons a behaviour state does not allow.
#include "game/Effects/ScreenFx/screenfx_layers.h"
#include "game/player/player_aim.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_fade.h"
#include "game/core/math_interp.h"
#include "game/core/math_trig.h"
#include "game/core/view.h"
#include "game/Effects/ScreenFx/screenfx.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/viewfx.h"
#include "game/Effects/Blood/emitter.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/message.h"
#include "game/player/player_follow.h"
#include "game/player/player_modes.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "game/sound/sound_effects.h"
#include "port_ram.h"

// Non-zero makes player_filterInput drop the buttons for whichever player it runs on, the same way
// a dead character does.
GAME_BSS2 u8 player_inputLock;

enum : s32 {
    SLOT_LOOK = 1,
    OCCLUSION_CLEAR = 60,       // the occlusion wait while the target is in sight
    // Loaded into aimTimer when entering and again when leaving; player_updateAimCamera takes
    // game_frameTicks from it, so long frames end a phase in fewer updates.
    AIM_PHASE_TICKS = 60,
    COMMAND_VIEW = 24,          // command to player 0: a fixed view (yaw, pitch, distance)
    COMMAND_KIND_ORBIT = 15,
    MAP_TURN_VIEW = 66,
    ANIM_SCOPE = 118,
    SOUND_ZOOM_SCOPE = 0x605,
    SOUND_ZOOM_LENS = 0x622,
};

// aim_enter compares this with the current follow distance to tell whether the eye has to move in
// or out.
static const float AIM_DISTANCE = 110.0f;

// ---- Tables ----

const AimPreset aimPresets[AIM_PRESET_COUNT] = {
    {0, 0, 0, 0, 0, 90.0f, 25.0f, 0.0f},
    {52, 0, 0, 1, 0, 350.0f, 80.0f, 0.0f},
    {59, 60, 65, 0, 0, 106.0f, -12.0f, -28.0f},
    {15, 0, 0, 0, 0, 480.0f, 10.0f, 0.0f},
    {18, 60, 60, 0, 0, 180.0f, 10.0f, 0.0f},
    {21, 0, 0, 0, 0, 110.0f, 25.0f, 0.0f},
    {56, 0, 0, 0, 0, 110.0f, 5.0f, 0.0f},
    {-2, 0, 0, 0, 1, 135.0f, 10.0f, 0.0f},  // states 2, 10 and 19
    {-1, 0, 0, 0, 0, 75.0f, 5.0f, 0.0f},
};

// Searched from the top, so the row with state -1 accepts what the rows above did not and has to
// stay last.
const AimPitchLimit aimPitchLimits[4] = {
    {19, -37.0f, 30.0f},  // state 2 reads this row too
    {18, -40.0f, 15.0f},
    {52, -5.0f, 15.0f},
    {-1, -45.0f, 80.0f},
};

const LookPitchLimit lookPitchLimits[3] = {
    {31, -20.0f, 80.0f},
    {41, -20.0f, 80.0f},
    {-1, -80.0f, 80.0f},
};

// Same layout and search as lookPitchLimits, but read by zoom_active. State 27 may look from 60
// degrees down to 50 up, states 31 and 41 from -80 to 30.
const LookPitchLimit zoomPitchLimits[4] = {
    {27, -60.0f, 50.0f},
    {31, -80.0f, 30.0f},
    {41, -80.0f, 30.0f},
    {-1, -80.0f, 80.0f},
};

// State -1 accepts anything and -2 stands for the three states 2, 10 and 19. For an ordinary
// state, mapA 0 means any map; otherwise the map must equal mapA or mapB. State 59 on map 65
// matches its own row, while state 59 on map 10 falls through to the last row, distance 75 and
// pitch 5.
static bool aim_presetMatches(const AimPreset& row, s32 state, s32 map) {
    if (row.state == -1) return true;
    if (row.state == -2) return state == 2 || state == 10 || state == 19;
    if (row.state != state) return false;
    return row.mapA == 0 || map == row.mapA || map == row.mapB;
}

// The first matching row wins, so a new row has to go above the -1 row or it is never reached. The
// result is never null.
const AimPreset* player_aimPreset(s32 state, s32 map) {
    for (const AimPreset& row : aimPresets)
        if (aim_presetMatches(row, state, map)) return &row;
    return &aimPresets[AIM_PRESET_COUNT - 1];
}

const AimPitchLimit* player_aimPitchLimit(s32 state) {
    // State 2 has no row of its own and borrows the one of state 19, -37 to 30 degrees.
    if (state == 2) state = 19;
    for (const AimPitchLimit& row : aimPitchLimits)
        if (row.state == state || row.state == -1) return &row;
    return &aimPitchLimits[3];
}

// Returns the first row for the state or the first -1 row, and the last row if neither turns up.
// count must be at least 1, because the fallback reads rows[count - 1].
const LookPitchLimit* player_pitchLimit(const LookPitchLimit* rows, s32 count, s32 state) {
    for (s32 i = 0; i < count; i++)
        if (rows[i].state == state || rows[i].state == -1) return &rows[i];
    return &rows[count - 1];
}

// ---- Behaviour states ----

static bool state_forcesR(s32 s) { return s == 2 || s == 10 || s == 15 || s == 16 || s == 18 || s == 19 || s == 52; }
// These states count as aiming throughout this code: they turn more slowly with the stick, may aim
// while riding, and are the ones for which player_updateAim writes an aim line.
static bool state_aims(s32 s) { return s == 9 || s == 21 || s == 38 || (s >= 55 && s <= 59); }
static bool state_blocksC(s32 s) { return s == 3 || s == 13 || s == 26 || s == 42; }
static bool state_startsScreenFx(s32 s) { return s == 9 || (s >= 55 && s <= 57); }

// Null both without a character and for a character without a brain, so callers test the result
// once.
static CharacterBrain* aim_brain(const Player* p) {
    return p->character != nullptr ? p->character->brain : nullptr;
}

// ---- Input filter ----

void player_filterInput(Player* p) {
    CharacterBrain* brain = aim_brain(p);
    PlayerLook* look = player_look(p);
    const u16 RC = PAD_BUTTON_R | PAD_BUTTON_C_ALL;
    // With a dead character or the lock set, newButtons is emptied completely, but the held word
    // loses just R and the C buttons; its other buttons stay readable. Returning here also leaves
    // modeWait uncounted.
    if ((brain != nullptr && brain->deathState != 0) || player_inputLock) {
        p->newButtons = 0;
        if (p->input != nullptr) p->input[0] &= (u16)~RC;
        return;
    }
    s32 s = p->behaviourState;
    if (brain != nullptr && s != 0) {
        // These states act as if the player held R, which keeps the R-driven cameras going without
        // the button.
        if (state_forcesR(s)) {
            player_setButtons(p, PAD_BUTTON_R);
            if (p->input != nullptr) p->input[0] &= (u16)~PAD_BUTTON_C_ALL;
            if (s == 15) msg_command(3, MSG_TARGET_PLAYER | 0, COMMAND_VIEW, 37, 19, 480);
        } else {
            // This replaces newButtons as a whole, so it has to come before the clears below;
            // after them it would bring back buttons they had removed.
            p->newButtons = brain->buttonsPressed;
            if (state_blocksC(s)) player_clearButtons(p, PAD_BUTTON_C_ALL);
            if (s == 41) player_setButtons(p, PAD_BUTTON_R);
        }
    } else if (player_modeIs(p, CAMERA_AIM)) {
        player_clearButtons(p, PAD_BUTTON_C_ALL);
    }
    // A swimmer in liquid state 1 loses C up, C down and R from the new buttons, but R stays in
    // the held word.
    if (look->riding == 0 && player_modeIs(p, CAMERA_SWIM) && p->character != nullptr &&
        p->character->liquidState == 1) {
        p->newButtons &= (u16)~(PAD_BUTTON_C_UP | PAD_BUTTON_C_DOWN | PAD_BUTTON_R);
        if (p->input != nullptr) p->input[0] &= (u16)~(PAD_BUTTON_C_UP | PAD_BUTTON_C_DOWN);
    }
    if (p->cameraFlags[0] & CAMF_C_WATCH) p->newButtons &= (u16)~PAD_BUTTON_C_ALL;
    if (cutscene_running || (p->stateFlags & PSTATE_MOVE_KIND_2)) player_clearButtons(p, RC);
    if (look->busy[0] || look->busy[1] || look->busy[2]) player_clearButtons(p, PAD_BUTTON_R);
    // occlusionWait below 60 together with hidden means the target has been out of sight recently,
    // and neither R nor C may change the view then.
    if (look->hangFlag || (p->occlusionWait < OCCLUSION_CLEAR && p->hidden)) player_clearButtons(p, RC);
    // aim_allowed needs R, so taking it here keeps a press from starting a second aim while the
    // old aim camera is still leaving or waiting to be popped.
    if ((player_modeIs(p, CAMERA_AIM) && p->aimPhase == AIM_PHASE_NONE) || p->aimPhase == AIM_PHASE_LEAVE)
        player_clearButtons(p, PAD_BUTTON_R);
    if (player_modeIs(p, CAMERA_FIXED_POINT) && p->modeWait > 0) {
        player_clearButtons(p, PAD_BUTTON_R);
        // Counted in signed 32 bits so a long frame can't go below zero: a wait of 2 less 3 ticks
        // gives -1 and is stored as 0. R is removed on the call that reaches 0 as well, and comes
        // through on the next one.
        s32 wait = (s32)p->modeWait - (s32)game_frameTicks;
        p->modeWait = (s16)(wait < 0 ? 0 : wait);
    }
}

// ---- Entering and leaving the aim camera ----

static bool aim_allowed(Player* p) {
    const Character* ch = p->character;
    const CharacterBrain* brain = aim_brain(p);
    const PlayerLook* look = player_look(p);
    if (ch == nullptr || brain == nullptr) return false;
    if (player_modeIs(p, CAMERA_SWIM) || (p->cameraFlags[0] & CAMF_NO_AIM)) return false;
    s32 s = p->behaviourState;
    // On the ground means a height of exactly 0. Being in liquid, carrying one of the two raised
    // flags, or being in state 3 without an owner counts as well.
    bool grounded = ch->heightAboveGround == 0.0f || ch->liquidState != 0 ||
                    (p->stateFlags & (PSTATE_RAISED_50 | PSTATE_RAISED_150)) || (s == 3 && ch->ownerSlotPlus1 == 0);
    if (!grounded) return false;
    if (look->riding && !state_aims(s)) return false;
    if (player_isDeepUnderWater(p)) return false;
    if (!look->specialFlag || look->speedValue >= 15.0f) return false;
    if (look->holdState) return false;
    // R must be held and also newly pressed, so keeping it down from before, for example through a
    // landing, does not start the aim.
    return (player_held(p) & PAD_BUTTON_R) && (p->newButtons & PAD_BUTTON_R);
}

// The yaw points from the target to the eye, so heading - 180 puts the eye behind the character.
// State 26 on map 66 uses the heading itself, which puts the eye in front. The result is not
// wrapped; aim_enter does that.
static float aim_entryYaw(Player* p) {
    const Character* ch = p->character;
    s32 s = p->behaviourState;
    if (player_modeIs(p, CAMERA_FIXED_POINT)) return p->yaw;
    if (state_aims(s)) return ch->brain->aimYaw;
    if (game_currentMap == MAP_TURN_VIEW && s == 26) return ch->headingDeg;
    return ch->headingDeg - 180.0f;
}

static void aim_applyPreset(Player* p) {
    const AimPreset* row = player_aimPreset(p->behaviourState, (s32)game_currentMap);
    p->aimDistance = row->distance;
    p->aimPitchTarget = row->pitch;
    // A row with keepOffset leaves the side offset target as an earlier preset set it.
    if (!row->keepOffset) p->aimOffsetTarget = row->offset;
    if (row->pitchPreset) p->cameraFlags[0] |= CAMF_PITCH_PRESET;
}

static void aim_enter(Player* p) {
    // If the push fails nothing has been touched yet, so the follow camera carries on unchanged.
    // Keep this ahead of the assignments.
    if (!player_pushState(p, CAMERA_AIM, 4, p->modeOption[0], SLOT_LOOK)) return;
    const Character* ch = p->character;
    s32 s = p->behaviourState;
    p->aimTimer = AIM_PHASE_TICKS;
    if (state_startsScreenFx(s)) {
        screenfx_startForState(p, s);
        p->screenEffectsStarted = 1;
    }
    p->aimYawTarget = math_wrapDegrees(aim_entryYaw(p));
    if (s == 15) {
        p->aimDistance = p->height = 27.0f;
        p->aimYawTarget = math_wrapDegrees(ch->headingDeg + 225.0f);
    }
    aim_applyPreset(p);
    if (s == 19 || s == 2) p->aimDistance = 0.0f;
    // The follow camera's values are saved before the lines below overwrite height and
    // referenceHeight. The leaving phase springs back to the saved yaw, and player_releaseAim
    // restores the option and puts the saved reference into target[1].
    p->aimSavedYaw = p->yaw;
    p->aimSavedOption = p->modeOption[0];
    p->aimSavedDistance = p->distance;
    p->aimSavedHeight = p->height;
    p->aimSavedReference = p->referenceHeight;
    p->referenceHeight = p->target[1];
    p->aimDistance = AIM_DISTANCE;
    // 60 for the aiming states and for states 0 and 12, 30 for the others.
    p->height = 30.0f + ((state_aims(s) || s == 0 || s == 12) ? 30.0f : 0.0f);
    p->aimPhase = AIM_PHASE_ENTER;
    p->aimWait = 0;
    // In the first frames there is no earlier view to move from, so the yaw jumps to its target
    // instead of springing there.
    if (p->firstFrames) p->yaw = p->aimYawTarget;
    // From a follow distance of 200 the eye comes closer, giving factor 1.2 and direction -1. From
    // 80 it backs away, giving 0.666666 and 1. Exactly 110 counts as backing away.
    bool closer = AIM_DISTANCE < p->distance;
    p->aimEntryFactor = closer ? 1.2f : 0.666666f;
    p->aimEntryDirection = closer ? -1.0f : 1.0f;
    if (s == 2 || s == 3 || s == 10 || s == 18 || s == 52) p->aimDistance = p->distance;
}

// Starts the aim, pops its camera once the leaving phase is over, and hides R from later readers
// while a phase runs. Must run before player_updateAimCamera, which relies on aimRHeld.
void player_updateAimEntry(Player* p) {
    // Taken before R is cleared below; it is how player_updateAimCamera can still tell that the
    // player let go.
    p->aimRHeld = (player_held(p) & PAD_BUTTON_R) ? 1 : 0;
    if (aim_allowed(p)) aim_enter(p);
    PlayerLook* look = player_look(p);
    // The aim camera with no phase left is the state the leaving phase ends in. The camera is
    // popped here, one step later, and not in player_updateAimCamera itself.
    if (player_modeIs(p, CAMERA_AIM) && p->aimPhase == AIM_PHASE_NONE) {
        if (p->slotInUse[SLOT_LOOK]) player_popState(p, SLOT_LOOK);
        *player_lookFlag(p) = 0;
        *player_aimFlag(p) = 0;
        p->occlusionCountdown = 1;
        p->modeWait = 2;
        player_clearButtons(p, PAD_BUTTON_R);
    }
    // While a phase runs, R belongs to the aim and is taken from the buttons, and the two side
    // offsets spring back to 0.
    if (p->aimPhase != AIM_PHASE_NONE) {
        player_clearButtons(p, PAD_BUTTON_R);
        look->aimPhase = (u8)p->aimPhase;
        player_spring(p, &p->sideOffsets[0], &p->sideOffsetSpeeds[0], 0.0f, 4.0f, 9.0f);
        player_spring(p, &p->sideOffsets[1], &p->sideOffsetSpeeds[1], 0.0f, 4.0f, 9.0f);
        // Another camera has taken over, so the phase is dropped rather than left to run on under
        // it.
        if (!player_modeIs(p, CAMERA_AIM)) p->aimPhase = AIM_PHASE_NONE;
    }
}

// Starts the way back from the aim. Usually that is a timed leaving phase, but with a fixed point
// camera there is no view to spring back to and the phase ends at once.
void player_releaseAim(Player* p) {
    if (p->commandKind == COMMAND_KIND_ORBIT) p->orbitOffset[0] = p->orbitOffset[1] = 0.0f;
    if (player_modeIs(p, CAMERA_FIXED_POINT)) {
        p->aimPhase = AIM_PHASE_NONE;
    } else {
        p->aimPhase = AIM_PHASE_LEAVE;
        p->aimTimer = AIM_PHASE_TICKS;
    }
    p->distance = 200.0f;
    p->height = 100.0f;
    p->aimPitch = p->aimPitchValue = 0.0f;
    p->modeOption[0] = p->aimSavedOption;
    p->target[1] = p->aimSavedReference;
    // The flag pairs this with the start in aim_enter: effects are removed only if the aim started
    // them, and only once.
    if (p->screenEffectsStarted) {
        screenfx_removeForOwner(p);
        p->screenEffectsStarted = 0;
    }
}

// ---- The aim camera ----

static void aim_springAngles(Player* p, float k, float c) {
    player_springAngle(p, &p->yaw, &p->yawSpeed, p->aimYawTarget, k, c);
    player_spring(p, &p->aimPitch, &p->aimPitchSpeed, p->aimPitchTarget, k, c);
    player_spring(p, &p->roll, &p->rollSpeed, p->aimRollTarget, k, c);
}

// Runs before the phase switch in player_updateAimCamera, so the springs there already see these
// targets. The special states are set again on each update in whatever phase; the other states get
// their preset only while entering, since repeating it in the active phase would undo the stick.
static void aim_phasePresets(Player* p) {
    s32 s = p->behaviourState;
    const Character* ch = p->character;
    if (s == 42) return;
    if (s == 13) {
        p->aimPitchTarget = 100.0f;
    } else if (s == 3) {
        p->aimDistance = 15.0f;
        p->aimRollTarget = 0.0f;
        p->aimDistance = 350.0f;
    } else if (game_currentMap == MAP_TURN_VIEW && s == 26) {
        p->aimRollTarget = 60.0f, p->aimPitchTarget = 18.0f, p->aimDistance = 250.0f;
        p->aimYawTarget = ch->headingDeg;
    } else if (s == 26) {
        p->aimPitchTarget = 35.0f, p->aimRollTarget = 100.0f, p->aimDistance = 250.0f;
    } else if (p->aimPhase == AIM_PHASE_ENTER) {
        p->aimRollTarget = 0.0f;
        p->aimPitchTarget = 20.0f;
        aim_applyPreset(p);
    }
}

static void aim_active(Player* p) {
    s32 s = p->behaviourState;
    const CharacterBrain* brain = aim_brain(p);
    float frame = game_frameTime;
    // When following the heading the target comes from the brain, not the stick. Otherwise a stick
    // of 80 with a frame time of 1 moves the target 1.6 degrees, or 0.44 in an aiming state.
    if ((p->stateFlags & PSTATE_FOLLOW_HEADING) && brain != nullptr) p->aimYawTarget = brain->aimYaw;
    else p->aimYawTarget -= (float)player_stickX(p) * (state_aims(s) ? 0.0055f : 0.02f) * frame;
    p->aimPitchTarget += (float)player_stickY(p) * p->frameTime;
    if (s == 56 && (player_held(p) & PAD_BUTTON_C_UP)) p->aimYawTarget += player_look(p)->zoomTurn;
    const AimPitchLimit* lim = player_aimPitchLimit(s);
    float low = lim->low;
    // The aiming states have no row of their own and get the -1 row, -45 to 80; this raises their
    // lower end to -20.
    if (state_aims(s) && low < -20.0f) low = -20.0f;
    p->aimPitchTarget = camera_clamp(p->aimPitchTarget, low, lim->high);
    p->aimYawTarget = math_wrapDegrees(p->aimYawTarget);
    bool plain = s == 0 && !(game_currentMap == MAP_TURN_VIEW && s == 26);
    if (plain) aim_springAngles(p, 4.3f, 7.3f);
    else aim_springAngles(p, 3.91f, 8.21f);
}

// Works out the aim camera for one frame: a release check, the state's targets, the current phase,
// then the eye from the resulting angles. The results go to the brain and to the player's look
// record.
void player_updateAimCamera(Player* p) {
    player_updateReference(p);
    PlayerLook* look = player_look(p);
    look->aimPhase = (u8)p->aimPhase;
    // R as it was before the entry step took it from the button words.
    if ((p->aimPhase == AIM_PHASE_ENTER || p->aimPhase == AIM_PHASE_ACTIVE) && !p->aimRHeld) player_releaseAim(p);
    // Comes after the release check, so in the frame R is let go the phase is already leaving and
    // the entry preset is not applied again.
    aim_phasePresets(p);
    switch (p->aimPhase) {
    case AIM_PHASE_ENTER:
        p->aimTimer -= (s16)game_frameTicks;
        if (p->aimTimer < 1) {
            p->aimPhase = AIM_PHASE_ACTIVE;
            look->aimPhase = AIM_PHASE_ACTIVE;
            // The yaw reached so far becomes the target, so the active phase starts at rest even
            // if the spring had not arrived.
            p->aimYawTarget = p->yaw;
        } else {
            p->modeOption[0] = 1;
            float k = game_multiplayer ? 10.0f : 5.0f;
            player_springAngle(p, &p->yaw, &p->yawSpeed, p->aimYawTarget, k, 9.0f);
            player_spring(p, &p->aimPitch, &p->aimPitchSpeed, p->aimPitchTarget, 5.0f, 9.0f);
            player_spring(p, &p->roll, &p->rollSpeed, p->aimRollTarget, 5.0f, 9.0f);
        }
        break;
    case AIM_PHASE_ACTIVE: aim_active(p); break;
    case AIM_PHASE_LEAVE: {
        p->modeOption[0] = p->aimSavedOption;
        p->aimTimer -= (s16)game_frameTicks;
        // Leaving ends early once the yaw is within 0.05 degrees of the saved one; otherwise the
        // timer ends it, whatever angle is left.
        float left = port_fabsf(math_angleDiffDegrees(p->yaw, p->aimSavedYaw));
        if (p->aimTimer <= 0 || left < 0.05f) {
            // Only the phase ends here; player_updateAimEntry sees the aim camera without a phase
            // and pops it.
            p->aimPhase = AIM_PHASE_NONE;
            look->aimPhase = 0;
        } else {
            player_springAngle(p, &p->yaw, &p->yawSpeed, p->aimSavedYaw, 5.0f, 9.0f);
        }
        break;
    }
    default: break;
    }

    // The eye: the aim distance from the target behind the yaw, raised by the pitch.
    float dx, dz;
    player_yawDirection(p->yaw, &dx, &dz);
    // The pitch splits the distance into a flat and an upright part. With distance 110 and pitch
    // 25 the eye is about 99.7 behind the target and 46.5 above it.
    float flat = p->aimDistance * math_cosf(p->aimPitch * MATH_DEG_TO_RAD);
    p->eye[0] = p->target[0] + dx * flat;
    p->eye[2] = p->target[2] + dz * flat;
    p->eye[1] = p->target[1] + p->aimDistance * math_sinf(p->aimPitch * MATH_DEG_TO_RAD);

    // The side offset of the shoulder view; the view matrix moves the final
    // eye and target by it. Outside the side states it goes back to the
    // preset's own offset (0 but for state 59 on maps 60 and 65).
    s32 s = p->behaviourState;
    bool side = s == 2 || s == 18 || s == 19 || s == 52;
    float offset = side ? ((p->stateFlags & PSTATE_FOLLOW_HEADING) ? -3.0f * p->aimYaw : -35.0f) : p->aimOffsetTarget;
    player_spring(p, &p->aimOffset, &p->aimOffsetSpeed, offset, 4.0f, 9.0f);
    if (!side) player_spring(p, &p->aimPitchValue, &p->aimPitchValueSpeed, 0.0f, 4.0f, 9.0f);

    CharacterBrain* brain = aim_brain(p);
    if (brain != nullptr) {
        // The brain gets a signed pitch: 350 becomes -10.
        float pitch = p->aimPitch;
        if (pitch > 180.0f) pitch -= 360.0f;
        brain->aimYaw = p->yaw;
        brain->aimPitch = pitch;
    }
    memcpy(look->eye, p->eye, sizeof look->eye);
    memcpy(look->target, p->target, sizeof look->target);
}

// ---- The aim line and the look mode (from the character's class handler) ----

static Player* aim_playerOf(const Character* ch) { return ch != nullptr ? (Player*)ch->player : nullptr; }

// The look record that holds a character's aim line: its player's, or for a
// character of a player slot without a Player record that slot's.
static PlayerLook* aim_lookOf(const Character* ch) {
    // ch must not be null. Without a player the slot comes from the position of ch in characters,
    // so only the first PLAYER_MAX characters have a record and later ones get null.
    const Player* p = aim_playerOf(ch);
    if (p != nullptr) return player_look(p);
    const s32 slot = (s32)(ch - characters);
    return slot >= 0 && slot < PLAYER_MAX ? &playerLooks[slot] : nullptr;
}

// Writes the aim line into the look record: a level segment of 100 units along the heading, and
// apart from it the direction in which the player looks.
void player_updateAim(Character* ch, u16* input) {
    if (ch == nullptr || input == nullptr || ch->brain == nullptr) return;
    CharacterBrain* brain = ch->brain;
    // Cleared first so that each early return below leaves it at 0, and a frame without R or
    // outside the aiming states does not keep the old value.
    brain->aimFromView = 0;
    // The state: the player's copy of it, or the behaviour record's own for a
    // character without a Player record.
    const Player* p = aim_playerOf(ch);
    const s32 state = p != nullptr ? p->behaviourState : brain->state & 0x7F;
    if ((input[0] & PAD_BUTTON_R) == 0 || !state_aims(state)) return;
    brain->aimFromView = 1;
    PlayerLook* look = aim_lookOf(ch);
    if (look == nullptr) return;
    // Three quarters of the character's height, plus its height above the ground: 120 for a height
    // of 160 on the ground.
    float rise = (float)ch->height * 0.75f + ch->heightAboveGround;
    float start[3] = {ch->posX, ch->posY + rise, ch->posZ};
    float dx, dz;
    player_yawDirection(ch->headingDeg, &dx, &dz);  // ahead: the heading's own direction
    memcpy(look->aimStart, start, sizeof start);
    look->aimEnd[0] = start[0] + dx * 100.0f;
    look->aimEnd[1] = start[1];
    look->aimEnd[2] = start[2] + dz * 100.0f;
    // The cosine shortens the flat part as the look tilts, so looking straight up leaves only the
    // upright part.
    float cp = math_cosf(look->lookPitch * MATH_DEG_TO_RAD);
    player_yawDirection(look->lookYaw, &dx, &dz);
    dx = -dx, dz = -dz;  // the look runs ahead
    look->aimDirection[0] = dx * cp;
    look->aimDirection[1] = math_sinf(look->lookPitch * MATH_DEG_TO_RAD);
    look->aimDirection[2] = dz * cp;
}

// Moves the look angles towards their targets. The yaw needs the angle spring because its target
// is wrapped; the pitch is clamped by the callers and takes the plain one.
static void look_springAngles(PlayerLook* look, float dt) {
    math_springAngleDegrees(&look->lookYaw, &look->lookYawSpeed, look->lookYawTarget, 6.0f, 8.0f, dt);
    math_springStep(&look->lookPitch, &look->lookPitchSpeed, look->lookPitchTarget, 6.0f, 8.0f, dt);
}

// Turns the current look angles into a direction, an eye at three quarters of the height and a
// target 100 units ahead. Call it after look_springAngles, or the view lags a frame behind the
// angles.
static void look_writeView(Character* ch, PlayerLook* look) {
    float dx, dz;
    player_yawDirection(look->lookYaw, &dx, &dz);
    dx = -dx, dz = -dz;  // the look runs ahead
    float cp = math_cosf(look->lookPitch * MATH_DEG_TO_RAD);
    look->aimDirection[0] = dx * cp;
    look->aimDirection[1] = math_sinf(look->lookPitch * MATH_DEG_TO_RAD);
    look->aimDirection[2] = dz * cp;
    look->eye[0] = ch->posX, look->eye[1] = ch->posY + (float)ch->height * 0.75f, look->eye[2] = ch->posZ;
    for (s32 a = 0; a < 3; a++) look->target[a] = look->eye[a] + look->aimDirection[a] * 100.0f;
}

// The first call with R held in one of the entering states only sets the angles up; the stick
// counts and the view is written from the next call on. R released or state 0 ends the mode, while
// a change to some other state with R held does not.
void player_updateLookMode(Character* ch, u16* input) {
    Player* p = aim_playerOf(ch);
    if (p == nullptr || input == nullptr) return;
    PlayerLook* look = player_look(p);
    s32 s = p->behaviourState;
    // These two states keep the mode going without the button, and the caller's input word is
    // changed by it.
    if (s == 12 || s == 27) input[0] |= PAD_BUTTON_R;
    bool enters = s == 12 || s == 27 || s == 35 || s == 36 || s == 18 || s == 20 || s == 22 || s == 24 || s == 31 ||
                  s == 41 || s == 63 || s == 65;
    bool rHeld = (input[0] & PAD_BUTTON_R) != 0;
    if (*player_lookFlag(p) == 0) {
        if (!enters || !rHeld) return;
        *player_lookFlag(p) = LOOK_ON;
        look->lookPitch = look->lookPitchTarget = look->lookYawSpeed = look->lookPitchSpeed = 0.0f;
        look->lookYaw = look->lookYawTarget = math_wrapDegrees(ch->headingDeg - 90.0f);
        character_updateRenderFlags(ch);
        return;
    }
    if (!rHeld || s == 0) {
        *player_lookFlag(p) = 0;
        character_updateRenderFlags(ch);
        return;
    }
    // The stick is the two signed bytes after the 16-bit button word, x and then y, so input must
    // point to at least two words.
    const s8* stick = (const s8*)input + 2;
    // A step per call, not scaled by the frame time: a stick of 80 turns the target by -2 degrees.
    look->lookYawTarget = math_wrapDegrees(look->lookYawTarget + (float)stick[0] * -0.025f);
    const LookPitchLimit* lim = player_pitchLimit(lookPitchLimits, 3, s);
    look->lookPitchTarget = camera_clamp(look->lookPitchTarget + (float)stick[1] * 0.025f, lim->low, lim->high);
    look_springAngles(look, (float)game_frameTicks / 60.0f);
    look_writeView(ch, look);
}

// Undoes what zoom_enter set up: the camera slot, the look flag, the screen effects, the field of
// view and the hidden bits.
void player_leaveLookMode(Player* p) {
    if (p->slotInUse[SLOT_LOOK]) player_popState(p, SLOT_LOOK);
    *player_lookFlag(p) = 0;
    screenfx_removeForOwner(p);
    p->fovH = p->fovV = p->fovTargetH = p->fovTargetV = 0.0f;
    view_requestFov(p->playerNumber, 0.0f, 0.0f, 1.0f);
    p->scaleFactors[0] = 1.0f;
    Character* ch = p->character;
    if (ch != nullptr) {
        character_updateRenderFlags(ch);
        // zoom_enter hid the owner if there was one, so the bits are cleared on the same
        // character. Player 2 has bit 4; the other players' bits stay.
        Character* owner = ch->ownerSlotPlus1 != 0 ? &characters[ch->ownerSlotPlus1 - 1] : ch;
        u8 bit = (u8)(1u << (p->playerNumber & 3));
        owner->hiddenInViews &= (u8)~bit;
        owner->forcedHiddenViews &= (u8)~bit;
    }
    holdCounters[p->playerNumber & 3] = 2;
    // With this set, aim_enter would take its yaw at once instead of springing from the view left
    // here.
    p->firstFrames = 1;
}

// ---- The zoom view ----

static bool zoom_state(const Player* p) {
    s32 s = p->behaviourState;
    const Character* ch = p->character;
    // State 12 zooms only while the scope animation plays; the other states need no such test.
    if (s == 12) return ch != nullptr && ch->animId == ANIM_SCOPE;
    return s == 20 || s == 22 || s == 24 || s == 27 || s == 31 || s == 35 || s == 36 || s == 41 || s == 63 || s == 65;
}

// The zoom sound follows the character while the zoom view runs.
static s32 zoom_soundFollows(SoundRequest* request, s32*, s32*, s32*, s32*, s32*, s32*) {
    const Player* p = (const Player*)(uintptr_t)request->owner;
    // Returns 1 once the look flag is off or the character is gone, and 0 after moving the sound
    // to the character.
    if (p == nullptr || *player_lookFlag(p) != LOOK_ON || p->character == nullptr) return 1;
    request->x = (s16)p->character->posX;
    request->y = (s16)p->character->posY;
    request->z = (s16)p->character->posZ;
    return 0;
}

// The widest field of view the state allows. With a base of 60 it is 30 for state 27, 45 for
// states 22 and 12, and 60 otherwise.
static float zoom_limit(const Player* p) {
    const View* v = view_get(p->playerNumber);
    float base = v != nullptr ? v->baseFovH : 60.0f;
    s32 s = p->behaviourState;
    if (s == 27) return base * 0.5f;
    if (s == 22 || s == 12) return base * 0.75f;
    return base;
}

static void zoom_setFov(Player* p, float fov) {
    const View* v = view_get(p->playerNumber);
    float aspect = v != nullptr && v->aspect > 0.0f ? v->aspect : 1.0f;
    player_look(p)->zoomFov = fov;
    // Value and target are set together, so no transition is left between them. The vertical angle
    // follows from the aspect: 60 at 4:3 gives 45.
    p->fovH = p->fovTargetH = fov;
    p->fovV = p->fovTargetV = fov / aspect;
    view_requestFov(p->playerNumber, p->fovH, p->fovV, 1.0f);
}

static void zoom_enter(Player* p) {
    Character* ch = p->character;
    PlayerLook* look = player_look(p);
    s32 s = p->behaviourState;
    look->lookPitch = look->lookPitchTarget = look->lookYawSpeed = look->lookPitchSpeed = 0.0f;
    float yaw = ch->headingDeg - 90.0f;
    // In states 31 and 41 the view follows the owner's heading, turned by the steering: 50 takes
    // off 1 degree. A character moved by an event keeps its own heading.
    if ((s == 31 || s == 41) && (p->stateFlags & PSTATE_MOVED_BY_EVENT) == 0 && ch->ownerSlotPlus1 != 0) {
        const Character* owner = &characters[ch->ownerSlotPlus1 - 1];
        yaw = owner->headingDeg - 90.0f - look->steering * 0.02f;
    }
    look->lookYaw = look->lookYawTarget = math_wrapDegrees(yaw);
    if (p->slotInUse[SLOT_LOOK]) player_popState(p, SLOT_LOOK);
    *player_lookFlag(p) = LOOK_ON;
    screenfx_startForState(p, s);
    player_aimOrigin(ch, ch->brain, s, &look->eye[0], &look->eye[1], &look->eye[2], 0);
    look_writeView(ch, look);
    // Entering the same state again brings back the last zoom. A new state, or no zoom so far,
    // starts at a share of the limit: with a base of 60, state 27 starts at 30, state 22 at 33.75
    // and state 12 at 22.5.
    if (look->zoomKind != s || look->zoomFov <= 0.0f) {
        float f = s == 27 ? 1.0f : (s == 22 ? 0.75f : 0.5f);
        zoom_setFov(p, zoom_limit(p) * f);
    } else {
        zoom_setFov(p, look->zoomFov);
    }
    // Stored after the comparison above, which needs the kind of the previous zoom.
    look->zoomKind = (u8)s;
    holdCounters[p->playerNumber & 3] = 2;
    s32 sound = (s == 35 || s == 36) ? SOUND_ZOOM_SCOPE : ((s == 27 || s == 31 || s == 41) ? SOUND_ZOOM_LENS : 0);
    if (sound != 0)
        sound_queue(sound, (s32)ch->posX, (s32)ch->posY, (s32)ch->posZ, 127, 1000, 100, zoom_soundFollows,
                    (u32)(uintptr_t)p, 0, 0, 0);
    Character* owner = ch->ownerSlotPlus1 != 0 ? &characters[ch->ownerSlotPlus1 - 1] : ch;
    u8 bit = (u8)(1u << (p->playerNumber & 3));
    // The eye sits in the character's head, so the character, or its owner, is hidden in this
    // player's view alone. player_leaveLookMode clears both bits.
    owner->hiddenInViews |= bit;
    owner->forcedHiddenViews |= bit;
}

static void zoom_active(Player* p) {
    PlayerLook* look = player_look(p);
    s32 s = p->behaviourState;
    float zoom = look->zoomFov;
    float a = s == 27 ? 19.0f : 25.0f, b = s == 27 ? 12.0f : 65.0f;
    float sense = 1.0f / ((a + zoom * b) * (a + zoom * b));
    float sx = (float)player_stickX(p), sy = (float)player_stickY(p);
    // The stick times its own size gives a square curve that keeps the sign: half the deflection
    // turns a quarter as fast, for fine aiming near the centre.
    float yawStep = -sense * sx * port_fabsf(sx), pitchStep = sense * sy * port_fabsf(sy);
    if (s == 27) {
        yawStep = camera_clamp(yawStep * 0.25f, -3.0f, 3.0f);
        pitchStep = camera_clamp(pitchStep * 0.5f, -3.0f, 3.0f);
    } else if (s == 12) {
        yawStep *= 1.5f, pitchStep *= 1.5f;
    }
    const LookPitchLimit* lim = player_pitchLimit(zoomPitchLimits, 4, s);
    look->lookYawTarget = math_wrapDegrees(look->lookYawTarget + yawStep);
    look->lookPitchTarget = camera_clamp(look->lookPitchTarget + pitchStep, lim->low, lim->high);
    look_springAngles(look, p->frameTime);
    float limit = zoom_limit(p);
    const View* v = view_get(p->playerNumber);
    // With a half width of 160 the zoom changes by 0.32 per call. C up narrows it to a tenth of
    // the limit at most, C down widens it to the limit.
    float step = (v != nullptr ? v->halfWidth : 160.0f) * 0.02f * 0.1f;
    if (player_held(p) & PAD_BUTTON_C_UP) zoom = camera_max(zoom - step, limit * 0.1f);
    if (player_held(p) & PAD_BUTTON_C_DOWN) zoom = camera_min(zoom + step, limit);
    if (zoom != look->zoomFov) zoom_setFov(p, zoom);
    look_writeView(p->character, look);
}

// Returns 1 while the zoom view runs and 0 when it does not, including the call that leaves it.
s32 player_updateZoom(Player* p) {
    Character* ch = p->character;
    PlayerLook* look = player_look(p);
    if (ch == nullptr || !zoom_state(p)) {
        // Outside the zoom states only state 0 closes the view here; for any other state the look
        // flag is left as it is.
        if (*player_lookFlag(p) == LOOK_ON && ch != nullptr && p->behaviourState == 0) player_leaveLookMode(p);
        return 0;
    }
    s32 s = p->behaviourState;
    if (s == 12 || s == 27) player_setButtons(p, PAD_BUTTON_R);
    if (*player_lookFlag(p) == 0 && (player_stickX(p) != 0 || player_stickY(p) != 0)) look->stickMoved = 1;
    bool rHeld = (player_held(p) & PAD_BUTTON_R) != 0;
    if (*player_lookFlag(p) == 0) {
        const Character* owner = ch->ownerSlotPlus1 != 0 ? &characters[ch->ownerSlotPlus1 - 1] : nullptr;
        // Vertical speeds are cut to whole numbers, so 0.9 still counts as standing. An owner must
        // be standing too.
        bool standing = (s32)ch->velY == 0 && (owner == nullptr || (s32)owner->velY == 0);
        if (!rHeld || !standing || look->riding) return 0;
        zoom_enter(p);
        return 1;
    }
    // State 31 is exempt, so its vertical movement does not throw the player out of the view.
    bool jumping = s != 31 && (s32)ch->velY != 0;
    if (!rHeld || !look->specialFlag || jumping) {
        player_leaveLookMode(p);
        return 0;
    }
    zoom_active(p);
    return 1;
}

// The eye point at three quarters of the height, the same as in look_writeView; fromHead adds 20.
// A height of 160 gives 120 or 140 above the position.
void player_aimOrigin(Character* ch, void*, s32, float* outX, float* outY, float* outZ, s32 fromHead) {
    *outX = ch->posX;
    *outY = ch->posY + (float)ch->height * 0.75f + (fromHead ? 20.0f : 0.0f);
    *outZ = ch->posZ;
}
