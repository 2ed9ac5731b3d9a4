// The camera's sway and the heading trigger.
//
// The sway turns the eye and the target a little about each other along a
// slowly wandering sine: always in the front end's menu view, and in play
// while the record's sway bit is set (not in the held view). When it stops,
// the phase runs back to 0 and the sway fades out.
//
// The heading trigger: while the Character is in one of the two states that
// steer by the camera (3 and 26), after a short countdown the camera follows
// the Character's heading and R counts as held; leaving the state hands the
// camera back to player 0's usual view.
#include "game/player/player_follow.h"

#include "game/characters/character.h"
#include "game/core/math_trig.h"
#include "game/flow/lifecycle.h"
#include "game/flow/message.h"
#include "game/player/player_camera.h"
#include "game/player/player_modes.h"
#include "port/port_calltrace.h"

enum : s32 {
    HEADING_STATE_A = 3,
    HEADING_STATE_B = 26,       // also fixes player 0's view
    HEADING_COUNTDOWN = 2,
    MAP_HEADING_VIEW = 66,      // state 26 here fixes the view along the heading
    COMMAND_VIEW = 24,          // command to player 0: a fixed view (yaw, pitch, distance)
    COMMAND_RELEASE_A = 16,
    COMMAND_RELEASE_B = 15,
    HEADING_VIEW_DISTANCE = 250,
};

static const float SWAY_STEP_MAX = 2.0f;      // degrees of phase per frame-factor unit, at most
static const float SWAY_AMPLITUDE = 4.0f;
static const float SWAY_EASE = 0.04f;         // of the way to the wanted value, each frame
static const float SWAY_PHASE_DECAY = 0.08f;  // of the phase lost each frame once the sway stops
static const float SWAY_EYE_TURN = 0.05f;     // degrees of eye turn per unit of sway value
static const float SWAY_TARGET_TURN = 20.0f;  // the target turns this much more than the eye
static const float SWAY_MENU_SCALE = 4.0f;

void player_updateSway(Player* p) {
    bool menu = p->modeMask[0] == CAMERA_MENU;
    if (menu || ((p->stateFlags & PLAYER_STATE_SWAY) && p->modeMask[0] != CAMERA_HELD)) {
        float step = port_traced_random_float() * SWAY_STEP_MAX * MATH_DEG_TO_RAD * game_frameTime;
        p->swayPhase = math_wrapRadians(p->swayPhase + step);
    } else {
        p->swayPhase -= p->swayPhase * SWAY_PHASE_DECAY;
    }
    p->swayValue += (SWAY_AMPLITUDE * math_sinf(p->swayPhase) - p->swayValue) * SWAY_EASE;
    if (p->swayValue == 0.0f) return;
    float eyeTurn = p->swayValue * SWAY_EYE_TURN * (menu ? SWAY_MENU_SCALE : 1.0f);
    // The eye turns about the target, then the target about the turned eye.
    math_rotateAroundXZDegrees(p->eye, p->target, p->eye, eyeTurn);
    math_rotateAroundXZDegrees(p->target, p->eye, p->target, eyeTurn * SWAY_TARGET_TURN);
}

void player_updateHeadingTrigger(Player* p) {
    s32 state = p->behaviourState;
    if (state == HEADING_STATE_A || state == HEADING_STATE_B) {
        p->headingTriggerCountdown--;
        if (p->headingTriggerCountdown > 0) return;
        // Held from now on: the countdown stays at 1 and fires every frame.
        p->stateFlags |= PLAYER_STATE_FOLLOW_HEADING;
        player_setButtons(p, PAD_BUTTON_R);
        p->headingTriggerCountdown = 1;
        if (state == HEADING_STATE_B) {
            if (game_currentMap == MAP_HEADING_VIEW) {
                s32 heading = p->character != nullptr ? (s32)p->character->headingDeg : 0;
                msg_command(3, MSG_TARGET_PLAYER | 0, COMMAND_VIEW, heading, 0, 0);
            } else {
                msg_command(3, MSG_TARGET_PLAYER | 0, COMMAND_VIEW, 0, 0, HEADING_VIEW_DISTANCE);
            }
        }
        return;
    }
    if ((p->stateFlags & PLAYER_STATE_FOLLOW_HEADING) == 0) return;
    msg_command(1, MSG_TARGET_PLAYER | 0, COMMAND_RELEASE_A, 0);
    msg_command(1, MSG_TARGET_PLAYER | 0, COMMAND_RELEASE_B, 0);
    p->stateFlags &= ~PLAYER_STATE_FOLLOW_HEADING;
    p->headingTriggerCountdown = HEADING_COUNTDOWN;
}
