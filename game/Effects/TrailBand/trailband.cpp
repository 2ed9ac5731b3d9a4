// The band writer shared by the character trails. See trailband.h.
#include "game/Effects/TrailBand/trailband.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/math_convert.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/frontend/sprite.h"
#include "game/objects/frame_blocks.h"
#include "game/player/player_camera.h"

namespace {

// Builds camera-facing bands of vertex pairs together with the display list commands that draw
// them. A streak takes a frame block, sets its texture and render state, widens each point into
// two vertices on opposite sides, and hands the pairs to trailband_drawPairs. There they are
// copied side by side into the block, with one four-vertex load per segment. The commands hold
// addresses inside the block, so its contents must stay in place until the list has been drawn.
enum : s32 {
    STREAK_TEXTURE_ROW = 31,
    STREAK_LOAD_MODE = 3,
    STREAK_COMBINE_PRESET = 78,
    STREAK_RENDER_PRESET = 3,
    STREAK_T_OUTER = 0x7FF,
};
constexpr u32 STREAK_GEOMETRY_SET = 0x200005;
constexpr u32 STREAK_GEOMETRY_CLEAR = 0x1F0600;
constexpr u32 STREAK_OTHER_HIGH = 0x82CA0;

// Loads the newer pair as vertices 0 and 1 and the pair stored right after it as 2 and 3. The
// triangle bytes hold twice the vertex number, so 00 02 04 and 02 06 04 mean 0-1-2 and 1-3-2, two
// halves of a quad sharing the edge 1-2.
DisplayListCommand* segment(DisplayListCommand* gfx, const u8* newerPair, bool useTri2) {
    gfx = dl_emit(gfx, dl_word(DL_OP_VTX, 0x004008), (u32)(uintptr_t)newerPair);
    if (useTri2) return dl_emit(gfx, dl_word(DL_OP_TRI2, 0x000204), 0x00020604);
    gfx = dl_emit(gfx, dl_word(DL_OP_TRI1, 0x000204), 0);
    return dl_emit(gfx, dl_word(DL_OP_TRI1, 0x020604), 0);
}

}  // namespace

// The count of pairs written is also the next free place, so written - 2 is the newer end of the
// segment just completed. With P0, P1 (wraps) and P2 the block receives P0, lowered P1, plain P1,
// P2, and the segments start at places 0 and 2. With maxPairs 3 only the first segment is drawn.
DisplayListCommand* trailband_drawPairs(DisplayListCommand* gfx, u8* block, s32 maxPairs, const TrailBandPair* pairs,
                                        s32 n, s32 wrapField, s32 drop, bool useTri2) {
    s32 written = 0;
    auto put = [&](const TrailBandPair& p, bool lowered) {
        if (written >= maxPairs) return false;
        EffectVertex* v = (EffectVertex*)(block + written * TRAILBAND_PAIR_BYTES);
        memcpy(v, p.v, sizeof p.v);
        if (lowered)
            for (s32 k = 0; k < 2; k++) {
                if (wrapField == TRAILBAND_WRAP_S)
                    v[k].s = (s16)(v[k].s - drop);
                else
                    v[k].t = (s16)(v[k].t - drop);
            }
        written++;
        return true;
    };
    if (n < 2 || !put(pairs[0], false)) return gfx;
    for (s32 i = 1; i < n; i++) {
        if (pairs[i].wraps) {
            if (!put(pairs[i], true)) break;
            gfx = segment(gfx, block + (written - 2) * TRAILBAND_PAIR_BYTES, useTri2);
            if (!put(pairs[i], false)) break;
        } else {
            if (!put(pairs[i], false)) break;
            gfx = segment(gfx, block + (written - 2) * TRAILBAND_PAIR_BYTES, useTri2);
        }
    }
    return gfx;
}

// The cross product is perpendicular to both the band and the line of sight. With the band along
// x, the sight along z and halfWidth 5 the side is (0, -5, 0).
Vec3f trailband_facingSide(const Vec3f& newer, const Vec3f& older, const Vec3f& p, const Vec3f& eye, float halfWidth) {
    Vec3f a = {newer.x - older.x, newer.y - older.y, newer.z - older.z};
    Vec3f b = {p.x - eye.x, p.y - eye.y, p.z - eye.z};
    Vec3f c = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    float len = sqrtf(c.x * c.x + c.y * c.y + c.z * c.z);
    if (len == 0.0f) return {0.0f, 0.0f, 0.0f};
    float k = halfWidth / len;
    return {c.x * k, c.y * k, c.z * k};
}

// The colour and alpha are left untouched, so the caller has to fill them.
void trailband_vertex(EffectVertex* v, float x, float y, float z, s32 s, s32 t) {
    v->x = (s16)math_truncToInt(x);
    v->y = (s16)math_truncToInt(y);
    v->z = (s16)math_truncToInt(z);
    v->flag = 0;
    v->s = (s16)s;
    v->t = (s16)t;
}

DisplayListCommand* trailband_drawStreak(DisplayListCommand* gfx, void** frameBlocks, s32 view, s32 capacity,
                                         const TrailBandPoint* points, s32 n, float halfWidth) {
    if (n < 2) return gfx;
    // The local pairs array has this fixed size; the points cut off are the oldest.
    if (n > TRAILBAND_STREAK_POINTS) n = TRAILBAND_STREAK_POINTS;
    const s32 maxPairs = capacity + 5;
    u8* block = (u8*)fxutil_getFrameBlock(frameBlocks, view, maxPairs * TRAILBAND_PAIR_BYTES, nullptr);
    if (block == nullptr) return gfx;
    u8 sync = 0;
    const SpriteInfo* info = quad_spriteInfo(STREAK_TEXTURE_ROW);
    if (info != nullptr)
        gfx = dl_setTexture(gfx, info, 0, 0, 0, 0, STREAK_TEXTURE_ROW, 6, nullptr, &sync, STREAK_LOAD_MODE);
    gfx = dl_setEnvColour(gfx, 255, 255, 255, 255, &sync);
    gfx = dl_setCombinePreset(gfx, STREAK_COMBINE_PRESET, &sync);
    gfx = dl_setGeometryMode(gfx, STREAK_GEOMETRY_SET, STREAK_GEOMETRY_CLEAR);
    gfx = dl_setOtherMode(gfx, STREAK_OTHER_HIGH | (info != nullptr ? sprite_paletteMode : 0u),
                          renderPreset_mode(STREAK_RENDER_PRESET), &sync);
    const float* e = player_getPosition(view);
    const Vec3f eye = {e[0], e[1], e[2]};
    TrailBandPair pairs[TRAILBAND_STREAK_POINTS];
    for (s32 i = 0; i < n; i++) {
        const Vec3f& p = points[i].position;
        const Vec3f& newer = points[i == 0 ? 0 : i - 1].position;
        // The first point has no newer neighbour and borrows the direction from point 1 to point
        // 0, which the test for n < 2 makes valid.
        const Vec3f& older = points[i == 0 ? 1 : i].position;
        const Vec3f side = trailband_facingSide(newer, older, p, eye, halfWidth);
        TrailBandPair& q = pairs[i];
        // Clearing also leaves wraps false, so each point takes one place in the block and the
        // drop of 0 passed below is not used.
        memset(&q, 0, sizeof q);
        trailband_vertex(&q.v[0], p.x + side.x, p.y + side.y, p.z + side.z, points[i].s, 0);
        trailband_vertex(&q.v[1], p.x - side.x, p.y - side.y, p.z - side.z, points[i].s, STREAK_T_OUTER);
        for (s32 k = 0; k < 2; k++) q.v[k].r = q.v[k].g = q.v[k].b = 255, q.v[k].a = points[i].alpha;
    }
    return trailband_drawPairs(gfx, block, maxPairs, pairs, n, TRAILBAND_WRAP_S, 0, false);
}
