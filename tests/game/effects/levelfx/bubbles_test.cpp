// The bubble streams of a character: the head-joint bubble and the trail
// bubble as wobbling sprite particles from their rows (the particle spawn is
// recorded by this file's fake), with the random draws in their order, and
// the trail's emitter from cutscene event 81.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/Bubbles/bubbles.h"
#include "game/Effects/Bubbles/wobble.h"
#include "game/Effects/joint_pair.h"
#include "game/particles/particle.h"
#include "support/effect_harness.h"

namespace {

// Replaces the particle and emitter creation calls with fakes that store their arguments in
// file-wide lists, then checks those lists field by field. The first test queues fixed random
// draws, runs a spawn row, and reads both the template that row passed in and the wobble data it
// wrote into the fake particle afterwards. The second starts a trail and reads the emitter
// parameters. The lists outlive a case, so each case clears the ones it reads before it runs the
// code.
struct BubbleSpawn {
    ParticleTemplate t;
    s32 type, extraBytes;
};
std::vector<BubbleSpawn> bubbleSpawns;
// Raw storage for one particle plus room for its wobble data, aligned to 8 because it is cast to
// Particle. A second spawn overwrites the first.
alignas(8) u8 bubbleParticle[PARTICLE_SIZE + sizeof(WobbleData)];
std::vector<EmitterParams> trailEmitters;
std::vector<std::string> trailOwners;

}  // namespace

Particle* particle_spawnUnowned(const ParticleTemplate* t, s32 type, s32 extraBytes) {
    // The template is copied, so it can still be read after the spawn code has returned.
    bubbleSpawns.push_back({*t, type, extraBytes});
    // Zeroed on each spawn so that wobble values left by the previous case can't satisfy the
    // checks of this one.
    memset(bubbleParticle, 0, sizeof bubbleParticle);
    return (Particle*)bubbleParticle;
}

Emitter* emitter_create(const EmitterParams* params, s32 extraBytes, s32 ownerTag, s32 list) {
    trailEmitters.push_back(*params);
    // Joined into one string, the three numbers are checked together by a single comparison.
    trailOwners.push_back(std::to_string(extraBytes) + " " + std::to_string(ownerTag) + " " + std::to_string(list));
    return nullptr;
}

namespace {

// The draws of one bubble: mirror bits 1 and 0, life 13, alpha 57, size
// 0.5, size rates 2 and 3, size amplitudes 0.25 and 1.0, sway rates 4 and
// 0, sway amplitudes 0.5 and 0, rise 1.0.
void scriptOneBubble() {
    fx_random_reset();
    // Ints and floats are queued apart; the r and f letters of the recorded order show how the
    // code interleaves these eight ints and six floats.
    fx_random_ints({1, 0, 13, 57, 2, 3, 4, 0});
    fx_random_floats({0.5f, 0.25f, 1.0f, 0.5f, 0.0f, 1.0f});
}

TEST(Bubbles, EachBubbleTakesItsLookAndItsDrawsInOrder) {
    struct Case {
        const char* what;
        u32 flags;
        s32 life;
        float size;  // s = base + range x 0.5
        s16 fadeStart, fadeRate;
        float rise;  // (base + range) x 0.001
        // The scale is the reciprocal of the limit: 1 / 3.5 = 0.2857143 and 1 / 4 = 0.25.
        float swayLimit, swayScale, ceiling;
        Vec3f position, velocity;
    } cases[] = {
        {"head joint", 0x1207 | PARTICLE_MIRROR_X, 63, 31.0f + 39.0f * 0.5f, 20, 12, 0.143f, 3.5f, 0.2857143f, 0.0f,
         {10.0f, 20.0f, 30.0f}, {5.0f, 10.0f, 15.0f}},
        {"trail", 0x3207 | PARTICLE_MIRROR_X, 119, 41.0f + 62.0f * 0.5f, 30, 8, 0.081f, 4.0f, 0.25f, 1000.0f,
         {1.0f, 2.0f, 3.0f}, {-2.0f, 0.0f, 4.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx_resetWorld();
        bubbleSpawns.clear();
        scriptOneBubble();
        // The ceiling also picks the route: 0 goes through the joint-pair row, 1000 through the
        // emitter row.
        if (c.ceiling == 0.0f) {
            // A = 0, B = (10, 20, 30), hook value 0.5: v = (5, 10, 15), at t = 2.
            alignas(8) u8 block[sizeof(JointPairEmitter) + 16] = {};
            JointPairEmitter* e = (JointPairEmitter*)block;
            e->hookValue = 0.5f;
            Vec3f a = {0, 0, 0}, b = {10, 20, 30}, va = {}, vb = {};
            // The expected position is A + v x t, so x is 0 + 5 x 2 = 10.
            JointPairSpawnTable[2](&a, &b, &va, &vb, e, 2.0f);
        } else {
            // The path (10, 7, -20) drifts it by -0.2 of that in x and z.
            EmitterSpawnTable[7](nullptr, 1.0f, 2.0f, 3.0f, 10.0f, 7.0f, -20.0f);
        }
        // Ends the test unless exactly one bubble came, since element 0 is read below.
        ASSERT_EQ(bubbleSpawns.size(), 1u);
        EXPECT_EQ(fx_random_order(), "rrrrfrrffrrfff");
        const BubbleSpawn& s = bubbleSpawns[0];
        const ParticleTemplate& t = s.t;
        EXPECT_EQ(s.type, 2);
        EXPECT_EQ(s.extraBytes, (s32)sizeof(WobbleData));
        EXPECT_EQ(t.geometrySet, 0x200005u);
        EXPECT_EQ(t.geometryClear, 0u);
        EXPECT_EQ(t.renderPreset, 0x0C01);
        EXPECT_EQ(t.flags, c.flags);
        EXPECT_EQ(t.life, c.life);
        // 100 + the drawn 57. The lives follow the same pattern: 50 + 13 = 63 and 106 + 13 = 119.
        EXPECT_EQ(t.alpha, 157);
        EXPECT_EQ(t.brightness, 0xFF);
        EXPECT_EQ(t.sprite, 47);
        EXPECT_EQ(t.fadeStart, c.fadeStart);
        EXPECT_EQ(t.fadeRate, c.fadeRate);
        EXPECT_EQ(t.growFactor, 0.0f);
        EXPECT_FLOAT_EQ(t.sizeX, c.size);
        EXPECT_FLOAT_EQ(t.sizeY, c.size);
        EXPECT_FLOAT_EQ(t.gravity, c.rise);
        EXPECT_FLOAT_EQ(t.position.x, c.position.x);
        EXPECT_FLOAT_EQ(t.position.y, c.position.y);
        EXPECT_FLOAT_EQ(t.position.z, c.position.z);
        EXPECT_FLOAT_EQ(t.velocity.x, c.velocity.x);
        EXPECT_FLOAT_EQ(t.velocity.y, c.velocity.y);
        EXPECT_FLOAT_EQ(t.velocity.z, c.velocity.z);
        EXPECT_EQ(t.primMode, 5);
        EXPECT_EQ(t.envMode, 5);
        EXPECT_EQ(t.behaviourHook, 4);
        EXPECT_EQ(t.deathHook, -1);
        WobbleData w;
        memcpy(&w, ((Particle*)bubbleParticle)->data, sizeof w);
        EXPECT_FLOAT_EQ(w.baseSize, c.size);
        // The OR is 0 only if all four phases are 0.
        EXPECT_EQ(w.sizePhase[0] | w.sizePhase[1] | w.swayPhase[0] | w.swayPhase[1], 0);
        // The draws 2 and 3 arrive with 4 added, as do the sway rates: 4 gives 8 and 0 gives 4.
        EXPECT_EQ(w.sizeRate[0], 6);
        EXPECT_EQ(w.sizeRate[1], 7);
        EXPECT_FLOAT_EQ(w.sizeAmp[0], c.size * (0.15f + 0.25f * 0.25f));
        // The formula of index 0 with a draw of 1.0: 0.15 + 0.25 x 1.0 = 0.4.
        EXPECT_FLOAT_EQ(w.sizeAmp[1], c.size * 0.4f);
        EXPECT_EQ(w.swayRate[0], 8);
        EXPECT_EQ(w.swayRate[1], 4);
        // 0.08 + 0.1 x 0.5 = 0.13; the second draw of 0 leaves the bare 0.08.
        EXPECT_FLOAT_EQ(w.swayAmp[0], c.size * 0.13f);
        EXPECT_FLOAT_EQ(w.swayAmp[1], c.size * 0.08f);
        EXPECT_FLOAT_EQ(w.swayLimit, c.swayLimit);
        EXPECT_FLOAT_EQ(w.swayScale, c.swayScale);
        EXPECT_EQ(w.ceiling, c.ceiling);
    }
}

// A duration of -1 gives the 300 ticks and leaves EMITTER_TIMED off; 45 is taken as the lifetime
// and sets the flag.
TEST(Bubbles, TheTrailFollowsJointOneForItsDurationOr300Ticks) {
    fx_resetWorld();
    Character* ch = fx_fakeCharacter(3, 0x42, 2);
    const struct {
        s32 duration;
        s16 lifetime;
        u8 flags;
    } cases[] = {{-1, 300, EMITTER_AT_JOINT | EMITTER_NO_PREVIOUS},
                 {45, 45, EMITTER_AT_JOINT | EMITTER_NO_PREVIOUS | EMITTER_TIMED}};
    for (const auto& c : cases) {
        trailEmitters.clear();
        trailOwners.clear();
        // 7 and 1 differ from the 255 and 0 expected below, so passing them on would fail the
        // check.
        bubbles_startTrail(ch, c.duration, 7, 1);
        ASSERT_EQ(trailEmitters.size(), 1u);
        const EmitterParams& p = trailEmitters[0];
        EXPECT_EQ(p.matrixOdd, nullptr);
        EXPECT_EQ(p.matrixEven, nullptr);
        EXPECT_EQ(p.followedId, 0x42);
        EXPECT_EQ(p.followed, ch);
        EXPECT_EQ(p.joint, 1);
        EXPECT_EQ(p.offset.x + p.offset.y + p.offset.z, 0.0f);
        EXPECT_EQ(p.size, 25.0f);
        EXPECT_EQ(p.rate, 0.265f);
        EXPECT_EQ(p.lifetime, c.lifetime);
        EXPECT_EQ(p.flags, c.flags);
        // The same number as the EmitterSpawnTable row that the first test calls for its trail
        // case.
        EXPECT_EQ(p.spawnKind, 7);
        EXPECT_EQ(p.behaviour, -1);
        EXPECT_EQ(p.emitterClass, 6);
        // The cutscene's owner tag and list are not used.
        EXPECT_EQ(trailOwners[0], "0 255 0");
    }
}

}  // namespace
