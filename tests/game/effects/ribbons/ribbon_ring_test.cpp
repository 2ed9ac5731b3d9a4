// A ribbon whose ring has wrapped past the end of its slots: growing moves
// every live point once, from the oldest (the tail) round to the newest, and
// drifting the same points from the newest back; no other slot is touched.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/Ribbon/ribbon.h"
#include "game/core/dl_cache.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "ribbon_fakes.h"
#include "support/effect_harness.h"

namespace {

constexpr s32 kCapacity = 6;

// A ribbon of six slots holding four points in slots 4, 5, 0 and 1 (x = 100
// + slot), slots 2 and 3 free (x = -1).
ParticleSystem* wrappedRibbon() {
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = {0.0f, 5.0f, 0.0f};
    t.extraIndex = -1;
    t.capacity = kCapacity;
    RibbonParams p;
    memset(&p, 0, sizeof p);
    p.halfWidth = 4.0f;
    p.xSpeed = 1.0f;
    p.alpha = 255;
    ParticleSystem* s =
        psys_createWithParams(&t, &p, 0, 1, 0, 0, 0, 0, 0, 0, 0, &ribbon_sparkRenderBlock, nullptr, 255, 1);
    EXPECT_NE(s, nullptr);
    for (s32 slot = 0; slot < kCapacity; slot++) {
        RibbonElement* e = ribbon_element(s, slot);
        e->x = slot == 2 || slot == 3 ? -1.0f : 100.0f + slot;
        e->y = e->z = e->speed = 0.0f;
    }
    s->tail = 4;
    s->count = 4;
    s->headSlot = 2;
    return s;
}

TEST(RibbonRing, AWrappedRingMovesEachLivePointOnce) {
    for (bool grow : {true, false}) {
        fx_resetWorld();
        rbfakes_reset();
        dl_resetCache();
        playerCountMinusOne = 0;
        game_frameTime = 1.0f;
        game_frameTicks = 2;
        ParticleSystem* s = wrappedRibbon();
        if (grow)
            ribbon_grow(s);
        else
            ribbon_drift(s);
        for (s32 slot : {4, 5, 0, 1}) EXPECT_EQ(ribbon_element(s, slot)->x, 101.0f + slot) << grow << " " << slot;
        EXPECT_EQ(ribbon_element(s, 3)->x, -1.0f) << grow;
        if (grow) {
            // The new point goes to the head slot at the origin, the newest.
            EXPECT_EQ(s->count, 5);
            EXPECT_EQ(ribbon_element(s, 2)->x, 0.0f);
            EXPECT_EQ(s->tail, 4);
            // t runs from the oldest: 0 at slot 4 up to the new point.
            EXPECT_EQ(ribbon_element(s, 4)->t, 0);
            EXPECT_EQ(ribbon_element(s, 2)->t, 4 * (RIBBON_T_SPAN / 4));
        } else {
            EXPECT_EQ(ribbon_element(s, 2)->x, -1.0f);
            EXPECT_EQ(s->count, 4);
        }
    }
}

}  // namespace

namespace {

// Growth stops one point short of the capacity: the ribbon then moves on to
// its next motion step.
TEST(RibbonRing, GrowthStopsOneShortOfTheCapacity) {
    struct Case {
        s8 count;
        s8 after;
        s8 step;
    } cases[] = {{3, 4, 0}, {4, 5, 0}, {5, 5, 2}};
    for (const Case& c : cases) {
        fx_resetWorld();
        rbfakes_reset();
        dl_resetCache();
        playerCountMinusOne = 0;
        game_frameTime = 1.0f;
        game_frameTicks = 2;
        ParticleSystem* s = wrappedRibbon();
        s->count = c.count;
        s->headSlot = (s8)((4 + c.count) % kCapacity);
        ribbon_params(s)->motionStep = 0;
        EXPECT_EQ(ribbon_grow(s), 1);
        EXPECT_EQ(s->count, c.after) << (int)c.count;
        EXPECT_EQ(ribbon_params(s)->motionStep, c.step) << (int)c.count;
    }
}

}  // namespace
