// Per vertex: t = (phase_i - (wave phase >> 4)) & 0xFF as a byte angle,
// c = cos t from the quarter-wave table, k = A·c to the nearest integer (ties
// to even; -1 when outside the 32-bit range), y = source y + k. The wave's
// phase moves by its step once a pass, after all vertices.
#include "game/core/wave.h"

#include <cstring>

#include "game/core/math_convert.h"
#include "game/core/math_trig.h"

namespace {

enum : u32 {
    WAVE_VERTEX_SIZE = 16,
    WAVE_VERTEX_Y = 2,
    WAVE_VERTEX_COLOUR = 12,  // colour or normal bytes 12 to 14
    WAVE_PHASE_MASK = 0xFFF,
};

// Swings are scaled by c in 1/1024 steps.
const float WAVE_COLOUR_SCALE = 1024.0f;
const float WAVE_NORMAL_SCALE = 127.0f;
// The slope's byte angle: 64 (a quarter turn) times the wave's sine.
const float WAVE_SLOPE_SCALE = 64.0f;

u32 wave_angle(const WaveState* wave, const u8* phases, s32 i) {
    return (u32)(phases[i] - (wave->phase >> 4)) & 0xFF;
}

// A·c rounded to the nearest integer, -1 outside the 32-bit range.
s32 wave_offset(float a, float c) {
    float v = a * c;
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return -1;
    return math_roundToInt(v);
}

void wave_writeY(u8* dst, const u8* src, s32 i, s32 k) {
    s16 y;
    memcpy(&y, src + i * WAVE_VERTEX_SIZE + WAVE_VERTEX_Y, 2);
    y = (s16)(y + k);
    memcpy(dst + i * WAVE_VERTEX_SIZE + WAVE_VERTEX_Y, &y, 2);
}

void wave_writeColour(u8* dst, s32 i, const WaveColour* colour, float c) {
    s32 scaled = math_roundToInt(c * WAVE_COLOUR_SCALE);
    u8* out = dst + i * WAVE_VERTEX_SIZE + WAVE_VERTEX_COLOUR;
    for (s32 ch = 0; ch < 3; ch++) out[ch] = (u8)(colour->channel[2 * ch] + ((colour->channel[2 * ch + 1] * scaled) >> 10));
}

void wave_writeBaseColour(u8* dst, s32 i, const WaveColour* colour) {
    u8* out = dst + i * WAVE_VERTEX_SIZE + WAVE_VERTEX_COLOUR;
    for (s32 ch = 0; ch < 3; ch++) out[ch] = (u8)colour->channel[2 * ch];
}

// The normal tilted by the wave's slope at t.
void wave_writeNormal(u8* dst, s32 i, u32 t) {
    u32 slope = (u32)math_truncToInt(WAVE_SLOPE_SCALE * math_sinByte(t)) & 0xFF;
    u8* out = dst + i * WAVE_VERTEX_SIZE + WAVE_VERTEX_COLOUR;
    out[0] = (u8)(s8)math_truncToInt(WAVE_NORMAL_SCALE * math_sinByte(slope));
    out[1] = (u8)(s8)math_truncToInt(WAVE_NORMAL_SCALE * math_cosByte(slope));
}

void wave_advance(WaveState* wave) { wave->phase = (u16)((wave->phase + wave->step) & WAVE_PHASE_MASK); }

enum WaveMember { WAVE_PLAIN, WAVE_COLOUR, WAVE_NORMAL };

// One pass of a member; amplitudes null means the wave's own amplitude.
void wave_pass(u8* dst, const u8* src, s32 n, WaveState* wave, const u8* phases, const float* amplitudes,
               const WaveColour* colour, WaveMember member) {
    for (s32 i = 0; i < n; i++) {
        u32 t = wave_angle(wave, phases, i);
        float c = math_cosByte(t);
        float a = amplitudes != nullptr ? amplitudes[i] : wave->amplitude;
        bool still = amplitudes != nullptr && a <= 0.0f;
        wave_writeY(dst, src, i, still ? 0 : wave_offset(a, c));
        if (member == WAVE_COLOUR) {
            if (still)
                wave_writeBaseColour(dst, i, colour);
            else
                wave_writeColour(dst, i, colour, c);
        } else if (member == WAVE_NORMAL && !still) {
            wave_writeNormal(dst, i, t);
        }
    }
    wave_advance(wave);
}

}  // namespace

void wave_deformHeights(u8* dst, const u8* src, s32 n, WaveState* wave, const u8* phases, const float* amplitudes) {
    wave_pass(dst, src, n, wave, phases, amplitudes, nullptr, WAVE_PLAIN);
}

void wave_deformUniform(u8* dst, const u8* src, s32 n, WaveState* wave, const u8* phases) {
    wave_pass(dst, src, n, wave, phases, nullptr, nullptr, WAVE_PLAIN);
}

void wave_deformUniformColour(u8* dst, const u8* src, s32 n, WaveState* wave, const u8* phases,
                              const WaveColour* colour) {
    wave_pass(dst, src, n, wave, phases, nullptr, colour, WAVE_COLOUR);
}

void wave_deformHeightsColour(u8* dst, const u8* src, s32 n, WaveState* wave, const u8* phases,
                              const float* amplitudes, const WaveColour* colour) {
    wave_pass(dst, src, n, wave, phases, amplitudes, colour, WAVE_COLOUR);
}

void wave_deformHeightsNormal(u8* dst, const u8* src, s32 n, WaveState* wave, const u8* phases,
                              const float* amplitudes) {
    wave_pass(dst, src, n, wave, phases, amplitudes, nullptr, WAVE_NORMAL);
}

// ---- The props' entry points ----

static const WaveColour* wave_colourOf(const u8* axes) {
    static_assert(sizeof(WaveColour) == 6);
    return (const WaveColour*)axes;
}

void vtxWave_radial(u8* out, s32 count, WaveState* wave, const u8* phases, const u8* source) {
    wave_deformUniform(out, source, count, wave, phases);
}

void vtxWave_radialScaled(u8* out, s32 count, WaveState* wave, const u8* phases, const float* amplitudes,
                          const u8* source) {
    wave_deformHeights(out, source, count, wave, phases, amplitudes);
}

void vtxWave_axes(u8* out, s32 count, WaveState* wave, const u8* axes, const u8* phases, const u8* source) {
    wave_deformUniformColour(out, source, count, wave, phases, wave_colourOf(axes));
}

void vtxWave_axesScaled(u8* out, s32 count, WaveState* wave, const u8* axes, const u8* phases,
                        const float* amplitudes, const u8* source) {
    wave_deformHeightsColour(out, source, count, wave, phases, amplitudes, wave_colourOf(axes));
}

void vtxWave_directional(u8* out, s32 count, WaveState* wave, const u8* directions, const u8* phases,
                         const float* amplitudes, const u8* source) {
    wave_deformHeightsNormal(out, source, count, wave, phases, amplitudes);
    // The tilt lies along each vertex's own direction: the horizontal part
    // of the normal is turned from x toward z by the direction byte.
    for (s32 i = 0; i < count; i++) {
        if (amplitudes[i] <= 0.0f) continue;
        u8* n = out + i * WAVE_VERTEX_SIZE + WAVE_VERTEX_COLOUR;
        float h = (float)(s8)n[0];
        n[0] = (u8)(s8)math_truncToInt(h * math_cosByte(directions[i]));
        n[2] = (u8)(s8)math_truncToInt(h * math_sinByte(directions[i]));
    }
}
