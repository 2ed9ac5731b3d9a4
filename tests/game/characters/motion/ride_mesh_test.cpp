// Standing on another character's mesh: one triangle of a kind's mesh on one
// joint, posed this frame and last frame; the point under the rider is
// raised onto it and carried with the mesh's motion between the two poses.
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_prepare.h"
#include "game/core/math_vec.h"
#include "support/game_run.h"

namespace {

constexpr s32 kKind = 50;

struct RideMesh : ::testing::Test {
    // Three 16-byte vertices: (-100, 0, -100), (100, 0, -100), (0, 0, 100).
    s16 vertices[3][8] = {{-100, 0, -100}, {100, 0, -100}, {0, 0, 100}};
    KindVertexRun run{};
    KindTriangle triangle{{0, 16, 32}};
    FloatMatrix now{}, before{};

    void SetUp() override {
        game_test_fresh_heap();
        memset(characters, 0, sizeof characters);
        kindModels[kKind] = (u8*)vertices;
        run = {(u32)(uintptr_t)vertices, 3, 0};
        kindVertexRuns[kKind] = &run;
        kindVertexRunCounts[kKind] = 1;
        kindTriangles[kKind] = &triangle;
        kindJointCounts[kKind] = 1;
        for (FloatMatrix* m : {&now, &before}) {
            memset(m, 0, sizeof *m);
            for (s32 i = 0; i < 4; i++) m->m[i][i] = 1.0f;
        }
    }
    void TearDown() override {
        kindModels[kKind] = nullptr;
        kindVertexRuns[kKind] = nullptr;
        kindVertexRunCounts[kKind] = 0;
        kindTriangles[kKind] = nullptr;
        kindJointCounts[kKind] = 0;
        memset(characters, 0, sizeof characters);
    }
    Character* mesh(bool withBefore) {
        Character* o = &characters[6];
        o->classId = 2;
        o->kind = kKind;
        o->joints = &now;
        o->previousJoints = withBefore ? &before : nullptr;
        return o;
    }
};

TEST_F(RideMesh, TheRiderIsRaisedOntoTheMeshAndCarriedWithItsMotion) {
    struct Case {
        const char* what;
        bool withBefore;
        float moveX, moveY;  // the joint's translation now (last frame: none)
        float x, y, z;
        float xAfter, yAfter, zAfter;
    } cases[] = {
        // The mesh moved by (5, 20, 0): the rider moves with it.
        {"above last frame's surface", true, 5, 20, 0, 10, 0, 5, 30, 0},
        // Below last frame's surface (0): raised onto it, then carried up 20.
        {"below last frame's surface", true, 5, 20, 0, -5, 0, 5, 20, 0},
        {"off the triangle", true, 5, 20, 300, 10, 0, 300, 10, 0},
        // Without last frame's pose the mesh has not moved: raised onto it only.
        {"no earlier pose", false, 5, 20, 0, 10, 0, 0, 20, 0},
        {"no earlier pose, above it", false, 5, 20, 0, 30, 0, 0, 30, 0},
        // Within the triangle near its tip.
        {"near the tip", true, 0, 20, 0, 0, 95, 0, 20, 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Character* o = mesh(c.withBefore);
        now.m[3][0] = c.moveX;
        now.m[3][1] = c.moveY;
        float x = c.x, y = c.y, z = c.z;
        character_heightOnCharacter(o, &x, &y, &z, 1);
        EXPECT_NEAR(x, c.xAfter, 1e-3f);
        EXPECT_NEAR(y, c.yAfter, 1e-3f);
        EXPECT_NEAR(z, c.zAfter, 1e-3f);
    }
}

TEST_F(RideMesh, NothingWithoutJointsOrMeshOrTriangles) {
    Character* o = mesh(true);
    now.m[3][1] = 20;
    float x = 0, y = 10, z = 0;
    character_heightOnCharacter(o, &x, &y, &z, 0);
    EXPECT_EQ(y, 10.0f) << "no triangles";
    o->joints = nullptr;
    character_heightOnCharacter(o, &x, &y, &z, 1);
    EXPECT_EQ(y, 10.0f) << "not posed this frame";
    o->joints = &now;
    kindTriangles[kKind] = nullptr;
    character_heightOnCharacter(o, &x, &y, &z, 1);
    EXPECT_EQ(y, 10.0f) << "no mesh";
}

}  // namespace
