// The fixed-point vertex wave deformers, not built yet. Each writes a deformed
// copy of a list of 16-byte vertices; params points at a wave record's
// parameters from its falloff field on.
#pragma once

#include "port.h"

void vtxWave_radial(u8* out, s32 count, const void* params, const u8* phases, const u8* source);
void vtxWave_radialScaled(u8* out, s32 count, const void* params, const u8* phases, const float* amplitudes,
                          const u8* source);
void vtxWave_axes(u8* out, s32 count, const void* params, const u8* axes, const u8* phases, const u8* source);
void vtxWave_axesScaled(u8* out, s32 count, const void* params, const u8* axes, const u8* phases,
                        const float* amplitudes, const u8* source);
void vtxWave_directional(u8* out, s32 count, const void* params, const u8* directions, const u8* phases,
                         const float* amplitudes, const u8* source);
