// Texture coordinates of a vertex list turned about the middle of the texture.

#include "game/Effects/Splat/vtx_texcoords.h"

#include <cmath>
#include <cstring>

#include "game/core/math_convert.h"
#include "game/core/math_trig.h"

// Rotates stored texture coordinates and writes them into packed vertices, reading from a separate
// source list so that repeated turns don't add up rounding errors.
enum : s32 { VTX_SIZE = 16, VTX_S = 8, VTX_T = 10, VTX_TEXEL = 32 };

void vtx_rotateTexCoords(u8* vertices, const s16* sourceST, s32 count, s32 width, float angleDegrees, s32 height) {
    float a = angleDegrees * MATH_DEG_TO_RAD;
    float c = cosf(a), s = sinf(a);
    // The halving is done in integers: a width of 33 gives a centre of 16 x 32 = 512.
    float cs = (float)(width / 2 * VTX_TEXEL), ct = (float)(height / 2 * VTX_TEXEL);
    for (s32 i = 0; i < count; i++) {
        float ds = (float)sourceST[2 * i] - cs;
        float dt = (float)sourceST[2 * i + 1] - ct;
        s16 out[2] = {(s16)math_truncToInt(ds * c - dt * s + cs), (s16)math_truncToInt(dt * c + ds * s + ct)};
        memcpy(vertices + VTX_SIZE * i + VTX_S, &out[0], 2);
        memcpy(vertices + VTX_SIZE * i + VTX_T, &out[1], 2);
    }
}
