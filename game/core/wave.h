// Vertex wave deformers: water surfaces and flags rewrite the vertices of a
// display-list vertex buffer every frame from an untouched copy, each vertex
// raised by a cosine wave and, by member, its colour or normal following it.
#pragma once

#include <cstddef>

#include "port.h"

// phase: 12 bits in a 16-bit field (kept modulo 4096); step: added once a
// pass; amplitude: the uniform members' height swing.
struct WaveState {
    u16 phase;
    s8 step;
    u8 pad;
    float amplitude;
};
static_assert(sizeof(WaveState) == 8);
static_assert(offsetof(WaveState, amplitude) == 4);

// Base colour and swing per channel, in the order r, dr, g, dg, b, db.
struct WaveColour {
    s8 channel[6];
};

// Each member reads vertex i of src (16-byte N64 vertices) and writes the
// same vertex of dst: y (second field) and, where stated, bytes 12 to 14.
// phases holds a byte per vertex (its place along the wave); amplitudes a
// float per vertex (0 or less: the vertex does not move).
void wave_deformHeights(u8* dst, const u8* src, s32 n, WaveState* wave, const u8* phases, const float* amplitudes);
void wave_deformUniform(u8* dst, const u8* src, s32 n, WaveState* wave, const u8* phases);
void wave_deformUniformColour(u8* dst, const u8* src, s32 n, WaveState* wave, const u8* phases,
                              const WaveColour* colour);
void wave_deformHeightsColour(u8* dst, const u8* src, s32 n, WaveState* wave, const u8* phases,
                              const float* amplitudes, const WaveColour* colour);
void wave_deformHeightsNormal(u8* dst, const u8* src, s32 n, WaveState* wave, const u8* phases,
                              const float* amplitudes);

// The deformers as the props' wave records call them: each writes vertex i of
// out from vertex i of source and moves the wave's phase once.
//   radial        uniform heights
//   radialScaled  per-vertex heights
//   axes          uniform heights with colour (the six bytes r, dr, g, dg, b, db)
//   axesScaled    per-vertex heights with colour
//   directional   per-vertex heights with the normal tilted by the slope,
//                 its horizontal part turned to the vertex's direction byte
void vtxWave_radial(u8* out, s32 count, WaveState* wave, const u8* phases, const u8* source);
void vtxWave_radialScaled(u8* out, s32 count, WaveState* wave, const u8* phases, const float* amplitudes,
                          const u8* source);
void vtxWave_axes(u8* out, s32 count, WaveState* wave, const u8* axes, const u8* phases, const u8* source);
void vtxWave_axesScaled(u8* out, s32 count, WaveState* wave, const u8* axes, const u8* phases,
                        const float* amplitudes, const u8* source);
void vtxWave_directional(u8* out, s32 count, WaveState* wave, const u8* directions, const u8* phases,
                         const float* amplitudes, const u8* source);
