// Colour slots: up to five animated colours a level registers. Each blends
// colour A into colour B by a level 0..1 that the level's code sets or the
// slot animates itself (a sine pulse, a fixed flicker rhythm or a random
// fade). The level-effect update animates them once a frame outside
// multiplayer; the level load clears them. Also the ambient pulse task.
#pragma once

#include <cstddef>

#include "port.h"

struct TimedTask;

enum : s32 {
    COLOURSLOT_COUNT = 5,
    COLOURSLOT_FLICKER_STEPS = 7,
    AMBIENT_PULSE_UPDATE = 45,   // timed-task update handler
};

enum : u32 {
    COLOURSLOT_SET = 0,          // the level is set from outside
    COLOURSLOT_PULSE = 1,
    COLOURSLOT_FLICKER = 2,
    COLOURSLOT_RANDOM_FADE = 3,
};

struct ColourSlot {
    u8 colourA[3];      // 0: at level 0
    u8 colourB[3];      // 3: at level 1
    u8 current[3];      // 6
    u8 pad9[3];
    float level;        // 12: 0..1
    u32 mode;           // 16: COLOURSLOT_*
    float speed;        // 20: phase speed (pulse) or level change per tick (fade)
    u32 spare;          // 24
    union {             // 28
        float phase;    // pulse: radians
        u32 step;       // flicker: 0..7; fade: sub-state 0..3
    };
    union {             // 32
        s32 ticks;      // flicker timer; fade hold
        float target;   // fade: the level it moves to
    };
};
static_assert(sizeof(ColourSlot) == 36);
static_assert(offsetof(ColourSlot, level) == 12);
static_assert(offsetof(ColourSlot, mode) == 16);
static_assert(offsetof(ColourSlot, step) == 28);
static_assert(offsetof(ColourSlot, ticks) == 32);

// The ambient pulse task's data.
struct AmbientPulse {
    float base[3];
    float amplitude[3];
    float phase[3];
    float speed[3];     // radians per unit of frame time
};
static_assert(sizeof(AmbientPulse) == 48);

extern ColourSlot colourslot_slots[COLOURSLOT_COUNT];
extern s32 colourslot_count;
extern const u8 FlickerOffTimes[COLOURSLOT_FLICKER_STEPS];

// The slot number, or -1 when five slots exist.
s32 colourslot_add(s32 mode, s32 r, s32 g, s32 b, float speed, s32 r2, s32 g2, s32 b2);
void colourslot_reset();
void colourslot_getColour(s32 slot, s32* r, s32* g, s32* b);
// The slot's level; a slot number outside the live slots gives 0.
float colourslot_getLevel(s32 slot);
void colourslot_setLevel(s32 slot, float level);
void colourslot_update();
void ambient_pulseUpdate(TimedTask* task);
