// Ray casts against characters: the body ellipsoid against an analytic
// intersection in double precision, and which character a cast reports.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_raycast.h"
#include "game/collision/collision_spheres.h"
#include "support/game_run.h"

namespace {

struct Raycast : ::testing::Test {
    void SetUp() override {
        game_test_fresh_heap();
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
    }
    // A hittable character whose body is an ellipsoid of the given radius
    // and height around (x, y + centre, z).
    Character* body(s32 slot, float x, float y, float z, s16 radius, s16 height, s16 centre) {
        Character* c = &characters[slot];
        c->classId = 2;
        c->kind = 7;
        c->flagsB = 0x40;
        c->posX = x, c->posY = y, c->posZ = z;
        c->bodyRadius = radius;
        c->bodyHeight = height;
        c->bodyCentreY = centre;
        c->bodySquash = (float)radius / height;
        c->bodyStretch = (float)height / radius;
        return c;
    }
};

// Entry and exit of the ray o + t d (t >= 0, d any length) through the
// ellipsoid with semi-axes (a, b, a) around c: the parameter roots of the
// quadratic, as distances along the unit direction.
bool analyticEllipsoid(const double o[3], const double d[3], const double c[3], double a, double b, double* t0,
                       double* t1) {
    double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    double u[3] = {d[0] / len, d[1] / len, d[2] / len};
    double w[3] = {o[0] - c[0], o[1] - c[1], o[2] - c[2]};
    double s[3] = {1.0 / (a * a), 1.0 / (b * b), 1.0 / (a * a)};
    double A = 0, B = 0, C = -1.0;
    for (int i = 0; i < 3; i++) {
        A += u[i] * u[i] * s[i];
        B += 2.0 * u[i] * w[i] * s[i];
        C += w[i] * w[i] * s[i];
    }
    double disc = B * B - 4 * A * C;
    if (disc < 0) return false;
    *t0 = (-B - std::sqrt(disc)) / (2 * A);
    *t1 = (-B + std::sqrt(disc)) / (2 * A);
    return *t1 >= 0;
}

TEST_F(Raycast, BodyHitMatchesTheAnalyticEllipsoid) {
    struct Case {
        float o[3], d[3];
        s16 radius, height;
    };
    const Case cases[] = {
        {{0, 0, -500}, {0, 0, 1}, 40, 80},         // head-on through a tall body
        {{30, 90, -400}, {0, -0.1f, 1}, 40, 80},   // slanting down through the upper half
        {{-300, 10, -300}, {1, 0.05f, 1}, 60, 30}, // a flat body, diagonal ray, direction not unit
        {{0, 300, 5}, {0, -2, 0}, 50, 120},        // straight down from above
        {{10, 60, 0}, {0.3f, 0.2f, 1}, 40, 80},    // from inside the body: the forward exit
    };
    const double centre[3] = {0.0, 50.0, 0.0};  // posY 20 + centre 30
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "origin " << c.o[0] << "," << c.o[1] << "," << c.o[2]);
        Character* ch = body(3, 0.0f, 20.0f, 0.0f, c.radius, c.height, 30);
        Vec3f o = {c.o[0], c.o[1], c.o[2]}, d = {c.d[0], c.d[1], c.d[2]};
        Vec3f entry, exit;
        float tIn, tOut;
        const double od[3] = {c.o[0], c.o[1], c.o[2]}, dd[3] = {c.d[0], c.d[1], c.d[2]};
        double t0, t1;
        ASSERT_TRUE(analyticEllipsoid(od, dd, centre, c.radius, c.height, &t0, &t1));
        ASSERT_EQ(character_rayHitsBody(&o, &d, ch, &entry, &exit, &tIn, &tOut), 1);
        double len = std::sqrt(dd[0] * dd[0] + dd[1] * dd[1] + dd[2] * dd[2]);
        // From inside, the entry point is the forward exit and the exit
        // point the one behind.
        double tEntry = t0 >= 0 ? t0 : t1, tExit = t0 >= 0 ? t1 : t0;
        const float* pe = &entry.x;
        for (int i = 0; i < 3; i++) EXPECT_NEAR(pe[i], od[i] + dd[i] / len * tEntry, 0.05) << "entry axis " << i;
        const float* px = &exit.x;
        for (int i = 0; i < 3; i++) EXPECT_NEAR(px[i], od[i] + dd[i] / len * tExit, 0.05) << "exit axis " << i;
        EXPECT_NEAR(tIn, tEntry, 0.05);
        EXPECT_NEAR(tOut, std::fabs(tExit), 0.05);
    }

    // A ray that passes beside, one that points away, and an empty direction.
    Character* ch = body(3, 0.0f, 20.0f, 0.0f, 40, 80, 30);
    Vec3f entry, exit;
    float tIn, tOut;
    const Vec3f o1 = {45, 50, -500}, d1 = {0, 0, 1};
    EXPECT_EQ(character_rayHitsBody(&o1, &d1, ch, &entry, &exit, &tIn, &tOut), 0);
    const Vec3f o2 = {0, 50, -500}, d2 = {0, 0, -1};
    EXPECT_EQ(character_rayHitsBody(&o2, &d2, ch, &entry, &exit, &tIn, &tOut), 0);
    const Vec3f zero = {0, 0, 0};
    EXPECT_EQ(character_rayHitsBody(&o2, &zero, ch, &entry, &exit, &tIn, &tOut), 0);
}

TEST_F(Raycast, TheNearestHittableCharacterWins) {
    // Characters in a row along +z; the ray starts at the caster (slot 0).
    Character* caster = body(0, 0, 0, 0, 20, 20, 10);
    caster->relatedSlot = 2;  // its source is slot 1
    body(1, 0, 0, 100, 20, 20, 10);
    body(2, 0, 0, 200, 20, 20, 10)->kindMode = 3;
    body(3, 0, 0, 300, 20, 20, 10)->flagsB = 0;
    body(4, 0, 0, 400, 20, 20, 10);
    body(5, 0, 0, 500, 20, 20, 10);
    RayHit hit;
    memset(&hit, 0xA5, sizeof hit);
    auto cast = [&](float maxDistance, u32 skipMask, float dz) {
        return character_raycast(caster, &hit, 1, 0, 0, 10, 0, 0, 0, dz, maxDistance, 1, RAY_NO_FILTER, 0, skipMask);
    };
    ASSERT_EQ(cast(0, 0, 1), RAYHIT_BODY);
    EXPECT_EQ(hit.character, &characters[4]);
    EXPECT_NEAR(hit.distance, 380.0f, 1e-2f);
    EXPECT_NEAR(hit.point.z, 380.0f, 1e-2f);
    EXPECT_NEAR(hit.second.z, 420.0f, 1e-2f);
    EXPECT_EQ(hit.prop, nullptr);
    EXPECT_EQ(hit.direction.z, 1.0f);
    EXPECT_EQ(hit.origin.y, 10.0f);

    ASSERT_EQ(cast(0, 1u << 4, 1), RAYHIT_BODY);  // skipped by the mask
    EXPECT_EQ(hit.character, &characters[5]);
    EXPECT_EQ(cast(450, 1u << 4, 1), RAYHIT_NONE);  // beyond the limit
    EXPECT_EQ(hit.character, nullptr);
    EXPECT_EQ(hit.distance, -1.0f);
    EXPECT_EQ(cast(0, 0, 0), RAYHIT_NONE);  // an empty direction hits nobody

    // An owner never takes the hit away from its own child, even when nearer.
    characters[4].ownerSlotPlus1 = 6;
    characters[5].posZ = 350;
    ASSERT_EQ(cast(0, 0, 1), RAYHIT_BODY);
    EXPECT_EQ(hit.character, &characters[4]);
    // ... but a stranger nearer still does.
    characters[5].ownerSlotPlus1 = 0;
    characters[4].ownerSlotPlus1 = 0;
    EXPECT_EQ(cast(0, 0, 1), RAYHIT_BODY);
    EXPECT_EQ(hit.character, &characters[5]);
}

TEST_F(Raycast, KindsWithHitSpheresAreHitSphereBySphere) {
    CharacterKindData data{};
    data.radius = 100;
    data.centreHeight = 40;
    kindData[83] = &data;
    HitSphere spheres[7];
    for (HitSphere& s : spheres) s = {0, 1, 5, {3000, 0, 0}};
    spheres[4] = {1, HIT_SPHERE_HEAD_PRIORITY, 10, {0, 40, 0}};
    collision_hitSphereSets[0] = spheres;
    FloatMatrix joints[2];
    mtx_translation(&joints[0], 0, 0, 300);
    mtx_translation(&joints[1], 0, 20, 300);  // the head sphere's centre: (0, 60, 300)
    mtx_jointMatricesFixed = 0;

    Character* target = body(2, 0, 0, 300, 20, 20, 10);
    target->kind = 83;
    target->scaleX = target->scaleY = 1;
    target->joints = joints;
    RayHit hit;
    ASSERT_EQ(character_raycast(nullptr, &hit, 1, 0, 0, 60, 0, 0, 0, 1, 0, 0, RAY_NO_FILTER, 0, 0), RAYHIT_SPHERE);
    EXPECT_EQ(hit.character, target);
    EXPECT_NEAR(hit.distance, 290.0f, 1e-2f);
    EXPECT_EQ(hit.sphere, 4);
    EXPECT_EQ(hit.joint, 1);
    EXPECT_EQ(hit.priority, HIT_SPHERE_HEAD_PRIORITY);
    EXPECT_NEAR(hit.sphereCentre.y, 60.0f, 1e-3f);
    EXPECT_NEAR(hit.second.z, -1.0f, 1e-4f);  // the sphere's normal at the entry

    // Without the joint matrices the body ellipsoid answers instead (it
    // lies lower: the ray at height 60 passes over it).
    target->joints = nullptr;
    EXPECT_EQ(character_raycast(nullptr, &hit, 1, 0, 0, 60, 0, 0, 0, 1, 0, 0, RAY_NO_FILTER, 0, 0), RAYHIT_NONE);
    EXPECT_EQ(character_raycast(nullptr, &hit, 1, 0, 0, 15, 0, 0, 0, 1, 0, 0, RAY_NO_FILTER, 0, 0), RAYHIT_BODY);

    kindData[83] = nullptr;
    collision_hitSphereSets[0] = nullptr;
}

}  // namespace
