// Hit spheres on synthetic joints: the reach test with float and fixed joint
// matrices, the ray test's choice among spheres and hidden parts, and the
// line attack's choice of character. The attack is recorded by a fake.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/hit.h"
#include "game/characters/character_kinds.h"
#include "game/collision/collision_spheres.h"
#include "game/core/math_vec.h"
#include "support/game_run.h"

namespace {

struct Attack {
    s32 x, y, z, attack, slot;
};
std::vector<Attack> attacks;

}  // namespace

s32 character_attackAt(s32 record, s32 sourceSlot, s32, s32, s32 x, s32 y, s32 z, const Vec3f*) {
    attacks.push_back({x, y, z, record, sourceSlot});
    return 0;
}

namespace {

constexpr s32 kKind = 83;  // sphere set 0: seven spheres
constexpr s32 kJoints = 8;

struct Spheres : ::testing::Test {
    CharacterKindData data{};
    HitSphere spheres[7]{};
    FloatMatrix joints[kJoints];
    FixedMatrix fixedJoints[kJoints];

    void SetUp() override {
        game_test_fresh_heap();
        attacks.clear();
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        mtx_jointMatricesFixed = 0;
        data.radius = 100;
        data.centreHeight = 40;
        kindData[kKind] = &data;
        collision_hitSphereSets[0] = spheres;
        // Joint j sits at (0, 10 j, 500); every sphere lies far off but
        // sphere 0 (joint 2, 10 up its joint: centre (0, 30, 500)) and
        // sphere 1 (joint 3, 20 up: centre (0, 50, 500)).
        for (s32 j = 0; j < kJoints; j++) {
            mtx_translation(&joints[j], 0.0f, 10.0f * j, 500.0f);
            mtx_toFixed(&joints[j], &fixedJoints[j]);
        }
        for (HitSphere& s : spheres) s = {7, 1, 5, {3000, 0, 0}};
        spheres[0] = {2, 5, 8, {0, 10, 0}};
        spheres[1] = {3, 5, 8, {0, 20, 0}};
    }
    void TearDown() override {
        kindData[kKind] = nullptr;
        collision_hitSphereSets[0] = nullptr;
        mtx_jointMatricesFixed = 0;
    }
    Character* put(s32 slot, s32 kind, float x, float y, float z) {
        Character* c = &characters[slot];
        c->classId = 2;
        c->kind = (u8)kind;
        c->posX = x, c->posY = y, c->posZ = z;
        c->scaleX = c->scaleY = 1.0f;
        c->health = 10;
        return c;
    }
    Character* target() {
        Character* t = put(4, kKind, 0.0f, 0.0f, 500.0f);
        t->joints = joints;
        return t;
    }
};

TEST_F(Spheres, ReachPointAgainstTheJointSpheres) {
    struct Case {
        const char* name;
        float heading, pitch, reach, radius;
        u8 guard;
        s32 joint;  // expected result
        bool attacked;
    };
    // The attacker stands at (0, 30, 0) facing +z; the target's bounding
    // sphere is centred at (0, 40, 500) with radius 100.
    const Case cases[] = {
        {"straight ahead into sphere 0", 0.0f, 0.0f, 500.0f, 1.0f, 0, 3, true},
        {"short of the sphere by more than the radii", 0.0f, 0.0f, 485.0f, 1.0f, 0, 0, false},
        {"short, but the swing's radius reaches", 0.0f, 0.0f, 485.0f, 8.0f, 0, 3, true},
        {"turned away: outside the bounding sphere", 90.0f, 0.0f, 500.0f, 1.0f, 0, 0, false},
        {"pitched up 20 units onto sphere 1", 0.0f, -2.2906f, 500.4f, 1.0f, 0, 4, true},
        {"a guarding target is hit but not attacked", 0.0f, 0.0f, 500.0f, 1.0f, 3, 3, false},
    };
    for (s32 fixed = 0; fixed < 2; fixed++) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            attacks.clear();
            Character* a = put(1, 7, 0.0f, 30.0f, 0.0f);
            a->headingDeg = c.heading;
            a->pitch = c.pitch;
            Character* t = target();
            t->guardTimer = c.guard;
            mtx_jointMatricesFixed = (u8)fixed;
            t->joints = fixed ? (void*)fixedJoints : (void*)joints;
            EXPECT_EQ(collision_reachHitsSpheres(a, t, 0, 9, c.reach, c.radius), c.joint);
            ASSERT_EQ(attacks.size(), c.attacked ? 1u : 0u);
            if (c.attacked) {
                EXPECT_EQ(attacks[0].z, 500);
                EXPECT_EQ(attacks[0].attack, 9);
                EXPECT_EQ(attacks[0].slot, 1);
            }
        }
    }
}

TEST_F(Spheres, ReachOverAKindFindsTheCharacterAndSkipsKindsWithoutSpheres) {
    Character* a = put(1, 7, 0.0f, 30.0f, 0.0f);
    Character* t = target();
    Character* out = a;
    EXPECT_EQ(collision_reachHitsKind(a, &out, 2, kKind, 500.0f, 1.0f), 3);
    EXPECT_EQ(out, t);

    // A kind without a sphere set is never hit, even with joints in reach.
    t->kind = 5;
    EXPECT_EQ(collision_reachHitsKind(a, &out, 2, 5, 500.0f, 1.0f), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(collision_sphereSetIndex(t), -1);
    t->kind = 160;
    EXPECT_EQ(collision_sphereSetIndex(t), 16);
}

TEST_F(Spheres, RayTakesTheNearerSphereOnlyAtEqualOrHigherPriority) {
    // A ray down the z axis at height 30 meets sphere 0 (radius 8) at z 492;
    // moved to pass at height 40 it meets both (sphere 1 nearer by offset).
    spheres[1] = {3, 5, 8, {0, -10, -20}};  // centre (0, 20, 480)
    Character* t = target();
    Vec3f start = {0.0f, 25.0f, 0.0f}, end = {0.0f, 25.0f, 1000.0f};
    Vec3f hit, normal, centre, offset;
    float distance;
    s32 sphere, joint, priority;
    ASSERT_EQ(collision_rayHitsActorSpheres(t, &start, &end, &hit, &normal, &centre, &distance, &sphere, &joint,
                                            &priority, &offset),
              1);
    EXPECT_EQ(sphere, 1);
    EXPECT_EQ(joint, 3);
    EXPECT_NEAR(centre.z, 480.0f, 1e-3f);
    EXPECT_NEAR(hit.z, 480.0f - std::sqrt(64.0f - 25.0f), 1e-3f);
    EXPECT_NEAR(distance, hit.z, 1e-3f);
    EXPECT_NEAR(normal.y * normal.y + normal.z * normal.z, 1.0f, 1e-4f);
    EXPECT_LT(normal.z, 0.0f);
    EXPECT_EQ(offset.z, -20.0f);

    // A nearer sphere of lower priority does not replace the first one hit.
    spheres[1].priority = 4;
    ASSERT_EQ(collision_rayHitsActorSpheres(t, &start, &end, &hit, nullptr, nullptr, &distance, &sphere, nullptr,
                                            nullptr, nullptr),
              1);
    EXPECT_EQ(sphere, 0);

    // A hidden part cannot be hit; with both hidden the ray misses.
    spheres[1].priority = 5;
    t->partBits = 1u << 3;
    collision_rayHitsActorSpheres(t, &start, &end, &hit, nullptr, nullptr, nullptr, &sphere, nullptr, nullptr, nullptr);
    EXPECT_EQ(sphere, 0);
    t->partBits |= 1u << 2;
    EXPECT_EQ(collision_rayHitsActorSpheres(t, &start, &end, &hit, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr),
              0);

    // A segment that ends short of the spheres misses.
    t->partBits = 0;
    end.z = 400.0f;
    EXPECT_EQ(collision_rayHitsActorSpheres(t, &start, &end, &hit, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr),
              0);

    // No joint matrices, no sphere set, or its records not installed: -1.
    end.z = 1000.0f;
    t->joints = nullptr;
    EXPECT_EQ(collision_rayHitsActorSpheres(t, &start, &end, &hit, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr),
              -1);
    t->joints = joints;
    t->kind = 5;
    EXPECT_EQ(collision_rayHitsActorSpheres(t, &start, &end, &hit, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr),
              -1);
    t->kind = kKind;
    collision_hitSphereSets[0] = nullptr;
    EXPECT_EQ(collision_rayHitsActorSpheres(t, &start, &end, &hit, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr),
              -1);
}

TEST_F(Spheres, LineAttackStrikesTheNearestEligibleCharacter) {
    Character* a = put(0, 7, 0.0f, 0.0f, 0.0f);
    a->headingTarget = 0x1234;
    a->relatedSlot = 3;  // its source is slot 2
    character_currentSlot = 0;
    auto onLine = [&](s32 slot, float z) {
        Character* c = put(slot, 9, 0.0f, 0.0f, z);
        c->radius = 20, c->height = 40, c->centreY = 30;
        return c;
    };
    onLine(2, 100.0f);                     // the attacker's source
    onLine(3, 150.0f)->health = 0;         // dead
    onLine(5, 200.0f)->guardTimer = 4;     // guarding
    onLine(6, 250.0f);                     // skipped by the caller
    Character* far = onLine(7, 300.0f);
    onLine(8, 300.0f);                     // equal depth: the lower slot wins
    onLine(9, 900.0f);                     // beyond the line's end
    EXPECT_EQ(collision_findCharacterOnLine(a, 6, 11, 0.0f, 30.0f, 0.0f, 0.0f, 30.0f, 600.0f), 1);
    ASSERT_EQ(attacks.size(), 1u);
    EXPECT_EQ(attacks[0].z, 300);
    EXPECT_EQ(attacks[0].y, 30);
    EXPECT_EQ(attacks[0].attack, 11);
    EXPECT_EQ(far->headingTarget, 0x1234);
    EXPECT_EQ(characters[8].headingTarget, 0);

    // Nobody on a line that misses everyone.
    attacks.clear();
    EXPECT_EQ(collision_findCharacterOnLine(a, 6, 11, 0.0f, 30.0f, 0.0f, 0.0f, 30.0f, -600.0f), 0);
    EXPECT_TRUE(attacks.empty());
}

}  // namespace
