// Class 21: a character that player 1 steers with the controller without
// being a player character. On foot it walks where the stick points; A or B
// take it into the air, where the stick banks and climbs it, A backs it up,
// B thrusts and R hovers; it dives into liquid and bursts out again, picks up
// a character it bumps into, carries it in flight and drops it on request,
// and on map 60 launches kind-37 characters with Z.
#include "game/characters/character_classes.h"

#include <cmath>

#include "game/characters/animation.h"
#include "game/characters/character_actions.h"
#include "game/characters/character_carry.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_update.h"
#include "game/characters/reaction.h"
#include "game/collision/collision_sweep.h"
#include "game/flow/lifecycle.h"
#include "game/flow/mode.h"
#include "game/frontend/fade.h"
#include "game/particles/pad_state.h"
#include "game/player/action.h"
#include "game/player/action_entries.h"
#include "game/player/action_missile.h"
#include "game/player/player_events.h"

// Turns the first pad into movement for one character, with flightMode choosing between
// carrier_onFoot and the flight code in character_updateClass21. Flight turns the stick into a
// pitch demand, then into turn, thrust and gravity, lets character_updatePose move the character,
// and only then judges carrying and landing by the new height. A running reaction replaces both
// modes for that update. A load is linked through carrying as slot + 100, which carrier_pickUp
// sets and carrier_letGo clears.
enum : s32 {
    ON_FOOT = 0,
    IN_FLIGHT = 1,
    CARRY_LINK = 100,
    DROPPED_SCRIPT = 33,   // a dropped character runs it, and is no target again
    WALK_SCRIPT = 7,
    TAKE_OFF_SCRIPT = 8,
    TARGET_KIND_A = 156,
    TARGET_KIND_B = 157,
    LAUNCH_MAP = 60,
    LAUNCH_KIND = 37,
    LAUNCH_LIMIT = 5,
    LAUNCH_COOLDOWN = 4,
    LAUNCH_ACTION = 6,
    MODE_NO_ZOOM_BLOCK = 2,
    LIQUID_FOLLOWS_PITCH = 10,
    IDLE_COUNTER_FLYING = 25,
    ANIM_FLY = 15,
    ANIM_CLIMB = 17,
    ANIM_GLIDE = 24,
    ANIM_BACK = 31,
    ANIM_CARRY = 23,
};

enum : u32 {
    FLAGS_B_SCRIPT_ENDS = 0x40,
    FLAGS_B_PICKABLE = 0x400,
    FLAGS_C_DROP = 0x2,
    SOUND_PICK_UP = 0xFF010074,
    SOUND_DROP = 0x76,
    SOUND_HARD_LANDING_A = 0xFF0100A7,
    SOUND_HARD_LANDING_B = 0xFF060372,
    SOUND_SURFACING = 0xFF010072,
};


static void carrier_sound(Character* ch, u32 word, bool channelA) {
    const CharacterScope current(ch);
    action_argument = word;
    if (channelA)
        action_playSoundChannelA();
    else
        action_playSoundChannelB();
}

static Character* carrier_carried(const Character* ch) {
    s32 slot = ch->carrying - CARRY_LINK;
    // Both ends are checked, so a value under 100 or a slot past the table gives null instead of a
    // bad address.
    return ch->carrying >= CARRY_LINK && slot < CHARACTER_SLOTS ? &characters[slot] : nullptr;
}

// The carried character goes free, runs the dropped script and can be
// picked up no more.
static void carrier_letGo(Character* ch) {
    Character* c = carrier_carried(ch);
    if (c != nullptr) {
        c->carriedBy = 0;
        c->scriptId = DROPPED_SCRIPT;
        // The load leaves at the carrier's speed, so it flies on instead of stopping in the air.
        c->speed = ch->speed;
        c->script = nullptr;
        c->reactionTimer = 0;
        c->flagsB &= ~FLAGS_B_PICKABLE;
    }
    // Outside the test, so a link that names no character is cleared as well.
    ch->carrying = 0;
}

// A touched character that one may stand on (recorded by the push-apart pass).
static Character* carrier_touched() {
    s32 slot = character_standOnSlot - CARRY_LINK;
    return character_standOnSlot >= CARRY_LINK && slot < CHARACTER_SLOTS ? &characters[slot] : nullptr;
}

static void carrier_pickUp(Character* ch, Character* c, s32 slot) {
    // The link runs both ways: the load is attached to the carrier's slot, and the carrier stores
    // the load's slot.
    character_attachTo(c, slot);
    ch->carrying = (u8)(character_slotOf(c) + CARRY_LINK);
}

// Step 2: a view whose zoom is closing takes the inputs away.
static bool carrier_inputBlocked(s32 slot) {
    // Slots that belong to no player are not blocked, and the FADE_VIEWS test keeps the index
    // below inside fade_views.
    if (slot >= playerCount || slot >= FADE_VIEWS || mode_number == MODE_NO_ZOOM_BLOCK) return false;
    return !viewzoom_isOff(slot) && fade_views[slot].irisValue > 0.75f;
}

// On foot: walks where the stick points; takes off on A or B.
static void carrier_onFoot(Character* ch, s32 slot) {
    const PadInput* pad = character_controller;
    ch->liquidState = 0;
    s32 a = math_angleOfVector(pad->stickX, pad->stickY);
    float m = character_stickMagnitude(pad);
    if ((pad->buttons & PAD_BUTTON_R) == 0) {
        ch->moveSpeedFactor = m * 0.35f;
        // With the stick at rest the present heading is kept, since the angle of a near-zero
        // vector would turn the character at random.
        ch->scriptHeading = m > 1.0f ? (s16)(character_viewHeading + a) : ch->heading;
    } else {
        ch->moveSpeedFactor = 0.0f;
        ch->scriptHeading = ch->heading;
    }
    ch->scriptId = WALK_SCRIPT;
    ch->script = nullptr;
    // Rising more than 100 above the ground, as when walking off an edge, starts flight without a
    // button. The new script replaces the walk script before the update below runs.
    if ((player_buttonsPressed & (PAD_BUTTON_A | PAD_BUTTON_B)) != 0 || ch->heightAboveGround > 100.0f) {
        ch->scriptId = TAKE_OFF_SCRIPT;
        ch->flightMode = IN_FLIGHT;
    }
    character_updateClassNpc(ch);
    Character* touched = carrier_touched();
    if (touched != nullptr) {
        // Contact bounces the character up at 23 either way; only above 30 does it also take the
        // other one along and fly.
        if (ch->heightAboveGround > 30.0f) {
            carrier_sound(ch, SOUND_PICK_UP, false);
            carrier_pickUp(ch, touched, slot);
            ch->flightMode = IN_FLIGHT;
        }
        ch->velY = 23.0f;
    }
    if (ch->posY < ch->liquidSurfaceY) {
        ch->flightMode = IN_FLIGHT;
        // Set here as well, so the next flight update does not treat the liquid as newly entered
        // and leaves the speed alone.
        character_submerged(ch) = 1;
        ch->velY = -6.0f;
    }
}

// The nearest live character of kinds 156 and 157 on the ground, within 1000.
static void carrier_findTarget(Character* ch) {
    float best = 1000.0f;
    for (s32 s = 0; s < CHARACTER_SLOTS - 1; s++) {
        const Character* c = &characters[s];
        if (c->classId == 0 || c->health == 0 || c->heightAboveGround != 0.0f || c->scriptId == DROPPED_SCRIPT) continue;
        if (c->kind != TARGET_KIND_A && c->kind != TARGET_KIND_B) continue;
        float d = math_distanceXZ(ch, c);
        if (d < best) {
            best = d;
            ch->targetSlot = (u8)s;
        }
    }
}

static s32 carrier_countLaunched() {
    s32 n = 0;
    for (s32 s = 1; s < CHARACTER_SLOTS - 1; s++)
        if (characters[s].classId != 0 && characters[s].kind == LAUNCH_KIND) n++;
    return n;
}

// Step 15: carrying, picking up and launching; returns the landing threshold.
static float carrier_carryRules(Character* ch, s32 slot, bool rHeld) {
    float h = 0.0f;
    if (carrier_carried(ch) == nullptr && ch->carrying != 0) ch->carrying = 0;  // a link past the slots is no link
    bool carrying = ch->carrying != 0;
    if (!carrying && !rHeld) {
        Character* touched = carrier_touched();
        if (touched != nullptr && touched->heightAboveGround == 0.0f) {
            ch->velY = 20.0f;
            // Lifts the carrier 70 above the one it touched, leaving room for the load below it.
            ch->posY = touched->posY + 70.0f;
            carrier_pickUp(ch, touched, slot);
            carrier_sound(ch, SOUND_PICK_UP, false);
            carrying = true;
        } else {
            // The cooldown is 4 updates, counted down in character_updateClass21, and a launch
            // needs fewer than 5 of the launched kind present.
            if ((player_buttonsPressed & PAD_BUTTON_Z) != 0 && ch->animRestartPending == 0 && game_currentMap == LAUNCH_MAP &&
                carrier_countLaunched() < LAUNCH_LIMIT) {
                ch->animRestartPending = LAUNCH_COOLDOWN;
                const CharacterScope current(ch);
                action_argument = LAUNCH_ACTION;
                action_spawnFromRecord();
            }
            return 0.0f;
        }
    } else if (!carrying) {
        return 0.0f;
    } else {
        // A load makes landing start higher: at 40 the result is 50 and counts as landed, at 60 it
        // is 0 and flight goes on.
        h = ch->heightAboveGround < 50.0f ? 50.0f : 0.0f;
    }
    // A request made while R is held stays set and is served once R is released.
    if (!rHeld && (ch->flagsC & FLAGS_C_DROP) != 0) {
        ch->flagsC &= ~FLAGS_C_DROP;
        carrier_letGo(ch);
        ch->velY = 0.0f;
        carrier_sound(ch, SOUND_DROP, false);
    }
    return h;
}

void character_updateClass21(Character* ch) {
    s32 slot = character_slotOf(ch);
    // 1-3: player 1's controls, whatever the slot.
    character_controller = &pad_players[0];
    player_buttonsPressed = pad_pressed[0];
    ch->childArg = 1;
    ch->turnEnable = 1;
    ch->targetSlot = 0;
    if (carrier_inputBlocked(slot)) {
        // This clears the shared pad record itself, so later readers in the same update see no
        // input either.
        character_controller->stickX = character_controller->stickY = 0;
        character_controller->buttons = 0;
        player_buttonsPressed = 0;
    }
    const PadInput* pad = character_controller;
    ch->flagsB |= FLAGS_B_SCRIPT_ENDS;
    ch->lastGroundY = ch->posY;
    if (ch->animRestartPending != 0) ch->animRestartPending--;
    // 4: a reaction lets the load go.
    if (ch->reactionTimer != 0) {
        character_updateReaction(ch);
        character_updatePose(ch);
        character_setHeadingDegrees(ch);
        if (ch->carrying != 0) carrier_letGo(ch);
        return;
    }
    // 5: on foot.
    if (ch->flightMode == ON_FOOT) {
        carrier_onFoot(ch, slot);
        return;
    }
    // 6: in flight, the stick's pitch and the target search.
    const bool rHeld = (pad->buttons & PAD_BUTTON_R) != 0;
    const float ff = character_frameFactor;
    // The cap keeps 100 - s at 40 or more in the turn formula, so a fast flier can still turn.
    float s = ch->speed < 60.0f ? ch->speed : 60.0f;
    float p = rHeld ? 0.0f : pad->stickY * 1.25f;
    bool carrying = ch->carrying != 0;
    // A load pulls the carrier down by 16 per frame unit, except while hovering with R.
    if (carrying && !rHeld) ch->posY -= 16.0f * ff;
    if (!carrying) carrier_findTarget(ch);
    p = p < -90.0f ? -90.0f : p > 90.0f ? 90.0f : p;
    // Above 2100 the stick is overruled. A positive p gives positive gravity, which pulls down: 40
    // at speed 0 gives 1.0.
    if (ch->posY > 2100.0f) {
        p = 40.0f;
        if (ch->velY > -30.0f) ch->velY -= 1.5f;
    }
    // 7: turning.
    ch->rollDeg += ((float)pad->stickX - ch->rollDeg) * ff * 0.2f;
    // Turning follows the bank and weakens with speed: a roll of 50 at frame factor 1 turns 528
    // heading units at speed 20, and 264 at 60.
    s32 t = (s32)(ch->rollDeg * ff * 0.04f * (100.0f - s) * 0.015f * 220.0f);
    ch->headingTarget = (s16)(ch->headingTarget - t);
    character_idleCounters[slot] = IDLE_COUNTER_FLYING;
    character_turnTowards(ch, 8, ch->headingTarget);
    // 8: liquid and thrust.
    float& thrust = character_thrustTarget(ch);
    u8& submerged = character_submerged(ch);
    thrust = 0.0f;
    if (ch->posY < ch->liquidSurfaceY) {
        // The flag makes this a single event per crossing: speed is lost on the way in, and
        // leaving gives a push up of 9.
        if (submerged == 0) {
            ch->speed = 0.0f;
            submerged = 1;
            ch->velY = -6.0f;
        }
    } else if (submerged == 1) {
        submerged = 0;
        ch->velY = 9.0f;
    }
    float accel, brake;
    if (rHeld) {
        accel = 0.0f, brake = 1.3f;
    } else {
        if ((pad->buttons & PAD_BUTTON_A) != 0)
            thrust = -22.0f, accel = 1.0f, brake = 1.8f;
        else
            accel = 0.0f, brake = 1.3f;
        // Checked after A, so B decides when both are held.
        if ((pad->buttons & PAD_BUTTON_B) != 0) {
            // Falling adds thrust: at velY -20 the target is 42 instead of 30.
            thrust = ch->velY < 0.0f ? 30.0f - ch->velY * 0.6f : 30.0f;
            accel = 1.5f, brake = 0.3f;
        }
    }
    character_approachSpeed(ch, 1.0f, thrust, accel, brake);
    // 9-12: the vertical motion.
    character_setHeadingDegrees(ch);
    ch->gravity = (200.0f - ch->speed) * p * 0.000125f;
    if (!carrying) ch->velY = ch->velY > 26.0f ? 26.0f : ch->velY < -34.0f ? -34.0f : ch->velY;
    // The stick also sets the top vertical speed: p at 40 gives 20, so the pull ends below -30 or
    // above 24 depending on direction.
    float limit = fabsf(p * 0.5f);
    if (submerged != 0) {
        ch->gravity *= 0.6f;
        limit *= 0.4f;
    }
    if (ch->gravity == 0.0f) {
        // Without a pull the vertical speed is braked by 1.6 per step, and the 1.5 band stops it
        // from swinging around zero.
        if (fabsf(ch->velY) < 1.5f)
            ch->velY = 0.0f;
        else
            ch->gravity = ch->velY > 0.0f ? 1.6f : -1.6f;
    } else if ((ch->gravity < 0.0f && ch->velY > 1.2f * limit) || (ch->gravity > 0.0f && ch->velY < -1.5f * limit)) {
        ch->gravity = 0.0f;
    }
    ch->liquidState = LIQUID_FOLLOWS_PITCH;
    // 13: the pitch.
    float v;
    if (!rHeld) {
        // Kept from before the motion, because the landing code below turns this fall speed round.
        v = ch->velY;
        // The nose follows the vertical speed: falling at 10 gives 20, within -55..40.
        ch->pitch = -2.0f * v;
        ch->pitch = ch->pitch > 40.0f ? 40.0f : ch->pitch < -55.0f ? -55.0f : ch->pitch;
    } else {
        v = 0.0f;
        ch->velY = 0.0f;
        ch->gravity = 0.0f;
        ch->pitch += ((float)pad->stickY - ch->pitch) * 0.2f;
    }
    // 14: the motion.
    collision_preferFaceResponse = 1;
    character_updatePose(ch);
    collision_preferFaceResponse = 0;
    // 15-18: carrying, then landing or flying on.
    float h = carrier_carryRules(ch, slot, rHeld);
    carrying = ch->carrying != 0;
    const bool bHeld = (pad->buttons & PAD_BUTTON_B) != 0;
    if (ch->heightAboveGround <= h) {
        ch->speed *= 0.6f;
        float b = ch->pitch;
        if (!bHeld && submerged == 0) {
            if (!carrying) {
                ch->flightMode = ON_FOOT;
                // Just above 0, so tests for exactly 0 do not take the character as standing yet.
                ch->heightAboveGround = 0.1f;
                // Reverses the fall into a small hop: -10 becomes 10.
                ch->velY = -v;
                ch->pitch = 0.0f;
                // Cleared together with the pitch, since the shared lines at the end of this block
                // build on b.
                b = 0.0f;
            } else {
                if (ch->velY < -10.0f) {
                    carrier_sound(ch, SOUND_HARD_LANDING_A, true);
                    carrier_sound(ch, SOUND_HARD_LANDING_B, false);
                }
                // From here on p only affects the animation: -80 gives a speed of 1.5 outside
                // liquid.
                p = -80.0f;
                // A loaded carrier does not land but bounces up and stays in flight.
                ch->velY = 38.0f;
            }
        } else if (!carrying) {
            if (ch->posY < 0.0f) carrier_sound(ch, SOUND_SURFACING, false);
            p = -80.0f;
            ch->velY = 20.0f;
        } else {
            if (ch->velY < -10.0f) {
                carrier_sound(ch, SOUND_HARD_LANDING_A, true);
                carrier_sound(ch, SOUND_HARD_LANDING_B, false);
            }
            p = -80.0f;
            if (submerged == 0) ch->velY = 38.0f;
        }
        // With R held this replaces any velY set above: a pitch of 20 gives -7.
        if (rHeld)
            ch->velY = b * -0.35f;
        else
            ch->pitch = b + 20.0f;
    } else if (rHeld) {
        ch->velY = ch->pitch * -0.35f;
    } else {
        ch->pitch += 20.0f;
    }
    // 19-20: the animation.
    float speed;
    if (submerged != 0) {
        ch->soundCodeA = 0;
        speed = fabsf(p) > 8.0f || thrust > 7.0f ? 1.0f : 0.5f;
    } else {
        // The two parts meet at p = -5, where both give 0.75; a full climb at -90 gives 1.6.
        speed = p >= -5.0f ? 0.75f : 0.7f - 0.01f * p;
    }
    s32 animation = ANIM_FLY;
    // Later tests override earlier ones, so carrying wins over everything. The pitch already
    // includes the 20 added above, so this case needs a velY below -10 before the motion.
    if (ch->pitch > 40.0f && p > 20.0f) animation = ANIM_CLIMB;
    if (ch->speed < 20.0f && p == 0.0f && thrust <= 0.0f) animation = ANIM_GLIDE;
    if (ch->speed < 0.0f) animation = ANIM_BACK;
    if (carrying) {
        animation = ANIM_CARRY;
        speed += 0.2f;
    }
    character_playAnimation(ch, animation, 0, speed, 9.0f, 0.0f, 0.0f);
}
