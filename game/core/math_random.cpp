#pragma GCC optimize("fp-contract=off")

#include "game/core/math_random.h"

#include "game/core/math_convert.h"
#include "game/flow/lifecycle.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

u64 math_randomState = 0xAB8D9F7781280783ull;
// Its starting value comes with the game's data image.
GAME_DATA u32 math_randomStepState;

// One step: the 33-bit value rotated right by one place, the old low word
// shifted left by 12 mixed in, then the result's bits 20-31 folded into its
// low 12 bits. The high word that is stored is 0 or 1.
static inline u32 math_randomNext() {
    u32 lo = (u32)math_randomState;
    u32 b32 = (u32)(math_randomState >> 32) & 1;
    u32 tLo = (b32 << 31) | (lo >> 1);
    u32 tHi = lo & 1;
    tLo ^= lo << 12;
    u32 sLo = tLo ^ ((tLo >> 20) & 0xFFF);
    math_randomState = (u64)tHi << 32 | sLo;
    return sLo;
}

u32 math_random() { return math_randomNext(); }

u32 math_randomAlt() { return math_randomNext(); }

float math_randomFloat() {
    u32 v = math_randomNext() & 0xFFFF;
    return (float)(s32)v * math_floatFromBits(0x37800080u);  // 1/65535 in single precision
}

void math_randomSeed(s32 seed) { math_randomState = (u64)(s64)seed + 1; }

u32 math_randomStep() {
    u32 x = math_randomStepState;
    x = ((4 * x + 2) * (4 * x + 3)) >> 2;
    math_randomStepState = x;
    return x;
}

// Colour set n of the game's colour-set table (four RGB triples a set, 12
// bytes): its contents are not known, so no set (null).
static const u8* math_colourSet(s16) { return (const u8*)(uintptr_t)port_left_out("math_colourSet"); }

// One of the four colours of a colour set, chosen by the low 2 bits of a
// draw; the draw is made even without the table, so that the sequence stays
// in step. Without a set the colour is white.
void math_randomColour(s16 set, u8* r, u8* g, u8* b) {
    u32 k = port_traced_random_next() & 3;
    const u8* colours = math_colourSet(set);
    if (colours == nullptr) {
        *r = *g = *b = 255;
        return;
    }
    *r = colours[k * 3], *g = colours[k * 3 + 1], *b = colours[k * 3 + 2];
}

void math_randomTimerStep(float* timer, float* target, float* value, float maxInterval, float lo, float mid,
                          float hi, float rate) {
    *timer -= game_frameTime;
    if (*timer < 0.0f) {
        *timer = port_traced_random_float() * maxInterval;
        if ((port_traced_random_next() & 3) != 0)
            *target = lo + (mid - lo) * port_traced_random_float();
        else
            *target = mid + (hi - mid) * port_traced_random_float();
    }
    *value += (*target - *value) * rate;
}
