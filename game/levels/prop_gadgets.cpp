// Prop behaviours written for particular levels: a gate that follows a character's animation, a launcher that
// carries a player along an arc, platforms that tip under a rider with each map's geometry, a lift that doubles as
// a hook lowering a hanging player on map 10, and props that follow another prop or a character.

#include "game/levels/prop_gadgets.h"

#include <cmath>
#include <cstring>

#include "game/Effects/LevelTasks/leveltasks.h"
#include "game/characters/character.h"
#include "game/characters/animation.h"
#include "game/characters/character_find.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
#include "game/characters/spawn.h"
#include "game/collision/collision_ground.h"
#include "game/Effects/Fountain/fountain.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/objects/rope.h"
#include "game/objects/viewfx.h"
#include "game/objects/tremor.h"
#include "game/flow/cutscene_state.h"
#include "game/levels/prop_behaviours.h"
#include "game/characters/character_sounds.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/flow/lifecycle.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_find.h"
#include "game/levels/prop_passes.h"
#include "game/core/heap.h"
#include "game/core/view.h"
#include "game/flow/waypoint_routes.h"
#include "game/player/player_camera.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/sound/sound_effects.h"


// Moves level props through small state machines kept in the prop record: the motion bits of state
// plus the three work words, which each mover packs in its own way. The tipping platform and the
// lift share one ride protocol: they look for a player character under a point, write that point
// and a ride state into its brain, count down 50 ticks, then move and free the rider at the end.
// The launcher drives a player along a half circle from numbers in a heap block. The followers
// copy their place from another object and stay put when it is not found. Lift and launcher take a
// zero work0 as not set up yet, so it must start at zero.
enum : s32 {
    RIDE_MOUNT_SOUND = 363,
    TIP_END_SOUND = 20,
    LIFT_START_SOUND = 420,
    LIFT_STOP_SOUND = 421,
    RIDE_COUNTDOWN = 50,
    HOOK_MAP = 10,
    HOOK_DROP = 729,     // the hook hangs this far below the lift
    HOOK_TRAVEL = 300,   // how far the hook lowers its rider
    ATTACH_MAP = 53,
    ATTACH_MODEL = 5,
    RIDE_POINT_MODEL = 6,
    RIDE_POINT_PROP_ID = 253,
    FOLLOWED_CHARACTER_ID = 12,
};

// ---- Shared ----

void prop_ridePoint(Prop* prop, float out[3], const float offset[3]) {
    if (game_currentMap == ATTACH_MAP && prop_model(prop) == (u16)((s32)PROP_MODEL_OWN_SET | (s32)RIDE_POINT_MODEL)) {
        Prop* carrier = prop_findById(RIDE_POINT_PROP_ID);
        if (carrier != nullptr) {
            // The carrier is put in place first, so the point does not depend on whether the
            // carrier was updated before this prop. Its position is computed afresh, not
            // accumulated, so the extra call adds no drift.
            prop_updateAttachToProp(carrier);
            static const float hang[3] = {0.0f, -555.0f, 0.0f};
            // From here on position and rotation come from the carrier, and the caller's offset is
            // dropped for one straight below it.
            prop = carrier;
            offset = hang;
        }
    }
    float a = prop_rot(prop, 0) * MATH_DEG_TO_RAD, b = prop_rot(prop, 1) * MATH_DEG_TO_RAD;
    float ca = math_cosine(a), sa = math_sine(a), cb = math_cosine(b), sb = math_sine(b);
    // Turned about x, then about y.
    float y1 = offset[1] * ca - offset[2] * sa, z1 = offset[1] * sa + offset[2] * ca;
    // With a y rotation of 90 degrees, an offset of (0, 0, 100) becomes x 100 and z 0, so a
    // positive angle swings +z toward +x.
    float x2 = offset[0] * cb + z1 * sb, z2 = z1 * cb - offset[0] * sb;
    out[0] = x2 + prop->position[0];
    out[1] = y1 + prop->position[1];
    out[2] = z2 + prop->position[2];
}

// Sets the yaw from the first player's camera eye to the prop, so the prop's own +z points away
// from the eye. Without player records the old yaw stays.
void prop_facePlayer(Prop* prop) {
    if (playerRecords == nullptr) return;
    const float* eye = player_get(0)->eye;
    float a = math_atan2((float)prop->position[0] - eye[0], (float)prop->position[2] - eye[2]);
    prop_rot(prop, 1) = a * MATH_RAD_TO_DEG_ROUNDED;
}

// The ride state lives in the brain's jumpLock byte and is returned by reference so that callers
// can assign it. The brain must not be null; the searches below check that before they return a
// character.
static u8& ride_state(Character* ch) { return ch->brain->jumpLock; }
static void ride_setPoint(Character* ch, const float r[3]) {
    for (s32 k = 0; k < 3; k++) ch->brain->ridePoint[k] = (s16)math_truncToInt(r[k]);
}

// The first player character (slot order) that may ride: free of owners and
// reactions, not idling or locked in an animation, its ride state at most
// 3, its feet (y + 40) below the point and its top within the radius of it.
static Character* ride_findRider(const float r[3], float radiusSquared, bool anyRiding) {
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++) {
        Character* ch = &characters[i];
        if (ch->classId == 0 || ch->playerNumber == 255 || ch->brain == nullptr) continue;
        // A character that is owned, reacting, idling or locked in an animation is passed over, so
        // a ride cannot start in the middle of one of those.
        if (ch->ownerSlotPlus1 != 0 || ch->reactionTimer != 0 || ch->brain->idleMode != 0 || ch->brain->animLock != 0)
            continue;
        // The point must be more than 40 above posY, while the distance test below measures from
        // the top of the character. Together they accept someone reaching up to the point, not
        // someone standing level with it.
        if (ride_state(ch) > RIDE_HELD || ch->posY + 40.0f >= r[1]) continue;
        float dx = ch->posX - r[0], dy = ch->posY + (float)ch->height - r[1], dz = ch->posZ - r[2];
        if (dx * dx + dy * dy + dz * dz < radiusSquared) return ch;
    }
    // While a ride is under way the rider may have left the radius or have a ride state above
    // RIDE_HELD, and the first search then misses it. This second search takes the first player
    // character whose ride state is not free, wherever it is.
    if (!anyRiding) return nullptr;
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++) {
        Character* ch = &characters[i];
        if (ch->classId != 0 && ch->playerNumber != 255 && ch->brain != nullptr && ride_state(ch) != RIDE_FREE)
            return ch;
    }
    return nullptr;
}

// ---- Tipping platform ----

static const TippingPlatformRow tip_rows[] = {
    {1, 0, 40, {-13, 76, 354}, 100, 1208, 0},  {41, 0, 40, {-13, 76, 354}, 100, 1208, 0},
    {11, 8, 40, {70, 120, 329}, 200, 1210, 0}, {23, 0, 40, {0, 125, 322}, 200, 1208, 0},
    {40, 8, 55, {0, 99, 168}, 200, 1208, 0},   {47, 8, 90, {0, 61, 104}, 75, 1208, 0},
    {53, 0, 20, {0, -328, 549}, 200, 1208, 0}, {60, 8, 30, {22, 13, 419}, 100, 1208, 0},
    {64, 8, 45, {0, 47, 72}, 100, 1208, 0},    {65, 8, 45, {0, 25, 336}, 200, 1208, 0},
};

// Layout of the platform's work0: flags in the low byte, countdown in bits 8 to 15. A started,
// busy platform with 50 ticks left holds 0x3203.
enum : u32 { TIP_BUSY = 0x01, TIP_STARTED = 0x02, TIP_COUNTDOWN_SHIFT = 8 };
enum : s32 { TIP_NO_RIDER_MAP = 65 };

static const TippingPlatformRow* tip_row() {
    for (const TippingPlatformRow& r : tip_rows)
        if (r.map == game_currentMap) return &r;
    return nullptr;
}

// Runs one step of the platform: finds a rider, starts or holds the ride, changes the angle, then
// writes everything back. The angle, countdown, speed and acceleration are worked on as local
// copies, so a return before the end would lose the step.
void prop_updateTippingPlatform(Prop* prop) {
    const TippingPlatformRow* row = tip_row();
    if (row == nullptr) return;
    u32& w = prop_work0(prop);
    w |= TIP_STARTED;
    s32 countdown = (s32)(w >> TIP_COUNTDOWN_SHIFT & 0xFF);
    // work1 and work2 hold float bit patterns, not integers, and go through prop_workFloat and
    // prop_floatWord both ways.
    float acceleration = prop_workFloat(prop_work1(prop)), speed = prop_workFloat(prop_work2(prop));
    bool held = prop_held(prop);
    s32 ticks = prop_ticks();
    float angle = prop_rot(prop, 0);
    // A non-zero variant in the row overrides the prop; otherwise the prop's own state bit
    // decides. Variant 8 makes the platform swing back by itself.
    s32 variant = row->variant != 0 ? row->variant : (prop_state(prop) & PROP_STATE_VARIANT);

    float point[3] = {(float)row->point[0] * prop->scale[0], (float)row->point[1] * prop->scale[1],
                      (float)row->point[2] * prop->scale[2]};
    float r[3];
    prop_ridePoint(prop, r, point);
    // The radius grows with the z scale: radius 100 at scale 2 gives 200, compared as 40000
    // against the squared distance.
    float radiusSquared = (float)row->radius * row->radius * prop->scale[2] * prop->scale[2];
    // Map 65's platform takes no rider while it is held.
    bool rideable = !(held && game_currentMap == TIP_NO_RIDER_MAP);
    // The wider search is allowed only while moving out, so a platform at rest takes only a
    // character that is really at the point.
    Character* rider =
        rideable ? ride_findRider(r, radiusSquared, prop_motionState(prop) == PROP_MOTION_OUT) : nullptr;
    // Written on each update with a rider, so that the ride point follows the platform as it
    // turns. It is the point for the angle before this update's step.
    if (rider != nullptr) ride_setPoint(rider, r);

    // The busy flag makes the mount sound and the countdown start once instead of on each update
    // the rider stays at the point.
    if (rider != nullptr && !(w & TIP_BUSY)) {
        character_playSound(RIDE_MOUNT_SOUND, rider);
        if (!held) {
            ride_state(rider) = RIDE_MOUNTED;
            w |= TIP_BUSY;
            countdown = RIDE_COUNTDOWN;
            prop_setMotionState(prop, PROP_MOTION_OUT);
        } else {
            if (ride_state(rider) == RIDE_FREE) ride_state(rider) = RIDE_HELD;
            w |= TIP_BUSY;
            countdown = RIDE_COUNTDOWN;
        }
    }
    if (held) {
        // Held: it never tips; a rider is held while the countdown runs.
        if (countdown > 0) {
            countdown = countdown > ticks ? countdown - ticks : 0;
            if (rider != nullptr && countdown > 0) ride_state(rider) = RIDE_HELD;
            if (countdown == 0) {
                if (rider != nullptr && ride_state(rider) == RIDE_HELD) ride_state(rider) = RIDE_HELD_OVER;
                w &= ~TIP_BUSY;
            }
        }
    }
    if (!held && prop_motionState(prop) == PROP_MOTION_OUT) {
        // The platform waits out the countdown before it tips. The subtraction stops at zero, so a
        // long frame cannot make the countdown negative and spill into the other bits of work0.
        if (countdown > 0) {
            countdown = countdown > ticks ? countdown - ticks : 0;
            if (rider != nullptr) ride_state(rider) = RIDE_MOUNTED;
        } else {
            if (rider != nullptr) ride_state(rider) = RIDE_CARRIED;
            // Speed and acceleration grow per update, not per tick. Starting from zero, the speeds
            // are 0, 0.03, 0.09, 0.18 and so on, which brings the angle to 39.9 after 20 updates;
            // the 21st passes a tip angle of 40 and is clamped.
            speed += acceleration;
            if (speed > 30.0f) speed = 30.0f;
            acceleration += 0.03f;
            angle += speed;
            // The threshold delays the sound until the tipping is visible: from zero, acceleration
            // passes 0.2 on the seventh update, at about 1.7 degrees. The test for a held sound
            // keeps it from being started again.
            if (acceleration > 0.2f && prop->sound == 0) prop_sound(prop, row->startSound, 32000, 1500, 3500, 0);
            if (angle >= (float)row->tipAngle) {
                angle = (float)row->tipAngle;
                prop_sound(prop, TIP_END_SOUND, 32000, 1500, 3500, 4);
                // The rider is let go at the moment the platform reaches its end angle. Clearing
                // speed and acceleration here lets the swing back start from zero.
                if (rider != nullptr) ride_state(rider) = RIDE_FREE;
                acceleration = speed = 0.0f;
                countdown = 0;
                w &= ~TIP_BUSY;
                prop_setMotionState(prop, PROP_MOTION_FAR);
            }
        }
    } else if (prop_motionState(prop) == PROP_MOTION_RETURN || (variant == 8 && prop_motionState(prop) != PROP_MOTION_OUT)) {
        if (angle > 0.0f) {
            // The way back gains a fixed 0.1 per update, so from 40 degrees at zero speed it takes
            // 28 updates. The acceleration kept here does not affect the angle.
            speed += 0.1f;
            if (speed > 30.0f) speed = 30.0f;
            angle -= speed;
            acceleration = (w & TIP_BUSY) ? acceleration + 0.05f : 0.15f;
            prop_setMotionState(prop, PROP_MOTION_RETURN);
            w |= TIP_BUSY;
        }
        // Tested after the step, so the update that passes zero also clamps the angle and puts the
        // platform to rest.
        if (angle <= 0.0f) {
            angle = acceleration = speed = 0.0f;
            w &= ~TIP_BUSY;
            prop_setMotionState(prop, PROP_MOTION_REST);
        }
    }
    prop_rot(prop, 0) = angle;
    // Only the countdown bits are replaced; the flags changed above stay. The countdown never
    // exceeds 50, so it fits its eight bits.
    w = (w & ~(0xFFu << TIP_COUNTDOWN_SHIFT)) | (u32)countdown << TIP_COUNTDOWN_SHIFT;
    prop_work1(prop) = prop_floatWord(acceleration);
    prop_work2(prop) = prop_floatWord(speed);
    u8& c = prop_contactFlags(prop);
    // The collision mode is rebuilt on each update: off while moving out and while a resting
    // platform counts down, otherwise back to mode zero.
    c &= (u8)~0x60;
    if (prop_motionState(prop) == PROP_MOTION_OUT || (prop_motionState(prop) == PROP_MOTION_REST && countdown > 0))
        c |= PROP_CONTACT_NO_COLLISION;
}

// ---- Facing lift and the map-10 hook ----

void prop_updateFacingLift(Prop* prop) {
    prop_facePlayer(prop);
    if (game_currentMap != HOOK_MAP) return;
    u32& w0 = prop_work0(prop);
    if (w0 == 0) {
        // Height 0 is moved to 1 because a zero work0 means that no home is stored. With a home of
        // 0 and no countdown, the word would be zero again and a later update would take the
        // lowered height as home.
        if (prop->position[1] == 0) prop->position[1] = 1;
        w0 = (u16)prop->position[1];
    }
    // Reading the low half as s16 keeps negative heights: -200 is stored as 0xFF38 and comes back
    // as -200.
    s32 home = (s16)(w0 & 0xFFFF);
    s32 countdown = (s32)(w0 >> 16);
    u32& busy = prop_work1(prop);
    float offset = prop_workFloat(prop_work2(prop));
    s32 ticks = prop_ticks();
    bool held = prop_held(prop);
    s32 state = prop_motionState(prop);
    float h[3] = {(float)prop->position[0], (float)(prop->position[1] - HOOK_DROP), (float)prop->position[2]};

    Character* rider = nullptr;
    // A new rider is accepted only at rest or while moving out; on the way back only one that
    // already has a ride state is looked up, by the second search.
    if (state == PROP_MOTION_REST || state == PROP_MOTION_OUT) {
        float reach = 100.0f * prop->scale[2];
        for (s32 n = 0; n < 4 && rider == nullptr; n++) {
            Character* ch = character_findByPlayer(n);
            if (ch == nullptr || ch->brain == nullptr || ride_state(ch) > RIDE_HELD || ch->posY + 40.0f >= h[1]) continue;
            float dx = ch->posX - h[0], dy = ch->posY + (float)ch->height - h[1], dz = ch->posZ - h[2];
            if (dx * dx + dy * dy + dz * dz < reach * reach) rider = ch;
        }
    }
    if (rider == nullptr && (state == PROP_MOTION_RETURN || state == PROP_MOTION_OUT)) {
        for (s32 n = 0; n < 4 && rider == nullptr; n++) {
            Character* ch = character_findByPlayer(n);
            if (ch != nullptr && ch->brain != nullptr && ride_state(ch) != RIDE_FREE) rider = ch;
        }
    }

    bool start = false;
    if (rider != nullptr && busy == 0) {
        character_playSound(RIDE_MOUNT_SOUND, rider);
        if (!held) {
            start = true;
        } else {
            if (ride_state(rider) == RIDE_FREE) ride_state(rider) = RIDE_HELD;
            busy = 1;
            countdown = RIDE_COUNTDOWN;
        }
    }
    // A lift set moving by its state alone, with nobody on the hook, goes through the same
    // countdown as a ridden one.
    if (!held && state == PROP_MOTION_OUT && busy == 0 && rider == nullptr) start = true;
    if (start) {
        fx_taskForPropState(prop);
        if (rider != nullptr) ride_state(rider) = RIDE_MOUNTED;
        busy = 1;
        countdown = RIDE_COUNTDOWN;
        prop_setMotionState(prop, PROP_MOTION_OUT);
        state = PROP_MOTION_OUT;
    }
    if (held) {
        if (rider != nullptr) {
            // Unlike the tipping platform's, this countdown runs only while a rider is found.
            if (countdown > 0) {
                ride_state(rider) = RIDE_HELD;
                countdown = countdown > ticks ? countdown - ticks : 0;
            }
            if (countdown == 0) {
                if (ride_state(rider) == RIDE_HELD) ride_state(rider) = RIDE_HELD_OVER;
                busy = 0;
            }
        }
    } else if (state == PROP_MOTION_OUT) {
        if (countdown > 0) {
            if (rider != nullptr) ride_state(rider) = RIDE_MOUNTED;
            if (ticks >= countdown) {
                countdown = 0;
                sound_playAt(LIFT_START_SOUND, 32767, 0, 0, 0, prop->position[0], prop->position[1],
                             prop->position[2], 1500, 3500);
            } else {
                countdown -= ticks;
            }
        } else {
            if (rider != nullptr) ride_state(rider) = RIDE_CARRIED;
            // offset is the speed, one unit more per update, so the lift has dropped 1, 3, 6 and
            // so on. From a home of 1000 it is at 724 after 23 updates; the 24th gives 700, which
            // is no longer above home - 300, and the lift stops there.
            offset += 1.0f;
            s32 y = math_truncToInt((float)prop->position[1] - offset);
            if (y > home - HOOK_TRAVEL) {
                prop->position[1] = (s16)y;
            } else {
                prop->position[1] = (s16)(home - HOOK_TRAVEL);
                if (rider != nullptr) ride_state(rider) = RIDE_FREE;
                sound_playAt(LIFT_STOP_SOUND, 32767, 0, 0, 0, prop->position[0], prop->position[1],
                             prop->position[2], 1500, 3500);
                offset = 0.0f;
                busy = 0;
                prop_setMotionState(prop, PROP_MOTION_FAR);
            }
        }
    } else if (state == PROP_MOTION_RETURN ||
               ((state == PROP_MOTION_REST || state == PROP_MOTION_FAR) && !(prop_state(prop) & PROP_STATE_VARIANT))) {
        if (prop->position[1] < home) {
            if (rider != nullptr && ride_state(rider) != RIDE_FREE) {
                // Still ridden: the descent starts again.
                busy = 1;
                countdown = RIDE_COUNTDOWN;
                offset = 0.0f;
                prop_setMotionState(prop, PROP_MOTION_OUT);
            } else {
                busy = 1;
                // The climb gains 1.3 per update, but the height is cut to a whole number each
                // time: from 700 it goes to 701, 703, 706. The fraction is not carried over.
                offset += 1.3f;
                s32 y = math_truncToInt((float)prop->position[1] + offset);
                if (y < home) {
                    prop->position[1] = (s16)y;
                    prop_setMotionState(prop, PROP_MOTION_RETURN);
                } else {
                    prop->position[1] = (s16)home;
                    offset = 0.0f;
                    busy = 0;
                    prop_setMotionState(prop, PROP_MOTION_REST);
                }
            }
        }
    }
    // The point was computed before the lift moved, so it is the hook's place at the start of this
    // update.
    if (rider != nullptr) ride_setPoint(rider, h);
    w0 = (u32)(u16)home | (u32)(countdown & 0xFFFF) << 16;
    prop_work2(prop) = prop_floatWord(offset);
}

// ---- Followers ----

void prop_updateAttachToProp(Prop* prop) {
    if (game_currentMap != ATTACH_MAP || prop_model(prop) != (u16)((s32)PROP_MODEL_OWN_SET | (s32)ATTACH_MODEL)) return;
    Prop* other = prop_findById((s32)(prop_param(prop) & 0xFF));
    if (other == nullptr) return;
    FloatMatrix m;
    prop_buildMatrix(&m, other);
    float x, y, z;
    mtx_transformPoint(&m, &x, &y, &z, -3.0f, 223.0f, 549.0f);
    prop->position[0] = (s16)math_truncToInt(x);
    prop->position[1] = (s16)math_truncToInt(y);
    prop->position[2] = (s16)math_truncToInt(z);
}

// Copies only the position; the follower keeps its own rotation and scale.
void prop_updateFollowProp(Prop* prop) {
    Prop* other = prop_findById((s32)(prop_param(prop) & 0xFF));
    if (other == nullptr) return;
    memcpy(prop->position, other->position, sizeof prop->position);
}

void prop_updateFollowCharacter(Prop* prop) {
    Character* ch = character_findById(FOLLOWED_CHARACTER_ID);
    if (ch == nullptr) return;
    // The shift is along the world axes and does not turn with the character.
    prop->position[0] = (s16)math_truncToInt(ch->posX - 30.0f);
    prop->position[1] = (s16)math_truncToInt(ch->posY + 50.0f);
    prop->position[2] = (s16)math_truncToInt(ch->posZ + 30.0f);
}

// ---- The gate ----

enum : s32 {
    GATE_CUTSCENE = 1,       // the one cutscene during which the gate runs
    GATE_CHARACTER_ID = 20,  // the character whose animation drives the gate
    GATE_TEXTURE = 4141,
};

// Clears the script pointer together with the id, so the old script is not kept under the new
// number. The early return matters because prop_updateGate calls this on each update while
// opening, and would otherwise reset the running script each time.
static void gate_setScript(Character* ch, u8 id) {
    if (ch->scriptId == id) return;
    ch->scriptId = id;
    ch->script = nullptr;
}

// Swings the gate itself through prop_swingLid and tilts the next prop in the array in time with a
// character's animation. The gate's neighbour must therefore stay right behind it in the level's
// prop order.
void prop_updateGate(Prop* prop) {
    if (cutscene_running && cutscene_slotNumber != GATE_CUTSCENE) return;
    prop_swingLid(prop);
    Prop* next = prop_neighbour(prop, 1);
    if (next == nullptr) return;
    // The neighbour's work2 keeps the result of adding the texture scroll, so a non-zero value
    // stops it from being added again on each update.
    if (prop_work2(next) == 0) prop_work2(next) = (u32)texscroll_addForObject(prop, GATE_TEXTURE, 1, -1, 0, 0, -8);
    // Zeroed first, so the tilt is gone whenever none of the branches below sets it.
    prop_rot(next, 2) = 0.0f;
    s32 state = prop_motionState(prop);
    Character* ch = character_findById(GATE_CHARACTER_ID);
    if (ch == nullptr) {
        // The character is brought in only while the gate moves; at rest or fully open it is not
        // spawned again after being freed.
        if (state != PROP_MOTION_RETURN && state != PROP_MOTION_OUT) return;
        s32 record = character_findSpawnRecord(GATE_CHARACTER_ID);
        if (record < 0) return;
        // The record's used mark is cleared before character_spawnIfDue is called. The character
        // is then looked up again, since the call may not have produced it.
        character_spawnRecords[record].used = 0;
        character_spawnIfDue(record);
        ch = character_findById(GATE_CHARACTER_ID);
        if (ch != nullptr) gate_setScript(ch, state == PROP_MOTION_RETURN ? 3 : 2);
        return;
    }
    const AnimationState* anim = (const AnimationState*)ch->anim;
    // Keeps the division below from dividing by zero when the animation has exactly two frames.
    if (anim == nullptr || anim->frameCount[0] - 2.0f == 0.0f) return;
    float f = anim->frame[0] / (anim->frameCount[0] - 2.0f);
    switch (state) {
    case PROP_MOTION_REST:
    case PROP_MOTION_RETURN:
        // The factor is 4/3 of pi, so the sine's argument runs from -pi at f = 0.25 to 0 at f = 1:
        // the tilt goes from 0 to -10 degrees at f = 0.625 and back to 0.
        if (f >= 0.25f) prop_rot(next, 2) = 10.0f * math_sine(4.1887894f * f - 4.1887894f);
        if (state == PROP_MOTION_REST && f >= 1.0f) character_free(ch, 0);
        break;
    case PROP_MOTION_OUT:
        // The same swing placed at the start of the animation: 0 at f = 0, -10 degrees at f =
        // 0.375 and 0 again at f = 0.75.
        if (f <= 0.75f) prop_rot(next, 2) = -10.0f * math_sine(f * MATH_PI * 4.0f / 3.0f);
        gate_setScript(ch, 2);
        break;
    default:
        if (f >= 1.0f) character_free(ch, 0);
        break;
    }
}

// ---- The launcher ----

// The launcher's arc (in work0): its centre, radius, angle (degrees) and
// half extents toward the waypoint, and the guard that restores the
// carried player's state.
struct LauncherBlock {
    float centre[3];   // 0
    float radius;      // 12
    float angle;       // 16
    // Signed, so that the sine carries the prop toward the waypoint whichever side it lies on.
    float half[2];     // 20: x and z
    s16 guard;         // 28
    u8 pad[6];         // 30
};
static_assert(sizeof(LauncherBlock) == 36);

enum : s32 {
    LAUNCHER_WAYPOINT = 40,
    LAUNCHER_SAVE_SLOT = 10,
    LAUNCHER_GUARD = 60,
};
static constexpr u32 LAUNCHER_STATE = 0x400000;
static constexpr float LAUNCHER_RISE = 100.0f;   // the arc starts this far above the character

// Null unless the index belongs to a player in the game: with playerCountMinusOne at 1, only 0 and
// 1 pass.
static Player* launcher_player(u32 index) {
    if (playerRecords == nullptr || index > (u32)playerCountMinusOne) return nullptr;
    return player_get((s32)index);
}

// work1 is the phase: 1 measures the arc, 2 flies it, and other values only let the guard run.
// work2 is the index of the one carried. The block is allocated on the first update; if that
// fails, the next update tries again.
void prop_updateLauncher(Prop* prop) {
    LauncherBlock* b = (LauncherBlock*)(uintptr_t)prop_work0(prop);
    if (b == nullptr) {
        b = (LauncherBlock*)heap_alloc(sizeof(LauncherBlock), HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
        if (b == nullptr) return;
        memset(b, 0, sizeof *b);
        prop_work0(prop) = (u32)(uintptr_t)b;
    }
    u32 carried = prop_work2(prop);
    if (b->guard > 0) {
        // The flight sets the guard back to 60 on each update that has a player. Once that stops,
        // this counts the ticks down and restores the saved state when it reaches zero.
        b->guard = (s16)(b->guard > prop_ticks() ? b->guard - prop_ticks() : 0);
        Player* player = launcher_player(carried);
        if (b->guard == 0 && player != nullptr) player_popState(player, LAUNCHER_SAVE_SLOT);
    }
    if (prop_work1(prop) == 1) {
        if (carried >= CHARACTER_SLOTS) return;
        const Character* ch = &characters[carried];
        prop->position[0] = (s16)math_truncToInt(ch->posX);
        prop->position[1] = (s16)math_truncToInt(ch->posY + LAUNCHER_RISE);
        prop->position[2] = (s16)math_truncToInt(ch->posZ);
        float wx = 0.0f, wy = 0.0f, wz = 0.0f;
        waypoint_getPosition(waypoint_findById(LAUNCHER_WAYPOINT), &wx, &wy, &wz);
        // The centre lies halfway between character and waypoint, and the radius is half their
        // horizontal distance. For a waypoint 600 away the arc peaks 300 above its start. The
        // waypoint's height is not used, so the arc ends at the height where it began.
        b->half[0] = (wx - ch->posX) * 0.5f;
        b->half[1] = (wz - ch->posZ) * 0.5f;
        b->centre[0] = ch->posX + b->half[0];
        b->centre[1] = ch->posY + LAUNCHER_RISE;
        b->centre[2] = ch->posZ + b->half[1];
        b->radius = sqrtf(b->half[0] * b->half[0] + b->half[1] * b->half[1]);
        // At -90 degrees the cosine is 0 and the sine -1, which puts the first point exactly above
        // the character.
        b->angle = -90.0f;
        prop_work1(prop) = 2;
    } else if (prop_work1(prop) == 2) {
        Player* player = launcher_player(carried);
        if (player != nullptr) {
            // The state is pushed only when the player is not already in it; pushing on each
            // update would save the launcher's own state over the one to restore.
            if (player->modeMask[0] != LAUNCHER_STATE)
                player_pushState(player, LAUNCHER_STATE, player->modeParam[0], player->modeOption[0],
                                 LAUNCHER_SAVE_SLOT);
            for (s32 k = 0; k < 3; k++) player->target[k] = player->targetPrevious[k] = (float)prop->position[k];
            player->eye[0] = 0.0f;
            player->eye[1] = 300.0f;
            player->eye[2] = 0.0f;
            b->guard = LAUNCHER_GUARD;
        }
        float a = b->angle * MATH_DEG_TO_RAD;
        prop->position[1] = (s16)math_truncToInt(b->centre[1] + math_cosine(a) * b->radius);
        prop->position[0] = (s16)math_truncToInt(b->centre[0] + math_sine(a) * b->half[0]);
        prop->position[2] = (s16)math_truncToInt(b->centre[2] + math_sine(a) * b->half[1]);
        // One degree per tick, so the half circle takes about 180 ticks. The step comes after the
        // prop is placed, so the last place written belongs to the angle before the final step.
        b->angle += (float)prop_ticks();
        if (b->angle > 90.0f) {
            b->angle = 90.0f;
            prop_work1(prop) = 0;
            prop_removed(prop) = 1;
            if (player != nullptr) player_popState(player, LAUNCHER_SAVE_SLOT);
        }
    }
}
