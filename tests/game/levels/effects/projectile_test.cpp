// Projectile streaks: flight and arrival, the half step of the first frame,
// the gunfire cycle with its tracer, the ricochet's reflection and the
// ribbon's command words and corners.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/Impact/surface_impact.h"
#include "game/core/math_vec.h"
#include "game/characters/character.h"
#include "game/collision/collision_ray.h"
#include "game/collision/collision_spheres.h"
#include "game/core/dl_cache.h"
#include "game/core/heap.h"
#include "game/core/object.h"
#include "game/core/objsprite.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "game/levels/projectile.h"
#include "game/player/player_camera.h"
#include "port_ram.h"
#include "support/game_run.h"

namespace {
// Texts of the recorded calls in call order; SetUp empties the list for each test.
std::vector<std::string> calls;
float eye[3];
}  // namespace

float* player_getPosition(s32) { return eye; }
// Writes mode, kind, whether a record came along ("255" if not) and the position. The casts cut
// toward zero, so a z of -299.9 would read -299: a test that expects -300 also checks that the
// streak did not stop short.
void fx_spawnRotatingSprites(s32 mode, s32 kind, ImpactTarget, ImpactRecord* record, float x, float y, float z) {
    calls.push_back("impact " + std::to_string(mode) + " " + std::to_string(kind) + " " +
                    (record == nullptr ? std::string("255") : std::string("record")) +
                    " at " + std::to_string((s32)x) + "," + std::to_string((s32)y) + "," + std::to_string((s32)z));
}
s32 collision_findCharacterOnLine(Character*, s32, s32, float, float, float, float, float, float) {
    calls.push_back("line test");
    return 0;
}
// Reports no hit and leaves the outputs unwritten, so nothing in the world shortens a shot.
s32 collision_castRayWorld(float, float, float, float, float, float, CollisionTri*, s16*, float*, float*, float*,
                           float*, s32*, u32*, float) {
    calls.push_back("ray");
    return 0;
}

namespace {

// Only image 35 gets a size in SetUp; the others stay 0 by 0.
SpriteInfo images[70];

class Projectiles : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        memset(images, 0, sizeof images);
        images[35].width = 32;
        images[35].height = 16;
        spriteImageTable = images;
        // With two ticks per update, a speed of 40 makes a full step of 80.
        game_frameTicks = 2;
        game_frameParity = 0;
        calls.clear();
    }
    // Makes a streak from the origin to (0, 0, tz) with width 10 and length 100. A stop of 0 means
    // that it does not end at the target.
    static Projectile* streak(float tz, float speed, float stop, s32 impact = 0) {
        Projectile* p = dbobj_createProjectile(0, 600, 35, 0, 0, 0, 0, 0, 0, tz, speed, stop, 10.0f, 100.0f, 0, 0, 0,
                                               0, 0, 0, 0, 0, nullptr, 0, 0, -1, impact, 0);
        EXPECT_NE(p, nullptr);
        return p;
    }
};

TEST_F(Projectiles, CreationAimsAndWritesTheImageCoordinates) {
    Projectile* p = dbobj_createProjectile(0, 600, 35, 0, 0, 0, 0, 1000, 0, 0, 40, 0, 8, 60, 0, 0, 0, 0, 0, 0, 0, 0,
                                           nullptr, 0, 0, -1, 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->head.kind, PROJECTILE_KIND);
    EXPECT_EQ(p->fireTimer, 1);
    EXPECT_EQ(p->animation, -1);
    EXPECT_EQ(p->drawnOnce, 0);
    EXPECT_NEAR(p->heading, 4.712389f, 1e-4f);  // toward +x
    EXPECT_NEAR(p->pitch, 0.0f, 1e-6f);
    // Texture coordinates count in 1/32 texel. 0x2000 is 256 * 32, so the s values lie 31 texels
    // apart for the width of 32, and the t values 15 apart for the height of 16.
    const s16 s[4] = {(32 + 255) * 32, (32 + 255) * 32, 0x2000, 0x2000};
    const s16 t[4] = {0x2000, (16 + 255) * 32, 0x2000, (16 + 255) * 32};
    for (s32 set = 0; set < 2; set++)
        for (s32 i = 0; i < 4; i++) {
            EXPECT_EQ(p->vertices[set][i].s, s[i]);
            EXPECT_EQ(p->vertices[set][i].t, t[i]);
        }
    // Gunfire without a source: nothing is made.
    EXPECT_EQ(dbobj_launchProjectileA(nullptr, 0, 1, -1, 0, 0, 0, 0, 0, -100, 5, 5, 100, 0), nullptr);
    // The list still holds p alone, so the refused launch left no half-made projectile behind.
    EXPECT_EQ(object_lists.heads[0][PROJECTILE_KIND], &p->head);
    EXPECT_EQ(p->head.next, nullptr);
}

TEST_F(Projectiles, FlightHalvesTheFirstStepAndArrivesExactly) {
    Projectile* p = streak(-300, 40, 1.0f, 9);
    dbobj_updateProjectile(&p->head, nullptr);  // 2 ticks x 40, half direction
    EXPECT_NEAR(p->position.z, -40.0f, 1e-3f);
    EXPECT_NEAR(p->direction.z, -0.5f, 1e-6f);
    // No draw runs here to set this flag, so the test does it. From now on the steps are the full
    // 80: -40, -120, -200.
    p->drawnOnce = 1;
    dbobj_updateProjectile(&p->head, nullptr);
    EXPECT_NEAR(p->position.z, -120.0f, 1e-3f);
    dbobj_updateProjectile(&p->head, nullptr);
    EXPECT_NEAR(p->position.z, -200.0f, 1e-3f);
    EXPECT_FLOAT_EQ(p->length, 100.0f);
    EXPECT_EQ(p->head.kind, PROJECTILE_KIND);
    // 100 left, a step of 80: the ribbon is cut to the 20 left after it.
    dbobj_updateProjectile(&p->head, nullptr);
    // The ribbon reaches forward from the position, so at -280 a length above 20 would poke
    // through the target at -300.
    EXPECT_NEAR(p->position.z, -280.0f, 1e-3f);
    EXPECT_NEAR(p->length, 20.0f, 1e-3f);
    EXPECT_TRUE(calls.empty());
    // 20 left, a step of 80: moved exactly onto the target, arrived.
    dbobj_updateProjectile(&p->head, nullptr);
    EXPECT_NEAR(p->position.z, -300.0f, 1e-3f);
    EXPECT_EQ(p->head.kind, OBJECT_KIND_KILLED);
    // Kind 9 is the impact number given to streak(), and the single entry shows that the impact
    // comes once, on arrival.
    EXPECT_EQ(calls, (std::vector<std::string>{"impact 1 9 255 at 0,0,-300"}));
}

TEST_F(Projectiles, WithoutAStopDistanceItFliesPastUntilItsLifeEnds) {
    Projectile* p = streak(-100, 40, 0.0f);
    p->drawnOnce = 1;
    // Three updates of two ticks bring the life to exactly 0, which the streak survives; the
    // fourth ends it. Meanwhile it covers 3 * 80 = 240, well past the target at -100.
    p->life = 6;
    for (s32 i = 0; i < 3; i++) dbobj_updateProjectile(&p->head, nullptr);
    EXPECT_NEAR(p->position.z, -240.0f, 1e-3f);
    EXPECT_EQ(p->life, 0);
    EXPECT_EQ(p->head.kind, PROJECTILE_KIND);
    dbobj_updateProjectile(&p->head, nullptr);
    EXPECT_EQ(p->head.kind, OBJECT_KIND_KILLED);
}

// Follows one gunfire source through three shots. The launch names joint 1, a target at z -500, 4
// ticks shown and 2 hidden. Only the source itself is updated, so the tracer stays in the list as
// it was made and can be compared later.
TEST_F(Projectiles, GunfireFiresFromTheJointAndSendsATracerEveryThirdShot) {
    static FloatMatrix joints[2];
    static Character ch;
    memset(&ch, 0, sizeof ch);
    mtx_identity(&joints[0]);
    mtx_identity(&joints[1]);
    joints[1].m[3][0] = 100;  // joint 1 stands at x 100
    mtx_jointMatricesFixed = 0;
    ch.classId = 1;
    ch.id = 7;
    ch.playerNumber = 255;
    ch.joints = joints;
    Projectile* g = dbobj_launchProjectileA(&ch, 7, 1, -1, 0, 0, -10, 0, 0, -500, 4, 2, 1000, 0);
    ASSERT_NE(g, nullptr);
    // Starting at minus the hidden ticks makes the first shot fall due on the very next tick.
    EXPECT_EQ(g->fireTimer, -2);
    game_frameTicks = 1;
    dbobj_updateProjectile(&g->head, nullptr);  // -3 is below -2: the first shot
    EXPECT_EQ(g->fireTimer, 4);
    // The counter runs 2, 1, 0 over three shots, and the shot that sends a tracer sets it back to
    // 2.
    EXPECT_EQ(g->shotCounter, 2);
    EXPECT_NEAR(g->position.x, 100.0f, 1e-4f);
    EXPECT_NEAR(g->target.z, -500.0f, 1e-4f);
    // New instances go to the head of the list, so a head other than g is the tracer.
    ObjectHeader* head = object_lists.heads[0][PROJECTILE_KIND];
    ASSERT_NE(head, &g->head);
    Projectile* tracer = (Projectile*)head;
    EXPECT_EQ(tracer->image, PROJECTILE_TRACER_IMAGE);
    EXPECT_EQ(tracer->life, 75);
    EXPECT_EQ(tracer->gunfire, 0);
    // The speed is drawn at random, so only its range can be checked.
    EXPECT_GE(tracer->speed, 40.0f);
    EXPECT_LE(tracer->speed, 109.0f);
    EXPECT_FLOAT_EQ(tracer->width, 15.0f);
    EXPECT_FLOAT_EQ(tracer->length, 820.0f);
    EXPECT_EQ(calls[0], "ray");
    // Shows for 4 ticks, hides for 2, then fires again; the next two shots
    // send no tracer.
    s32 shots = 1;
    // From 4 the timer needs seven ticks to reach -3, where it fires and returns to 4. Fourteen
    // updates therefore give two more shots, each seen as a rise of the timer.
    for (s32 i = 0; i < 14; i++) {
        s16 before = g->fireTimer;
        dbobj_updateProjectile(&g->head, nullptr);
        if (g->fireTimer > before) shots++;
    }
    EXPECT_EQ(shots, 3);
    EXPECT_EQ(g->shotCounter, 0);
    EXPECT_EQ(object_lists.heads[0][PROJECTILE_KIND], head);
    // The source re-used by another character: the next shot ends it.
    ch.id = 8;
    // The launch stored id 7, which no longer matches. Eight updates are enough to reach the next
    // shot, and the loop stops at the kill so that a dead object is not updated again.
    for (s32 i = 0; i < 8 && g->head.kind == PROJECTILE_KIND; i++) dbobj_updateProjectile(&g->head, nullptr);
    EXPECT_EQ(g->head.kind, OBJECT_KIND_KILLED);
}

// The expected values follow d - 2 * (d . n) * n with a unit normal. For d = (1, -1, 0) and n =
// (0, 1, 0) the dot product is -1, which gives (1, 1, 0). The length is kept: 5 stays 5.
TEST_F(Projectiles, RicochetReflectsTheShotAboutTheSurfaceNormal) {
    struct Case {
        Vec3f d, n, r;
    } cases[] = {
        {{1, -1, 0}, {0, 1, 0}, {1, 1, 0}},
        {{0, 0, -5}, {0, 0, 1}, {0, 0, 5}},
        {{3, 0, 4}, {0, 1, 0}, {3, 0, 4}},  // along the surface: unchanged
    };
    for (const Case& c : cases) {
        Vec3f r;
        dbobj_reflect(&c.d, &c.n, &r);
        EXPECT_FLOAT_EQ(r.x, c.r.x);
        EXPECT_FLOAT_EQ(r.y, c.r.y);
        EXPECT_FLOAT_EQ(r.z, c.r.z);
    }
}

TEST_F(Projectiles, DrawWritesTheRibbonCornersAndItsCommandWords) {
    static DisplayListCommand buffer[256];
    game_frameDisplayLists[0] = buffer;
    game_displayListBudget = 200;
    dl_resetCache();
    Projectile* p = streak(-1000, 40, 0.0f);
    p->direction = {0, 0, -1};
    // Seen from above, a ribbon flying along z has to spread along x to face the eye.
    eye[0] = 0, eye[1] = 100, eye[2] = 0;
    DisplayListCommand* end = dbobj_drawProjectile(buffer, &p->head, 0);
    ASSERT_GE(end - buffer, 3);
    // The last three commands load the four vertices and draw the triangles 0-1-3 and 0-3-2; the
    // vertex indices are stored doubled.
    EXPECT_EQ(end[-3].w0, 0x01004008u);
    EXPECT_EQ(end[-3].w1, (u32)(uintptr_t)p->vertices[0]);
    EXPECT_EQ(end[-2].w0, 0x05000206u);
    EXPECT_EQ(end[-1].w0, 0x05000604u);
    bool otherMode = false;
    // If several such commands are written, the last one decides, as it is the one in force when
    // the ribbon is drawn.
    for (DisplayListCommand* c = buffer; c < end; c++)
        if (c->w0 >> 24 == 0xEF) otherMode = (c->w0 & 0x82CA0) == 0x82CA0 && c->w1 == 0x504A50;
    EXPECT_TRUE(otherMode);
    // Corners 0 and 1 lie at the position, 10 to each side; corners 2 and 3 lie the full length of
    // 100 further along the flight.
    const s16 corners[4][3] = {{10, 0, 0}, {-10, 0, 0}, {10, 0, -100}, {-10, 0, -100}};
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(p->vertices[0][i].x, corners[i][0]) << i;
        EXPECT_EQ(p->vertices[0][i].y, corners[i][1]) << i;
        EXPECT_EQ(p->vertices[0][i].z, corners[i][2]) << i;
    }
    EXPECT_EQ(p->drawnOnce, 1);

    // The eye on the ribbon's line: skipped, and still not drawn once.
    p->drawnOnce = 0;
    // From here the view and the flight share one line, so no sideways direction exists to spread
    // the ribbon along.
    eye[0] = 0, eye[1] = 0, eye[2] = 500;
    EXPECT_EQ(dbobj_drawProjectile(buffer, &p->head, 0), buffer);
    EXPECT_EQ(p->drawnOnce, 0);

    // A draw that would run over the frame's budget writes nothing.
    eye[1] = 100, eye[2] = 0;
    // The eye is off the line again, so only the budget can stop this draw. Getting the same
    // pointer back means that the caller goes on writing where it was.
    game_displayListBudget = 1;
    dl_resetCache();
    EXPECT_EQ(dbobj_drawProjectile(buffer, &p->head, 0), buffer);
}

}  // namespace
