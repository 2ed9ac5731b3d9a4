// The effect buses' reverb: per channel a circular delay line and a chain of
// sections, each reading an input and an output tap, mixing feed-forward and
// feedback between them, optionally low-pass filtering and modulating the
// output tap (chorus), and adding the result into the effect's return.
#pragma once

#include <cstddef>

#include "game/sound/synth.h"

struct ChorusState {
    u8 unused0[20];
    s16* state[2];  // the resampler's state, channel 0 and 1 (32 bytes each)
    u8 unused28[8];
    float fraction;
    s32 first;
    u8 unused44[12];
};
static_assert(sizeof(ChorusState) == 56);
static_assert(offsetof(ChorusState, fraction) == 36);

struct ReverbSection {
    s32 inputTap;    // samples back from the newest
    s32 outputTap;
    s16 feedForward;
    s16 feedback;
    s16 gain;        // 0x7FFF = 1.0
    s16 unused14;
    float chorusRate;   // phase step a sample
    float chorusPhase;  // -2..2
    s32 chorusOffset;   // samples
    float chorusDepth;  // samples
    StereoFilter* lowPass;  // or null
    ChorusState* chorus;    // or null
};
static_assert(sizeof(ReverbSection) == 40);
static_assert(offsetof(ReverbSection, chorusRate) == 16);
static_assert(offsetof(ReverbSection, lowPass) == 32);

struct ReverbEffect {
    u32 length;  // of each delay line, samples
    ReverbSection* sections;
    u8 sectionCount;
    u8 unused9[3];
    u8 unused12[20];
    s16* base[2];     // the delay lines
    s16* current[2];  // where this sub-frame's input is written
};
static_assert(sizeof(ReverbEffect) == 48);
static_assert(offsetof(ReverbEffect, base) == 32);
static_assert(offsetof(ReverbEffect, current) == 40);

// The parameter block: section count, delay length, then 8 words a section.
enum : u32 {
    FX_PARAM_HEADER = 2,
    FX_PARAM_SECTION = 8,
    FX_INPUT = 0,
    FX_OUTPUT = 1,
    FX_FEEDBACK = 2,
    FX_FEED_FORWARD = 3,
    FX_GAIN = 4,
    FX_CHORUS_RATE = 5,
    FX_CHORUS_DEPTH = 6,
    FX_LOW_PASS = 7,
    FX_BUS_RESONANCE = 8,  // `synth_setBusFilterParam`
    FX_BUS_CUTOFF = 9,
};

void synth_fxSetParam(ReverbEffect* effect, s32 parameter, const s32* value);
void synth_setFxParam(s32 bus, s32 parameter, const s32* value);
void synth_setBusFilterParam(s32 bus, s32 parameter, const s32* value);
void synth_initPoleFilter(StereoFilter* filter);
