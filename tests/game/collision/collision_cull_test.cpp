// The level geometry's view culling: outcodes against the frustum's planes
// worked out by hand, and a hand-made level list copied for a view.
#include <vector>

#include "collision_fixture.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_visibility.h"
#include "support/child.h"

namespace {

// A camera at the origin looking down -z, sides at 45 degrees (a point is
// inside while |x| and |y| are at most its distance), 30000 deep.
CullFrustum straight_frustum() {
    CullFrustum f = {};
    for (int k = 0; k < 4; k++) f.view.m[k][k] = 1.0f;
    f.ratioX = -1.0f;
    f.ratioY = -1.0f;
    f.nearLimit = -30000.0f;
    return f;
}

TEST(CollisionCull, OutcodesAgainstTheFrustumsPlanes) {
    CullFrustum f = straight_frustum();
    struct Case {
        float x, y, z;
        u32 code;
    } cases[] = {
        {0, 0, -10, 0},          {9, -9, -10, 0},          {20, 0, -10, CULL_OUT_RIGHT},
        {-20, 0, -10, CULL_OUT_BOTTOM}, {0, 20, -10, CULL_OUT_TOP}, {0, -20, -10, CULL_OUT_LEFT},
        {20, 20, -10, CULL_OUT_RIGHT | CULL_OUT_TOP}, {0, 0, -31000, CULL_OUT_FAR},
        // Behind the camera nothing is inside the sides either.
        {0, 0, 5, CULL_OUT_BEHIND | CULL_OUT_RIGHT | CULL_OUT_TOP},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cull_outcode(&f, c.x, c.y, c.z), c.code) << c.x << " " << c.y << " " << c.z;

    // A camera moved to x = 1000 (the translation row) sees the same point 1000 to its left.
    f.view.m[3][0] = -1000.0f;
    EXPECT_EQ(cull_outcode(&f, 0, 0, -10), CULL_OUT_BOTTOM);
    EXPECT_EQ(cull_outcode(&f, 1000, 0, -10), 0u);
}

// Six vertices (two triangles) near x = 150, at z about -20000 (ahead) or +20000 (behind).
u8* six_vertices(float zSign) {
    const s16 p[6][3] = {{100, 0, 20100}, {200, 0, 20100}, {150, 0, 20000},
                         {100, 10, 20050}, {200, 10, 20050}, {150, 10, 20000}};
    u8* v = (u8*)port_heap_alloc(96, 1, 0, 0);
    memset(v, 0, 96);
    for (int k = 0; k < 6; k++) {
        s16 q[3] = {p[k][0], p[k][1], (s16)(p[k][2] * zSign)};
        memcpy(v + 16 * k, q, 6);
    }
    return v;
}

struct CulledList {
    std::vector<DisplayListCommand> source;
    DisplayListCommand* list;
};

constexpr DisplayListCommand TEX_A = {0xD7000002u, 0x80008000u}, TEX_B = {0xD7000002u, 0x40004000u};
constexpr DisplayListCommand TILE0 = {0xF5100000u, 0x00094250u}, GEOM = {0xD9FFFFFFu, 0x00000004u};
constexpr DisplayListCommand TRI_01 = {0x06000204u, 0x00060A08u}, TRI_23 = {0x0606080Au, 0x00000402u};
constexpr DisplayListCommand SYNC = {0xE7000000u, 0}, TRI1_012 = {0x05000204u, 0};

// Set 0 from a level list of 13 triangles: 6 ahead (0, 1, 8 to 11), 7 behind.
// vtx: the loads ahead (two), behind (six) and behind (three).
DisplayListCommand* build_level_list(DisplayListCommand vtx[4]) {
    u8* ahead1 = six_vertices(-1), *ahead2 = six_vertices(-1), *behind = six_vertices(1);
    vtx[0] = {0x0100600Cu, (u32)(uintptr_t)ahead1};
    vtx[1] = {0x0100600Cu, (u32)(uintptr_t)ahead2};
    vtx[2] = {0x0100600Cu, (u32)(uintptr_t)behind};
    vtx[3] = {0x01003006u, (u32)(uintptr_t)behind};
    const DisplayListCommand src[] = {
        TEX_A, vtx[0], TRI_01,                        // tris 0, 1
        TEX_A, vtx[2], TRI_01, TRI_23, TRI_01, SYNC,  // 2 to 7
        TEX_B, TILE0, vtx[1], TRI_01, TEX_B, GEOM, TRI_23,  // 8 to 11
        vtx[3], TRI1_012,                             // 12
        {0xDF000000u, 0},
    };
    auto* list = (DisplayListCommand*)port_heap_alloc(sizeof src, 1, 0, 0);
    memcpy(list, src, sizeof src);
    collision_allocTriangles();
    collision_beginSet(0);
    collision_countListTris(list);
    collision_allocSet();
    collision_addTrisFromDisplayList(list);
    collision_commitSet(0);
    for (s32 n = 1; n <= 2; n++) {
        collision_beginSet(n);
        collision_allocSet();
        collision_commitSet(n);
    }
    collision_allocNodes();
    collision_buildNodeTree(0, &collision_mapNodeCount, &collision_mapLeafCount);
    collision_selectArea(0);
    return list;
}

void set_visible_area(s32 bytes) {
    u8* area = (u8*)port_heap_alloc((u32)bytes + 8, 1, 0, 0);
    cull_visibleTriList = (u32)(uintptr_t)area;
    cull_visibleTriListEnd = cull_visibleTriList + (u32)bytes;
}

std::vector<DisplayListCommand> copy_for_view(DisplayListCommand* list, CullFrustum* f, s32 v) {
    std::vector<DisplayListCommand> out(64);
    DisplayListCommand* end = gfx_copyLevelDlCulled(list, out.data(), f, 0, 0, 1 << v);
    out.resize((size_t)(end - out.data()));
    return out;
}

void expect_list(const std::vector<DisplayListCommand>& got, const std::vector<DisplayListCommand>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); k++) {
        EXPECT_EQ(got[k].w0, want[k].w0) << k;
        EXPECT_EQ(got[k].w1, want[k].w1) << k;
    }
}

TEST(CollisionCull, LevelListCopiedForAView) {
    collision_fresh_ram();
    DisplayListCommand vtx[4];
    DisplayListCommand* list = build_level_list(vtx);
    ASSERT_EQ(collision_setCount[0], 13);
    ASSERT_NE(collision_nodeChild(collision_setTree[0]), nullptr) << "the triangles ahead and behind share a leaf";
    set_visible_area(13);
    CullFrustum f = straight_frustum();

    // The repeated texture is written once, the hidden triangles and their
    // vertex loads are dropped, the source's syncs give way to one before
    // each flushed state.
    expect_list(copy_for_view(list, &f, 1),
                {SYNC, TEX_A, vtx[0], TRI_01, SYNC, TEX_B, TILE0, vtx[1], TRI_01, GEOM, TRI_23});
    const u8* marks = port_ram_ptr(cull_visibleTriList);
    const u8 wantMarks[13] = {1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0};
    for (int k = 0; k < 13; k++) EXPECT_EQ(marks[k], wantMarks[k]) << k;
    EXPECT_NE(collision_setTree[0]->highY & 2, 0) << "the root passes for view 1";

    // Turned round, the camera sees the other triangles.
    f.view.m[0][0] = -1.0f;
    f.view.m[2][2] = -1.0f;
    expect_list(copy_for_view(list, &f, 1),
                {SYNC, TEX_A, vtx[2], TRI_01, TRI_23, TRI_01, GEOM, SYNC, TEX_B, TILE0, vtx[3], TRI1_012});
}

TEST(CollisionCull, NodesHiddenFromTheLeafAreSkippedWhenThereIsAStream) {
    collision_fresh_ram();
    DisplayListCommand vtx[4];
    DisplayListCommand* list = build_level_list(vtx);
    set_visible_area(13);
    CullFrustum f = straight_frustum();
    const std::vector<DisplayListCommand> ahead = {SYNC, TEX_A, vtx[0], TRI_01, SYNC, TEX_B, TILE0, vtx[1], TRI_01,
                                                   GEOM, TRI_23};
    // Hidden for view 2 only: the root's bit 2 of lowY, read only with a stream.
    collision_setTree[0]->lowY = (s16)(collision_setTree[0]->lowY | 4);
    expect_list(copy_for_view(list, &f, 2), ahead);
    u8 stream[16] = {};
    collision_visStream = stream;
    expect_list(copy_for_view(list, &f, 2), {GEOM});
    EXPECT_EQ(collision_setTree[0]->highY & 4, 0);
    expect_list(copy_for_view(list, &f, 0), ahead);
    collision_visStream = nullptr;
}

TEST(CollisionCull, ASetLargerThanTheVisibleListStops) {
    if (in_scenario("small")) {
        collision_fresh_ram();
        DisplayListCommand vtx[4];
        DisplayListCommand* list = build_level_list(vtx);
        set_visible_area(12);
        CullFrustum f = straight_frustum();
        copy_for_view(list, &f, 0);
        ADD_FAILURE() << "returned";
        return;
    }
    expect_fatal_scenarios("CollisionCull.ASetLargerThanTheVisibleListStops",
                           {{"small", "debug_fatalTrap, status code 0C000039"}});
}

}  // namespace
