// Props and characters in collision: hit triangles brought into world space
// (checked against a matrix composed here from elementary rotations), the
// box search, and the probes and the ray over props and hit meshes.
#include <cmath>

#include "collision_fixture.h"
#include "game/collision/collision_floor.h"
#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_props.h"
#include "game/collision/collision_ray.h"
#include "game/core/dl_check.h"
#include "game/flow/frame_state.h"
#include "game/levels/prop_passes.h"

namespace {

void set_lift(Prop* p, float lift) { memcpy(&p->lift, &lift, 4); }

// p x Rx(a) x Rz(c) x Ry(b), each axis scaled first, then the translation.
void reference_transform(const Prop* p, const s16* v, double out[3]) {
    const double k = M_PI / 180;
    double a = p->rotation[0] * k, b = p->rotation[1] * k, c = p->rotation[2] * k;
    double q[3] = {v[0] * (double)p->scale[0], v[1] * (double)p->scale[1], v[2] * (double)p->scale[2]};
    double r[3] = {q[0], q[1] * cos(a) - q[2] * sin(a), q[1] * sin(a) + q[2] * cos(a)};  // about x
    double s[3] = {r[0] * cos(c) - r[1] * sin(c), r[0] * sin(c) + r[1] * cos(c), r[2]};  // about z
    double t[3] = {s[0] * cos(b) + s[2] * sin(b), s[1], -s[0] * sin(b) + s[2] * cos(b)};  // about y
    float lift;
    memcpy(&lift, &p->lift, 4);
    out[0] = t[0] + p->position[0];
    out[1] = t[1] + p->position[1] + lift;
    out[2] = t[2] + p->position[2];
}

TEST(CollisionProps, HitTrianglesFollowThePropsMatrixAndBounds) {
    PropWorld w(2);
    Prop* p = &prop_array[1];
    p->rotation[0] = 30, p->rotation[1] = 45, p->rotation[2] = 60;
    p->scale[0] = 1.5f, p->scale[1] = 2.0f, p->scale[2] = 0.5f;
    p->position[0] = 300, p->position[1] = -40, p->position[2] = 700;
    set_lift(p, 12.5f);
    u16 list[1] = {1};
    collision_transformPropTris(1, list, 0);
    EXPECT_EQ(prop_levelBytes[1], 3);
    const u8* out = collision_propVertices(1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(collision_propVertices(0), nullptr);
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (int k = 0; k < 4; k++) {
        s16 src[3], got[3];
        memcpy(src, p->modelVertices + 16 * k, 6);
        memcpy(got, out + 16 * k, 6);
        double want[3];
        reference_transform(p, src, want);
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(got[c], want[c], 0.51) << k << " " << c;
            lo[c] = std::min(lo[c], (double)got[c]), hi[c] = std::max(hi[c], (double)got[c]);
        }
    }
    // Both triangles hold vertex 0 and vertex 2, so between them all four.
    const CollisionBounds* b = &collision_setBounds[2][2];
    const CollisionHeight* h = &collision_setHeights[2][2];
    EXPECT_EQ(std::min(b[0].minX, b[1].minX), lo[0]);
    EXPECT_EQ(std::max(b[0].maxX, b[1].maxX), hi[0]);
    EXPECT_EQ(std::min(b[0].minZ, b[1].minZ), lo[2]);
    EXPECT_EQ(std::max(h[0].maxY, h[1].maxY), hi[1]);

    // A transformed prop is not transformed again this frame.
    p->position[0] = 5000;
    collision_transformPropTris(1, list, 0);
    EXPECT_EQ(collision_propVertices(1), out);
    EXPECT_EQ(std::max(b[0].maxX, b[1].maxX), hi[0]);
}

TEST(CollisionProps, LevelGeometryKeepsItsLoadBounds) {
    PropWorld w(1);
    Prop* p = &prop_array[0];
    p->flags = 0x80;
    p->position[0] = 200;
    u16 list[1] = {0};
    collision_transformPropTris(1, list, 1);  // the level load: bounds only, nothing kept
    EXPECT_EQ(collision_propVertices(0), nullptr);
    EXPECT_EQ(collision_setBounds[2][0].minX, 100);
    EXPECT_EQ(collision_setBounds[2][0].maxX, 300);
    p->position[0] = 2000;
    collision_transformPropTris(1, list, 0);
    ASSERT_NE(collision_propVertices(0), nullptr);
    s16 x;
    memcpy(&x, collision_propVertices(0), 2);
    EXPECT_EQ(x, 1900);  // the vertices move ...
    EXPECT_EQ(collision_setBounds[2][0].minX, 100);  // ... the boxes do not
}

// A prop with its own per-parity lists collides with the list of the frame
// that first needs it; the frame's end lets the next frame take its other
// list (level geometry keeps the one it has).
TEST(CollisionProps, OwnListsFollowTheFrameParity) {
    PropWorld w(2);
    u8* lists[2][2];
    for (int i = 0; i < 2; i++) {
        Prop* p = &prop_array[i];
        p->modelFlags = PROP_MODEL_OWN_VERTICES;
        for (int k = 0; k < 2; k++) p->drawVertices[k] = lists[i][k] = (u8*)port_heap_alloc(64, 1, 0, 0);
    }
    prop_array[1].flags = 0x80;
    u16 list[2] = {0, 1};
    game_frameParity = 0;
    collision_transformPropTris(2, list, 0);
    EXPECT_EQ(collision_propVertices(0), lists[0][0]);
    EXPECT_EQ(collision_propVertices(1), lists[1][0]);
    prop_ageBuffers();
    game_frameParity = 1;
    collision_transformPropTris(2, list, 0);
    EXPECT_EQ(collision_propVertices(0), lists[0][1]);
    EXPECT_EQ(collision_propVertices(1), lists[1][0]);
    game_frameParity = 0;
}

TEST(CollisionProps, BoxSearchSortsByModeWithStrictEdges) {
    PropWorld w(5);
    // Prop i at x = 1000 i, radius 150, half height 50, y = 0.
    prop_array[1].collision = 0x20;  // mode 1: no part
    prop_array[2].collision = 0x40;  // mode 2: list B, no height test
    prop_array[3].collision = 0x60;  // mode 3: list B
    prop_array[4].byte143 = 1;       // removed
    struct Case {
        s32 x1, x2, yLow, yHigh, skip;
        std::vector<u16> a, b;
    } cases[] = {
        {-5000, 5000, -10, 10, 0, {0}, {2, 3}},
        {-5000, 5000, 100, 200, 0, {}, {2, 3}},       // above prop 0's box; B has no height test
        {-5000, 5000, -10, 10, 1, {}, {2, 3}},        // prop 0 skipped
        {-5000, -150, -10, 10, 0, {}, {}},            // px - r = x2: touching is not overlapping
        {-5000, -149, -10, 10, 0, {0}, {}},
        {2150, 5000, -10, 10, 0, {}, {3}},            // x1 = px + r of prop 2
        {1999, 2001, 50, 60, 0, {}, {2}},
    };
    for (const Case& c : cases) {
        s32 countB = -1;
        s32 countA = collision_findPropsInBox(c.x1, -10, &countB, c.skip, c.x2, 10, c.yLow, c.yHigh);
        EXPECT_EQ(std::vector<u16>(collision_propListA, collision_propListA + countA), c.a) << c.x1 << " " << c.x2;
        EXPECT_EQ(std::vector<u16>(collision_propListB, collision_propListB + countB), c.b) << c.x1 << " " << c.x2;
    }
}

TEST(CollisionProps, MoreThanFortyPropsStayInTheList) {
    PropWorld w(45);
    for (int i = 0; i < 45; i++) prop_array[i].position[0] = 0;
    s32 countB = 0;
    EXPECT_EQ(collision_findPropsAt(0, 0, &countB, 0), 40);
    EXPECT_EQ(countB, 0);
    for (int i = 0; i < 40; i++) EXPECT_EQ(collision_propListA[i], i);
}

TEST(CollisionProps, GroundAndRayOverAPropAboveTheMap) {
    // The map: a big flat square at y = 0; a prop square at y = 50 over x 900..1100.
    std::vector<SoupTri> soup = {{{{-3000, 0, -3000}, {3000, 0, -3000}, {3000, 0, 3000}}},
                                 {{{-3000, 0, -3000}, {3000, 0, 3000}, {-3000, 0, 3000}}}};
    PropWorld w(2, soup);
    prop_array[0].position[0] = -20000;  // far away
    prop_array[1].position[1] = 50;
    prop_array[1].kindData1 = 0x1234;

    Vec3f over = {1000, 200, 10};
    GroundHit hit = {};
    EXPECT_EQ(collision_findGroundNoCache(&over, 0, &hit, -1000.0f), 1);
    EXPECT_EQ(hit.height, 50.0f);
    EXPECT_EQ(hit.source, GROUND_SOURCE_PROPS_A);
    EXPECT_EQ(hit.owner, &prop_array[1]);
    EXPECT_EQ(hit.surface, 0x1234u);
    EXPECT_EQ(hit.flags & (GROUND_FLAG_VALID | GROUND_FLAG_LEVEL), GROUND_FLAG_VALID);

    // Skipping the prop leaves the map's ground; beside it the map's too.
    hit = {};
    EXPECT_EQ(collision_findGroundNoCache(&over, 2, &hit, -1000.0f), 1);
    EXPECT_EQ(hit.height, 0.0f);
    EXPECT_EQ(hit.source, GROUND_SOURCE_MAP);
    Vec3f beside = {1300, 200, 10};
    hit = {};
    EXPECT_EQ(collision_findGroundNoCache(&beside, 0, &hit, -1000.0f), 1);
    EXPECT_EQ(hit.source, GROUND_SOURCE_MAP);
    // Under the prop, its underside is the ceiling.
    Vec3f under = {1000, 20, 10};
    hit = {};
    EXPECT_EQ(collision_findCeilingNoCache(&under, 0, &hit, 1000.0f), 1);
    EXPECT_EQ(hit.height, 50.0f);
    EXPECT_EQ(hit.source, GROUND_SOURCE_PROPS_A);

    // A ray down onto the prop hits it before the map; beside it, the map.
    float distance = 0;
    s32 prop = 7;
    u32 surface = 0;
    s16 vertices[9];
    ASSERT_EQ(collision_castRayWorld(1000, 300, 10, 0, -1, 0, nullptr, vertices, nullptr, nullptr, nullptr, &distance,
                                     &prop, &surface, 0),
              1);
    EXPECT_NEAR(distance, 250, 0.01);
    EXPECT_EQ(prop, 1);
    EXPECT_EQ(surface, 0x1234u);
    EXPECT_EQ(vertices[1], 50);
    ASSERT_EQ(collision_castRayWorld(1300, 300, 10, 0, -1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &distance,
                                     &prop, nullptr, 0),
              1);
    EXPECT_NEAR(distance, 300, 0.01);
    EXPECT_EQ(prop, -1);
}

// The floor under a floating prop: the first triangle of list B (the props
// without a height test) under the point, -10000 where there is none.
TEST(CollisionProps, PropFloorHeightReadsListB) {
    PropWorld w(2);
    prop_array[0].position[0] = -20000;
    prop_array[1].collision = 0x40;  // list B
    prop_array[1].position[1] = 50;
    EXPECT_EQ(collision_propFloorHeight(1000, 200, 10), 50.0f);
    EXPECT_EQ(collision_propFloorHeight(1300, 200, 10), -10000.0f);
    EXPECT_EQ(collision_currentSet, (s32)COLLISION_SET_PROPS);
}

// Two characters of a kind whose mesh is one triangle, joint 0 moving it.
struct ActorWorld : PropWorld {
    FloatMatrix joints[2];
    KindVertexRun run;
    KindTriangle tri = {{0, 16, 32}};
    u8 source[48] = {};
    ActorWorld() : PropWorld(0) {
        const s16 v[3][3] = {{-50, 0, -50}, {50, 0, -50}, {0, 0, 50}};
        for (int k = 0; k < 3; k++) memcpy(source + 16 * k, v[k], 6);
        run = {(u32)(uintptr_t)source, 3, 0};
        kindVertexRuns[3] = &run;
        kindVertexRunCounts[3] = 1;
        kindVertexCounts[3] = 3;
        kindTriangles[3] = &tri;
        kindTriangleCounts[3] = 1;
        memset(characters, 0, sizeof characters);
        for (int s = 0; s < 2; s++) {
            memset(&joints[s], 0, sizeof joints[s]);
            for (int i = 0; i < 4; i++) joints[s].m[i][i] = 1;
            Character* ch = &characters[s];
            ch->classId = 1;
            ch->kind = 3;
            ch->flagsB = COLLISION_ACTOR_SOLID;
            ch->joints = &joints[s];
            ch->hitRadius = 300;
            ch->posX = 500.0f * s;
        }
        joints[0].m[3][1] = 80;  // the first one's triangle stands at y = 80
    }
    ~ActorWorld() {
        kindVertexRuns[3] = nullptr;
        kindTriangles[3] = nullptr;
        memset(characters, 0, sizeof characters);
    }
};

TEST(CollisionProps, HitMeshesLiveWhileAnotherCharacterIsNear) {
    ActorWorld w;
    Vec3f above = {0, 200, 0};
    GroundHit hit = {};
    // 500 apart, radius 300: alone, no mesh, nothing to stand on.
    collision_updateActorHitMesh(&characters[0]);
    EXPECT_EQ(characters[0].hitMesh, nullptr);
    EXPECT_EQ(collision_findActorGroundNoCache(&above, &hit, -1000.0f), 0);
    EXPECT_EQ(hit.height, -10000.0f);

    characters[1].posX = 250;
    collision_updateActorHitMesh(&characters[0]);
    ASSERT_NE(characters[0].hitMesh, nullptr);
    s16 y;
    memcpy(&y, (u8*)characters[0].hitMesh + 2, 2);
    EXPECT_EQ(y, 80);
    const CollisionBounds* box = (const CollisionBounds*)characters[0].hitBox;
    EXPECT_EQ(box->minX, -50);
    EXPECT_EQ(box->maxZ, 50);
    EXPECT_EQ(collision_findActorGroundNoCache(&above, &hit, -1000.0f), 1);
    EXPECT_EQ(hit.height, 80.0f);
    EXPECT_EQ(hit.source, GROUND_SOURCE_ACTORS);
    EXPECT_EQ(hit.flags & GROUND_FLAG_LEVEL, 0u);
    // The character being moved does not stand on itself.
    character_updatingSlot = 1;
    hit = {};
    EXPECT_EQ(collision_findActorGroundNoCache(&above, &hit, -1000.0f), 0);
    character_updatingSlot = 0;

    characters[1].posX = 500;
    collision_updateActorHitMesh(&characters[0]);
    EXPECT_EQ(characters[0].hitMesh, nullptr);
    EXPECT_EQ(characters[0].hitBox, nullptr);
    EXPECT_EQ(characters[0].hitYLimit, nullptr);
}

}  // namespace
