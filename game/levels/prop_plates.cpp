// Sliding doors, plates and split doors: the props that slide in a straight
// line between a home position and a far one. On its first call each mover
// saves its home in its work words with bit 31 set, so that a saved home of
// all zeros differs from an empty word.
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/level_links.h"
#include "game/flow/lifecycle.h"
#include "game/levels/arc_zones.h"
#include "game/levels/prop_behaviours.h"
#include "game/levels/prop_fields.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/jointfx.h"
#include "game/objects/spritespray.h"
#include "game/objects/screenimg.h"
#include "game/objects/viewfx.h"
#include "game/objects/curvefx.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/objects/chartasks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/objects/wedgeburst.h"
#include "game/particles/pad.h"
#include "game/player/view_shake.h"

// Each update moves one prop according to its motion state: REST at home, OUT on the way to the
// far position, FAR once there, RETURN on the way back. No update here sets OUT itself; they act
// on it and set the states that follow. Positions are checked against the saved home, and progress
// is read back from the position or kept in the work words. The split door and the sinking plate
// also drive the props that follow them in the array, so the order of those props matters.
enum : u32 {
    PROP_HOME_SAVED = 0x80000000u,
};

enum : s32 {
    // Lies outside the s16 range of a position, so no real target can be mistaken for it.
    SLIDE_HOME = INT_MIN,         // the target is the home coordinate
    SLIDE_SOUND = 78,
    SLIDE_ARRIVE_SOUND = 1224,
    SLIDE_VOLUME = 32000,
    SLIDE_NEAR = 100,
    SLIDE_FAR = 2500,
    SLIDE_CLOSE_TOP = 7,
    SLIDE_FAST_TOP = 15,
    PLATE_RISE = 3,
    PLATE_SINK = 3,
    LINK_SYSTEM_PROPS = 2,
};

// The cast to s16 brings the sign back: a low half of 0xFF9C is -100.
static s32 home_low(u32 w) { return (s16)(w & 0xFFFF); }
static s32 home_high(u32 w) { return (s16)(w >> 16); }
static bool home_saved(u32 w) { return (w & PROP_HOME_SAVED) != 0; }

static bool prop_inCutscene(Prop* p) {
    return cutscene_running != 0 && cutscene_isPropInCutscene((s32)(p - prop_array), 0) != 0;
}

// ---- Sliding door (kind 3) ----

struct SlideType {
    s32 x, z;      // targets (SLIDE_HOME: the home coordinate)
    u8 zFirst;     // the axis moved first
    u8 top;        // top speed
    s16 sound;     // opening sound
};

static const SlideType SLIDE_TYPES[8] = {
    {-69, -120, 0, 7, 78},     {-69, 120, 0, 7, 78},       {100, SLIDE_HOME, 1, 7, 78},
    {0, SLIDE_HOME, 1, 7, 78}, {270, -1878, 1, 15, 78},    {SLIDE_HOME, 140, 1, 7, 1217},
    {SLIDE_HOME, -140, 1, 7, 78}, {-4100, 422, 0, 15, 78},
};
// Used for types 8 and up. Both targets are the home, so a door at rest that is sent OUT is FAR
// after one call without moving.
static const SlideType SLIDE_KEEP_HOME = {SLIDE_HOME, SLIDE_HOME, 1, 7, 0};

enum : s32 {
    SLIDE_GROUP_FIRST = 4,
    SLIDE_GROUP_LAST = 6,
    SLIDE_TYPE_FAST_X = 4,
    SLIDE_TYPE_FAST_Z = 7,
    SLIDE_TYPE_X_SOUND = 0,
};

// Moves one axis toward its target by min(gap, speed); true once on it.
static bool slide_axis(s16* coordinate, s32 target, s32 speed) {
    s32 gap = target - *coordinate;
    if (gap == 0) return true;
    // Limiting the step to the gap keeps the axis from swinging back and forth across its target:
    // a gap of -3 at speed 7 moves -3. Speed 0 moves nothing.
    s32 step = gap > 0 ? (speed < gap ? speed : gap) : (-speed > gap ? -speed : gap);
    *coordinate = (s16)(*coordinate + step);
    return *coordinate == target;
}

void prop_updateSlidingDoor(Prop* p) {
    // Stands before the home is saved, so that a position held during a cutscene is not recorded
    // as the home.
    if (prop_inCutscene(p)) return;
    s32 type = (s32)(prop_param(p) & 0x3FF);
    if (!home_saved(prop_work0(p))) {
        prop_work0(p) = (u16)p->position[0] | PROP_HOME_SAVED;
        prop_work1(p) = (u16)p->position[2];
    }
    s32 homeX = home_low(prop_work0(p)), homeZ = home_low(prop_work1(p));
    // Done before the motion state is read, so that a change made by the group sync counts in this
    // call.
    if (type >= SLIDE_GROUP_FIRST && type <= SLIDE_GROUP_LAST) prop_syncDoorGroup(p, DOOR_TYPE_SLIDING);
    s32 s = prop_motionState(p);
    const SlideType& kind = type < 8 ? SLIDE_TYPES[type] : SLIDE_KEEP_HOME;
    s32 tx, tz, top;
    bool zFirst;
    if (s == PROP_MOTION_OUT || s == PROP_MOTION_FAR) {
        tx = kind.x == SLIDE_HOME ? homeX : kind.x;
        tz = kind.z == SLIDE_HOME ? homeZ : kind.z;
        zFirst = kind.zFirst != 0;
        top = kind.top;
        if (s == PROP_MOTION_OUT && kind.sound != 0) prop_sound(p, kind.sound, SLIDE_VOLUME, SLIDE_NEAR, SLIDE_FAR, 1);
    } else {
        tx = homeX;
        tz = homeZ;
        // The way back takes the axes in the reverse order of the way out, so the door retraces
        // its path. Type 0 opens along X then Z and closes along Z then X; type 4 opens along Z
        // first and closes along X first.
        zFirst = type != SLIDE_TYPE_FAST_X;
        top = type == SLIDE_TYPE_FAST_X || type == SLIDE_TYPE_FAST_Z ? SLIDE_FAST_TOP : SLIDE_CLOSE_TOP;
        if (s == PROP_MOTION_RETURN && top == SLIDE_FAST_TOP)
            prop_sound(p, SLIDE_SOUND, SLIDE_VOLUME, SLIDE_NEAR, SLIDE_FAR, 1);
    }
    // Both end states pin the door to its exact place and clear the speed, so the next move starts
    // from a standstill.
    if (s == PROP_MOTION_REST || s == PROP_MOTION_FAR) {
        p->position[0] = (s16)tx;
        p->position[2] = (s16)tz;
        prop_work2(p) = prop_floatWord(0.0f);
        return;
    }
    float speed = prop_workFloat(prop_work2(p));
    // Closes 3% of the gap to the top speed per call. With a top of 7 the speed is 0.21, then
    // 0.41, and the whole-number step stays 0 until the sixth call, when the speed passes 1. The
    // top is approached but not reached, so the step grows no larger than 6.
    speed += ((float)top - speed) * 0.03f;
    s32 step = (s32)speed;
    bool xWasOn = p->position[0] == tx;
    bool firstOn, secondOn;
    if (zFirst) {
        firstOn = slide_axis(&p->position[2], tz, step);
        // The second axis waits for the first to be on target, but may set off in the very call in
        // which the first arrives.
        secondOn = firstOn ? slide_axis(&p->position[0], tx, step) : p->position[0] == tx;
    } else {
        firstOn = slide_axis(&p->position[0], tx, step);
        secondOn = firstOn ? slide_axis(&p->position[2], tz, step) : p->position[2] == tz;
    }
    // True just in the call in which X arrives. If X goes first, the Z leg then starts from a
    // standstill; if X goes last, nothing is left to move.
    if (!xWasOn && p->position[0] == tx) {
        speed = 0.0f;
        if (type == SLIDE_TYPE_X_SOUND) prop_sound(p, SLIDE_SOUND, SLIDE_VOLUME, SLIDE_NEAR, SLIDE_FAR, 1);
    }
    prop_work2(p) = prop_floatWord(speed);
    if (!firstOn || !secondOn) return;
    prop_setMotionState(p, s == PROP_MOTION_OUT ? PROP_MOTION_FAR : PROP_MOTION_REST);
    // The sliding sound is stopped before the arrival sound is started, so that the stop does not
    // cut off the new one.
    prop_stopSound(p);
    prop_sound(p, SLIDE_ARRIVE_SOUND, SLIDE_VOLUME, SLIDE_NEAR, SLIDE_FAR, 1);
}

// ---- Pressure plate (kind 72) ----

enum : s32 {
    MAP_DEEP_PLATE = 12,
    MAP_DEEP_PLATE_MODEL = 11,
    MAP_RETURN_A = 49,
    MAP_RETURN_B = 10,
    MAP_NOTIFY = 52,
    PLATE_SMALL_MODEL = 4,
};

struct PlateSettings {
    s32 depth;
    // Units per call, not per tick, as is PLATE_RISE on the way up.
    s32 sink;
    bool returns;   // rises again once released
    bool notify;    // tells the world objects when pressed
};

static PlateSettings plate_settings(const Prop* p) {
    u32 map = game_currentMap;
    u16 model = prop_model(p);
    if (map == MAP_DEEP_PLATE && model == ((s32)MAP_DEEP_PLATE_MODEL | (s32)PROP_MODEL_OWN_SET)) return {34, PLATE_SINK, false, false};
    if (map == MAP_RETURN_A || map == MAP_RETURN_B) return {20, PLATE_SINK, true, false};
    if (map == MAP_NOTIFY) return {10, 6, true, true};
    return {model == PLATE_SMALL_MODEL ? 15 : 40, PLATE_SINK, false, false};
}

void prop_updatePressurePlate(Prop* p) {
    if (!home_saved(prop_work0(p))) prop_work0(p) = (u16)p->position[1] | PROP_HOME_SAVED;
    s32 home = home_low(prop_work0(p));
    PlateSettings plate = plate_settings(p);
    s32 bottom = home - plate.depth;
    switch (prop_motionState(p)) {
    case PROP_MOTION_REST: p->position[1] = (s16)home; break;
    case PROP_MOTION_OUT:
        // Tests the height after the step, so the plate lands exactly on its bottom. With home
        // 100, depth 40 and sink 3 it reaches 61; the next step would give 58, so it is set to 60.
        // Leaving OUT here makes the notice go out once a press.
        if (p->position[1] - plate.sink <= bottom) {
            p->position[1] = (s16)bottom;
            prop_setMotionState(p, PROP_MOTION_FAR);
            if (plate.notify) dbobj_onButtonPressed(p);
        } else {
            p->position[1] = (s16)(p->position[1] - plate.sink);
        }
        break;
    case PROP_MOTION_FAR:
        p->position[1] = (s16)bottom;
        // A plate that does not return stays FAR, since this is the one way out of that state
        // here. A returning one waits until no player stands on it and nothing holds it.
        if (plate.returns && !prop_playerStands(p) && !prop_held(p)) prop_setMotionState(p, PROP_MOTION_RETURN);
        break;
    case PROP_MOTION_RETURN:
        if (p->position[1] + PLATE_RISE >= home) {
            p->position[1] = (s16)home;
            prop_setMotionState(p, PROP_MOTION_REST);
        } else {
            p->position[1] = (s16)(p->position[1] + PLATE_RISE);
        }
        break;
    }
}

// ---- Axis slider (kind 70) ----


void prop_updateAxisSlider(Prop* p) {
    // X and Y fill all 32 bits of work word 0, so the saved mark goes with Z in word 1.
    if (!home_saved(prop_work1(p))) {
        prop_work0(p) = (u16)p->position[0] | ((u32)(u16)p->position[1] << 16);
        prop_work1(p) = (u16)p->position[2] | PROP_HOME_SAVED;
    }
    s32 home[3] = {home_low(prop_work0(p)), home_high(prop_work0(p)), home_low(prop_work1(p))};
    s32 s = prop_motionState(p);
    if (s == PROP_MOTION_REST) {
        for (s32 k = 0; k < 3; k++) p->position[k] = (s16)home[k];
        return;
    }
    s32 wait = (s32)(prop_param(p) & 0xFFFF);
    s32 travel = prop_paramHigh(p);
    s32 reach = travel < 0 ? -travel : travel;
    // No progress counter is kept: the distance travelled is measured from the position on each
    // call. The low half of the parameter is the wait in ticks and the high half the signed
    // travel.
    s32 u = math_approxLength3i(home[0] - p->position[0], home[1] - p->position[1], home[2] - p->position[2]);
    s32 w = u;
    if (s == PROP_MOTION_OUT) {
        w = u + 6;
        // The slider goes out by 6 a call and comes back by 3. With a reach of 200, a distance of
        // 196 becomes 202 and is cut to 200.
        if (w >= reach) {
            w = reach;
            prop_setMotionState(p, PROP_MOTION_FAR);
            prop_work2(p) = (u32)wait;
        }
    } else if (s == PROP_MOTION_FAR) {
        w = reach;
        // The countdown is reloaded for as long as a player stands on the slider or it is held, so
        // the full wait runs after they let go. A wait of 0 keeps it out, because this branch
        // never starts the return.
        if (wait == 0 || prop_playerStands(p) || prop_held(p)) {
            prop_work2(p) = (u32)wait;
        } else {
            s32 left = (s32)prop_work2(p) - prop_ticks();
            prop_work2(p) = (u32)(left < 0 ? 0 : left);
            if (left <= 0) prop_setMotionState(p, PROP_MOTION_RETURN);
        }
    } else {
        if (u < 3) {
            prop_setMotionState(p, PROP_MOTION_REST);
            w = 0;
        } else {
            w = u - 3;
        }
    }
    if (w == u) return;
    float x = p->rotation[0] * MATH_DEG_TO_RAD, y = p->rotation[1] * MATH_DEG_TO_RAD,
          z = p->rotation[2] * MATH_DEG_TO_RAD;
    float sx = math_sinf(x), cx = math_cosf(x), sy = math_sinf(y), cy = math_cosf(y), sz = math_sinf(z),
          cz = math_cosf(z);
    // This is the prop's own Z axis after its rotation: (0, 0, 1) unturned, and (1, 0, 0) after a
    // yaw of 90 degrees. A negative travel runs the other way along it.
    float d[3] = {sx * sz + cx * sy * cz, cx * sy * sz - sx * cz, cx * cy};
    float along = (float)(travel < 0 ? -w : w);
    for (s32 k = 0; k < 3; k++) p->position[k] = (s16)(s32)((float)home[k] + d[k] * along);
}

// ---- Split door (kind 64): four props open apart ----

enum : s32 {
    SPLIT_STEPS = 13,
    SPLIT_SIDE_START = 8,    // the horizontal pair starts once the vertical counter passes this
    SPLIT_CLOSE_VERTICAL = 4,
};

void prop_updateSplitDoor(Prop* p) {
    // Work word 0 has no spare bit with two coordinates in it, so word 1 serves as the saved mark.
    if (prop_work1(p) == 0) {
        prop_work0(p) = (u16)p->position[0] | ((u32)(u16)p->position[1] << 16);
        prop_work1(p) = 1;
    }
    s32 homeX = home_low(prop_work0(p)), homeY = home_high(prop_work0(p));
    // Work word 2 packs both counters, the vertical pair's in the low half and the horizontal
    // pair's in the high half. Each stays within 0 to 13, so neither spills into the other.
    s32 v = (s32)(prop_work2(p) & 0xFFFF), m = (s32)(prop_work2(p) >> 16);
    s32 s = prop_motionState(p);
    s32 ticks = prop_ticks();
    // A held door is not frozen partway. It gets the state of the end it set out from, and the
    // next call puts both counters there.
    if (prop_held(p) && (s == PROP_MOTION_OUT || s == PROP_MOTION_RETURN)) {
        prop_setMotionState(p, s == PROP_MOTION_OUT ? PROP_MOTION_REST : PROP_MOTION_FAR);
        return;
    }
    if (s == PROP_MOTION_REST) v = m = 0;
    else if (s == PROP_MOTION_FAR) v = m = SPLIT_STEPS;
    else if (s == PROP_MOTION_OUT) {
        v = v + ticks > SPLIT_STEPS ? SPLIT_STEPS : v + ticks;
        // At one tick a call the horizontal pair starts on the ninth call, when the vertical
        // counter reaches 9. The vertical pair is done on the 13th call and the horizontal pair on
        // the 21st.
        if (v > SPLIT_SIDE_START) m = m + ticks > SPLIT_STEPS ? SPLIT_STEPS : m + ticks;
        if (v == SPLIT_STEPS && m == SPLIT_STEPS) prop_setMotionState(p, PROP_MOTION_FAR);
    } else {
        m = m - ticks < 0 ? 0 : m - ticks;
        // Closing runs the other way round: the horizontal pair goes first, and the vertical pair
        // follows once the horizontal counter is down to 3.
        if (m < SPLIT_CLOSE_VERTICAL) v = v - ticks < 0 ? 0 : v - ticks;
        if (v == 0 && m == 0) prop_setMotionState(p, PROP_MOTION_REST);
    }
    prop_work2(p) = (u32)v | ((u32)m << 16);
    s32 h = (s32)(p->scale[1] * (float)(s32)prop_param(p));
    // All four parts are placed from this prop's home, on the axis they slide along. With h = 130
    // a counter of 13 puts this part 130 above the home and the one below it 131 under.
    p->position[1] = (s16)(homeY + v * h / SPLIT_STEPS);
    // Parts past the end of the level's array are left out.
    if (Prop* bottom = prop_neighbour(p, 1)) bottom->position[1] = (s16)(homeY - v * (h + 1) / SPLIT_STEPS);
    if (Prop* left = prop_neighbour(p, 2)) left->position[0] = (s16)(homeX - m * h / SPLIT_STEPS);
    if (Prop* right = prop_neighbour(p, 3)) right->position[0] = (s16)(homeX + m * h / SPLIT_STEPS);
}

// ---- Sinking plate (kinds 1 and 2) ----

enum : s32 {
    SINK_VARIANT_DEEP = 0,
    SINK_VARIANT_OFFSET = 1,
    SINK_VARIANT_GONE = 2,
    SINK_VARIANT_DEBRIS = 4,
    SINK_PRESSED = 80,        // the pressed height below rest
    SINK_SHAKE_TICKS = 39,
    SINK_VIEW_SHAKE = 3,
    SINK_RUMBLE_TICKS = 60,
    SINK_RUMBLE_STRENGTH = 264,
};

static void sink_lowerRest(Prop* q, s32 by) {
    // A prop whose home is not saved yet is left alone, as its word holds no height to lower.
    if (q == nullptr || !home_saved(prop_work0(q))) return;
    prop_work0(q) = (u16)(home_low(prop_work0(q)) - by) | PROP_HOME_SAVED;
}

static void sink_pressed(Prop* p, Character* first) {
    burst_colouredModelParticles(OBJECT_NO_OWNER, 1, first->posX, first->posY, first->posZ);
    // The burst comes with each hard landing, but the view shake and the rumble only when the
    // plate is still at rest.
    if (prop_motionState(p) != PROP_MOTION_REST) return;
    player_startViewShake(SINK_VIEW_SHAKE, 0, nullptr, 255, 1);
    RumbleParams r;
    memset(&r, 0, sizeof r);
    r.flags = 1;
    r.timer = SINK_RUMBLE_TICKS;
    r.level = (u8)SINK_RUMBLE_STRENGTH;
    r.playerMask = 1;
    r.hook = -1;
    pad_startRumble(&r, 0, 255, 1);
}

// A plate that reached its bottom: it and its partner stay that much lower.
static void sink_arrive(Prop* p, Prop* next, s32 variant, s32 pressed, s32 bottom) {
    // Lowering the rest by the depth keeps the height steady when the state becomes FAR. From a
    // rest of 500 the deep variant has pressed 420 and bottom 290; afterwards the rest is 370, and
    // 370 - 80 is again 290. The plate then returns to 370, not 500.
    sink_lowerRest(p, pressed - bottom);
    sink_lowerRest(next, pressed - bottom);
    p->position[1] = (s16)bottom;
    prop_work1(p) = 0;
    if (next != nullptr) prop_work1(next) = 0;
    p->rotation[0] = p->rotation[2] = 0.0f;
    if (variant == SINK_VARIANT_DEBRIS) fx_plateDebris(p, 255, variant);
    if (variant == SINK_VARIANT_GONE) {
        for (Prop* q : {p, next}) {
            if (q == nullptr) continue;
            prop_removed(q) = 1;
            mode_triggerLinks(LINK_SYSTEM_PROPS, (s32)(q - prop_array));
        }
    }
    prop_setMotionState(p, PROP_MOTION_FAR);
}

static void sink_step(Prop* p, s32 variant, s32 pressed, s32 bottom, s32 depth) {
    // Work word 1 is a timer in ticks. Below 0 the plate trembles without sinking, from 0 to 39 it
    // trembles while it sinks, and after that it sinks level.
    s32 timer = (s32)prop_work1(p) + prop_ticks();
    prop_work1(p) = (u32)timer;
    if (timer < 0) {
        p->rotation[0] = (float)math_randomRange(-2, 4) * 0.125f;
        p->rotation[2] = (float)math_randomRange(-2, 4) * 0.125f;
        return;
    }
    if (timer <= SINK_SHAKE_TICKS) {
        p->rotation[0] = (float)math_randomRange(-2, 4) / 12.0f;
        p->rotation[2] = (float)math_randomRange(-2, 4) / 12.0f;
    } else {
        p->rotation[0] = p->rotation[2] = 0.0f;
    }
    s32 l = variant == SINK_VARIANT_GONE ? 48 : 16;
    s32 y = p->position[1];
    s32 step = l;
    if (y >= pressed) {
        prop_work2(p) = 0;
    } else if (variant == SINK_VARIANT_DEEP) {
        // Below the pressed height the deep variant slows toward its bottom: 114 units above it
        // the step is 16 * 130 / 130 = 16, and 98 above it 16 * 114 / 130 = 14. The division is
        // kept to this variant, whose depth is 130; others can have a depth of 0.
        step = l * (y - bottom + 16) / depth;
        // Work word 2 remembers that the debris was thrown, so it appears once a descent; it is
        // cleared while the plate is still at or above the pressed height.
        if (prop_work2(p) == 0) {
            fx_plateDebris(p, 255, variant);
            prop_work2(p) = 1;
        }
    }
    y -= step;
    Prop* next = prop_neighbour(p, 1);
    // Hands the next prop its offset from its own rest, which is 0 when this plate is at the
    // pressed height. In that prop work word 1 is this offset, not a timer.
    if (next != nullptr) prop_work1(next) = (u32)(y - pressed);
    if (step == 0 || y <= bottom) sink_arrive(p, next, variant, pressed, bottom);
    else p->position[1] = (s16)y;
}

void prop_updateSinkingPlate(Prop* p) {
    if (!home_saved(prop_work0(p))) prop_work0(p) = (u16)p->position[1] | PROP_HOME_SAVED;
    s32 rest = home_low(prop_work0(p));
    s32 variant = prop_paramHigh(p);
    // This variant has no motion of its own: it follows the offset that the plate before it in the
    // array writes in sink_step, and it needs its home saved first.
    if (variant == SINK_VARIANT_OFFSET) {
        p->position[1] = (s16)(rest + (s32)prop_work1(p));
        return;
    }
    // With a depth of 0 the bottom is the pressed height, so such a plate arrives after sinking
    // 80.
    s32 depth = variant == SINK_VARIANT_DEEP ? 130 : variant == SINK_VARIANT_GONE ? 1570 : 0;
    s32 pressed = rest - SINK_PRESSED;
    s32 bottom = pressed - depth;
    Character* first = prop_firstPlayer();
    if (prop_playerStands(p) && first != nullptr && prop_landedHard(first)) sink_pressed(p, first);
    switch (prop_motionState(p)) {
    case PROP_MOTION_FAR:
        p->position[1] = (s16)pressed;
        if (!prop_playerStands(p) && !prop_held(p)) prop_setMotionState(p, PROP_MOTION_RETURN);
        break;
    case PROP_MOTION_REST: p->position[1] = (s16)rest; break;
    case PROP_MOTION_RETURN:
        if (p->position[1] + PLATE_RISE >= rest) {
            p->position[1] = (s16)rest;
            prop_setMotionState(p, PROP_MOTION_REST);
        } else {
            p->position[1] = (s16)(p->position[1] + PLATE_RISE);
        }
        break;
    case PROP_MOTION_OUT: sink_step(p, variant, pressed, bottom, depth); break;
    }
}
