// Textured quads: layouts, life, fading, animation, expiry and drawing.
#include <gtest/gtest.h>

#include <cstring>

#include "game/core/dl_cache.h"
#include "game/core/objsprite.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "game/objects/quad.h"
#include "support/effect_harness.h"

namespace {

// Row 0: 4 frames of 32 x 16; row 1: a row without frames; row 2: 1 frame.
const SpriteInfo g_images[3] = {{0x100, 4, 0, 32, 16, 0, 2}, {0x101, 0, 0, 8, 8, 0, 2}, {0x102, 1, 0, 8, 8, 0, 2}};

struct QuadWorld {
    const SpriteInfo* savedImages = spriteImageTable;
    QuadWorld() {
        fx_resetWorld();
        spriteImageTable = g_images;
    }
    ~QuadWorld() { spriteImageTable = savedImages; }
};

QuadTemplate makeTemplate(u32 flags, s16 life, u8 sprite) {
    QuadTemplate t;
    memset(&t, 0, sizeof t);
    t.flags = flags;
    t.life = life;
    t.spriteId = sprite;
    t.alpha = 255;
    t.brightness = 128;
    t.red = 200, t.green = 100, t.blue = 50, t.colourAlpha = 128;
    t.presets = 25 << 16 | 3;
    return t;
}

Quad* spawnFlat(const QuadTemplate& t, s32 update = 0, s32 expiry = 0) {
    return quad_spawnRotated(&t, nullptr, update, expiry, 0, 0, 0, 10, 10, 0, 0, 8, 255, 0);
}

bool killed(const Quad* q) { return q->head.kind == OBJECT_KIND_KILLED; }

void expectCorner(const Quad* q, s32 i, s32 x, s32 y, s32 z) {
    EXPECT_EQ(q->vertices[i].x, x) << "corner " << i;
    EXPECT_EQ(q->vertices[i].y, y) << "corner " << i;
    EXPECT_EQ(q->vertices[i].z, z) << "corner " << i;
}

TEST(Quad, CreatesWithImageCornersAndLaysFlat) {
    QuadWorld w;
    QuadTemplate t = makeTemplate(0, 0, 0);
    // A quarter turn (byte angle 64): A = (0, 0, hw), B = (-hh, 0, 0).
    Quad* q = quad_spawnRotated(&t, nullptr, 0, 0, 100.5f, 7.9f, -50.5f, 20, 10, 64, 3, 8, 9, 1);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->head.kind, QUAD_KIND);
    EXPECT_EQ(q->head.list, 1);
    EXPECT_EQ(q->head.ownerTag, 9);
    EXPECT_EQ(q->state, 1u);
    expectCorner(q, 0, 90, 7, -30);   // centre + A + B, truncated toward zero
    expectCorner(q, 1, 90, 7, -70);
    expectCorner(q, 2, 110, 7, -70);
    expectCorner(q, 3, 110, 7, -30);
    // Image flags 3 mirror both ways: (S, T), (0, T), (0, 0), (S, 0).
    const s16 st[4][2] = {{1984, 960}, {0, 960}, {0, 0}, {1984, 0}};
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(q->vertices[i].s, st[i][0]);
        EXPECT_EQ(q->vertices[i].t, st[i][1]);
        EXPECT_EQ(q->vertices[i].r, 255);
        EXPECT_EQ(q->vertices[i].a, 255);
    }
    // The late-group flag picks kind 74.
    t.flags = QUAD_LATE_KIND;
    EXPECT_EQ(spawnFlat(t)->head.kind, QUAD_KIND_LATE);
}

TEST(Quad, PlaneSlopesTryTheOrderingsInTurn) {
    // y = 0.5 x + 2 z through the origin; the first ordering has dxA = 0.
    const s16 a[3] = {0, 0, 0}, b[3] = {0, 20, 10}, c[3] = {10, 5, 0};
    const s16* points[3] = {a, b, c};
    float sx = 9, sz = 9;
    EXPECT_EQ(math_planeSlopes(points, nullptr, &sx, &sz), 1);
    EXPECT_FLOAT_EQ(sx, 0.5f);
    EXPECT_FLOAT_EQ(sz, 2.0f);
    const s16 packed[9] = {0, 0, 0, 10, 5, 0, 0, 20, 10};
    EXPECT_EQ(math_planeSlopes(nullptr, packed, &sx, &sz), 1);
    EXPECT_FLOAT_EQ(sx, 0.5f);
    EXPECT_FLOAT_EQ(sz, 2.0f);
    // Three points on one line, or none at all: no plane, both slopes 0.
    const s16 line[9] = {0, 0, 0, 10, 1, 10, 20, 2, 20};
    EXPECT_EQ(math_planeSlopes(nullptr, line, &sx, &sz), 0);
    EXPECT_EQ(sx, 0.0f);
    EXPECT_EQ(sz, 0.0f);
    EXPECT_EQ(math_planeSlopes(nullptr, nullptr, &sx, &sz), 0);
}

TEST(Quad, LaysOnASlopedTriangleAndOnThreePoints) {
    QuadWorld w;
    QuadTemplate t = makeTemplate(0, 0, 255);
    // The triangle lies in the plane y = x: its axes are U = (0, 0, -1) and
    // V = (-1, -1, 0) / sqrt 2, so A = hw U and B = hh V.
    const s16 tri[9] = {0, 0, 0, 100, 100, 0, 0, 0, 100};
    Quad* q = quad_spawnAttached(&t, 0, 0, tri, 50, 50, 50, 20, 10, 0, 0, 0, 255, 0);
    ASSERT_NE(q, nullptr);
    expectCorner(q, 0, 42, 42, 70);  // centre - A + B
    expectCorner(q, 1, 42, 42, 30);  // centre + A + B
    expectCorner(q, 2, 57, 57, 30);  // centre + A - B
    expectCorner(q, 3, 57, 57, 70);  // centre - A - B

    // Without a triangle, on the plane y = 0.5 x: the flat offsets shortened
    // along the slope, y raised by half a unit before truncation.
    const s16 a[3] = {0, 0, 0}, b[3] = {10, 5, 0}, c[3] = {0, 0, 10};
    const s16* points[3] = {a, b, c};
    ASSERT_EQ(quad_layOnSurface(q, points, nullptr, 0, 0, 0, 0, 10, 10), 1);
    expectCorner(q, 0, 8, 4, 10);     // dx = 10 / sqrt 1.25 = 8.94, y = 4.47 + 0.5
    expectCorner(q, 2, -8, -3, -10);  // y = -4.47 + 0.5

    // A degenerate triangle: the spawner kills the new quad and gives none.
    const s16 flat[9] = {0, 0, 0, 0, 0, 0, 5, 5, 5};
    EXPECT_EQ(quad_spawnAt(&t, 0, 0, flat, 0, 0, 0, 10, 10, 0, 0, 0, 0, 0, 255, 0), nullptr);
    ObjectHeader* gone = object_lists.heads[0][OBJECT_KIND_KILLED];
    ASSERT_NE(gone, nullptr);
}

TEST(Quad, TimedLifeSurvivesAtZeroAndExpiresBelow) {
    QuadWorld w;
    game_frameTicks = 2;
    Quad* q = spawnFlat(makeTemplate(QUAD_TIMED, 2, 255));
    quad_update(&q->head, nullptr);
    EXPECT_EQ(q->t.life, 0);
    EXPECT_FALSE(killed(q));
    quad_update(&q->head, nullptr);
    EXPECT_TRUE(killed(q));
    // Update handler 1 fades the last 32 ticks.
    Quad* f = spawnFlat(makeTemplate(QUAD_TIMED, 12, 255), 1);
    quad_update(&f->head, nullptr);
    EXPECT_EQ(f->t.alpha, 80);
}

TEST(Quad, FadesAlphaOrColourAlphaWithLife) {
    QuadWorld w;
    game_frameTicks = 2;
    struct Case {
        u32 flags;
        u8 alpha, colourAlpha;
    } cases[] = {
        {QUAD_FADE_ALPHA, 24, 128},                            // life 8 x rate 3
        {QUAD_FADE_COLOUR_ALPHA, 255, 24},
        {QUAD_FADE_ALPHA | QUAD_FADE_COLOUR_ALPHA, 24, 128},   // only alpha fades
    };
    for (const Case& c : cases) {
        QuadTemplate t = makeTemplate(QUAD_TIMED | c.flags, 10, 255);
        t.fadeStart = 20;
        t.fadeRate = 3;
        Quad* q = spawnFlat(t);
        quad_update(&q->head, nullptr);
        EXPECT_EQ(q->t.alpha, c.alpha) << std::hex << c.flags;
        EXPECT_EQ(q->t.colourAlpha, c.colourAlpha) << std::hex << c.flags;
    }
}

TEST(Quad, AnimationWrapsStopsTurnsAndEnds) {
    QuadWorld w;
    game_frameTicks = 2;
    const s32 max = 4 * 65536 - 1;  // 262143
    struct Case {
        u32 flags;
        s32 pos, speed;
        s32 endPos, endSpeed;
        bool dies;
    } cases[] = {
        {0, max - 1, 1, 1, 1, false},                                // 262144 wraps to 1, not 0
        {0, 1, -1, max - 1, -1, false},
        {QUAD_STOP_AT_LAST, max - 1, 1, max, 0, false},
        {QUAD_STOP_AT_FIRST, 1, -1, 0, 0, false},
        {QUAD_PING_PONG, max - 1, 2, max - 3, -2, false},
        {QUAD_PING_PONG, 1, -2, 3, 2, false},
        {QUAD_END_AT_LAST, max - 1, 1, 0, 0, true},
        {QUAD_END_AT_FIRST, 1, -1, 0, 0, true},
    };
    for (const Case& c : cases) {
        QuadTemplate t = makeTemplate(c.flags, 0, 0);
        t.framePos = c.pos;
        t.frameSpeed = c.speed;
        Quad* q = spawnFlat(t);
        quad_update(&q->head, nullptr);
        EXPECT_EQ(killed(q), c.dies) << std::hex << c.flags;
        if (c.dies) continue;
        EXPECT_EQ(q->t.framePos, c.endPos) << std::hex << c.flags;
        EXPECT_EQ(q->t.frameSpeed, c.endSpeed) << std::hex << c.flags;
    }
    // Speed 0 turns the animation and its end flags off.
    QuadTemplate still = makeTemplate(QUAD_END_AT_LAST, 0, 0);
    still.framePos = max + 5;
    Quad* s = spawnFlat(still);
    quad_update(&s->head, nullptr);
    EXPECT_FALSE(killed(s));
    EXPECT_EQ(s->t.framePos, max + 5);
    // A sprite row without frames does not animate (its wrap would never end).
    QuadTemplate empty = makeTemplate(0, 0, 1);
    empty.frameSpeed = 0x10000;
    Quad* e = spawnFlat(empty);
    quad_update(&e->head, nullptr);
    EXPECT_FALSE(killed(e));
    EXPECT_EQ(e->t.framePos, 0);
}

s32 g_expiryCalls;
s32 g_expiryResult;
s32 testExpiry(Quad*) {
    g_expiryCalls++;
    return g_expiryResult;
}

TEST(Quad, AnExpiryHandlerThatAnswersZeroKeepsTheQuad) {
    QuadWorld w;
    game_frameTicks = 2;
    QuadHandler saved = quad_expiryHandlers[0];
    quad_expiryHandlers[0] = testExpiry;
    g_expiryCalls = 0;
    g_expiryResult = 0;
    Quad* q = spawnFlat(makeTemplate(QUAD_TIMED, 0, 255), 0, 1);
    quad_update(&q->head, nullptr);
    quad_update(&q->head, nullptr);
    EXPECT_EQ(g_expiryCalls, 2);  // called again on the next update
    EXPECT_FALSE(killed(q));
    g_expiryResult = 1;
    quad_update(&q->head, nullptr);
    EXPECT_TRUE(killed(q));
    quad_expiryHandlers[0] = saved;
}

TEST(Quad, DrawsItsStateOnlyWhereItChangesThenItsTwoTriangles) {
    QuadWorld w;
    Quad* q = spawnFlat(makeTemplate(0, 0, 255));
    static DisplayListCommand list[32];
    dl_resetCache();
    DisplayListCommand* end = quad_draw(list, &q->head, 0);
    std::vector<std::string> got = dl_read_effect(list, end);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(list[0].w0, 0xD9FFF9FFu);   // culls cleared
    EXPECT_EQ(list[1].w1, 0x00000001u);   // z-buffering set
    EXPECT_EQ(list[2].w0, 0xE7000000u);   // the one pipe sync, before the first colour
    EXPECT_EQ(list[3].w0 >> 24, 0xFBu);   // environment colour
    EXPECT_EQ(list[4].w0, 0xFA000000u);   // primitive colour, LOD 0, 0
    EXPECT_EQ(list[4].w1, 0x64321900u);   // colour x brightness / 256, alpha 0
    EXPECT_EQ(list[5].w0, 0xFCFF9BFFu);   // combiner preset 25
    EXPECT_EQ(list[5].w1, 0xFF36FF7Fu);
    EXPECT_EQ(list[6].w0, 0xEF082CAFu);   // other modes, render-mode preset 3
    EXPECT_EQ(list[6].w1, 0x00504350u);
    EXPECT_EQ(list[7].w0, 0x01004008u);
    EXPECT_EQ(list[7].w1, (u32)(uintptr_t)q->vertices);
    EXPECT_EQ(got[8], "TRI1 0 1 2");
    EXPECT_EQ(got[9], "TRI1 0 2 3");
    // A second quad with the same state writes only its own commands.
    Quad* r = spawnFlat(makeTemplate(0, 0, 255));
    DisplayListCommand* again = quad_draw(end, &r->head, 0);
    EXPECT_EQ(again - end, 3);
    // A view outside the view mask draws nothing.
    QuadTemplate masked = makeTemplate(QUAD_USE_VIEW_MASK, 0, 255);
    masked.viewMask = 1;
    Quad* m = spawnFlat(masked);
    EXPECT_EQ(quad_draw(again, &m->head, 1), again);
}

}  // namespace
