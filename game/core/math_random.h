// The game's random numbers: a shift-register generator with a 33-bit state
// that draws every random decision, and a small multiplicative generator of
// its own used by a few modules.
#pragma once

#include "port.h"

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
