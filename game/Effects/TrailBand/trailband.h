// The bands that the character trails draw: rows of vertex pairs written
// into a view's frame block, newest first, each two neighbouring pairs
// joined by two triangles. Where the texture coordinate along the band
// wraps between two pairs, the older pair is written twice: the copy that
// closes the segment lowered by a whole texture, the second starting the
// next segment. A pair that would not fit into the block is not written and
// ends the band.
#pragma once

#include "game/core/math_vec.h"
#include "game/objects/quad.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct TrailBandPair {
    EffectVertex v[2];
    bool wraps;   // lower this pair's copy that closes the segment from the newer pair
};

enum : s32 {
    TRAILBAND_PAIR_BYTES = 32,
    TRAILBAND_WRAP_S = 0,    // the lowered field
    TRAILBAND_WRAP_T = 1,
};

// Writes the pairs (newest first) into the block of `maxPairs` pairs and
// the commands that draw them: per segment one vertex load of 4 and either
// two single triangles or one double (useTri2). `drop` is taken off the
// s or t of a wrapping pair's first copy.
DisplayListCommand* trailband_drawPairs(DisplayListCommand* gfx, u8* block, s32 maxPairs, const TrailBandPair* pairs,
                                        s32 n, s32 wrapField, s32 drop, bool useTri2);

// The side of a camera-facing band at p: (newer - older) x (p - eye)
// scaled to halfWidth, zero when the cross product is zero.
Vec3f trailband_facingSide(const Vec3f& newer, const Vec3f& older, const Vec3f& p, const Vec3f& eye, float halfWidth);

// One vertex: the position truncated to integers, flag 0.
void trailband_vertex(EffectVertex* v, float x, float y, float z, s32 s, s32 t);

// One point of a character streak's band.
struct TrailBandPoint {
    Vec3f position;
    s32 s;     // texture coordinate along the band
    u8 alpha;
};

enum : s32 { TRAILBAND_STREAK_POINTS = 41 };

// A streak point's texture coordinate, brought down below half a turn of the
// band's texture (the streaks start their coordinate at -16384).
static inline float trailband_wrapS(float s) {
    while (s > 16384.0f) s -= 32768.0f;
    return s;
}

// The glowing band of the character streaks through points given newest
// first (at most TRAILBAND_STREAK_POINTS): texture row 31, white, combiner
// 78, render preset 3, facing the view's camera with the half width given,
// written into the view's frame block of (capacity + 5) pairs. Fewer than
// two points, or no frame block, draw nothing.
DisplayListCommand* trailband_drawStreak(DisplayListCommand* gfx, void** frameBlocks, s32 view, s32 capacity,
                                         const TrailBandPoint* points, s32 n, float halfWidth);
