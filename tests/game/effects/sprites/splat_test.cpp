// Screen splats: the nearness refusal, timers and fading, handlers, and the
// texture rectangle they draw.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/Effects/Splat/splat.h"
#include "game/core/objsprite.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "support/effect_harness.h"

namespace {

// Row 0: one 32 x 16 frame.
const SpriteInfo g_images[1] = {{0x100, 1, 0, 32, 16, 0, 2}};

struct SplatWorld {
    const SpriteInfo* savedImages = spriteImageTable;
    View* savedViews = view_views;
    View views[4];
    SplatWorld() {
        fx_resetWorld();
        spriteImageTable = g_images;
        memset(views, 0, sizeof views);
        for (View& v : views) {
            v.centreX = 160.0f, v.centreY = 120.0f;
            v.halfWidth = 160.0f, v.halfHeight = 120.0f;
        }
        view_views = views;
    }
    ~SplatWorld() {
        spriteImageTable = savedImages;
        view_views = savedViews;
    }
};

SplatTemplate makeTemplate(float x, float y, float half, u8 type) {
    SplatTemplate t;
    memset(&t, 0, sizeof t);
    t.x = x, t.y = y;
    t.halfWidth = t.halfHeight = half;
    t.type = type;
    t.image = 0;
    t.colour[3] = 255;
    return t;
}

s32 g_handlerCalls;
s32 endAtOnce(Splat*) {
    g_handlerCalls++;
    return 0;
}

TEST(Splat, NearSplatsOfTheListedTypesRefuseTheNewOne) {
    SplatWorld w;
    SplatTemplate a = makeTemplate(0.0f, 0.0f, 0.1f, 2);
    Splat* first = splat_spawnUnlessNear(&a, 0, nullptr, 0, 24, 5, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->head.kind, SPLAT_KIND);
    EXPECT_EQ(first->head.ownerTag, 5);
    EXPECT_EQ(memcmp(&first->t, &a, sizeof a), 0);
    const u8 types[2] = {7, 2};
    // Rectangles that just touch (0.25 apart, half sizes 0.1 + 0.15) count as near.
    SplatTemplate b = makeTemplate(0.25f, -0.25f, 0.15f, 2);
    EXPECT_EQ(splat_spawnUnlessNear(&b, 0, types, 2, 0, 255, 1), nullptr);
    // Not of a listed type, or a little farther: made; null types always make one.
    EXPECT_NE(splat_spawnUnlessNear(&b, 0, types, 1, 0, 255, 1), nullptr);
    SplatTemplate c = makeTemplate(-0.26f, 0.0f, 0.15f, 3);
    const u8 two = 2;
    EXPECT_NE(splat_spawnUnlessNear(&c, 0, &two, 1, 0, 255, 1), nullptr);
    EXPECT_NE(splat_spawnUnlessNear(&a, 0, nullptr, 5, 0, 255, 1), nullptr);
    // Flag 0x20 makes kind 87, which the nearness test sees too.
    SplatTemplate late = makeTemplate(-0.8f, 0.8f, 0.05f, 9);
    late.flags = SPLAT_LATE_KIND;
    Splat* l = splat_spawnUnlessNear(&late, 0, nullptr, 0, 0, 255, 1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->head.kind, SPLAT_KIND_LATE);
    const u8 nine = 9;
    EXPECT_EQ(splat_spawnUnlessNear(&late, 0, &nine, 1, 0, 255, 0), nullptr);
}

TEST(Splat, TimerFadeAndHandlerEndTheSplat) {
    SplatWorld w;
    SplatTemplate t = makeTemplate(0.0f, 0.0f, 0.1f, 1);
    t.flags = SPLAT_TIMED | SPLAT_FADE;
    t.timer = 10, t.fadeStart = 10, t.fadeRate = 25;
    t.colour[3] = 250;
    Splat* s = splat_spawnUnlessNear(&t, 0, nullptr, 0, 0, 255, 0);
    splat_update(&s->head, nullptr);  // timer 8: alpha min(250, 200)
    EXPECT_EQ(s->t.timer, 8);
    EXPECT_EQ(s->t.colour[3], 200);
    for (s32 i = 0; i < 4; i++) splat_update(&s->head, nullptr);
    EXPECT_EQ(s->t.timer, 0);
    EXPECT_EQ(s->t.colour[3], 0);
    splat_update(&s->head, nullptr);
    EXPECT_EQ(s->head.kind, OBJECT_KIND_KILLED);
    // A per-frame handler that answers 0 ends the splat on its first frame.
    SplatHandler saved = splat_handlers[5];
    splat_handlers[5] = endAtOnce;
    g_handlerCalls = 0;
    SplatTemplate h = makeTemplate(0.0f, 0.0f, 0.1f, 1);
    Splat* e = splat_spawnUnlessNear(&h, 0x35, nullptr, 0, 0, 255, 0);  // low four bits: handler 5
    splat_update(&e->head, nullptr);
    splat_handlers[5] = saved;
    EXPECT_EQ(g_handlerCalls, 1);
    EXPECT_EQ(e->head.kind, OBJECT_KIND_KILLED);
}

// The three words of the texture rectangle the splat draws in `view`.
std::vector<u32> texrect(Splat* s, s32 view) {
    static DisplayListCommand buf[64];
    DisplayListCommand* end = splat_draw(buf, &s->head, view);
    for (DisplayListCommand* c = buf; c < end; c++)
        if (c->w0 >> 24 == 0xE4 && c + 2 < end + 1)
            return {c->w0, c->w1, c[1].w0, c[1].w1, c[2].w0, c[2].w1};
    return {};
}

TEST(Splat, TextureRectangleSpansTheImageAndClipsAtTheLeftEdge) {
    SplatWorld w;
    // Centre (240, 60), half size (40, 30): 10.2 edges 800..1120 by 120..360;
    // steps 32 x 1024 / 80 and 16 x 1024 / 60 in 1/1024 texel.
    SplatTemplate t = makeTemplate(0.5f, -0.5f, 0.25f, 1);
    Splat* s = splat_spawnUnlessNear(&t, 0, nullptr, 0, 0, 255, 0);
    std::vector<u32> want = {0xE4000000u | 1120u << 12 | 360u, 800u << 12 | 120u, 0xE1000000u, 0,
                             0xF1000000u, 409u << 16 | 273u};
    EXPECT_EQ(texrect(s, 0), want);
    // Half off the left edge: left clamps to 0 and s starts 160 quarter pixels x 409 >> 7 in.
    s->t.x = -1.0f;
    want = {0xE4000000u | 160u << 12 | 360u, 0u << 12 | 120u, 0xE1000000u, (u32)((160 * 409) >> 7) << 16,
            0xF1000000u, 409u << 16 | 273u};
    EXPECT_EQ(texrect(s, 1), want);
    // Mirrored in s: from the far edge with a negated step.
    s->t.x = 0.5f;
    s->t.flags = SPLAT_MIRROR_S;
    want = {0xE4000000u | 1120u << 12 | 360u, 800u << 12 | 120u, 0xE1000000u, 31u * 32u << 16, 0xF1000000u,
            (u32)(u16)-409 << 16 | 273u};
    EXPECT_EQ(texrect(s, 0), want);
    // Shown in view 2 only.
    s->t.flags = SPLAT_ONE_VIEW;
    s->t.view = 2;
    EXPECT_TRUE(texrect(s, 0).empty());
    EXPECT_TRUE(texrect(s, 3).empty());
    EXPECT_FALSE(texrect(s, 2).empty());
}

}  // namespace
