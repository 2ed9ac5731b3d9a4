// The follow effect's slot lists: spawning stops when they are full, and
// killing the effect is safe while death hooks move slots.
#include <gtest/gtest.h>

#include <set>

#include "game/characters/character.h"
#include "game/flow/lifecycle.h"
#include "game/objects/followfx.h"
#include "support/effect_harness.h"

namespace {

// Checks the bookkeeping of an effect whose particles ride with a character, each held by a slot
// that moves between a used and a free list. Tests create an effect, change the character or a
// particle, run an update or a kill, and then follow the list links. The particle kill hook is
// saved and put back around each test because its table is shared.
class FollowFxTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        game_frameTime = 1.0f;
        ch = fx_fakeCharacter(0, 7, 1);
        ch->posX = 100.0f, ch->posZ = 200.0f, ch->floorY = -50.0f;
        ch->speed = 5.0f;
    }
    void TearDown() override { particle_hookTables.kill[0] = savedKill; }

    FollowFx* create(s32 slots, float rate) {
        FollowFxParams p;
        memset(&p, 0, sizeof p);
        p.character = ch;
        // The id is stored beside the pointer so that an update can tell when the character has
        // been replaced.
        p.characterId = ch->id;
        p.rate = rate;
        p.slotCount = (s16)slots;
        return followfx_create(&p, 255, 0);
    }
    void walk(FollowFx* fx) {
        ch->posX += 10.0f;
        followfx_update(&fx->head, nullptr);
    }
    static std::vector<s16> listFrom(const FollowFx* fx, s16 head) {
        std::vector<s16> out;
        // The cap of 64 ends the walk if bad links form a loop, so the test fails on a wrong list
        // and does not hang.
        for (s16 i = head; i != FOLLOWFX_NONE && out.size() < 64; i = fx->slots[i].next) out.push_back(i);
        return out;
    }

    Character* ch = nullptr;
    ObjectKillFn savedKill = particle_hookTables.kill[0];
};

TEST_F(FollowFxTest, FullSlotsSpawnNothingAndCutTheDebt) {
    FollowFx* fx = create(2, 10.0f);
    ASSERT_NE(fx, nullptr);
    walk(fx);
    EXPECT_EQ(listFrom(fx, fx->usedHead).size(), 2u);
    EXPECT_EQ(fx->freeHead, FOLLOWFX_NONE);
    // More pieces are owed than two slots can hold; the unpaid rest is cut to 1 and may not pile
    // up while the slots stay full.
    EXPECT_FLOAT_EQ(fx->accumulator, 1.0f);
    const std::vector<s16> used = listFrom(fx, fx->usedHead);
    walk(fx);
    walk(fx);
    EXPECT_EQ(listFrom(fx, fx->usedHead), used);
    EXPECT_LE(fx->accumulator, 1.0f);
    // The particles ride with the character's ground position.
    for (s16 i : used) {
        // Three walks of 10 took the character from x 100 to 130, and particles made during the
        // first walk must have followed. Their y comes from floorY.
        const Vec3f& at = fx->slots[i].particle->t.position;
        EXPECT_FLOAT_EQ(at.x, ch->posX);
        EXPECT_FLOAT_EQ(at.y, -50.0f);
        EXPECT_FLOAT_EQ(at.z, 200.0f);
    }
}

TEST_F(FollowFxTest, StandingCharacterSpawnsNothing) {
    FollowFx* fx = create(4, 10.0f);
    // The character moves 10 units here but too slowly: spawning needs more than 2.9, and the
    // fixture's 5 is enough.
    ch->speed = 2.9f;
    walk(fx);
    ch->speed = 5.0f;
    followfx_update(&fx->head, nullptr);  // fast but not moving
    EXPECT_EQ(fx->usedHead, FOLLOWFX_NONE);
}

TEST_F(FollowFxTest, DeadParticleFreesItsSlot) {
    FollowFx* fx = create(3, 10.0f);
    walk(fx);
    std::vector<s16> used = listFrom(fx, fx->usedHead);
    ASSERT_EQ(used.size(), 3u);
    // The middle of three is taken, so its neighbours must be linked to each other. The free list
    // was empty, which makes this slot its head.
    followfx_particleDied(fx->slots[used[1]].particle, nullptr, 0);
    EXPECT_EQ(listFrom(fx, fx->usedHead), (std::vector<s16>{used[0], used[2]}));
    EXPECT_EQ(fx->freeHead, used[1]);
}

// A particle kill that runs the particle's death hook, and whose first call
// also ends a second particle of the same effect the natural way: both move
// slots while the effect's kill walks its list.
FollowFx* killingFx;
std::vector<Particle*> killed;
void killRunningDeathHook(ObjectHeader* inst) {
    Particle* p = (Particle*)inst;
    killed.push_back(p);
    followfx_particleDied(p, nullptr, 0);
    object_killDefault(inst);
    // The push above makes the size 1 during the first call, so the second particle is ended just
    // once.
    if (killed.size() == 1) {
        // Goes by slot index, since the list links are changing during the kill.
        for (s16 i = 0; i < killingFx->p.slotCount; i++) {
            Particle* other = killingFx->slots[i].particle;
            if (other == nullptr || other == p || other->head.kind == OBJECT_KIND_KILLED) continue;
            followfx_particleDied(other, nullptr, 0);
            object_killDefault(&other->head);
            break;
        }
    }
}

TEST_F(FollowFxTest, KillIsSafeWhileDeathHooksMoveSlots) {
    FollowFx* fx = create(5, 10.0f);
    walk(fx);
    std::vector<Particle*> particles;
    // The pointers are taken now because the kill empties the used list that leads to them.
    for (s16 i : listFrom(fx, fx->usedHead)) particles.push_back(fx->slots[i].particle);
    ASSERT_EQ(particles.size(), 5u);
    killingFx = fx;
    // The hook recognises its first call by this list's length, so it must start empty.
    killed.clear();
    particle_hookTables.kill[0] = killRunningDeathHook;
    followfx_kill(&fx->head);
    EXPECT_EQ(fx->usedHead, FOLLOWFX_NONE);
    const std::vector<s16> free = listFrom(fx, fx->freeHead);
    EXPECT_EQ(free.size(), 5u);
    // Five entries with five distinct indexes mean that no slot was lost or freed twice.
    EXPECT_EQ(std::set<s16>(free.begin(), free.end()).size(), 5u);
    EXPECT_EQ(killed.size(), 4u);  // the fifth went inside the first kill
    EXPECT_EQ(std::set<Particle*>(killed.begin(), killed.end()).size(), killed.size());
    for (Particle* p : particles) EXPECT_EQ(p->head.kind, OBJECT_KIND_KILLED);
}

TEST_F(FollowFxTest, EndsWhenTheCharacterIsReplaced) {
    FollowFx* fx = create(2, 10.0f);
    // The pointer stays the same and the id alone changes, which is enough for the next update to
    // kill the effect.
    ch->id = 8;
    followfx_update(&fx->head, nullptr);
    EXPECT_EQ(fx->head.kind, OBJECT_KIND_KILLED);
}

}  // namespace
