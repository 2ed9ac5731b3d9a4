// The camera-facing band that the liquid effects draw through their points:
// each point gives a vertex pair across the line of sight, and each segment
// one vertex load of the two pairs and two triangles. The pairs live in the
// effect's frame block for the view.
#pragma once

#include <cmath>
#include <cstdint>

#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/math_convert.h"
#include "game/core/math_vec.h"
#include "game/objects/quad.h"
#include "port.h"

enum : s32 { LIQUID_BAND_PAIR = 32 };

// The side vector at p: (newer - older) x (p - camera), scaled to length;
// zero when the cross product is zero.
static inline Vec3f liquid_bandSide(const Vec3f& newer, const Vec3f& older, const Vec3f& p, const float* camera,
                                    float length) {
    Vec3f d = {newer.x - older.x, newer.y - older.y, newer.z - older.z};
    Vec3f c = {p.x - camera[0], p.y - camera[1], p.z - camera[2]};
    Vec3f n = {d.y * c.z - d.z * c.y, d.z * c.x - d.x * c.z, d.x * c.y - d.y * c.x};
    float len = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len == 0.0f) return {0.0f, 0.0f, 0.0f};
    float k = length / len;
    return {n.x * k, n.y * k, n.z * k};
}

struct LiquidBand {
    u8* block;
    s32 pairs;      // written so far
    s32 maxPairs;   // the block's room
    DisplayListCommand* gfx;

    // One vertex pair at p +- side; false when the block is full.
    bool put(const Vec3f& p, const Vec3f& side, s32 s, s32 tPlus, s32 tMinus, s32 alpha) {
        if (pairs >= maxPairs) return false;
        EffectVertex* v = (EffectVertex*)(block + pairs * LIQUID_BAND_PAIR);
        for (s32 k = 0; k < 2; k++) {
            float sign = k == 0 ? 1.0f : -1.0f;
            v[k].x = (s16)math_truncToInt(p.x + sign * side.x);
            v[k].y = (s16)math_truncToInt(p.y + sign * side.y);
            v[k].z = (s16)math_truncToInt(p.z + sign * side.z);
            v[k].flag = 0;
            v[k].s = (s16)s;
            v[k].t = (s16)(k == 0 ? tPlus : tMinus);
            v[k].r = v[k].g = v[k].b = 255;
            v[k].a = (u8)alpha;
        }
        pairs++;
        return true;
    }
    // The quad between pair `from` and the pair after it.
    void segment(s32 from) {
        gfx = dl_emitStripQuad(gfx, block + from * LIQUID_BAND_PAIR);
    }
};
