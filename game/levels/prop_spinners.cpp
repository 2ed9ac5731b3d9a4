// Spinners, swings, bobbers and the clock: the props that move on their own
// or sway under a player. Angles are degrees kept in [0, 360) unless a
// behaviour says otherwise; a behaviour that turns an angle also stores its
// change of this frame in spinX/Y/Z where the riders need it.
#include <cmath>

#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/player_stats.h"
#include "game/levels/prop_behaviours.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_texture_anim.h"
#include "game/sound/sound_effects.h"


// Moves props by advancing angles, lifts or phases and writing the result to rotation, lift and
// spin. State lives in the parameter word and the three work words, with f and w converting
// between a word and a float. The plain spinners and gears share spin_axis, which takes its speed
// from the high half of the parameter word. The seesaw needs two steps: prop_touchSeesaw gathers
// weight, then prop_updateSeesaw uses it up and clears it.
static float f(u32 w) { return prop_workFloat(w); }
static u32 w(float v) { return prop_floatWord(v); }

// ---- Constant spinners (kinds 4, 57, 73) ----

static void spin_axis(Prop* p, s32 axis) {
    // The speed is in 1/256 degree per tick, so 256 over 2 ticks turns the prop by 2 degrees.
    float d = (float)(prop_paramHigh(p) * prop_ticks()) / 256.0f;
    p->rotation[axis] = prop_wrap360(p->rotation[axis] + d);
    // The change is kept unwrapped: going from 359 to 1 degree stores 2, not -358.
    prop_spin(p)[axis] = d;
}

void prop_updateSpinX(Prop* p) { spin_axis(p, 0); }
void prop_updateSpinY(Prop* p) { spin_axis(p, 1); }
void prop_updateSpinZ(Prop* p) { spin_axis(p, 2); }

// ---- Geared spinners (kinds 30, 31): driven by the fourth prop ----

enum : s32 {
    GEAR_DRIVER_INDEX = 3,
};

static void gear_follow(Prop* p, s32 sign) {
    Prop* driver = prop_atIndex(GEAR_DRIVER_INDEX);
    // A level with fewer than four props has no driver: the gear keeps its speed.
    if (!prop_held(p) && driver != nullptr) {
        s32 speed = sign * prop_paramHigh(driver);
        prop_param(p) = (prop_param(p) & 0xFFFF) | ((u32)(u16)speed << 16);
    }
    // A held gear skips the copy above but still turns, at the last speed it stored.
    spin_axis(p, 2);
}

void prop_updateGearA(Prop* p) { gear_follow(p, -1); }
void prop_updateGearB(Prop* p) { gear_follow(p, 1); }

// Kind 32: its texture scroll runs at the driver's speed / 16 (`work0` the
// scroll record).
void prop_updateGearScroll(Prop* p) {
    // This has to come first, as it fills work0 with the scroll record on the first call.
    prop_startTexScroll(p);
    TextureScroll* scroll = (TextureScroll*)(uintptr_t)prop_work0(p);
    Prop* driver = prop_atIndex(GEAR_DRIVER_INDEX);
    if (scroll != nullptr && !prop_held(p) && driver != nullptr) scroll->rateS = (s8)(prop_paramHigh(driver) / 16);
}

// ---- Spin ramp (kind 75) ----

void prop_updateSpinRamp(Prop* p) {
    float a = (float)(s32)prop_param(p) / 256.0f;
    u32 targets[3] = {prop_work0(p), prop_work1(p), prop_work2(p)};
    float ticks = (float)prop_ticks();
    for (s32 k = 0; k < 3; k++) {
        // Here spin holds a speed in degrees per tick, not the change of this frame. The change of
        // speed is limited per call: with a limit of 0.5, a speed of 1 reaches a target of 3 in
        // four calls.
        float& speed = prop_spin(p)[k];
        float gap = f(targets[k]) - speed;
        speed += gap > a ? a : gap < -a ? -a : gap;
        p->rotation[k] = prop_wrap360(p->rotation[k] + ticks * speed);
    }
}

// ---- Sweep (kind 45): swings between about 11 and 55 degrees ----

void prop_updateSweep(Prop* p) {
    float& speed = prop_spin(p)[1];
    p->rotation[1] += (float)prop_ticks() * speed;
    // work0 is the wanted speed and keeps its value between the two limits. The real speed follows
    // by at most 0.05 per call, so the prop runs about 2.75 degrees past a limit before it turns
    // back, at one tick per call.
    if (p->rotation[1] < 11.0f) prop_work0(p) = w(0.55f);
    else if (p->rotation[1] > 55.0f) prop_work0(p) = w(-0.55f);
    float gap = f(prop_work0(p)) - speed;
    speed += gap > 0.05f ? 0.05f : gap < -0.05f ? -0.05f : gap;
}

// ---- Pendulum (kind 47) ----

enum : s32 {
    PENDULUM_TICK = 1226,
    PENDULUM_TOCK = 1227,
};

void prop_updatePendulum(Prop* p) {
    // Half a swing takes 60 ticks. work0 marks that the first sound was played, so it sounds once
    // per full swing although the phase stays above pi for many calls.
    float phase = f(prop_work1(p)) + (float)prop_ticks() * MATH_PI / 60.0f;
    float before = p->rotation[0];
    p->rotation[0] = 10.0f * math_cosf(phase);
    prop_spin(p)[0] = before - p->rotation[0];
    if (phase >= MATH_PI && prop_work0(p) == 0) {
        prop_work0(p) = 1;
        prop_sound(p, PENDULUM_TICK, 12000, 200, 1000, 4);
    }
    if (phase >= 2.0f * MATH_PI) {
        // Subtracting instead of setting 0 keeps the overshoot, so the rhythm does not drift.
        phase -= 2.0f * MATH_PI;
        prop_work0(p) = 0;
        prop_sound(p, PENDULUM_TOCK, 12000, 200, 1000, 4);
    }
    prop_work1(p) = w(phase);
}

// ---- Clock (kind 46): this prop is the minute hand, the next the hour hand ----

enum : s32 {
    CLOCK_TICKS_PER_SECOND = 60,
    CLOCK_TICKS_PER_MINUTE = 3600,
    CLOCK_TWELVE_HOURS = 2592000,
    CLOCK_SAVED_STAT = 9,
    CLOCK_CHIME = 1228,
    CLOCK_CHIME_FLAGS = 12,
};

void prop_updateClock(Prop* p) {
    s32 t = (s32)prop_param(p);
    if (prop_work2(p) == 0) {
        s32 s = player_getStat(0, CLOCK_SAVED_STAT);
        // The saved value counts steps of 180 seconds and wraps at twelve hours: 250 gives 45000,
        // then 1800 seconds, which is half past twelve. A value of 0 leaves the time from the
        // parameter word.
        if (s != 0) t = (s * 180 % 43200) * CLOCK_TICKS_PER_SECOND;
        prop_work2(p) = 1;
    }
    s32 before = (t / CLOCK_TICKS_PER_MINUTE) % 60;
    t += prop_ticks();
    if (t >= CLOCK_TWELVE_HOURS) t -= CLOCK_TWELVE_HOURS;
    s32 minute = (t / CLOCK_TICKS_PER_MINUTE) % 60;
    float hourAngle = (float)(t / 18000) * 2.5f;
    // Passing a quarter sets the number of chimes: one at 15, 30 and 45 minutes, the hour itself
    // at minute 0, with hour 0 counted as 12.
    if (minute / 15 != before / 15) {
        s32 hour = (s32)(hourAngle / 30.0f);
        prop_work0(p) = minute / 15 != 0 ? 1u : (u32)(hour == 0 ? 12 : hour);
        // Storing the current second delays the first chime to the next second; after that work1
        // spaces them one second apart.
        prop_work1(p) = (u32)(t / CLOCK_TICKS_PER_SECOND);
    }
    if (prop_work0(p) > 0 && (u32)(t / CLOCK_TICKS_PER_SECOND) != prop_work1(p)) {
        prop_work1(p) = (u32)(t / CLOCK_TICKS_PER_SECOND);
        prop_work0(p)--;
        sound_playAt(CLOCK_CHIME, 32767, 0, CLOCK_CHIME_FLAGS, 0, p->position[0], p->position[1], p->position[2], 200,
                     1000);
    }
    prop_param(p) = (u32)t;
    prop_spin(p)[0] = 5.0f;
    p->rotation[2] = -6.0f * (float)minute;
    // A clock that is the last prop of the array has no hour hand.
    if (Prop* hour = prop_neighbour(p, 1)) {
        prop_spin(hour)[0] = 5.0f;
        hour->rotation[2] = -hourAngle;
    }
}

// ---- Buoy (kind 36) ----

enum : s32 {
    BUOY_SOUND = 15,
};

void prop_updateBuoy(Prop* p) {
    u32 counter = prop_work0(p) + (u32)prop_ticks();
    if (counter >= 256) {
        counter -= 256;
        sound_playAt(BUOY_SOUND, 22000, 0, 0, 0, p->position[0], p->position[1], p->position[2], 500, 1000);
    }
    prop_work0(p) = counter;
    float a = p->rotation[0];
    // Folds the angle so the spring pulls the short way: 350 degrees counts as -10.
    if (a > 180.0f) a -= 360.0f;
    float v = prop_spin(p)[0] - a * 0.009f + 0.1f * math_sinByte(counter & 0xFF);
    // This constant push moves the balance point to about 11 degrees, where 0.009 times the angle
    // equals 0.1.
    if (prop_playerStands(p)) v += 0.1f;
    v *= 0.8f;
    prop_spin(p)[0] = v;
    p->rotation[0] += v;
}

// ---- Bobbers ----

void prop_updateBobTilt(Prop* p) {
    u32 param = prop_param(p);
    float amplitude = (float)(param & 0xFF), tilt = (float)((param >> 8) & 0xFF);
    s32 liftSpeed = (s8)(param >> 16), tiltSpeed = (s8)(param >> 24);
    prop_setLift(p, amplitude * math_cosf((float)(prop_work0(p) & 0xFFFF) * (2.0f * MATH_PI / 65536.0f)));
    float before = p->rotation[0];
    // 1.40625 is 360 / 256, so the tilt byte is in 256ths of a turn: 8 swings 11.25 degrees to
    // either side. Both phases take 65536 steps for a cycle.
    p->rotation[0] = tilt * 1.40625f * math_cosf((float)(prop_work1(p) & 0xFFFF) * (2.0f * MATH_PI / 65536.0f));
    prop_motion(p)[1] = 0;
    prop_spin(p)[0] = p->rotation[0] - before;
    prop_work0(p) = (prop_work0(p) + (u32)(liftSpeed * prop_ticks())) & 0xFFFF;
    prop_work1(p) = (prop_work1(p) + (u32)(tiltSpeed * prop_ticks())) & 0xFFFF;
}

void prop_bobLift(Prop* p) {
    // Taken before the lift changes. The motion is the difference of whole-unit heights, so the
    // steps add up to the real height without rounding drift.
    s32 before = p->position[1] + (s32)prop_lift(p);
    float amplitude = (float)(s16)(prop_param(p) & 0xFFFF);
    // The phase times 360/65536 is taken as radians, as the game does.
    prop_setLift(p, amplitude * math_cosf(math_headingToDegrees((float)prop_work0(p))));
    prop_work0(p) += (u32)(prop_paramHigh(p) * prop_ticks());
    prop_motion(p)[1] = (s16)(p->position[1] + (s32)prop_lift(p) - before);
}

// Kind 41: a bobbing lift that a cutscene holds still, with texture frames
// (`work1` the command word, `work2` the frame word).
void prop_updateBobAnimated(Prop* p) {
    if (cutscene_running != 0 && cutscene_isPropInCutscene((s32)(p - prop_array), 0) != 0) {
        // With the phase at 0 the cosine is 1, so prop_bobLift below puts the prop at its full
        // amplitude on each held call.
        prop_work0(p) = 0;
        prop_setLift(p, 0.0f);
    }
    prop_bobLift(p);
    prop_animateTextures(p, &prop_work1(p), &prop_work2(p));
}

// ---- Sway (kind 14) ----

void prop_updateSway(Prop* p) {
    float one = f(prop_work1(p)), two = f(prop_work2(p));
    // Must be read before rotation[2] is overwritten.
    bool stillZ = p->rotation[2] == 0.0f;
    p->rotation[0] = 16.0f * math_sinf(one);
    p->rotation[2] = 16.0f * math_sinf(two);
    one = math_wrapRadians(one + 0.073f * game_frameTime);
    two = math_wrapRadians(two + 0.065f * game_frameTime);
    if (two == 0.0f && stillZ) {
        p->rotation[0] = 7.5f;
        p->rotation[2] = 8.0f;
    }
    prop_work1(p) = w(one);
    prop_work2(p) = w(two);
}

// ---- Gauge needle (kind 52) ----

void prop_updateGauge(Prop* p) {
    s32 value = (s32)prop_param(p);
    float target = (float)value * 0.75f;
    float needle = f(prop_work0(p));
    // The needle travels 1 degree per call until it is less than 1 degree off, then snaps to the
    // target and starts to tremble.
    if (fabsf(needle - target) >= 1.0f) {
        needle += needle < target ? 1.0f : -1.0f;
        prop_work0(p) = w(needle);
        prop_work1(p) = w(0.0f);
        p->rotation[0] = needle;
        return;
    }
    needle = target;
    prop_work0(p) = w(needle);
    u32 r = math_randomBelow(1000);
    // About half the calls pick a new tremble target, and the others keep the old one. The size
    // grows with the value: at 100 it is below 5 degrees, at 0 there is none.
    if (r < 500) prop_work2(p) = w((float)r * 5.0f * 0.002f * (float)value * 0.01f);
    float jitter = f(prop_work1(p));
    jitter += (f(prop_work2(p)) - jitter) * 0.4f;
    prop_work1(p) = w(jitter);
    p->rotation[0] = needle + jitter;
}

// ---- Seesaw (kind 5) ----

enum : s32 {
    SEESAW_HARD_ANIMATION = 75,
    SEESAW_HARD_FACTOR = 5,
};

void prop_touchSeesaw(Prop* p, Character* ch) {
    if (!prop_playerStands(p)) return;
    float c = math_cosine(p->rotation[1] * MATH_DEG_TO_RAD), s = math_sine(p->rotation[1] * MATH_DEG_TO_RAD);
    float dx = ch->posX - p->position[0], dz = ch->posZ - p->position[2];
    // Turns the offset from the pivot into the prop's own axes, so the weight counts the same
    // whichever way the seesaw faces.
    float along = c * dz + s * dx, across = -(c * dx + s * dz);
    if (ch->animId == SEESAW_HARD_ANIMATION) {
        along *= (float)SEESAW_HARD_FACTOR;
        across *= (float)SEESAW_HARD_FACTOR;
    }
    // Added, not set, so several touches before the next update count together.
    prop_work0(p) = w(f(prop_work0(p)) + along);
    prop_work1(p) = w(f(prop_work1(p)) + across);
}

void prop_updateSeesaw(Prop* p) {
    u32 param = prop_param(p);
    s32 divisor = (s8)param, upper = (s8)(param >> 8), drift = (s8)(param >> 16), lower = (s8)(param >> 24);
    // A weight of 200 with a divisor of 50 tilts by 4 degrees plus the drift. With no weight, the
    // drift alone carries the seesaw to one of its limits.
    if (divisor != 0) p->rotation[0] += f(prop_work0(p)) / (float)divisor + (float)drift;
    else p->rotation[0] += (float)(drift * prop_ticks());
    if (p->rotation[0] < (float)lower) p->rotation[0] = (float)lower;
    if (p->rotation[0] > (float)upper) p->rotation[0] = (float)upper;
    // Cleared after use, or the weight would go on tilting the seesaw after the character has
    // left.
    prop_work0(p) = prop_work1(p) = w(0.0f);
}
