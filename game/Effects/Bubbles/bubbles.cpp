// The head-joint bubble stream's wave. See bubbles.h.
#include "game/Effects/Bubbles/bubbles.h"

#include "game/Effects/joint_pair.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"

namespace {

enum : s32 { QUARTER_TURN = 64, ANGLE_SHIFT = 16 };

BubbleWave* waveOf(JointPairEmitter* e) { return (BubbleWave*)e->extra; }

}  // namespace

s32 bubbles_restartWave(JointPairEmitter* emitter) {
    waveOf(emitter)->phase = 0;
    return 1;
}

float bubbles_waveRate(JointPairEmitter* emitter) {
    BubbleWave* w = waveOf(emitter);
    float rate = w->base + w->amplitude * math_cosByteWrapped((w->phase >> ANGLE_SHIFT) - QUARTER_TURN);
    w->phase += w->phaseStep * (s32)game_frameTicks;
    return rate;
}
