// The wobbling particles' oscillators. See wobble.h.
#include "game/Effects/Bubbles/wobble.h"

#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"

namespace {

enum : s32 { QUARTER_TURN = 64 };

// For a = 0 the cosine is asked for -64, so it needs the wrapped form, which accepts angles
// outside 0 to 255.
float sinByte(u8 a) { return math_cosByteWrapped((s32)a - QUARTER_TURN); }

void step(u8* phase, const u8* rate) {
    // The cast to u8 is the wrap to one turn: 250 plus 2 ticks at rate 8 is 266, stored as 10.
    for (s32 i = 0; i < 2; i++) phase[i] = (u8)(phase[i] + game_frameTicks * rate[i]);
}

void breathe(float base, u8* phase, const u8* rate, const float* amp, WobbleBody* b) {
    step(phase, rate);
    b->sizeX = base + sinByte(phase[0]) * amp[0];
    b->sizeY = base + sinByte(phase[1]) * amp[1];
}

}  // namespace

s32 bubble_wobbleStep(WobbleData* w, WobbleBody* b) {
    breathe(w->baseSize, w->sizePhase, w->sizeRate, w->sizeAmp, b);
    float v = b->velocity.y;
    // A body that is not rising keeps its last sway offset and phases, so it does not jump when it
    // rises again.
    if (v > 0.0f) {
        // The cap is written back, so it limits the climb itself as well as the sway.
        if (v > w->swayLimit) v = b->velocity.y = w->swayLimit;
        step(w->swayPhase, w->swayRate);
        b->sway.x = sinByte(w->swayPhase[0]) * w->swayAmp[0] * v * w->swayScale;
        b->sway.z = sinByte(w->swayPhase[1]) * w->swayAmp[1] * v * w->swayScale;
    }
    return !((b->flags & WOBBLE_END_AT_CEILING) && b->position.y + b->sway.y > w->ceiling);
}

void bubble_driftStep(DriftWobbleData* w, WobbleBody* b) {
    // Samples before stepping, the reverse of breathe, so the first frame shows the starting
    // phases.
    b->sizeX = w->baseSize + sinByte(w->sizePhase[0]) * w->sizeAmp[0];
    b->sizeY = w->baseSize + sinByte(w->sizePhase[1]) * w->sizeAmp[1];
    b->sway.x = sinByte(w->swayPhase[0]) * w->swayAmp[0];
    b->sway.z = sinByte(w->swayPhase[1]) * w->swayAmp[1];
    step(w->sizePhase, w->sizeRate);
    step(w->swayPhase, w->swayRate);
    // Damping once per tick keeps the slowdown independent of frame length: 0.9 over two ticks
    // gives 0.81.
    for (u32 t = 0; t < game_frameTicks; t++) {
        b->velocity.x *= w->damping;
        b->velocity.y *= w->damping;
        b->velocity.z *= w->damping;
    }
}

void vent_swingStep(SwingWobbleData* w, WobbleBody* b) {
    breathe(w->baseSize, w->sizePhase, w->sizeRate, w->sizeAmp, b);
    w->spin += w->spinSpeed * game_frameTime;
    while (w->spin >= MATH_TWO_PI) w->spin -= MATH_TWO_PI;
    while (w->spin < 0.0f) w->spin += MATH_TWO_PI;
    float s = math_sinf(w->spin);
    // The axis need not be a unit vector: its length is the reach of the swing.
    b->sway = {w->axis.x * s, w->axis.y * s, w->axis.z * s};
}
