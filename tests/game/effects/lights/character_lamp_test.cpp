// The spark set's ribbon behind a moving character, frame by frame, and the
// swinging lamps: the swing and its push over ticks, the light and the beam
// that follow the lamp, and a lamp or beam that ends before its light.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/Lamp/lamp_swing.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/SparkStreak/sparkstreak.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_setup.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "game/particles/particle_presets.h"
#include "light_fakes.h"
#include "support/effect_harness.h"

namespace {

s32 countKind(s32 kind) {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
    return n;
}

class SparkStreak : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        light_fakes_reset();
        game_frameTicks = 2;
        game_frameTime = 1.0f;
        playerCountMinusOne = 0;
        playerCount = 1;
        level_fxDensity = 1.0f;
        ch = fx_fakeCharacter(3, 0x42, 1);
    }
    // One frame of the ribbon: the character moves, then emission and motion.
    void frame(float dx) {
        ch->posX += dx;
        sparkstreak_emit(s, 0);
        live = sparkstreak_move(s, 0);
    }
    // The live points, newest first.
    std::vector<SparkStreakPoint> points() const {
        std::vector<SparkStreakPoint> out;
        s32 slot = psys_ringPrevious(s, s->headSlot);
        for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) out.push_back(*sparkstreak_point(s, slot));
        return out;
    }
    Character* ch = nullptr;
    ParticleSystem* s = nullptr;
    s32 live = 1;
};

TEST_F(SparkStreak, PointsFollowTheDistanceCoveredAndLieEvenlyOnThePath) {
    s = sparkstreak_create(ch, 255, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->t.capacity, 40);
    EXPECT_EQ(sparkstreak_params(s)->textureTarget, -16384.0f);
    // Frame 1, 30 units: owed 30 x 0.048708 = 1.46124: one point at the last
    // sample (0), which then moves on by 30 / 1.46124 = 20.5306.
    frame(30.0f);
    std::vector<SparkStreakPoint> p = points();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].position.x, 0.0f);
    EXPECT_EQ(p[0].life, 12 - 2);
    EXPECT_EQ(p[0].alpha, 100);
    EXPECT_EQ(p[0].s, -16384.0f);
    EXPECT_NEAR(sparkstreak_params(s)->lastSample.x, 20.5306f, 1e-3f);
    // Frame 2, 30 more: d = 60 - 20.5306 = 39.4694, owed 0.46124 + 1.92247 =
    // 2.38371: two points 16.5579 apart from 20.5306.
    frame(30.0f);
    p = points();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_NEAR(p[1].position.x, 20.5306f, 1e-3f);
    EXPECT_NEAR(p[0].position.x, 37.0885f, 1e-3f);
    // Texture s: frame 1 took the target 30 x 9.708836 = 291.265 past -16384
    // and laid one step of 291.265 / 1.46124 = 199.33; frame 2 added
    // 39.4694 x 9.708836 = 383.20, laid in steps of (674.47 - 199.33) /
    // 2.38371 = 199.33.
    EXPECT_NEAR(p[1].s, -16384.0f + 199.33f, 0.05f);
    EXPECT_NEAR(p[0].s, -16384.0f + 2 * 199.33f, 0.05f);
    // The light rides at the tail.
    EXPECT_EQ(s->lightPosition.x, 0.0f);
}

TEST_F(SparkStreak, ACharacterThatDoesNotMoveWritesNoPoints) {
    s = sparkstreak_create(ch, 255, 1);
    for (s32 i = 0; i < 10; i++) frame(0.0f);
    EXPECT_TRUE(points().empty());
    EXPECT_EQ(live, 1);
}

TEST_F(SparkStreak, PointsFadeOverTheirLastTicksAndTheRibbonEndsOnceItsCharacterHasGone) {
    s = sparkstreak_create(ch, 255, 1);
    frame(50.0f);   // owed 2.4354: two points, lives 10
    ch->id = 0x43;  // another character in the slot
    frame(10.0f);
    EXPECT_TRUE(s->t.flags & SPARKSTREAK_STOPPED);
    ASSERT_EQ(points().size(), 2u);  // nothing new
    // Lives 12 - 2k; alpha min(100, life x 25) from 9 ticks down; the first
    // point below 0 stays as the transparent tail, older ones are dropped.
    struct Row {
        s32 life;
        u8 alpha;
        size_t count;
    } expected[] = {{6, 100, 2}, {4, 100, 2}, {2, 50, 2}, {0, 0, 2}, {-2, 0, 1}};
    for (const Row& r : expected) {
        frame(0.0f);
        const std::vector<SparkStreakPoint> p = points();
        ASSERT_EQ(p.size(), r.count) << "life " << r.life;
        EXPECT_EQ(p[0].life, r.life);
        EXPECT_EQ(p[0].alpha, r.alpha) << "life " << r.life;
        EXPECT_EQ(live, 1);
    }
    frame(0.0f);
    EXPECT_EQ(live, 0);
}

TEST_F(SparkStreak, TheRibbonIsABandSeventyWideFromTheCharacterThroughEveryPoint) {
    s = sparkstreak_create(ch, 255, 1);
    ch->posZ = 1000.0f;
    sparkstreak_params(s)->lastSample.z = 1000.0f;
    frame(50.0f);
    frame(50.0f);
    const s32 points = s->count;
    ASSERT_GE(points, 2);
    // The view's camera at the origin.
    static u8 player[PLAYER_RECORD_SIZE];
    memset(player, 0, sizeof player);
    playerRecords = player;
    DisplayListCommand list[64] = {};
    DisplayListCommand* end = sparkstreak_draw(s, list, 0);
    playerRecords = nullptr;
    // The character's position leads (flag 0x0002), then every point: one
    // segment (a vertex load of 4 and two triangles) between neighbours.
    s32 loads = 0, triangles = 0;
    const EffectVertex* first = nullptr;
    for (DisplayListCommand* c = list; c < end; c++) {
        const u32 op = c->w0 >> 24;
        if (op == 0x01) {
            if (first == nullptr) first = (const EffectVertex*)(uintptr_t)c->w1;
            loads++;
        }
        if (op == 0x05) triangles++;
    }
    EXPECT_EQ(loads, points);
    EXPECT_EQ(triangles, 2 * points);
    ASSERT_NE(first, nullptr);
    // The head pair: at the character, alpha 0x80, s 0, 35 to each side.
    const float dx = first[0].x - first[1].x, dy = first[0].y - first[1].y, dz = first[0].z - first[1].z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 70.0f, 1.5f);
    EXPECT_NEAR((first[0].x + first[1].x) / 2.0f, 100.0f, 1.0f);
    EXPECT_EQ(first[0].a, 0x80);
    EXPECT_EQ(first[0].s, 0);
    EXPECT_EQ(first[1].t, 0x7FF);
}

TEST_F(SparkStreak, MessagesStopTheRibbonOrMoveItToAnotherCharacter) {
    s = sparkstreak_create(ch, 255, 1);
    Character* other = fx_fakeCharacter(4, 0x50, 1);
    ObjectAboutData aboutOther = {other, 0x50};
    sparkstreak_onMessage(s, &aboutOther, OBJECT_MSG_RECORD_GONE);
    EXPECT_FALSE(s->t.flags & SPARKSTREAK_STOPPED);
    ObjectSwapData swap = {ch, other, 0x42, 0x50};
    sparkstreak_onMessage(s, &swap, OBJECT_MSG_SWAP_REFERENCES);
    EXPECT_EQ(sparkstreak_params(s)->character, other);
    EXPECT_EQ(sparkstreak_params(s)->tag, 0x50);
    // A message about the tag alone stops it.
    ObjectAboutData byTag = {nullptr, 0x50};
    sparkstreak_onMessage(s, &byTag, OBJECT_MSG_RECORD_GONE);
    EXPECT_TRUE(s->t.flags & SPARKSTREAK_STOPPED);
    EXPECT_EQ(s->behaviour, 0);
}

TEST_F(SparkStreak, TheSetMakesNoSparkleEmitterWithThreeOrFourViews) {
    struct Case {
        s32 viewsMinusOne;
        s32 emitters;
    } cases[] = {{0, 1}, {1, 1}, {2, 0}, {3, 0}};
    for (const Case& c : cases) {
        fx_resetWorld();
        light_fakes_reset();
        playerCountMinusOne = c.viewsMinusOne;
        fx_spawnCharacterSparkSet(ch, 255, 1);
        EXPECT_EQ(countKind(EMITTER_KIND_TRACKER), c.emitters) << "views " << c.viewsMinusOne + 1;
        EXPECT_EQ(countKind(PSYS_KIND), 1);
        ASSERT_EQ(countKind(LIGHT_KIND), 1);
    }
    // The light rides on the character: white, intensity 40, behaviour 14,
    // class 31, and it ends when the character goes.
    LightEffect* e = (LightEffect*)object_lists.heads[1][LIGHT_KIND];
    EXPECT_EQ(e->params.behaviour, 14);
    EXPECT_EQ(e->params.lightClass, 31);
    EXPECT_EQ(e->light->intensity, 40);
    ch->classId = 0;
    light_update(&e->head, nullptr);
    EXPECT_EQ(countKind(LIGHT_KIND), 0);
}

class SwingingLamps : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        light_fakes_reset();
        game_frameTicks = 2;
        game_frameTime = 1.0f;
    }
    static Light* placed() { return lighting_addLight(0, 0, 0, 0, 0, 0, 0, 255, 0, 0); }
    static ModelParticle* lampOf(const LightEffect* e) { return ((const LampLightData*)(e + 1))->lamp; }
    static LightEffect* lightEffect() { return (LightEffect*)object_lists.heads[1][LIGHT_KIND]; }
    static ModelParticle* lamp() { return (ModelParticle*)object_lists.heads[1][PARTMODEL_KIND]; }
    static LampSwingBlock* swing(ModelParticle* p) { return (LampSwingBlock*)p->extra; }
};

TEST_F(SwingingLamps, APresetMakesTheLampItsLightAndItsBeamAtThePivot) {
    fx_random_floats({0.25f});
    Light* l = placed();
    FxSprite* beam = fx_spawnPresetGroup(l, 3, 255, 1);
    ASSERT_NE(beam, nullptr);
    ModelParticle* p = lamp();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->t.modelId, 34);
    EXPECT_EQ(p->t.flags, 0x900u);  // no map node found
    EXPECT_EQ(p->t.width, 2.0f);
    EXPECT_EQ(p->t.position[0], -453.0f);
    EXPECT_EQ(p->t.motionHandler, 9);
    EXPECT_EQ(p->t.matrixHandler, 4);
    EXPECT_FLOAT_EQ(swing(p)->phase, 0.25f * 6.2831855f);
    EXPECT_EQ(swing(p)->amplitude, 17.316f);
    LightEffect* e = lightEffect();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->light, l);
    EXPECT_EQ(e->params.flags, 0);  // neither timed nor owning the Light
    EXPECT_EQ(e->params.behaviour, 7);
    EXPECT_EQ(e->params.lightClass, 18);
    EXPECT_EQ(lampOf(e), p);
    EXPECT_EQ(beam->t.position.y, 737.0f);
    EXPECT_EQ(beam->t.rotation.y, 737.0f - 500.0f);
    EXPECT_EQ(fx_random_order(), "f");
}

TEST_F(SwingingLamps, PresetsOutsideTheTableAndARefusedLampMakeNothing) {
    Light* l = placed();
    EXPECT_EQ(fx_spawnPresetGroup(l, 6, 255, 1), nullptr);
    EXPECT_EQ(fx_spawnPresetGroup(l, -1, 255, 1), nullptr);
    lf.refuseParticles = true;
    EXPECT_EQ(fx_spawnPresetGroup(l, 0, 255, 1), nullptr);
    EXPECT_EQ(countKind(LIGHT_KIND), 0);
    EXPECT_EQ(countKind(FXSPRITE_KIND_SORTED), 0);
}

TEST_F(SwingingLamps, TheSwingFollowsItsSineAndAPushWidensItForFiveUnitsThenSettles) {
    fx_random_floats({0.0f});
    fx_spawnPresetGroup(placed(), 0, 255, 1);
    ModelParticle* p = lamp();
    // Without a push: phase 0.088 a unit, swing = sin(phase) x 17.316.
    double phase = 0.0;
    for (s32 i = 0; i < 30; i++) {
        lamp_updateSwing(p);
        phase += 0.088;
        EXPECT_NEAR(swing(p)->swing, std::sin(phase) * 17.316, 1e-3) << "frame " << i;
    }
    // A tremor's message 27: five frames of +9.2568 amplitude and +0.0054
    // speed, the swing using the amplitude from before each step.
    u32 tremor[2] = {0, 0};
    partmodel_onMessage(&p->head, tremor, 27);
    double amplitude = 17.316, speed = 0.088;
    for (s32 i = 0; i < 5; i++) {
        lamp_updateSwing(p);
        phase += speed;
        EXPECT_NEAR(swing(p)->swing, std::sin(std::fmod(phase, 6.2831855)) * amplitude, 1e-2) << "push " << i;
        amplitude += 9.2568, speed += 0.0054;
    }
    EXPECT_NEAR(swing(p)->amplitude, 17.316 + 5 * 9.2568, 1e-3);
    EXPECT_NEAR(swing(p)->speed, 0.088 + 5 * 0.0054, 1e-5);
    // Then 2.34 percent of the way back each frame, whatever the frame time.
    game_frameTime = 2.0f;
    lamp_updateSwing(p);
    EXPECT_NEAR(swing(p)->amplitude, amplitude + (17.316 - amplitude) * 0.0234, 1e-3);
}

TEST_F(SwingingLamps, ATremorDuringAPushStartsItsFiveUnitsAgain) {
    fx_spawnPresetGroup(placed(), 0, 255, 1);
    ModelParticle* p = lamp();
    lamp_kickSwing(p);
    for (s32 i = 0; i < 3; i++) lamp_updateSwing(p);
    lamp_kickSwing(p);
    for (s32 i = 0; i < 5; i++) lamp_updateSwing(p);
    EXPECT_NEAR(swing(p)->amplitude, 17.316 + 8 * 9.2568, 1e-3);
    EXPECT_LE(swing(p)->pushTime, 0.0f);
}

TEST_F(SwingingLamps, TheLightHangsOnAnArcBelowThePivotAndTheBeamRunsAlongTheLamp) {
    fx_random_floats({0.1f});
    Light* l = placed();
    FxSprite* beam = fx_spawnPresetGroup(l, 2, 255, 1);  // pivot (695, 737, -2), size 2
    ModelParticle* p = lamp();
    LightEffect* e = lightEffect();
    for (s32 i = 0; i < 40; i++) {
        lamp_updateSwing(p);
        light_update(&e->head, nullptr);
        const double a = swing(p)->swing * 3.14159265 / 180.0;
        ASSERT_LE(std::fabs(swing(p)->swing), 17.316f + 1e-3f);
        // 150 x size below the pivot, turned by the swing about z.
        EXPECT_NEAR(l->x, 695.0 + 300.0 * std::sin(a), 1.0);
        EXPECT_NEAR(l->y, 737.0 - 300.0 * std::cos(a), 1.0);
        EXPECT_EQ(l->z, -2);
        // The beam: from 65 x size down the axis, 500 long.
        EXPECT_NEAR(beam->t.position.x, 695.0 + 130.0 * std::sin(a), 1e-2);
        EXPECT_NEAR(beam->t.position.y, 737.0 - 130.0 * std::cos(a), 1e-2);
        EXPECT_NEAR(beam->t.rotation.x, 695.0 + 630.0 * std::sin(a), 1e-2);
        EXPECT_NEAR(beam->t.rotation.y, 737.0 - 630.0 * std::cos(a), 1e-2);
    }
}

TEST_F(SwingingLamps, ALampOrBeamThatEndsFirstIsNotTouchedAgain) {
    fx_random_floats({0.1f});
    Light* l = placed();
    FxSprite* beam = fx_spawnPresetGroup(l, 2, 255, 1);
    ModelParticle* p = lamp();
    LightEffect* e = lightEffect();
    const LampLightData* d = (const LampLightData*)lightEffect_data(e);
    // The beam goes: the light still follows the swing.
    object_kill(&beam->head);
    const Vec3f beamEnd = beam->t.rotation;
    lamp_updateSwing(p);
    light_update(&e->head, nullptr);
    EXPECT_EQ(d->beam, nullptr);
    EXPECT_EQ(beam->t.rotation.x, beamEnd.x);
    const s16 before = l->x;
    for (s32 i = 0; i < 10; i++) lamp_updateSwing(p), light_update(&e->head, nullptr);
    EXPECT_NE(l->x, before);
    // The lamp goes: its memory is poisoned, and the Light stays put.
    object_kill(&p->head);
    memset(p->extra, 0x7F, sizeof(LampSwingBlock));
    const s16 x = l->x, y = l->y;
    light_update(&e->head, nullptr);
    EXPECT_EQ(d->lamp, nullptr);
    EXPECT_EQ(l->x, x);
    EXPECT_EQ(l->y, y);
}

}  // namespace
