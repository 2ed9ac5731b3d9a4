// Particle spawners against a scripted random source: the templates they
// fill per material and kind, and the order of their draws.
#include <gtest/gtest.h>

#include <cstring>

#include "game/objects/quad.h"
#include "game/particles/particle.h"
#include "game/particles/particle_marks.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "port.h"
#include "support/effect_harness.h"

u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

namespace {

const Vec3f kAt = {1.0f, 2.0f, 3.0f};
const Vec3f kVelocity = {0.5f, -1.0f, 0.25f};

TEST(ParticleSpawn, TintedParticleTemplatePerKind) {
    struct Case {
        s32 kind;
        std::vector<u32> ints;
        u8 colour1[3], colour2[3];
    } cases[] = {
        // Kind 8: three draws for each colour, each in its own range.
        {8, {0, 20, 10, 0, 15, 10}, {95, 115, 55}, {58, 75, 35}},
        // Kind 1: v and w shared by red and green.
        {1, {55, 45}, {155, 155, 0}, {225, 225, 0}},
        // Kind 12: 200..255 as the byte (r mod 56) - 56.
        {12, {0, 55, 1, 2, 3, 4}, {200, 255, 201}, {202, 203, 204}},
    };
    for (const Case& c : cases) {
        fx_resetWorld();
        // Drift draws come first: three rates, then three amplitudes.
        fx_random_ints({6, 0, 3});
        fx_random_floats({0.0f, 1.0f, 0.5f});
        fx_random_ints(c.ints);
        fx_random_ints({1, 0});  // the flips: mirrored vertically only
        Particle* p = (Particle*)particle_spawnKind(c.kind, &kAt, &kVelocity, 40, 100.0f, 1.01f, 1.0f, -0.5f, 155, 40,
                                                    1, 1, 7, 1);
        ASSERT_NE(p, nullptr) << c.kind;
        for (s32 i = 0; i < 3; i++) {
            EXPECT_EQ(p->t.colour1[i], c.colour1[i]) << "kind " << c.kind << " channel " << i;
            EXPECT_EQ(p->t.colour2[i], c.colour2[i]) << "kind " << c.kind << " channel " << i;
        }
        EXPECT_EQ(p->head.kind, PARTICLE_KIND_TYPE1);
        EXPECT_EQ(p->head.ownerTag, 7);
        EXPECT_EQ(p->t.flags, 0x2u | 0x4u | 0x840000u | 0xCE00u | PARTICLE_MIRROR_Y | PARTICLE_USE_OFFSET | 0x1u);
        EXPECT_EQ(p->t.life, 40);
        EXPECT_EQ(p->t.growStart, 40);
        EXPECT_EQ(p->t.sprite, 108);
        EXPECT_EQ(p->t.behaviourHook, 5);
        const ParticleDriftData* d = (const ParticleDriftData*)p->data;
        EXPECT_EQ(d->mode, 1);  // drift, no damping
        EXPECT_EQ(d->rate[0], 3);
        EXPECT_EQ(d->rate[1], -3);
        EXPECT_EQ(d->rate[2], 0);
        EXPECT_FLOAT_EQ(d->amplitude[0], 5.0f);
        EXPECT_FLOAT_EQ(d->amplitude[1], 6.0f);
        EXPECT_FLOAT_EQ(d->amplitude[2], 7.5f);
    }
}

TEST(ParticleSpawn, SpriteDropPerMaterial) {
    struct Case {
        s32 n;
        u32 pick;
        s32 life;
        u8 sprite;
        float size;
        u32 ageing;
        s16 wantLife;
    } cases[] = {
        {0, 1, 20, 64, 70.0f, PARTICLE_AGES, 38},       // one of 88, 64, 62; 64 is drawn smaller
        {3, 1, 20, 17, 100.0f, PARTICLE_AGES, 38},      // odd: the first of the pair
        {6, 2, -99, 103, 70.0f, 0, 300},                // even: the second; -99 never ages
        {12, 7, 5, 99, 100.0f, PARTICLE_AGES, 23},
    };
    for (const Case& c : cases) {
        fx_resetWorld();
        fx_random_ints({c.pick, 1, 0, 10, 20, 3, 8});
        fx_random_floats({0.0f, 1.0f});
        Particle* p = (Particle*)particle_spawnSprite(&kAt, &kVelocity, c.n, c.life, -0.3f, 100.0f, 1.0f, 1.0f, 200, 1,
                                                      1, nullptr, 1, 0, 9, 1);
        ASSERT_NE(p, nullptr) << c.n;
        EXPECT_EQ(p->t.sprite, c.sprite) << c.n;
        EXPECT_FLOAT_EQ(p->t.sizeX, c.size) << c.n;
        EXPECT_EQ(p->t.life, c.wantLife) << c.n;
        EXPECT_EQ(p->t.flags & PARTICLE_AGES, c.ageing) << c.n;
        EXPECT_EQ(p->t.flags & PARTICLE_RETAIN, c.n == 0 || c.n == 3 ? PARTICLE_RETAIN : 0u) << c.n;
        EXPECT_EQ(p->t.flags & (PARTICLE_MIRROR_X | PARTICLE_MIRROR_Y), PARTICLE_MIRROR_Y) << c.n;
        EXPECT_EQ(p->t.renderPreset, 0x4403);
        EXPECT_EQ(p->t.behaviourHook, 33);
        const ParticleDropData* d = (const ParticleDropData*)p->data;
        EXPECT_EQ(d->angle[0], 10);
        EXPECT_EQ(d->angle[1], 20);
        EXPECT_EQ(d->rate[0], 8);   // 5 + 3
        EXPECT_EQ(d->rate[1], 7);   // 5 + 8 mod 6
        EXPECT_FLOAT_EQ(d->amplitude[0], 0.2f * c.size);
        EXPECT_FLOAT_EQ(d->amplitude[1], 0.45f * c.size);
        EXPECT_EQ(d->options, 0);
        EXPECT_EQ(fx_random_order(), "rrrrrrrff") << c.n;
    }
}

TEST(ParticleSpawn, AWorldObjectMarksTheTriangleItStandsOnInItsMaterial) {
    fx_resetWorld();
    struct {
        u32 first;
        s16 tri[9];
    } record = {0, {-100, 0, -100, 100, 0, -100, 0, 0, 100}};
    const u8 material = 6;
    fx_random_ints({55, 300, 7, 2});  // alpha, life, angle, mirrors (this material's mark has one sprite)
    fx_random_floats({0.5f});
    Quad* q = (Quad*)particle_worldObjectMark(&kAt, &record, &material, 4, 1);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->t.alpha, 255);                         // 200 + 55
    EXPECT_EQ(q->t.life, 150 + 300 % 151);
    EXPECT_EQ(q->t.presets, 0x3Bu << 16 | 3u);          // lit, not additive
    EXPECT_EQ(q->head.ownerTag, 4);
    EXPECT_EQ(fx_random_order().substr(0, 3), "rfr");
}

}  // namespace
