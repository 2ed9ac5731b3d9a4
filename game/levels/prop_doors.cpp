// Hinged doors, flaps and spring swings: the props that turn about a hinge.
// Doors share the motion state (0 closed, 1 closing, 2 opening, 3 open);
// doors of one group open and close together, and a door may drive the
// brightness of a light group (a colour slot and a vertex-colour group) with
// its opening angle. Work words: work0 damping, work1 acceleration, work2
// angular speed (floats).
#include <cmath>
#include <initializer_list>

#include "game/Effects/ColourSlot/colourslot.h"
#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/prop_behaviours.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_find.h"
#include "game/levels/vertex_colour.h"
#include "game/objects/wedgeburst.h"
#include "game/objects/fxpresets.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/sound/sound_effects.h"
#include "game/sound/music.h"
#include "port_ram.h"

// Advances one rotation axis of a prop in each update, reading the goal and options from kindData0
// and keeping speed and motion state in the prop between frames. Door updates call
// prop_syncDoorGroup first, which registers the door and shares motion states, and then step the
// angle, play a sound from this table and pass the angle on to light or music levels. The spring
// and bounce helpers return a new angle for their callers to store. The flap and the opener put
// other things into the work words, so those words can't be read alike for every kind.
const s16 DoorSoundTable[DOOR_SOUND_ROWS][6] = {
    {0, 0, 0, 0, 0, 0},          {1205, 1206, 0, 1207, 0, 0},   {1208, 1208, 1209, 1209, 0, 0},
    {1217, 1218, -1, 1219, 0, 0}, {865, 865, 1217, 1217, 0, 0},  {1212, 1212, 0, 0, 1213, 30},
    {0, 0, 130, 130, 0, 0},      {1214, 1215, 1216, 0, 0, 0},   {1215, 1215, -1, 0, 0, 0},
    {1218, 1218, -1, -1, 0, 0},  {1220, 1221, -1, -1, 0, 0},    {26, 1221, -1, -1, 0, 0},
    {1210, 0, 1211, 0, 0, 0},    {75, 75, 1224, 1224, 0, 0},    {1659, 1659, 1224, 1224, 0, 0},
    {1580, 1580, 1218, 1218, 0, 0},
};

GAME_BSS2 DoorGroupList prop_doorGroups;

enum : s32 {
    DOOR_VOLUME = 24000,
    DOOR_NEAR = 2500,
    DOOR_FAR = 4500,
    SPRING_NEAR = 200,
    SPRING_FAR = 2500,
    MAP_MUSIC_DOOR = 2,
    MAP_PROP_COLOURS = 1,
    MAP_PROP_COLOUR_ID = 248,
    TRAPDOOR_START_SOUND = 1210,
    TRAPDOOR_REST_SOUND = 1211,
    OPENER_SWAY_SOUND = 1283,
};

static const float DOOR_DAMPING = 0.3f;
static const float DOOR_ACCELERATION = 0.075f;
static const float DOOR_MAX_SPEED = 5.0f;
static const float TRAPDOOR_ACCELERATION = 0.0075f;
static const float TRAPDOOR_MAX_SPEED = 10.0f;
// Times the default acceleration of 0.0075 this gives 1, so a trapdoor comes to rest once its
// rebound is slower than one degree an update.
static const float TRAPDOOR_REST_FACTOR = 133.33334f;
static const float LID_DAMPING = 0.45f;
static const float LID_ACCELERATION = 0.5f;

const s16* prop_doorSounds(s32 row) { return row >= 0 && row < DOOR_SOUND_ROWS ? DoorSoundTable[row] : nullptr; }

// A row outside the table counts as silent. Swing doors hold a 6-bit row, which can reach 63 while
// the table has 16.
static s32 door_sound(s32 row, s32 column) {
    const s16* r = prop_doorSounds(row);
    return r != nullptr ? r[column] : 0;
}

// Sound numbers of 0 and -1 play nothing.
static void door_play(Prop* p, s32 sound, s32 nearDistance, s32 farDistance) {
    if (sound > 0) prop_sound(p, sound, DOOR_VOLUME, nearDistance, farDistance, 0);
}

// Zero counts as positive, so callers test for zero themselves where it matters.
static float sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }
// Takes the low ten bits as a signed number from -512 to 511: 934 becomes -90.
static s32 signed10(u32 v) { return (s32)(v << 22) >> 22; }
// The signed byte in bits 16 to 23; 0xFF reads as -1, and a negative value means the door has no
// group.
static s32 door_group(const Prop* p) { return (s8)(p->kindData0 >> 16); }
// The top byte is the light slot plus one, so that 0 can mean no light.
static s32 door_slotByte(const Prop* p) { return (s32)(p->kindData0 >> 24); }

// The work words are stored as u32. A word of zero reads as 0.0f, which the steps below take as a
// sign to use their default.
static float work_f(u32& w) { return prop_workFloat(w); }
static void work_set(u32& w, float v) { w = prop_floatWord(v); }

// ---- Door groups ----

void prop_resetDoorGroups() { prop_doorGroups.count = 0; }

static s32 door_firstPlayerStart() {
    // The -1 can't match a group, because doors with a negative group leave door_joinGroup before
    // the comparison.
    if (playerRecords == nullptr) return -1;
    return player_get(0)->startPointIndex;
}

static s32 door_openAngle(const Prop* p, s32 type) {
    // A trapdoor uses the whole low half of the word for its angle. The others keep ten bits for
    // it, as bits 10 to 15 hold their sound row.
    return type == DOOR_TYPE_SLIDING ? (s16)(p->kindData0 & 0xFFFF) : signed10(p->kindData0);
}

static void door_joinGroup(Prop* p, s32 type) {
    DoorGroupList& list = prop_doorGroups;
    // Once four doors are listed, a further one is not recorded: it keeps its own state and takes
    // no part in syncing.
    if (list.count >= DOOR_GROUP_MAX) return;
    s32 group = door_group(p);
    list.entries[list.count++] = {p, group};
    // A door without a group still takes up an entry, but its starting state is left as it is.
    if (group < 0) return;
    bool out = (prop_state(p) & PROP_STATE_OUT_BIT) != 0, hold = prop_held(p);
    // Doors of the group the first player starts at begin open. A swing door whose state is on the
    // open side is then set closing, so it swings shut after the player has come in.
    if (group == door_firstPlayerStart()) {
        if (type == DOOR_TYPE_SWING) {
            p->rotation[1] = (float)door_openAngle(p, type);
            if (out) prop_setMotionState(p, PROP_MOTION_RETURN);
        } else if (type == DOOR_TYPE_SLIDING) {
            prop_setMotionState(p, PROP_MOTION_FAR);
        } else if (type == DOOR_TYPE_HELD) {
            p->rotation[1] = (float)door_openAngle(p, type);
            if (out && hold) prop_setMotionState(p, PROP_MOTION_RETURN);
            else if (!out && !hold) prop_setMotionState(p, PROP_MOTION_FAR);
        }
        return;
    }
    // In other groups a swing door starts closed, while a held-type door starts closed if its hold
    // flag is set and open if not.
    if (type == DOOR_TYPE_SWING) prop_setMotionState(p, PROP_MOTION_REST);
    else if (type == DOOR_TYPE_HELD) prop_setMotionState(p, hold ? PROP_MOTION_REST : PROP_MOTION_FAR);
}

void prop_syncDoorGroup(Prop* p, s32 type) {
    DoorGroupList& list = prop_doorGroups;
    s32 at = -1;
    for (s32 i = 0; i < list.count; i++)
        if (list.entries[i].prop == p) at = i;
    // On its first update a door only joins, so the starting state set there isn't overwritten by
    // another door's in the same call.
    if (at < 0) {
        door_joinGroup(p, type);
        return;
    }
    s32 s = prop_motionState(p);
    s32 group = list.entries[at].group;
    // Only a moving door passes on its state. Doors at rest or fully open stay silent, or they
    // would stop the others halfway.
    if (group < 0 || s == PROP_MOTION_REST || s == PROP_MOTION_FAR) return;
    for (s32 i = 0; i < list.count; i++) {
        Prop* q = list.entries[i].prop;
        if (i == at || list.entries[i].group != group) continue;
        // A door with the hold flag can't be moved by a partner without it.
        if (prop_held(q) && !prop_held(p)) continue;
        s32 qs = prop_motionState(q);
        // An open door accepts nothing but closing, and a closed one anything but closing;
        // otherwise a settled door would be set moving toward where it already is.
        if (qs == PROP_MOTION_FAR && s != PROP_MOTION_RETURN) continue;
        if (qs == PROP_MOTION_REST && s == PROP_MOTION_RETURN) continue;
        prop_setMotionState(q, s);
    }
}

// ---- Light levels that follow a door ----

static void door_setLightLevel(s32 slotByte, float f) {
    if (slotByte == 0) return;
    colourslot_setLevel(slotByte - 1, f);
    // A level of 0.5 with slot byte 3 sets slot 2 to 0.5 and its vertex colours to 127.
    vtxColour_applyScene((s32)(f * 255.0f), slotByte - 1);
}

// An open angle of 0 would divide by zero: such a door leaves the levels be.
static void door_updateLevels(Prop* p, float angle, float a) {
    if (a == 0.0f) return;
    if (game_currentMap == MAP_MUSIC_DOOR) {
        // On this map the angle drives the music instead of the lights. For an open angle of 90,
        // angle 0 gives 0, 45 gives 128 and 90 gives 255.
        music_setDoorLevel(255 - (s32)fabsf((angle - a) * 255.0f / a));
        return;
    }
    s32 slot = door_slotByte(p);
    if (slot == 0) return;
    // Runs from 0 when closed to 1 at the open angle. Absolute angles are compared, so doors that
    // open to negative angles work too: -45 of -90 gives 0.5.
    float f = 1.0f - fabsf((fabsf(angle) - fabsf(a)) / a);
    door_setLightLevel(slot, f);
    if (game_currentMap == MAP_PROP_COLOURS && slot == 1) vtxColour_applyProp((s32)(f * 255.0f), 0, MAP_PROP_COLOUR_ID);
}

static bool door_heldByCutscene(Prop* p) {
    // The cutscene knows props by their index in prop_array, hence the pointer difference.
    return cutscene_running != 0 && cutscene_isPropInCutscene((s32)(p - prop_array), 0) != 0;
}

// ---- Swing doors ----

void prop_swingDoorStep(Prop* p, s32) {
    float a = (float)signed10(p->kindData0);
    s32 row = (s32)((p->kindData0 >> 10) & 0x3F);
    float angle = p->rotation[1];
    float speed = work_f(prop_work2(p));
    s32 s = prop_motionState(p);
    bool out = (prop_state(p) & PROP_STATE_OUT_BIT) != 0;
    // The goal follows the out bit of the state, so changing the state is enough to turn a moving
    // door around.
    float target = out ? a : 0.0f;
    // In a settled state the angle is forced to its end and leftover speed dropped, so a state set
    // from outside takes effect at once.
    if (s == PROP_MOTION_FAR || s == PROP_MOTION_REST) {
        angle = s == PROP_MOTION_FAR ? a : 0.0f;
        speed = 0.0f;
    }
    float next = angle;
    s32 sound = 0;
    if (angle != target || speed != 0.0f) {
        // Defaults are written back into the work words, where the bounce below can change the
        // acceleration for later updates.
        if (work_f(prop_work0(p)) == 0.0f) work_set(prop_work0(p), DOOR_DAMPING);
        if (work_f(prop_work1(p)) == 0.0f) work_set(prop_work1(p), DOOR_ACCELERATION);
        float damping = work_f(prop_work0(p)), acceleration = work_f(prop_work1(p));
        // Zero speed means the motion is just starting, so the sound plays once and not in each
        // update.
        if (speed == 0.0f) sound = door_sound(row, target == 0.0f ? DOOR_SOUND_CLOSE : DOOR_SOUND_OPEN);
        next = angle + speed;
        float d = math_angleDiffDegrees(next, target);
        // The next step would pass the goal, so the door rebounds with its speed damped. At the
        // default 0.3, speed 5 turns into -1.5 and bounces, while speed 3 turns into -0.9, which
        // is under 1, and the door settles exactly on the goal.
        if (fabsf(d) < fabsf(speed)) {
            speed = -speed * damping;
            if (fabsf(speed) < 1.0f) {
                next = target;
                speed = 0.0f;
                s = out ? PROP_MOTION_FAR : PROP_MOTION_REST;
                sound = door_sound(row, out ? DOOR_SOUND_REST_OPEN : DOOR_SOUND_REST_CLOSED);
            } else {
                // Halving the stored acceleration after a rebound makes the following swing
                // softer.
                work_set(prop_work1(p), acceleration * 0.5f);
            }
        } else {
            speed += acceleration * sign(d);
            if (speed > DOOR_MAX_SPEED) speed = DOOR_MAX_SPEED;
            if (speed < -DOOR_MAX_SPEED) speed = -DOOR_MAX_SPEED;
        }
        // A door told to reverse in mid-swing drops its speed instead of coasting on, provided it
        // is more than 30 degrees from the goal. Nearer than that, the movement away is a rebound
        // and must be kept.
        if (fabsf(d) > 30.0f && speed != 0.0f && sign(speed) != sign(d)) speed = 0.0f;
        if (next >= 180.0f) next -= 360.0f;
        if (next < -180.0f) next += 360.0f;
        prop_setMotionState(p, s);
        door_play(p, sound, DOOR_NEAR, DOOR_FAR);
        work_set(prop_work2(p), speed);
    } else {
        work_set(prop_work2(p), speed);
    }
    // An unchanged angle needs no work, but on the level's first frame the light levels still have
    // to be set once.
    if (!prop_levelFirstFrame() && next == p->rotation[1]) return;
    // While a cutscene holds the door its rotation is left to the cutscene; the levels still
    // follow the angle computed here.
    if (!door_heldByCutscene(p)) p->rotation[1] = next;
    door_updateLevels(p, next, a);
}

void prop_updateSwingDoor(Prop* p) {
    // Syncing comes first because on the first update it sets the state and angle that the step
    // then reads.
    prop_syncDoorGroup(p, DOOR_TYPE_SWING);
    prop_swingDoorStep(p, DOOR_TYPE_SWING);
}

void prop_updateHeldSwingDoor(Prop* p) {
    prop_syncDoorGroup(p, DOOR_TYPE_HELD);
    prop_swingDoorStep(p, DOOR_TYPE_HELD);
}

// ---- Trapdoor (rotZ, kept in [0, 360)) ----

void prop_updateTrapdoor(Prop* p) {
    prop_syncDoorGroup(p, DOOR_TYPE_SLIDING);
    float a = (float)(s16)(p->kindData0 & 0xFFFF);
    float angle = p->rotation[2];
    float speed = work_f(prop_work2(p));
    s32 s = prop_motionState(p);
    bool out = (prop_state(p) & PROP_STATE_OUT_BIT) != 0;
    float target = out ? a : 0.0f;
    if (s == PROP_MOTION_FAR || s == PROP_MOTION_REST) {
        angle = s == PROP_MOTION_FAR ? a : 0.0f;
        speed = 0.0f;
    }
    float next = angle;
    if (angle != target || speed != 0.0f) {
        if (work_f(prop_work0(p)) == 0.0f) work_set(prop_work0(p), DOOR_DAMPING);
        if (work_f(prop_work1(p)) == 0.0f) work_set(prop_work1(p), TRAPDOOR_ACCELERATION);
        float damping = work_f(prop_work0(p)), acceleration = work_f(prop_work1(p));
        // The pull grows with the distance from 0 up to 90 degrees and shrinks again toward 180:
        // at 40 degrees it is 0.0075 * 40 = 0.3, at 120 it is 0.0075 * 60 = 0.45.
        float pull = acceleration * (angle <= 90.0f ? angle : 180.0f - angle);
        if (speed == 0.0f) {
            // At angle 0 the pull is 0, so without this push a closed trapdoor would not start to
            // move.
            pull += 0.1f;
            if (target != 0.0f) sound_playAt(TRAPDOOR_START_SOUND, DOOR_VOLUME, 0, 0, 0, p->position[0],
                                             p->position[1], p->position[2], SPRING_NEAR, SPRING_FAR);
        }
        next = angle + speed;
        float d = math_angleDiffDegrees(next, target);
        if (fabsf(d) < fabsf(speed)) {
            speed = -speed * damping;
            if (fabsf(speed) < acceleration * TRAPDOOR_REST_FACTOR) {
                next = target;
                speed = 0.0f;
                s = out ? PROP_MOTION_FAR : PROP_MOTION_REST;
                if (out) sound_playAt(TRAPDOOR_REST_SOUND, DOOR_VOLUME, 0, 0, 0, p->position[0], p->position[1],
                                      p->position[2], SPRING_NEAR, SPRING_FAR);
            }
            // Spawned on each hit against the end position, the one that brings it to rest
            // included.
            crossquad_create((s16)p->position[0], (s16)p->position[1], (s16)p->position[2], 0.15f, 0);
        } else {
            speed += pull * sign(d);
            if (speed > TRAPDOOR_MAX_SPEED) speed = TRAPDOOR_MAX_SPEED;
            if (speed < -TRAPDOOR_MAX_SPEED) speed = -TRAPDOOR_MAX_SPEED;
        }
        if (fabsf(d) > 30.0f && speed != 0.0f && sign(speed) != sign(d)) speed = 0.0f;
        next = prop_wrap360(next);
        prop_setMotionState(p, s);
    }
    work_set(prop_work2(p), speed);
    if (!prop_levelFirstFrame() && next == p->rotation[2]) return;
    if (!door_heldByCutscene(p)) p->rotation[2] = next;
    // As with the doors, 0 stands for closed and 1 for fully open; an open angle of 0 is skipped
    // to avoid dividing by it.
    if (a != 0.0f) door_setLightLevel(door_slotByte(p), 1.0f - fabsf((next - a) / a));
}

// ---- Lid (rotZ), the gate's swing ----

void prop_swingLid(Prop* p) {
    float a = (float)(s16)(p->kindData0 & 0xFFFF);
    // Unlike the doors, the lid doesn't write its defaults back, so the work words stay 0 and the
    // defaults apply again next time.
    float damping = work_f(prop_work0(p)) != 0.0f ? work_f(prop_work0(p)) : LID_DAMPING;
    float acceleration = work_f(prop_work1(p)) != 0.0f ? work_f(prop_work1(p)) : LID_ACCELERATION;
    float angle = p->rotation[2];
    float speed = work_f(prop_work2(p));
    s32 s = prop_motionState(p);
    bool out = (prop_state(p) & PROP_STATE_OUT_BIT) != 0;
    float target = out ? a : 0.0f;
    if (s == PROP_MOTION_FAR || s == PROP_MOTION_REST) {
        angle = s == PROP_MOTION_FAR ? a : 0.0f;
        speed = 0.0f;
    }
    float next = angle;
    if (angle != target || speed != 0.0f) {
        float goal = math_angleDiffDegrees(angle, target) > 0.0f ? acceleration : -acceleration;
        // Speed closes 1% of the gap to the signed acceleration in each update, so that value acts
        // as the top speed: from rest the first step is 0.005 degrees and the speed approaches
        // 0.5.
        speed += (goal - speed) * 0.01f;
        next = angle + speed;
        float d = math_angleDiffDegrees(next, target);
        if (fabsf(d) < fabsf(speed)) {
            speed = -speed * damping;
            // With the defaults the limit is 0.025: speed 0.5 rebounds as -0.225, while 0.05
            // becomes -0.0225 and the lid rests.
            if (fabsf(speed) < acceleration * 0.05f) {
                next = target;
                speed = 0.0f;
                prop_setMotionState(p, out ? PROP_MOTION_FAR : PROP_MOTION_REST);
            }
        }
        next = prop_wrap360(next);
    }
    work_set(prop_work2(p), speed);
    if (!prop_levelFirstFrame() && next == p->rotation[2]) return;
    p->rotation[2] = next;
    s32 slot = door_slotByte(p);
    if (a == 0.0f || slot == 0) return;
    // This fraction is 1 when closed and 0 when open. The colour slot gets it directly and the
    // vertex colours get the rest of 1, so the two run in opposite directions.
    float u = fabsf((next - a) / a);
    colourslot_setLevel(slot - 1, u);
    vtxColour_applyScene((s32)((1.0f - u) * 255.0f), slot - 1);
}

// ---- Springs ----

static void spring_startSound(Prop* p, float speed) {
    u32 param = p->kindData0;
    // The bits above the ten-bit angle are the sound row, so a value from 1024 up means row 1 or
    // higher. Zero speed limits the sound to the start of a motion.
    if (speed == 0.0f && param >= 1024)
        door_play(p, door_sound((s32)(param >> 10), DOOR_SOUND_OPEN), SPRING_NEAR, SPRING_FAR);
}

// Stores the speed but leaves the rotation to the caller. work1 is the stiffness and work0 the
// share of speed kept per update: 20 degrees away with 0.01 and 0.9, the speed goes from 0 to (0 +
// 0.2) * 0.9 = 0.18.
float prop_springToAngle(Prop* p, float angle) {
    float target = (float)signed10(p->kindData0);
    float speed = work_f(prop_work2(p));
    if (angle == target && speed == 0.0f) return angle;
    spring_startSound(p, speed);
    angle += (float)prop_ticks() * speed;
    float d = math_angleDiffDegrees(angle, target);
    speed = (speed + work_f(prop_work1(p)) * fabsf(d) * sign(d)) * work_f(prop_work0(p));
    // Both must be small, since a spring swinging through its goal is also close to it for a
    // moment.
    if (fabsf(d) < 0.01f && fabsf(speed) < 0.01f) {
        work_set(prop_work2(p), 0.0f);
        return target;
    }
    work_set(prop_work2(p), speed);
    return prop_wrap360(angle);
}

// Pulls with a constant acceleration, unlike the spring, and does not pass the goal. It leaves the
// rotation to the caller as well.
float prop_bounceToAngle(Prop* p, float angle) {
    float target = (float)signed10(p->kindData0);
    float speed = work_f(prop_work2(p));
    if (angle == target && speed == 0.0f) return angle;
    spring_startSound(p, speed);
    float ticks = (float)prop_ticks();
    float before = math_angleDiffDegrees(angle, target);
    float step = angle + ticks * speed;
    float d = math_angleDiffDegrees(step, target);
    // The goal was reached or crossed, so the angle is put right on it and the speed turned
    // around, scaled by work0: speed 4 with 0.5 comes back as -2.
    if (d == 0.0f || sign(d) != sign(before)) {
        step = target;
        speed = -(work_f(prop_work0(p)) * speed);
        d = 0.0f;
    } else {
        speed += ticks * work_f(prop_work1(p)) * sign(d);
    }
    // Ends the bouncing within 2 degrees at a speed below 1. A slow prop that starts that close
    // snaps to the goal at once.
    if (fabsf(d) < 2.0f && fabsf(speed) < 1.0f) {
        work_set(prop_work2(p), 0.0f);
        return target;
    }
    work_set(prop_work2(p), speed);
    return prop_wrap360(step);
}

void prop_updateBounceX(Prop* p) { p->rotation[0] = prop_bounceToAngle(p, p->rotation[0]); }
void prop_updateSpringX(Prop* p) { p->rotation[0] = prop_springToAngle(p, p->rotation[0]); }
void prop_updateSpringZ(Prop* p) { p->rotation[2] = prop_springToAngle(p, p->rotation[2]); }
void prop_updateSpringY(Prop* p) { p->rotation[1] = prop_springToAngle(p, p->rotation[1]); }

// ---- Leaning post and trigger pair ----

static const float POST_LEAN = -40.0f;
static const float POST_LEAN_FAR = -32.0f;
static const float POST_REACH = 740.0f;
// This is 8 / 740, which takes the lean from -40 at distance 0 to -32 at the full reach of 740.
static const float POST_LEAN_PER_UNIT = 0.010810811f;

void prop_updateLeaningPost(Prop* p) {
    s32 s = prop_motionState(p);
    if (s == PROP_MOTION_FAR) return;
    if (s == PROP_MOTION_OUT) {
        float next = prop_bounceToAngle(p, p->rotation[0]);
        // kindData0 was cleared when the fall began, so the bounce aims at 0. An angle that comes
        // back unchanged means it has settled, and the far state then ends the updates for good.
        if (next == p->rotation[0]) {
            p->rotation[0] = 0.0f;
            prop_setMotionState(p, PROP_MOTION_FAR);
        } else {
            p->rotation[0] = next;
        }
        return;
    }
    float target = POST_LEAN;
    Character* first = prop_firstPlayer();
    if (prop_playerStands(p) && first != nullptr) {
        if (prop_landedHard(first)) {
            // A hard landing hands the post over to prop_bounceToAngle, so the work words change
            // from spring to bounce values: acceleration 0.3, no speed, half of the speed kept on
            // a rebound.
            work_set(prop_work1(p), 0.3f);
            work_set(prop_work2(p), 0.0f);
            work_set(prop_work0(p), 0.5f);
            prop_setMotionState(p, PROP_MOTION_OUT);
            // Sets the goal angle to 0 and also the sound row, so the bounce starts silently.
            p->kindData0 = 0;
            return;
        }
        float dx = first->posX - p->position[0], dy = first->posY - p->position[1], dz = first->posZ - p->position[2];
        float distance = sqrtf(dx * dx + dy * dy + dz * dz);
        // A player standing close leaves the post near -40; at 370 units the goal is -36, and
        // beyond 740 it stays at -32.
        target = distance > POST_REACH ? POST_LEAN_FAR : POST_LEAN + distance * POST_LEAN_PER_UNIT;
    }
    float speed = work_f(prop_work2(p));
    float angle = p->rotation[0] + (float)prop_ticks() * speed;
    float d = math_angleDiffDegrees(angle, target);
    // The same spring as prop_springToAngle, repeated because the goal comes from the player's
    // distance and the angle must stay negative instead of being wrapped.
    speed = (speed + work_f(prop_work1(p)) * fabsf(d) * sign(d)) * work_f(prop_work0(p));
    if (fabsf(d) < 0.01f && fabsf(speed) < 0.01f) {
        angle = target;
        speed = 0.0f;
    }
    work_set(prop_work2(p), speed);
    p->rotation[0] = angle;
}

enum : s32 {
    TRIGGER_PAIR_FIRST = 254,
    TRIGGER_PAIR_SECOND = 253,
};

void prop_updateTriggerPair(Prop* p) {
    if (prop_motionState(p) == PROP_MOTION_OUT) {
        p->rotation[2] = prop_bounceToAngle(p, p->rotation[2]);
        return;
    }
    if (!prop_playerStands(p) || !prop_landedHard(prop_firstPlayer())) return;
    // The landing only sets states: whichever prop was landed on, both props with these ids are
    // set moving, and an id that isn't found is skipped.
    for (s32 id : {TRIGGER_PAIR_FIRST, TRIGGER_PAIR_SECOND}) {
        Prop* q = prop_findById(id);
        if (q != nullptr) prop_setMotionState(q, PROP_MOTION_OUT);
    }
}

// ---- Falling flap (rotZ) ----

struct FlapBlock {
    float phase;
    float speed;
    // Added to speed in each update and itself raised by acceleration, so the fall gathers pace
    // faster than under a constant pull.
    float increment;
    float acceleration;
};
static_assert(sizeof(FlapBlock) == 16);

void prop_updateFlap(Prop* p) {
    // For this kind work0 holds the address of the block, not a damping value. Zero means none
    // yet; if the allocation fails, the next update tries again.
    if (prop_work0(p) == 0) {
        FlapBlock* made = (FlapBlock*)heap_alloc(sizeof(FlapBlock), HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
        if (made == nullptr) return;
        *made = {0.0f, 0.0f, 0.0f, 0.025f};
        prop_work0(p) = (u32)(uintptr_t)made;
    }
    FlapBlock* b = (FlapBlock*)(uintptr_t)prop_work0(p);
    float ticks = (float)prop_ticks();
    switch (prop_motionState(p)) {
    case PROP_MOTION_REST: p->rotation[2] = 0.0f; break;
    case PROP_MOTION_OUT:
        // An angle of exactly 0 marks the start of a fall, so speed left from an earlier one is
        // cleared.
        if (p->rotation[2] == 0.0f) b->speed = b->increment = 0.0f;
        // From rest with 0.025 the first three updates bring the angle to 0.025, 0.1 and 0.25
        // degrees. Frame ticks don't enter here, unlike in the other two moving cases.
        b->increment += b->acceleration;
        b->speed += b->increment;
        p->rotation[2] += b->speed;
        if (p->rotation[2] >= 90.0f) {
            p->rotation[2] = 90.0f;
            prop_setMotionState(p, PROP_MOTION_FAR);
        }
        break;
    case PROP_MOTION_FAR:
        // The open flap trembles between 89.5 and 90.5 degrees. At 3 degrees of phase per tick one
        // cycle takes 120 ticks.
        p->rotation[2] = 90.0f + 0.5f * math_cosf(b->phase * MATH_DEG_TO_RAD);
        b->phase += 3.0f * ticks;
        break;
    case PROP_MOTION_RETURN:
        // Closes evenly at one degree per tick, so 90 ticks from fully open.
        p->rotation[2] -= ticks;
        if (p->rotation[2] <= 0.0f) {
            p->rotation[2] = 0.0f;
            prop_setMotionState(p, PROP_MOTION_REST);
        }
        break;
    }
}

// ---- Opener: turned open and shut by a prop command in work1 ----

struct OpenerType {
    s8 axis;        // 1 rotY, 2 rotZ
    s8 perTick;     // signed degrees per tick while opening
    s16 limit;      // the open limit
    u8 fromSaved;   // the limit is relative to the saved angle
};

// Row 2 turns rotY by 6 degrees a tick until it is 80 past the saved angle. Rows with a negative
// rate approach their limit from above. Axis 0 marks numbers without an opener.
static const OpenerType OPENER_TYPES[10] = {
    {2, -6, -110, 0},  // 0
    {0, 0, 0, 0},      // 1: none
    {1, 6, 80, 1},     // 2
    {1, -3, 260, 0},   // 3
    {1, -6, -80, 1},   // 4
    {0, 0, 0, 0},      // 5: none
    {1, -3, -82, 1},   // 6
    {1, -6, -70, 1},   // 7
    {1, 6, 70, 1},     // 8
    {0, 0, 0, 0},      // 9: none
};

enum : s32 {
    OPENER_SWAY_FIRST = 10,
    OPENER_SWAY_LAST = 13,
    OPENER_FAST = 90,   // a command other than 0 and 1 opens at once
};

static void opener_sway(Prop* p, s32 type) {
    static const float FOUR_PI = 4.0f * MATH_PI;
    float phase = work_f(prop_work2(p)) + 0.04f * (float)prop_ticks();
    if (type == OPENER_SWAY_FIRST) phase += 0.01f;
    if (phase > FOUR_PI) {
        // Taking off whole turns leaves the sine unchanged. Half the time five times as much is
        // removed, so the phase goes negative and the next sound comes after about 1571 ticks
        // instead of 314 at 0.04 a tick.
        phase -= (port_traced_random_next() & 1) ? 5.0f * FOUR_PI : FOUR_PI;
        if (type <= 11) sound_playAt(OPENER_SWAY_SOUND, 8000, 0, 0, 0, p->position[0], p->position[1],
                                     p->position[2], 150, 600);
    }
    work_set(prop_work2(p), phase);
    float s = 10.0f * math_sinf(phase);
    // Types 10 and 11 sway 10 degrees around 0, the higher ones around 180 and without sound.
    p->rotation[2] = type <= 11 ? s : 180.0f - s;
}

void prop_updateOpener(Prop* p) {
    s32 type = (s32)(p->kindData0 >> 16);
    s32 row = (s32)(p->kindData0 & 0xFFFF);
    // Here work1 is a command: 0 shuts, 1 opens, and larger values open fast.
    u32 command = prop_work1(p);
    bool out = (prop_state(p) & PROP_STATE_OUT_BIT) != 0;
    // Comparing the command with the out bit makes the state change and its sound happen once per
    // new command, not in each update.
    if (command != 0 && !out) {
        prop_setMotionState(p, PROP_MOTION_OUT);
        door_play(p, door_sound(row, DOOR_SOUND_OPEN), SPRING_NEAR, SPRING_FAR);
    } else if (command == 0 && out) {
        prop_setMotionState(p, PROP_MOTION_RETURN);
        door_play(p, door_sound(row, DOOR_SOUND_CLOSE), SPRING_NEAR, SPRING_FAR);
    }
    if (type >= OPENER_SWAY_FIRST && type <= OPENER_SWAY_LAST) {
        opener_sway(p, type);
        return;
    }
    if (type < 0 || type >= 10 || OPENER_TYPES[type].axis == 0) return;
    const OpenerType& t = OPENER_TYPES[type];
    float& angle = p->rotation[t.axis];
    // work0 marks that the starting angle has been saved in work2. This must happen before the
    // first turn, because that angle is the shut position.
    if (prop_work0(p) == 0) {
        work_set(prop_work2(p), angle);
        prop_work0(p) = 1;
    }
    float saved = work_f(prop_work2(p));
    float limit = t.fromSaved ? saved + t.limit : (float)t.limit;
    // The fast factor only affects opening, since shutting needs command 0. At 6 degrees a tick it
    // makes 540, well past the limit, and the clamp below then sets the exact angle.
    float step = (float)prop_ticks() * (command > 1 ? OPENER_FAST : 1) * (float)t.perTick;
    s32 s = prop_motionState(p);
    if (s == PROP_MOTION_OUT) {
        angle += step;
        // The sign of the step decides from which side the limit is reached. A step of 0 matches
        // neither case, so an update without ticks can't end the motion.
        if ((step > 0.0f && angle >= limit) || (step < 0.0f && angle <= limit)) {
            angle = limit;
            prop_setMotionState(p, PROP_MOTION_FAR);
        }
    } else if (s == PROP_MOTION_RETURN) {
        angle -= step;
        if ((step > 0.0f && angle <= saved) || (step < 0.0f && angle >= saved)) {
            angle = saved;
            prop_setMotionState(p, PROP_MOTION_REST);
        }
    }
}
