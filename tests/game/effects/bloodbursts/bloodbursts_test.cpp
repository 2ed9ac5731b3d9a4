// The blood drips of a hit character, seen through the particles they ask for.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/Blood/blood_bursts.h"
#include "game/particles/particle.h"

namespace {

// One recorded spawn request. The template is held by value, so the tests can still read it after
// the caller's own template is gone.
struct Spawned {
    ParticleTemplate t;
    s32 type;
    const GroundHit* ground;
    s32 extraBytes, ownerTag, list;
};
std::vector<Spawned> spawned;

// Room for the particle and the drip's extra data.
union ParticleBox {
    // The union gives the raw bytes a Particle's alignment and leaves 64 bytes past PARTICLE_SIZE,
    // more than the 16 a spray drip asks for.
    Particle p;
    u8 bytes[PARTICLE_SIZE + 64];
};
ParticleBox boxes[32];

}  // namespace

// Defined outside the anonymous namespace with the game's signature, so the blood code's calls
// link to this recorder.
Particle* particle_spawnFromTemplate(const ParticleTemplate* t, s32 type, const GroundHit* groundHit, s32 extraBytes,
                                     s32 ownerTag, s32 list) {
    // Taken before the push, so boxes[i] belongs to spawned[i]; clearing spawned starts the boxes
    // again from 0.
    const size_t i = spawned.size();
    spawned.push_back({*t, type, groundHit, extraBytes, ownerTag, list});
    // Requests past the 32 boxes are still recorded, but the caller gets null.
    if (i >= 32) return nullptr;
    // Refilled on each spawn, so a byte still 0xAB afterwards was not written by the caller.
    memset(&boxes[i], 0xAB, sizeof boxes[i]);
    return &boxes[i].p;
}

namespace {

TEST(BloodBursts, CharacterSprayShedsSlowDripsWithTheAttachment) {
    const Vec3f at = {10.0f, 20.0f, 30.0f};
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    // No draws are scripted here, so eight rounds check ranges instead of exact values.
    for (s32 round = 0; round < 8; round++) {
        spawned.clear();
        blood_characterSpray(&at, &ground, 7, 3);
        ASSERT_GE(spawned.size(), 10u);
        ASSERT_LE(spawned.size(), 14u);
        for (size_t i = 0; i < spawned.size(); i++) {
            const Spawned& s = spawned[i];
            EXPECT_EQ(s.type, 1);
            EXPECT_EQ(s.ground, &ground);
            EXPECT_EQ(s.extraBytes, 16);
            EXPECT_EQ(s.ownerTag, 7);
            EXPECT_EQ(s.list, 3);
            EXPECT_EQ(s.t.behaviourHook, 29) << "every spray drip falls slowly";
            // Bits 0x40 and 0x80 are masked out and may take either value; the others must match
            // exactly.
            EXPECT_EQ(s.t.flags & ~0xC0u, 0x80C207u) << "timed";
            EXPECT_GE(s.t.alpha, 190);
            EXPECT_GE(s.t.life, 200);
            EXPECT_LE(s.t.life, 350);
            EXPECT_GE(s.t.sizeX, 96.0f);
            EXPECT_LT(s.t.sizeX, 205.0f);
            EXPECT_EQ(s.t.position.x, 10.0f);
            // Pitch -24..1 byte angles: from up to about 33 degrees down to just below level.
            const float speed = sqrtf(s.t.velocity.x * s.t.velocity.x + s.t.velocity.y * s.t.velocity.y +
                                      s.t.velocity.z * s.t.velocity.z);
            EXPECT_GE(speed, 4.99f);
            EXPECT_LT(speed, 12.01f);
            EXPECT_GT(s.t.velocity.y, -0.03f * speed);
            // The steepest pitch, 24 of 256 units, is 33.75 degrees, whose sine is 0.556.
            EXPECT_LT(s.t.velocity.y, 0.56f * speed);
            const BloodDripData* d = (const BloodDripData*)boxes[i].p.data;
            EXPECT_FLOAT_EQ(d->extraValue, 0.9706f);
            EXPECT_EQ(d->one, 1);
            EXPECT_FLOAT_EQ(d->damping, 0.703f);
            EXPECT_EQ(d->keep4[0], 0xAB) << "bytes the hooks own are left alone";
        }
    }
}

TEST(BloodBursts, UntimedDripAndEmptyCone) {
    const Vec3f at = {0, 0, 0}, v = {1, 2, 3};
    spawned.clear();
    blood_dripParticle(&at, &v, 200, BLOOD_DRIP_UNTIMED, -0.1f, 0.5f, 50.0f, 0, nullptr, 255, 1);
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0].t.life, 300);
    EXPECT_EQ(spawned[0].t.flags & PARTICLE_AGES, 0u) << "ends only through its hooks";
    EXPECT_EQ(spawned[0].t.behaviourHook, 10);

    BloodDripConeParams c;
    memset(&c, 0, sizeof c);
    c.origin = &at;
    // The count runs from -2 to -1, so even its highest draw is below zero and must make nothing.
    c.countMin = -2, c.countRange = 1;
    spawned.clear();
    burst_bloodDripsInCone(&c, 255, 1);
    EXPECT_TRUE(spawned.empty());
}

}  // namespace
