// Steering a computer-controlled player: the aim point with its lead, the
// steering point that follows it, the yaw and pitch errors, and the stick,
// view and buttons that come of them.
#include <cmath>

#include "game/characters/character.h"
#include "game/particles/pad_state.h"
#include "game/characters/character_find.h"
#include "game/characters/character_slots.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/character_death.h"
#include "game/characters/character_motion.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/mode.h"
#include "game/player/player_record.h"
#include "game/Effects/Broadcast/broadcastfx.h"
#include "port_cont.h"

// Turns a target character and a slot's stored state into view angles, stick values and buttons
// for a computer-controlled player. mode_steerBot picks a SteerStyle from the behaviour state,
// works out an aim point with its lead, lets the slot's steer point move towards it and measures
// the yaw and pitch errors from there. State 3 then turns the heading itself, the direct styles
// write the view angles, and the rest push the stick. The slot's steer, value and reaimTimer carry
// over between calls, so one call continues where the last one stopped.
enum : s32 {
    CLASS_RAISED_SIGHT = 31,
    LEAD_FIRST = 20,
    LEAD_LAST = 65,
    NEAR_DISTANCE = 100,
    SIDE_STEP = 50,
    YAW_STICK_MAX = 90,
    PITCH_STICK_MAX = 30,
    TURN_ERROR = 45,
};

// How a behaviour state is steered: by turning the view or by the stick,
// and which fire style holds the trigger.
struct SteerStyle {
    bool direct;
    bool triggerHeld;
    s32 fire;
};

// States that are not listed steer directly and press the trigger once per re-aim; of those, only
// 56 gets fire style 2.
static SteerStyle steer_styleOf(s32 s) {
    switch (s) {
    case 24: case 35: case 36: case 65: return {true, true, 0};
    case 9: return {true, false, 1};
    case 27: return {false, false, 1};
    case 3: case 21: return {false, false, 3};
    }
    return {true, false, s == 56 ? 2 : 0};
}

// The lead factor of the target's movement by the steering state.
static float steer_lead(s32 s) {
    switch (s) {
    case 20: case 63: return 0.0247678f;
    case 22: return 0.032f;
    case 24: case 27: case 65: return 0.016f;
    }
    return 0.0f;
}

static float steer_wrap180(float d) {
    while (d > 180.0f) d -= 360.0f;
    while (d < -180.0f) d += 360.0f;
    return d;
}

static float steer_wrap360(float d) {
    while (d >= 360.0f) d -= 360.0f;
    while (d < 0.0f) d += 360.0f;
    return d;
}

static float steer_clamp(float v, float limit) { return v > limit ? limit : v < -limit ? -limit : v; }

// The target's sight height: its y + 40 (+ 80 for class 31), or its stored
// sight point with the action flag.
static float steer_sightHeight(const Character* t, bool action) {
    if (action) return t->headPoint[1];
    return t->posY + (t->classId == CLASS_RAISED_SIGHT ? 80.0f : 40.0f);
}

s32 mode_steerBot(s32 m, s32 target, s32 reaim, s32 action, s32 jitter1, s32 jitter2) {
    // The answer is 0 for unusable input, 1 when the target no longer exists, and otherwise
    // whether the yaw error exceeds 45 degrees. mode_steerSlot restarts the action timer on a
    // nonzero answer, except in state 1.
    if (target == -1 || mode_record == nullptr || m < 0 || m >= MODE_MAX_SLOTS) return 0;
    const Character* t = character_findBySpawnIndex(target & ~0xF000);
    if (t == nullptr) return 1;
    Character* ch = &characters[m];
    CharacterBrain* brain = ch->brain;
    if (brain == nullptr) return 0;
    ModeSlot* slot = &mode_record->slots[m];
    s32 s = brain->state;
    SteerStyle style = steer_styleOf(s);
    if (s == 3 || t->classId == CLASS_RAISED_SIGHT) action = 0;
    Player* player = (Player*)ch->player;
    ControllerData* pad = nullptr;
    // In states 9, 21 and 56 pad stays null, so stick and buttons reach only the behaviour record.
    if (player != nullptr && player->input != nullptr && s != 9 && s != 21 && s != 56)
        pad = (ControllerData*)player->input;

    // The aim point, led by the target's movement at the higher levels.
    float aimX = t->posX, aimZ = t->posZ;
    float lead = steer_lead(s);
    if ((mode_record->number == MODE_TIMED || mode_botLevel >= 3) && lead != 0.0f) {
        float dx = t->posX - ch->posX, dy = t->posY - ch->posY, dz = t->posZ - ch->posZ;
        float scale = mode_record->frameScale != 0.0f ? mode_record->frameScale : 1.0f;
        // Dividing by the frame's ticks turns movement per frame into movement per tick. With lead
        // 0.016, distance 1000 and scale 2, k is 8, so a target that moved 4 in x is aimed at 32
        // further on.
        float k = lead * sqrtf(dx * dx + dy * dy + dz * dz) / scale;
        aimX += (t->posX - t->prevX) * k;
        aimZ += (t->posZ - t->prevZ) * k;
    }
    if (action) {
        aimX = t->headPoint[0];
        aimZ = t->headPoint[2];
    }

    // The steering point follows the aim point by the slot's fraction.
    float r = slot->value * (float)game_frameTicks;
    // A fraction above 1 would overshoot the aim point; state 3 jumps straight onto it.
    if (r > 1.0f || s == 3) r = 1.0f;
    if (s == 3) jitter1 = jitter2 = 0;
    slot->steer[0] += (aimX - slot->steer[0]) * r;
    slot->steer[1] += (aimZ - slot->steer[1]) * r;

    // Turned aside by the jitter.
    float ox = slot->steer[0] - ch->posX, oz = slot->steer[1] - ch->posZ;
    float d = sqrtf(ox * ox + oz * oz);
    float side;
    if (d >= (float)NEAR_DISTANCE) {
        side = (float)jitter1;
    } else {
        side = jitter1 == 0 && jitter2 != 0 ? (float)SIDE_STEP : (float)jitter1;
        jitter2 = 0;
    }
    if (s == 9) side *= 1.25f;
    // Keeps the division by d below away from zero; a target this close gets no sideways offset.
    if (d < 1.0f) {
        d = 1.0f;
    } else {
        // (-oz, ox) is perpendicular to the aim and d long, so scaling it by side / d shifts the
        // point by exactly side units.
        float k = side / d, px = -oz, pz = ox;
        ox += k * px;
        oz += k * pz;
    }

    // Yaw error against the view (in state 3 against the heading).
    float aimed = (float)(((s32)(atan2f(ox, oz) * 10430.378f) + 0x4000) & 0xFFFF) * 360.0f / 65536.0f;
    float view = s == 3 ? (float)(ch->heading & 0xFFFF) * 360.0f / 65536.0f : brain->aimYaw;
    // Wrapping the difference takes the short way round: view 350 against aimed 10 gives 340,
    // which becomes -20.
    float yawError = steer_wrap180(steer_wrap360(view) - steer_wrap360(aimed));
    s32 turn = fabsf(yawError) > (float)TURN_ERROR;

    // Height and pitch error.
    slot->steer[2] += (steer_sightHeight(t, action) - (float)jitter2 - slot->steer[2]) * r;
    float pitch = atan2f((float)brain->eyeHeight - slot->steer[2], d) * (360.0f / 6.2831855f);
    float pitchError = steer_wrap180(steer_wrap180(brain->aimPitch) - steer_wrap180(pitch));

    // The gain of 8 reaches the yaw limit of 90 at an error of 11.25 degrees, and the pitch limit
    // of 30 at 3.75.
    float yawStick = steer_clamp(yawError * 8.0f, YAW_STICK_MAX);
    float pitchStick = s == 3 ? 0.0f : steer_clamp(pitchError * 8.0f, PITCH_STICK_MAX);
    float root = 1.5f * sqrtf(yawStick * yawStick + pitchStick * pitchStick);
    // Well aimed means -80. A full yaw deflection alone gives root 135 and so 35; the two branches
    // meet at root 20.
    float forward = root >= 20.0f ? root - 100.0f : -80.0f;
    if (s == 3) forward = 35.0f;

    s8* stick = pad ? &pad->stick_x : brain->stick;
    if (s == 3) {
        stick[0] = stick[1] = 0;
        ch->heading = ch->headingTarget = (s16)(ch->heading - (s32)yawStick * 16);
        ch->headingDeg = (float)((ch->heading + 0x4000) & 0xFFFF) * 360.0f / 65536.0f;
        // Distance 136 gives 0 and 800 gives 1. The sine adds a sway of 0.175 that repeats every
        // 64 frames.
        float q = (d - 136.0f) / 664.0f;
        if (q < 0.0f) q = 0.0f;
        q += 0.175f * sinf(0.09815625f * (float)(game_frameCounter % 64));
        character_setSteerRate(ch, q <= 1.0f ? 0.017241f + 0.02569f * q : 0.042931f);
    } else if (style.direct) {
        // Takes out the whole error at once; the smoothing has already happened in the steer
        // point.
        brain->aimYaw = steer_wrap360(brain->aimYaw - yawError);
        brain->aimPitch = brain->aimPitch - pitchError;
        brain->viewAngles2[0] = brain->aimYaw;
        brain->viewAngles2[1] = brain->aimPitch;
        stick[0] = stick[1] = 0;
    } else {
        stick[0] = (s8)(s32)yawStick;
        stick[1] = (s8)(s32)-pitchStick;
    }

    // Buttons.
    u16& held = brain->brainButtons;
    if (style.fire == 0) {
        if (reaim) {
            if (style.triggerHeld) held = brain->buttonsPressed = 0;
            else brain->buttonsPressed = PAD_BUTTON_Z;
        } else if (style.triggerHeld) {
            held = PAD_BUTTON_Z;
            if (pad != nullptr) pad->buttons |= PAD_BUTTON_Z;
        }
    } else if (s == 27) {
        s32 k = character_slotOf(t);
        u32 bits = (1u << k) | (1u << (16 + k));
        // Fires only when nearly on target (root below 50) and with a clear ray or view bit set
        // for the target's slot.
        if (forward < -50.0f && k < MODE_MAX_SLOTS && (slot->visibility & bits)) held |= PAD_BUTTON_Z;
    } else if (slot->reaimTimer >= 0) {
        // A negative reaimTimer is the start delay still running, so the trigger stays untouched.
        // Style 1 lets go after the level's fire time, style 2 fires only on a re-aim, and style 3
        // keeps holding.
        held = PAD_BUTTON_Z;
        if ((style.fire == 1 && slot->reaimTimer > mode_levelFireTime()) || (style.fire == 2 && !reaim))
            held &= (u16)~PAD_BUTTON_Z;
    }
    held |= PAD_BUTTON_R;
    brain->steered = 1;
    brain->forwardSpeed += (forward - brain->forwardSpeed) / 8.0f;
    if (pad != nullptr) pad->buttons |= PAD_BUTTON_R;
    return turn;
}
