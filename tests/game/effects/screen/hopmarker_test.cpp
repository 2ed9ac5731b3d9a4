// The hopping screen marker: it waits at (-300, 72); a hop message moves it
// along its arc, restarting from where it is; on landing it throws its drops
// once, and a drop below its floor bounces.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "game/Effects/HopMarker/hopmarker.h"
#include "game/Effects/Splat/splat.h"
#include "game/core/object.h"
#include "game/flow/lifecycle.h"
#include "support/effect_harness.h"

namespace {

class HopMarker : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        game_frameTime = 1.0f;
    }
    // The live splats on the marker's list (kind 87) with per-frame handler h.
    std::vector<Splat*> splats(s32 h) {
        std::vector<Splat*> out;
        for (ObjectHeader* o = object_lists.heads[1][SPLAT_KIND_LATE]; o != nullptr; o = o->next)
            if ((((Splat*)o)->handler & 15) == h) out.push_back((Splat*)o);
        return out;
    }
    void frame(Splat* s) { splat_update(&s->head, nullptr); }
};

TEST_F(HopMarker, AHopFollowsItsArcAndThrowsItsDropsOnceOnLanding) {
    fx_spawnHopMarker(1000, 255, 1);
    ASSERT_EQ(splats(HOPMARKER_HANDLER).size(), 1u);
    Splat* m = splats(HOPMARKER_HANDLER)[0];
    EXPECT_EQ(m->t.x, -300.0f);
    EXPECT_EQ(m->t.y, 72.0f);
    EXPECT_EQ(m->t.image, 193);
    EXPECT_EQ(m->t.type, HOPMARKER_TYPE);
    frame(m);
    EXPECT_EQ(m->t.x, -300.0f) << "it waits until a cutscene moves it";

    fx_hopMarkersTo(-150.0f);  // 0 in hundredths
    frame(m);
    EXPECT_NEAR(m->t.x, -300.0f + 0.19f * 150.0f, 1e-4);
    EXPECT_NEAR(m->t.y, 72.0f - 17.5f * sinf(3.14159265f * 0.19f), 1e-4);
    frame(m);
    // A new hop starts from where the marker is.
    const float from = m->t.x;
    fx_hopMarkersTo(150.0f);
    const HopMarkerData* d = (const HopMarkerData*)m->extra;
    EXPECT_EQ(d->startX, from);
    EXPECT_EQ(d->dx, 150.0f - from);
    EXPECT_EQ(d->t, 0.0f);
    for (int i = 0; i < 5; i++) frame(m);
    EXPECT_TRUE(splats(HOPDROP_HANDLER).empty()) << "no drops before landing (t 0.95)";
    frame(m);
    EXPECT_EQ(d->t, 1.0f) << "t never passes 1";
    EXPECT_EQ(m->t.x, 150.0f);
    EXPECT_NEAR(m->t.y, 72.0f, 1e-4);
    const size_t drops = splats(HOPDROP_HANDLER).size();
    EXPECT_GE(drops, 2u);
    EXPECT_LE(drops, 5u);
    for (Splat* s : splats(HOPDROP_HANDLER)) {
        const HopDropData* dd = (const HopDropData*)s->extra;
        EXPECT_LT(dd->vy, 0.0f) << "thrown upward";
        EXPECT_LE(fabsf(dd->vx), -dd->vy + 1e-4f) << "within 45 degrees of the vertical";
        EXPECT_GE(s->t.colour[2], 155);
        EXPECT_GE(s->t.timer, 30);
        EXPECT_LE(s->t.timer, 55);
    }
    frame(m);
    EXPECT_EQ(splats(HOPDROP_HANDLER).size(), drops) << "the drops are made once a hop";
}

TEST_F(HopMarker, ADropBelowItsFloorBouncesWithPartOfItsSpeed) {
    fx_spawnHopMarker(1000, 255, 1);
    Splat* m = splats(HOPMARKER_HANDLER)[0];
    fx_hopMarkersTo(-300.0f);
    for (int i = 0; i < 6; i++) frame(m);
    ASSERT_FALSE(splats(HOPDROP_HANDLER).empty());
    Splat* s = splats(HOPDROP_HANDLER)[0];
    HopDropData* d = (HopDropData*)s->extra;
    // Made in the landing frame before the marker's last step, a drop starts
    // where the marker was and bounces 15 below that.
    EXPECT_EQ(d->floorY, s->t.y + 15.0f);
    const float floor = d->floorY;
    s->t.y = floor - 1.0f;
    d->vx = 2.0f, d->vy = 3.0f, d->gravity = 0.5f;
    hopdrop_update(s);
    EXPECT_EQ(s->t.y, floor) << "put back on its floor";
    EXPECT_FLOAT_EQ(d->vx, 0.6f);
    EXPECT_FLOAT_EQ(d->vy, -0.15f * 3.5f);
    const float x = s->t.x;
    hopdrop_update(s);
    EXPECT_FLOAT_EQ(s->t.y, floor - 0.525f + 0.25f);
    EXPECT_FLOAT_EQ(s->t.x, x + 0.6f);
}

}  // namespace
