// Platforms, lifts and movers: the props that characters ride or that move
// by themselves in straight lines. A mover that carries riders writes how far
// it moved this frame into motionX/Y/Z; the prop passes carry the characters
// standing on it by that amount.
#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/collision/collision_floor.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/prop_behaviours.h"
#include "game/levels/prop_passes.h"
#include "game/levels/prop_fields.h"

// Moves platforms, lifts and movers one step per call and keeps their progress in the prop's own
// words: a parameter word packed differently for each kind, and three work words for start
// heights, counters, speeds or targets. Routines that need a start height store it on an early
// call and measure from it later. Those that report motion compare the new place with the old one,
// since riders are carried by that difference. Some steps grow with the frame's ticks, others are
// fixed per call. The vertex lift leaves the position alone and rewrites its vertices instead,
// while also driving a neighbouring prop.
enum : u32 {
    MOVER_SAVED = 0x80000000u,
};

static bool saved(u32 w) { return (w & MOVER_SAVED) != 0; }
static s32 low16(u32 w) { return (s16)(w & 0xFFFF); }
static s32 high16(u32 w) { return (s16)(w >> 16); }
// The top bit marks the word as filled, so a stored height of 0 differs from a word never set. A
// height of -200 becomes 0x8000FF38, and low16 extends the sign to give -200 again.
static u32 keep16(s32 v) { return (u16)v | MOVER_SAVED; }
static float f(u32 w) { return prop_workFloat(w); }
static u32 w(float v) { return prop_floatWord(v); }
// The step must not be negative, or the value would move away from its goal. It stops on the goal
// instead of passing it: from 10 toward 13 by 5 gives 13.
static s32 toward(s32 from, s32 to, s32 step) {
    if (from < to) return from + step > to ? to : from + step;
    return from - step < to ? to : from - step;
}

// ---- Sinking pad (kind 6) ----

void prop_updateSinkPad(Prop* p) {
    if (!saved(prop_work0(p))) prop_work0(p) = keep16(p->position[1]);
    s32 rest = low16(prop_work0(p));
    s32 depth = low16(prop_param(p)), speed = high16(prop_param(p));
    s32 h = rest - p->position[1];
    s32 ticks = prop_ticks();
    // At full depth the pad eases up even under a player, then sinks again. With rest 100, depth
    // 40, speed 2 and one tick, it goes from 60 to 62 and back to 60.
    if (prop_playerStands(p) && h < depth) p->position[1] = (s16)(p->position[1] - speed * ticks);
    else p->position[1] = (s16)(s32)((float)p->position[1] + (float)h * 0.05f * (float)ticks);
}

// ---- Crumbling platform (kind 7) ----

enum : s32 {
    CRUMBLE_DROP_AFTER = 10,
    CRUMBLE_RETURN_DISTANCE = 500,
};

static void crumble_fall(Prop* p, s32 counter, s32 d2) {
    // The tilt follows the count past d2, so a held counter holds the tilt still. Up to
    // CRUMBLE_DROP_AFTER the platform only shakes; beyond that it also drops.
    float e = (float)(counter - d2) * 0.628f;
    p->rotation[0] = -3.0f * math_sinf(2.0f * e);
    p->rotation[2] = 2.0f * math_sinf(3.0f * e);
    if (counter - d2 <= CRUMBLE_DROP_AFTER) return;
    if (!saved(prop_work0(p))) prop_work0(p) = keep16(p->position[1]);
    s32 rest = low16(prop_work0(p));
    // The depth byte counts in sixteens: 0x20 lets the platform fall 512 units before it
    // disappears.
    s32 fallDepth = (s32)(prop_param(p) & 0xFF) * 16, fallSpeed = (s8)(prop_param(p) >> 16);
    p->position[1] = (s16)(p->position[1] - fallSpeed * prop_ticks());
    if (p->position[1] >= rest - fallDepth) return;
    prop_work2(p) = 1;
    u8& flags = prop_contactFlags(p);
    flags = (u8)((flags & ~(PROP_CONTACT_SHOWN | PROP_CONTACT_MODE_MASK)) | PROP_CONTACT_NO_COLLISION);
}

void prop_updateCrumblePlatform(Prop* p) {
    u32 param = prop_param(p);
    s32 d1 = (s8)(param >> 24), d2 = d1 + (s8)(param >> 8);
    s32 counter = (s32)prop_work1(p);
    s32 ticks = prop_ticks();
    if (prop_work2(p) != 0) {
        Character* first = prop_firstPlayer();
        if (first == nullptr) return;
        float dx = first->posX - p->position[0], dz = first->posZ - p->position[2];
        // Height is left out of the distance, so a player far below but close in x and z still
        // keeps the platform away.
        if (dx * dx + dz * dz <= (float)(CRUMBLE_RETURN_DISTANCE * CRUMBLE_RETURN_DISTANCE)) return;
        p->position[1] = (s16)low16(prop_work0(p));
        u8& flags = prop_contactFlags(p);
        flags = (u8)((flags & ~(PROP_CONTACT_SHOWN | PROP_CONTACT_MODE_MASK)) | PROP_CONTACT_SHOWN);
        prop_work0(p) = prop_work1(p) = prop_work2(p) = 0;
        return;
    }
    // With d1 = 20 and d2 = 30, a player who leaves at count 5 pushes the counter to 20, and one
    // who leaves at 25 pushes it to 30. Past 30 it counts on without a player, so the fall can no
    // longer be stopped.
    if (prop_playerStands(p)) {
        counter += ticks;
        prop_work1(p) = (u32)counter;
        if (counter <= d1 || counter <= d2) return;
    } else if (counter != 0 && counter <= d1) {
        counter = d1;
    } else if (counter > d1 && counter <= d2) {
        counter = d2;
    } else if (counter > d2) {
        counter += ticks;
    }
    prop_work1(p) = (u32)counter;
    crumble_fall(p, counter, d2);
}

// ---- Step platform (kind 28) ----

void prop_updateStepPlatform(Prop* p) {
    if (!saved(prop_work0(p))) prop_work0(p) = keep16(p->position[1]);
    u32 param = prop_param(p);
    s32 start = low16(prop_work0(p)), target = low16(param);
    s32 steps = (s32)((param >> 16) & 0xFF), wait = (s32)(param >> 24);
    // The step is per call and not scaled by ticks: 100 to 400 in 30 steps moves 10 each call.
    // Zero steps give a step of 0, and the platform stays put.
    s32 m = steps != 0 ? (target - start) / steps : 0;
    // The sign of the counter is the phase. Above 0 the platform travels out, then waits at the
    // target; at 0 it returns or stands ready; below 0 it rests at the start and ignores players.
    s32 counter = (s32)prop_work1(p);
    s32 y = p->position[1];
    if (counter == 0 && y == start && prop_playerStands(p)) counter = wait + 1;
    if (counter > 0) {
        if (y != target) y = toward(y, target, m < 0 ? -m : m);
        else counter--;
    } else if (counter == 0 && y != start) {
        y = toward(y, start, m < 0 ? -m : m);
        if (y == start) counter = -wait;
    } else if (counter < 0) {
        counter++;
    }
    prop_setMotion(p, 0, y - p->position[1], 0);
    p->position[1] = (s16)y;
    prop_work1(p) = (u32)counter;
}

// ---- Lift to a level (kind 38) ----

void prop_updateLevelLift(Prop* p) {
    // Stored before the speed test, so home is the height at the first update even if the lift
    // starts moving much later.
    if (!saved(prop_work2(p))) prop_work2(p) = keep16(p->position[1]);
    s32 speed = (s32)prop_work0(p);
    if (speed == 0) return;
    s32 home = low16(prop_work2(p));
    s32 travel = (s32)(prop_param(p) >> 16);
    // work1 is a fraction in 256ths of the travel: home 100, travel 512 and work1 128 give a
    // target of 356.
    s32 target = home + travel * (s32)prop_work1(p) / 256;
    p->position[1] = (s16)toward(p->position[1], target, speed < 0 ? -speed : speed);
    if (p->position[1] == target) prop_state(p) |= PROP_MOTION_MASK;
    else prop_state(p) &= (u8)~PROP_MOTION_MASK;
}

// ---- Movers to a target (kinds 74 and 43) ----

enum : s32 {
    MOVER_VOLUME = 24000,
    MOVER_NEAR = 2000,
    MOVER_FAR = 4000,
};

void prop_moveToTarget(Prop* p) {
    u32 param = prop_param(p);
    s32 speed = (s32)(param & 0x3FF), row = (s32)((param >> 10) & 0x3F);
    s32 target[3] = {(s32)prop_work0(p), (s32)prop_work1(p), (s32)prop_work2(p)};
    const s16* sounds = prop_doorSounds(row);
    if (p->position[0] == target[0] && p->position[1] == target[1] && p->position[2] == target[2]) {
        prop_setMotion(p, 0, 0, 0);
        // A nonzero sound handle shows that the trip's sound has begun. Clearing it on arrival
        // plays the rest sound once and lets the next trip start its own.
        if (p->sound != 0 && row > 0) {
            if (sounds[DOOR_SOUND_REST_OPEN] > 0)
                prop_sound(p, sounds[DOOR_SOUND_REST_OPEN], MOVER_VOLUME, MOVER_NEAR, MOVER_FAR, 4);
            p->sound = 0;
        }
        return;
    }
    if (p->sound == 0 && sounds != nullptr && sounds[DOOR_SOUND_OPEN] > 0)
        prop_sound(p, sounds[DOOR_SOUND_OPEN], MOVER_VOLUME, MOVER_NEAR, MOVER_FAR, 0);
    // Speed is in half units per tick, and each axis takes the same step. A shorter axis therefore
    // finishes first, and the path bends unless the distances are equal.
    s32 step = speed * prop_ticks() / 2;
    s32 moved[3], largest = 0;
    for (s32 k = 0; k < 3; k++) {
        s32 now = toward(p->position[k], target[k], step);
        moved[k] = now - p->position[k];
        p->position[k] = (s16)now;
        s32 left = target[k] - now;
        if (left < 0) left = -left;
        if (left > largest) largest = left;
    }
    prop_setMotion(p, moved[0], moved[1], moved[2]);
    // The second sound starts about that many ticks before arrival: speed 20 and parameter 15 give
    // 150 units left on the longest axis.
    if (sounds != nullptr && sounds[DOOR_SOUND_SECOND] > 0 &&
        largest - speed * sounds[DOOR_SOUND_SECOND_PARAM] / 2 < 1)
        prop_sound(p, sounds[DOOR_SOUND_SECOND], MOVER_VOLUME, MOVER_NEAR, MOVER_FAR, 4);
}

// The three target words must be filled before the state bit is set, because prop_moveToTarget
// reads them as they stand.
void prop_updateStompMover(Prop* p) {
    if (prop_state(p) & PROP_STATE_OUT_BIT) prop_moveToTarget(p);
}

// ---- Floater (kind 51) ----

enum : s32 {
    FLOATER_RESET = 200,
    FLOATER_PRESSED = -20,
    FLOATER_PRESSED_HARD = -40,
    FLOATER_HARD_ANIMATION = 75,
};

void prop_updateFloater(Prop* p) {
    float floor = collision_propFloorHeight((float)p->position[0], (float)p->position[1], (float)p->position[2]);
    prop_work0(p) = w(floor);
    s32 offset = (s32)prop_param(p);
    if (fabsf(floor - (float)p->position[1]) > (float)FLOATER_RESET) offset = 0;
    if (prop_playerStands(p)) {
        Character* first = prop_firstPlayer();
        s32 goal = first != nullptr && first->animId == FLOATER_HARD_ANIMATION ? FLOATER_PRESSED_HARD : FLOATER_PRESSED;
        // The change is cut to a whole number, so the offset stops short of its goal. From 0
        // toward -20 it runs -6, -10, -13 and settles at -17.
        offset += (s32)((float)(goal - offset) * 0.3f);
    } else {
        offset += (s32)((float)-offset * 0.2f);
    }
    prop_param(p) = (u32)offset;
    s32 y = (s32)floor + offset;
    prop_setMotion(p, 0, y - p->position[1], 0);
    p->position[1] = (s16)y;
}

// ---- Glide (kind 56): eases from point A toward point B ----

static const float GLIDE_EASE = 0.872f;
static const float GLIDE_ONE = 16384.0f;

void prop_updateGlide(Prop* p) {
    u32 param = prop_param(p);
    float progress = (float)(param & 0xFFFF), speed = (float)high16(param);
    // Speed shrinks to 0.872 of itself on each call, which gives the easing. At one tick per call
    // the steps add up to about 6.8 times the first speed, so reaching 16384 takes a starting
    // speed of roughly 2400.
    float t = progress / GLIDE_ONE + (float)prop_ticks() * GLIDE_EASE * speed / GLIDE_ONE;
    s32 a[3] = {low16(prop_work0(p)), high16(prop_work0(p)), low16(prop_work1(p))};
    s32 b[3] = {high16(prop_work1(p)), low16(prop_work2(p)), high16(prop_work2(p))};
    for (s32 k = 0; k < 3; k++) p->position[k] = (s16)(s32)((float)a[k] + (float)(b[k] - a[k]) * t);
    s32 next = t > 1.0f ? (s32)GLIDE_ONE : (s32)(t * GLIDE_ONE);
    s32 nextSpeed = (s32)(speed * GLIDE_EASE);
    prop_param(p) = (u32)(u16)next | ((u32)(u16)nextSpeed << 16);
}

// ---- Riser (kind 65): bobs, and sinks away some time after a touch ----

enum : s32 {
    RISER_TOUCHED = 1,
    RISER_SINKING = 2,
    RISER_GONE_BELOW = -10000,
};

void prop_updateRiser(Prop* p) {
    if (prop_levelFirstFrame()) prop_work0(p) = port_traced_random_next() & 0xFFFF;
    // Taken before the bob and the sinking change anything, so the motion at the end covers both.
    s32 before = p->position[1] + (s32)prop_lift(p);
    s32 ticks = prop_ticks();
    // The phase times 360/65536 is taken as radians, as the game does.
    prop_setLift(p, 25.0f * math_cosf(math_headingToDegrees((float)prop_work0(p))));
    // Ten phase units are about 0.055 radians, which makes one full bob last about 114 ticks.
    prop_work0(p) = (prop_work0(p) + 10 * (u32)ticks) & 0xFFFF;
    if (prop_work1(p) == RISER_TOUCHED) {
        prop_work2(p) += (u32)ticks;
        if ((s32)prop_work2(p) > (s32)prop_param(p)) prop_work1(p) = RISER_SINKING;
    } else if (prop_work1(p) == RISER_SINKING) {
        p->position[1] = (s16)(p->position[1] - ticks);
        if (p->position[1] < RISER_GONE_BELOW) prop_removed(p) = 1;
    }
    prop_setMotion(p, 0, p->position[1] + (s32)prop_lift(p) - before, 0);
}

// ---- Vertical and horizontal movers (kinds 67 and 68) ----

enum : s32 {
    MOVER_RISE_LIMIT = 500,
    MOVER_SIDE_REACH = 350,
};

void prop_updateVerticalMover(Prop* p) {
    if (prop_work0(p) == 0) {
        prop_work2(p) = w((float)p->position[1]);
        prop_work0(p) = 1;
    }
    s32 home = (s32)f(prop_work2(p));
    s32 s = prop_param(p) != 0 ? prop_ticks() : 4 * prop_ticks();
    if (prop_work1(p) != 0) {
        s32 y = p->position[1] + 5 * s;
        // Removal needs a height beyond the limit, not just at it. With a zero parameter the mover
        // climbs 20 units per tick, so 25 single ticks reach 500 and the next one removes it.
        if (y > home + MOVER_RISE_LIMIT) {
            y = home + MOVER_RISE_LIMIT;
            prop_removed(p) = 1;
        }
        p->position[1] = (s16)y;
    } else {
        p->position[1] = (s16)toward(p->position[1], home, s);
    }
}

void prop_updateHorizontalMover(Prop* p) {
    if (prop_work0(p) == 0) {
        prop_work2(p) = w((float)p->position[2]);
        prop_work0(p) = 1;
    }
    s32 home = (s32)f(prop_work2(p));
    s32 s = 4 * prop_ticks();
    // Odd and even ids slide opposite ways along z, so two props with neighbouring ids part and
    // close like a pair.
    s32 away = (p->id & 1) ? home + MOVER_SIDE_REACH : home - MOVER_SIDE_REACH;
    p->position[2] = (s16)toward(p->position[2], prop_work1(p) == 0 ? away : home, s);
}

// ---- Vertex lift (kind 9): its mesh, not its position, moves ----

enum : s32 {
    LIFT_SOUND = 185,
    LIFT_CUTSCENE_FREE = 1,   // the one cutscene during which the lift still moves
    LIFT_PARTNER_RUMBLE = 32000,
    LIFT_PARTNER_LANDED = 128,
};

static void lift_buildMesh(Prop* p, float height) {
    u8* source = p->modelVertices;
    u8* out = p->drawVertices[game_frameParity & 1];
    if (source == nullptr || out == nullptr) return;
    FloatMatrix m;
    mtx_fromRotScaleDegreesTrans(&m, p->rotation[0], p->rotation[1], p->rotation[2], p->scale[0], p->scale[1],
                                 p->scale[2], p->position[0], p->position[1], p->position[2]);
    for (s32 i = 0; i < p->vertexCount; i++) {
        s16 c[3];
        memcpy(c, source + PROP_VERTEX_SIZE * i, sizeof c);
        float x, y, z;
        mtx_transformPoint(&m, &x, &y, &z, (float)c[0], (float)c[1] + height, (float)c[2]);
        s16 o[3] = {(s16)(s32)x, (s16)(s32)y, (s16)(s32)z};
        // The whole vertex is copied first to keep its other data, then its first six bytes are
        // replaced by the world position. The height was added before the matrix, so the prop's
        // tilt and scale act on it too.
        memcpy(out + PROP_VERTEX_SIZE * i, source + PROP_VERTEX_SIZE * i, PROP_VERTEX_SIZE);
        memcpy(out + PROP_VERTEX_SIZE * i, o, sizeof o);
    }
}

static void lift_relax(Prop* p, const float goal[3], float rate) {
    for (s32 k = 0; k < 3; k++) p->rotation[k] += (goal[k] - p->rotation[k]) * rate;
}

static void lift_move(Prop* p, float h, float target, float speed) {
    Prop* next = prop_neighbour(p, 1);
    if (target > h) {
        if (speed < 6.0f) speed += 0.5f;
        prop_sound(p, LIFT_SOUND, 32000, 500, 2000, 1);
    } else if (speed > -60.0f) {
        speed -= 5.0f;
    }
    // When the speed is at least the distance left, the height snaps to the target. The exact
    // comparison in prop_updateVertexLift depends on this to see the lift as arrived.
    if (fabsf(speed) < fabsf(target - h)) {
        h += speed * game_frameTime;
        prop_setMotionState(p, PROP_MOTION_OUT);
        if (next != nullptr) {
            prop_param(next) = LIFT_PARTNER_RUMBLE;
            // The partner gets 0.4 of the speed, held at -10 for fast descents; at -25 both rules
            // give -10.
            prop_work2(next) = w(speed < -25.0f ? -10.0f : 0.4f * speed);
        }
        if (p->sound == 0) prop_sound(p, LIFT_SOUND, 16000, 1000, 4000, 0);
        prop_setSoundPitchVolume(p, 16000, (s32)(500.0f * speed));
    } else {
        h = target;
        prop_setMotionState(p, PROP_MOTION_FAR);
        if (next != nullptr) {
            prop_work2(next) = w(0.0f);
            if (speed < 0.0f) prop_param(next) = LIFT_PARTNER_LANDED;
        }
        prop_stopSound(p);
    }
    static const float zero[3] = {0.0f, 0.0f, 0.0f};
    lift_relax(p, zero, 0.2f);
    prop_work0(p) = w(h);
    prop_work2(p) = w(speed);
}

void prop_updateVertexLift(Prop* p) {
    float target = (float)(s32)prop_param(p);
    bool first = prop_levelFirstFrame();
    if (cutscene_running != 0 && cutscene_numberOf(0) != LIFT_CUTSCENE_FREE) {
        if (first) prop_work0(p) = w(target);
        // The stored height is untouched here, so the lift resumes from it after the cutscene
        // although the mesh is shown at height 0.
        lift_buildMesh(p, 0.0f);
        return;
    }
    if (first) prop_work0(p) = w(target);
    float h = f(prop_work0(p));
    if (h != target) {
        prop_work1(p) = w(0.0f);
        lift_move(p, h, target, f(prop_work2(p)));
    } else {
        prop_work2(p) = w(0.0f);
        prop_stopSound(p);
        float phase = f(prop_work1(p)) + 0.05f;
        prop_work1(p) = w(phase);
        // Sway grows with height: at 1500 it is twice that at 0, and below -1500 it is held at
        // none.
        float a = (1.0f + h / 1500.0f) * game_frameTime;
        if (a < 0.0f) a = 0.0f;
        float goal[3] = {3.0f * a * math_sinf(phase), 4.0f * a * math_sinf(1.1f * phase), 3.0f * a * math_cosf(phase)};
        lift_relax(p, goal, 0.05f);
    }
    lift_buildMesh(p, f(prop_work0(p)));
}
