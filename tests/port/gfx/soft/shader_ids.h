// Combiner ids that the rasteriser tests draw with, and the shader record
// the rasteriser makes of one.
#pragma once

#include "gfx/soft/soft_shader.h"

// Colour (texel - 0) * constant 1 + 0, alpha the same.
const u32 TEXEL_TIMES_CONST = 5 | 1 << 6 | 5 << 12 | 1 << 18;
// Colour and alpha from the constant alone.
const u32 CONST_ONLY = 1 | 1 << 12;

// A shader record for the combiner id, with the flag bytes of its inputs.
inline SoftShaderRecord record_for(u32 cc_id) {
    SoftShaderRecord r;
    gfx_soft_describe_shader(&r, cc_id);
    return r;
}
