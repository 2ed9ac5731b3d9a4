// Colour slots and the ambient pulse. See colourslot.h.
#include "game/Effects/ColourSlot/colourslot.h"

#include <cstring>

#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "port_ram.h"

// Animates a small table of two-colour blends and, separately, a pulsing ambient light.
// colourslot_add claims the next slot, colourslot_count marks where the live ones end, and
// colourslot_reset empties the table, so slot numbers from before a reset no longer hold. In
// colourslot_update the slot's mode moves its level, then blend turns the level into the current
// colour that colourslot_getColour reads. A level passed to colourslot_setLevel therefore reaches
// the colour at the next update. ambient_pulseUpdate uses none of the slots, but colourslot_reset
// installs it.
GAME_BSS2 ColourSlot colourslot_slots[COLOURSLOT_COUNT];
GAME_BSS2 s32 colourslot_count;

// Off times of the flicker rhythm, in frame ticks; each is followed by the
// same short on time.
const u8 FlickerOffTimes[COLOURSLOT_FLICKER_STEPS] = {6, 100, 6, 40, 55, 6, 90};

namespace {


enum : s32 {
    FLICKER_ON_TICKS = 8,
    FLICKER_STEPS = 8,          // the seven off times, then the long pause
    FLICKER_LONG_PAUSE = 60,
    FADE_HOLD_MIN = 30,
    FADE_HOLD_SPREAD = 30,
};

enum : u32 {
    FADE_RISING = 0,
    FADE_HOLDING = 1,
    FADE_FALLING = 2,
    FADE_HOLDING_DARK = 3,
};

// The -1 that colourslot_add returns for a full table fails this test too.
bool live(s32 slot) { return slot >= 0 && slot < colourslot_count; }

// The second generator's values are taken as signed numbers.
// The small second generator, read as a signed number (the shared draws use the traced one).
s32 randomStep() { return (s32)math_randomStep(); }
bool randomBit() { return (randomStep() & 1) != 0; }
// The C++ remainder keeps the sign, so it lies in -29..29 and a hold lasts 1 to 59 ticks.
s32 holdTicks() { return FADE_HOLD_MIN + randomStep() % FADE_HOLD_SPREAD; }

void pulse(ColourSlot* c) {
    // Maps the sine's -1..1 to 0..1: phase 0 gives level 0.5, a quarter turn gives 1.
    c->level = (math_sinf(c->phase) + 1.0f) * 0.5f;
    c->phase += c->speed * game_frameTime;
    if (c->phase >= MATH_TWO_PI) c->phase -= MATH_TWO_PI;
}

// On for 8 ticks (timer counting up from -8), then off for the next time of
// the rhythm (timer counting down).
void flicker(ColourSlot* c) {
    s32 ticks = (s32)game_frameTicks;
    if (c->ticks == 0) {
        c->level = 1.0f;
        c->ticks = -FLICKER_ON_TICKS;
    } else if (c->ticks < 0) {
        c->ticks += ticks;
        if (c->ticks >= 0) {
            c->level = 0.0f;
            // The old step indexes the table, so steps 0..6 read the seven off times. Old step 7
            // becomes 8, which takes the long pause and restarts the rhythm.
            u32 old = c->step;
            c->step = old + 1;
            if (c->step < (u32)FLICKER_STEPS) {
                c->ticks = FlickerOffTimes[old];
            } else {
                c->ticks = FLICKER_LONG_PAUSE;
                c->step = 0;
            }
        }
    } else {
        c->ticks -= ticks;
        // Stops at exactly 0, which starts the next flash; a negative value would be taken for an
        // on time in progress.
        if (c->ticks < 0) c->ticks = 0;
    }
}

// ticks and target share storage, so a state holds either a time or a goal, and the target must be
// tested before a hold time is written. A new slot starts rising towards target 0, reaches it at
// once and goes into a hold.
void randomFade(ColourSlot* c) {
    float ticks = (float)game_frameTicks;
    switch (c->step) {
    case FADE_RISING:
        c->level += ticks * c->speed;
        if (c->level >= c->target) {
            c->level = c->target;
            // Full brightness has no hold: the fade turns round at once, towards half or dark.
            if (c->target == 1.0f) {
                c->step = FADE_FALLING;
                c->target = randomBit() ? 0.5f : 0.0f;
            } else {
                c->step = FADE_HOLDING;
                c->ticks = holdTicks();
            }
        }
        break;
    case FADE_HOLDING:
        c->ticks -= (s32)game_frameTicks;
        if (c->ticks <= 0) {
            if (randomBit()) {
                c->step = FADE_RISING;
                c->target = 1.0f;
            } else {
                c->step = FADE_FALLING;
                c->target = 0.0f;
            }
        }
        break;
    case FADE_FALLING:
        c->level -= ticks * c->speed;
        if (c->level <= c->target) {
            c->level = c->target;
            c->step = c->target == 0.0f ? FADE_HOLDING_DARK : FADE_HOLDING;
            c->ticks = holdTicks();
        }
        break;
    case FADE_HOLDING_DARK:
        c->ticks -= (s32)game_frameTicks;
        if (c->ticks <= 0) {
            c->step = FADE_RISING;
            c->target = randomBit() ? 1.0f : 0.5f;
        }
        break;
    default:
        break;
    }
}

// With A = 200, B = 100 and level 0.25 the channel is 200 - 25 = 175; the signed difference lets B
// be the darker colour.
void blend(ColourSlot* c) {
    for (s32 i = 0; i < 3; i++)
        c->current[i] = (u8)(s32)((float)c->colourA[i] + (float)(c->colourB[i] - c->colourA[i]) * c->level);
}

}  // namespace

s32 colourslot_add(s32 mode, s32 r, s32 g, s32 b, float speed, s32 r2, s32 g2, s32 b2) {
    if (colourslot_count >= COLOURSLOT_COUNT) return -1;
    s32 n = colourslot_count++;
    ColourSlot* c = &colourslot_slots[n];
    c->mode = (u32)mode;
    c->colourA[0] = (u8)r;
    c->colourA[1] = (u8)g;
    c->colourA[2] = (u8)b;
    c->colourB[0] = (u8)r2;
    c->colourB[1] = (u8)g2;
    c->colourB[2] = (u8)b2;
    // Makes the colour readable before the first update. The level is not set here and keeps the 0
    // from colourslot_reset.
    memcpy(c->current, c->colourA, 3);
    c->speed = speed;
    c->spare = 0;
    c->step = 0;
    c->ticks = 0;
    return n;
}

void colourslot_reset() {
    memset(colourslot_slots, 0, sizeof colourslot_slots);
    colourslot_count = 0;
    // The level set-ups that follow may start the ambient pulse task.
    task_updateHandlers[AMBIENT_PULSE_UPDATE] = ambient_pulseUpdate;
}

void colourslot_getColour(s32 slot, s32* r, s32* g, s32* b) {
    // The outputs stay untouched for a dead slot, so the caller must give them values first.
    if (!live(slot)) return;
    *r = colourslot_slots[slot].current[0];
    *g = colourslot_slots[slot].current[1];
    *b = colourslot_slots[slot].current[2];
}

float colourslot_getLevel(s32 slot) { return live(slot) ? colourslot_slots[slot].level : 0.0f; }

void colourslot_setLevel(s32 slot, float level) {
    if (!live(slot)) return;
    if (level < 0.0f) level = 0.0f;
    if (level > 1.0f) level = 1.0f;
    colourslot_slots[slot].level = level;
}

void colourslot_update() {
    for (s32 n = 0; n < colourslot_count; n++) {
        ColourSlot* c = &colourslot_slots[n];
        switch (c->mode) {
        case COLOURSLOT_PULSE: pulse(c); break;
        case COLOURSLOT_FLICKER: flicker(c); break;
        case COLOURSLOT_RANDOM_FADE: randomFade(c); break;
        default: break;
        }
        blend(c);
    }
}

void ambient_pulseUpdate(TimedTask* task) {
    AmbientPulse* p = (AmbientPulse*)task->data;
    s32 channel[3];
    // Base plus or minus amplitude must stay within 0..255, since the u8 cast would wrap 260 to 4.
    for (s32 i = 0; i < 3; i++) channel[i] = (u8)(s32)(p->base[i] + math_sinf(p->phase[i]) * p->amplitude[i]);
    lighting_offerAmbient(channel[0], channel[1], channel[2], 0);
    for (s32 i = 0; i < 3; i++) p->phase[i] = math_wrapRadians(p->phase[i] + p->speed[i] * game_frameTime);
}
