// The game's random numbers: a shift-register generator with a 33-bit state
// that draws every random decision, and a small multiplicative generator of
// its own used by a few modules.
#pragma once

#include "port.h"
#include "port_calltrace.h"

enum : u32 {
    MATH_RANDOM_LEVEL_SEED = 0x81280783u,  // the fixed seed of the front end's page 2
};

// The generator's state (the port's own data): only the low 33 bits matter
// after a step; bit 32 is bit 0 of the high word.
extern u64 math_randomState;
// The second generator's state word (the game's).
extern u32 math_randomStepState;

u32 math_random();
u32 math_randomAlt();
float math_randomFloat();
void math_randomSeed(s32 seed);
u32 math_randomStep();
void math_randomColour(s16 set, u8* r, u8* g, u8* b);
void math_randomTimerStep(float* timer, float* target, float* value, float maxInterval, float lo, float mid,
                          float hi, float rate);

// Draws for game code: every one goes through the traced calls, so the call
// trace sees each draw in the game's order.
// A whole number in 0 .. n - 1.
static inline u32 math_randomBelow(u32 n) { return port_traced_random_next() % n; }
// base + a whole number in 0 .. range (range + 1 values).
static inline s32 math_randomRange(s32 base, s32 range) {
    return base + (s32)(port_traced_random_next() % (u32)(range + 1));
}
// A whole number in 0 .. range; a negative range draws nothing and gives 0.
static inline s32 math_randomUpTo(s32 range) { return range < 0 ? 0 : math_randomRange(0, range); }
// A float in 0 .. 1.
static inline float math_randomUnit() { return port_traced_random_float(); }
