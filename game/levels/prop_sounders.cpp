// Sound-making props: wheels that a player turns by running on them (their
// rumble follows the wheel's speed), a crank that must be turned a full turn,
// and a sliding platform with a looping sound while it slides. All sounds
// play at the prop's position.
#include <cmath>

#include "game/characters/character.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/flow/tasklist.h"
#include "game/levels/prop_behaviours.h"
#include "game/levels/prop_fields.h"
#include "game/sound/sound_effects.h"

// Turns a player's running or standing into rotation, movement and sound. prop_updateSoundWheel is
// the core of the wheels and the crank: it keeps the speed in the high half of the parameter word,
// lets prop_updateSpinY turn that into degrees, and wheel_sound reads those degrees back for
// volume and pitch. The sliding sounder is separate: its state is unpacked from the three work
// words, moved on one step per call and packed again.
static float f(u32 w) { return prop_workFloat(w); }
static u32 w(float v) { return prop_floatWord(v); }
static s32 oneToward0(s32 v) { return v > 0 ? v - 1 : v < 0 ? v + 1 : 0; }

enum : s32 {
    WHEEL_COAST_TICKS = 20,
    WHEEL_PUSH_DIVISOR = 8,
};

static const float WHEEL_DRAG = -0.0032f;
static const float WHEEL_SILENT = 0.01f;

// The third word carries the prop's facing (16-bit angle units).
s32 prop_listenerPush(s32 x, s32 z, s32 facing, Character* ch) {
    Vec3f toCharacter = {ch->posX - (float)x, 0.0f, ch->posZ - (float)z};
    // 64 is a quarter turn of 256, so the sine below is the cosine of facing plus yaw: a sum of 0
    // gives the full speed, 64 gives nothing and 128 gives the speed negated.
    s32 angle = 64 - (s16)facing / 256 - vec_yawByte(&toCharacter);
    return (s32)(math_sinByte((u32)angle & 0xFF) * ch->speed);
}

static void wheel_sound(Prop* p, s32 sound, s32 pitchBase) {
    float spin = fabsf(prop_spin(p)[1]);
    float wv = spin * 0.1f;
    // Both formulas meet their upper case at a spin of 10 degrees, so nothing jumps there. With a
    // spin of 5 and a base of 1000, wv is 0.5, the volume 26383 and the pitch 0.
    s32 volume = wv > 1.0f ? 32767 : (s32)(wv * 12767.0f + 20000.0f);
    s32 pitch = wv > 1.0f ? pitchBase - 500 : (s32)((float)pitchBase * wv - 500.0f);
    const s16* at = p->position;
    if (p->sound == 0) {
        if (spin > WHEEL_SILENT) p->sound = (u16)sound_playAt(sound, volume, pitch, 0, 0, at[0], at[1], at[2], 1000, 6000);
    } else if (spin <= WHEEL_SILENT) {
        prop_stopSound(p);
    } else {
        sound_updatePosition(p->sound, volume, pitch, 0, 0, at[0], at[1], at[2], 200, 2000);
    }
}

void prop_updateSoundWheel(Prop* p, s32 forwardOnly, s32 sound, s32 pitchBase) {
    s32 v = prop_paramHigh(p);
    s32 c = (s32)prop_work1(p);
    s32 push = 0;
    Character* first = prop_firstPlayer();
    if (prop_playerStands(p) && first != nullptr) {
        // The division drops small pushes: a push of 7 becomes 0 and the wheel coasts as if nobody
        // ran on it.
        push = prop_listenerPush(p->position[0], p->position[2], (s16)p->half118, first) / WHEEL_PUSH_DIVISOR;
        if (forwardOnly && push < 0) push = 0;
    }
    if (push != 0) {
        c = 0;
        v += push;
        // The drag term truncates to 0 below a speed of about 313, where the loss is just 1 per
        // call. A speed of 1000 loses 3 and then 1, giving 996.
        v = oneToward0(v + (s32)((float)v * WHEEL_DRAG));
    } else {
        s32 before = v;
        if (c > 0) {
            c -= prop_ticks();
            if (c <= 0) c = -1;
            v = oneToward0(v);
        } else {
            v = oneToward0(v + (s32)((float)v * WHEEL_DRAG));
        }
        if (v == 0 && before != 0) c = c == 0 ? WHEEL_COAST_TICKS : 0;
    }
    prop_work1(p) = (u32)c;
    // The speed must be stored before prop_updateSpinY, which reads it from here, and the spin
    // must be set before wheel_sound, which reads that.
    prop_param(p) = (prop_param(p) & 0xFFFF) | ((u32)(u16)v << 16);
    prop_updateSpinY(p);
    if (sound != 0) wheel_sound(p, sound, pitchBase);
}

enum : s32 {
    PROGRESS_SILENT_BYTE = 10,
    PROGRESS_SILENT_BIT = 0x08,
};

void prop_updateAmbientWheel(Prop* p) {
    if (progress_block != nullptr && (progress_block[PROGRESS_SILENT_BYTE] & PROGRESS_SILENT_BIT)) return;
    Prop* first = prop_atIndex(0);
    if (first != nullptr && prop_held(first)) prop_updateSoundWheel(p, 1, 67, 400);
    else prop_updateSoundWheel(p, 1, 851, 1000);
}

void prop_updateCrank(Prop* p) {
    if (prop_motionState(p) == PROP_MOTION_FAR) return;
    prop_updateSoundWheel(p, 1, 1580, 500);
    float turned = f(prop_work2(p));
    // The spin was set by the wheel update just above. Stepping off caps the total at 270, so the
    // last quarter turn has to be made in one go.
    if (prop_playerStands(p)) turned += prop_spin(p)[1];
    else if (turned > 270.0f) turned = 270.0f;
    if (turned > 360.0f) {
        prop_spin(p)[1] = 0.0f;
        prop_setMotionState(p, PROP_MOTION_FAR);
        prop_stopSound(p);
    }
    prop_work2(p) = w(turned);
}

// ---- Sliding sounder (kind 29) ----

enum : s32 {
    SOUNDER_WAIT = 100,
    SOUNDER_FULL = 255,
    SOUNDER_STOP_SOUND = 131,
};

// Unpacked state. With counter and travel both 0 it is idle; a positive counter means sliding out
// or waiting at the far end, 0 with travel left means sliding back, and a negative counter is the
// rest before it can start again.
struct Sounder {
    s32 home[3];
    s32 counter;    // signed byte
    s32 travel;     // 0..255
    s32 sound;
    u16 loop;       // handle of the looping sound
};

static Sounder sounder_read(Prop* p) {
    u32 w0 = prop_work0(p), w1 = prop_work1(p), w2 = prop_work2(p);
    return {{(s16)(w0 >> 16), (s16)(w0 & 0xFFFF), (s16)(w1 & 0xFFFF)}, (s8)(w1 >> 16), (s32)(w1 >> 24),
            (s32)(w2 & 0xFFFF), (u16)(w2 >> 16)};
}

static void sounder_write(Prop* p, const Sounder& s) {
    prop_work0(p) = ((u32)(u16)s.home[0] << 16) | (u16)s.home[1];
    // The narrowing casts keep a negative value inside its own field: a counter of -100 is stored
    // as 0x9C and leaves the travel byte alone.
    prop_work1(p) = (u16)s.home[2] | ((u32)(u8)s.counter << 16) | ((u32)(u8)s.travel << 24);
    prop_work2(p) = (u32)(u16)s.sound | ((u32)s.loop << 16);
}

static void sounder_startLoop(Prop* p, Sounder& s) {
    if (s.sound == 0 || s.loop != 0) return;
    s.loop = (u16)sound_startAt(0, s.sound, 32767, 0, 0, 0, p->position[0], p->position[1], p->position[2], 200, 1000);
}

// The stop sound marks the end of a slide, so it plays once, with the loop.
static void sounder_stopLoop(Prop* p, Sounder& s) {
    if (s.loop == 0) return;
    sound_stop(s.loop);
    sound_playAt(SOUNDER_STOP_SOUND, 20480, 0, 0, 0, p->position[0], p->position[1], p->position[2], 200, 1000);
    s.loop = 0;
}

void prop_updateSlidingSounder(Prop* p) {
    u32 param = prop_param(p);
    Sounder s = sounder_read(p);
    // A home of all zeros reads as unsaved; saving it again at rest changes nothing.
    if (prop_work0(p) == 0 && prop_work1(p) == 0) {
        s = {{p->position[0], p->position[1], p->position[2]}, 0, 0, s.sound, s.loop};
    }
    s32 offset[3] = {(s8)param * 64, (s8)(param >> 24) * 64, (s8)(param >> 8) * 64};
    s32 frames = (s32)((param >> 16) & 0xFF);
    // 60 frames give a step of 4, so a slide takes 64 calls. A frame count of 0 makes the whole
    // slide in one call.
    s32 step = frames != 0 ? (s32)(u8)(SOUNDER_FULL / frames) : (s32)SOUNDER_FULL;
    bool moving = true;
    if (s.counter == 0 && s.travel == 0) {
        if (prop_playerStands(p)) s.counter = SOUNDER_WAIT;
        else moving = false;
    }
    if (s.counter > 0 && s.travel < SOUNDER_FULL) {
        s.travel = s.travel + step > SOUNDER_FULL ? SOUNDER_FULL : s.travel + step;
        // Refilled during the slide out, so the full wait begins on arrival.
        s.counter = SOUNDER_WAIT;
        sounder_startLoop(p, s);
    } else if (s.counter > 0) {
        sounder_stopLoop(p, s);
        s.counter--;
    } else if (s.counter == 0 && moving) {
        s.travel -= step;
        sounder_startLoop(p, s);
        if (s.travel <= 0) {
            s.travel = 0;
            sounder_stopLoop(p, s);
            s.counter = -SOUNDER_WAIT;
        }
    } else if (s.counter < 0) {
        s.counter++;
        moving = false;
    }
    s32 moved[3] = {0, 0, 0};
    if (moving) {
        for (s32 k = 0; k < 3; k++) {
            // Computed from the home position, so rounding does not add up over many slides.
            s32 now = s.home[k] + offset[k] * s.travel / SOUNDER_FULL;
            moved[k] = now - p->position[k];
            p->position[k] = (s16)now;
        }
    }
    prop_setMotion(p, moved[0], moved[1], moved[2]);
    sounder_write(p, s);
}
