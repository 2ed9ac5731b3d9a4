// The call trace of the collision functions: the lines of the ground
// queries, the ray cast, a sweep (with the box search it makes inside, one
// deeper and written first), a hit-mesh update and the node fields over a
// small world of one ground triangle; the same text whatever the heap's
// layout; and a node field whose link leaves the node buffer.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/collision/collision_fixture.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_props.h"
#include "game/collision/collision_world.h"
#include "game/core/dl_check.h"
#include "game/core/heap.h"
#include "game/core/prop.h"
#include "game/levels/prop_passes.h"
#include "port_calltrace.h"
#include "support/child.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The ground: one flat triangle at height 100 around the origin.
const std::vector<SoupTri> kGround = {{{{-500, 100, -500}, {500, 100, -500}, {0, 100, 500}}}};

// The traced calls of frame 0, with the heap laid out one of two ways.
void traced_calls(bool shifted) {
    collision_fresh_ram();
    if (shifted) {
        // The heap begins 0x1230 bytes further on: every block lies elsewhere.
        heap_start += 0x1230;
        heap_init();
    }
    collision_build_soup(kGround);
    port_traced_point_query(0, 0);      // over the triangle
    port_traced_point_query(900, 900);  // beside it
    port_traced_character_query(0, 0);
    CollisionTri tri = {};
    s16 vertices[9] = {};
    float hitY = 0, distance = 0;
    s32 prop = 0;
    port_traced_cast_ray(10, 300, 10, 0, -400, 0, &tri, vertices, nullptr, &hitY, nullptr, &distance, &prop, nullptr,
                         0);
    port_traced_decode_node_bits(0);
    // A sweep of set 2 (no props) searches the props' boxes first.
    Character* ch = &characters[2];
    ch->posX = 5, ch->posY = 120, ch->posZ = 5;
    collision_selectArea(COLLISION_SET_PROPS);
    port_traced_sweep_character(ch, 0, 0, 120, 0);
    collision_selectArea(COLLISION_SET_MAP);
    port_traced_collision_759(ch);  // not in play: its mesh stays empty
    port_calltrace_end_frame();
}

// One prop: a square of side 200 at height 50 around (1000, 0), its two hit
// triangles in set 2; set 0 empty.
void prop_world() {
    collision_fresh_ram();
    debug_dlSegments[1] = 0xFFFFFFFFu;
    static const s16 corners[4][3] = {{-100, 0, -100}, {100, 0, -100}, {100, 0, 100}, {-100, 0, 100}};
    u8* vertices = (u8*)port_heap_alloc(4 * 16, 1, 0, 0);
    memset(vertices, 0, 64);
    for (int k = 0; k < 4; k++) memcpy(vertices + 16 * k, corners[k], 6);
    auto* list = (DisplayListCommand*)port_heap_alloc(3 * 8, 1, 0, 0);
    list[0] = {0x01004008u, 0x01000000u};  // four vertices into slots 0-3
    list[1] = {0x06000204u, 0x00000406u};  // (0, 1, 2) and (0, 2, 3)
    list[2] = {0xDF000000u, 0};
    prop_count = 1;
    prop_array = (Prop*)port_heap_alloc(2 * sizeof(Prop), 1, 0, 0);
    memset(prop_array, 0, 2 * sizeof(Prop));
    prop_levelBytes = (u8*)port_heap_alloc(2, 1, 0, 0);
    memset(prop_levelBytes, 0, 2);
    prop_resetPasses();
    Prop* p = &prop_array[0];
    p->displayList = list;
    p->modelVertices = vertices;
    p->vertexCount = 4;
    p->scale[0] = p->scale[1] = p->scale[2] = 1.0f;
    p->sizeA = 150, p->sizeB = 50;
    p->position[0] = 1000, p->position[1] = 50;
    p->kindData1 = 0x1234;
    collision_allocTriangles();
    for (s32 n = 0; n <= 1; n++) {
        collision_beginSet(n);
        collision_allocSet();
        collision_commitSet(n);
    }
    collision_beginSet(2);
    collision_countListTris(list);
    collision_allocSet();
    collision_propRelative = 1;
    p->firstHitPoly = 0;
    p->hitPolyCount = 2;
    collision_addTrisFromDisplayList(list);
    collision_commitSet(2);
    collision_propRelative = 0;
    collision_allocNodes();
    collision_buildNodeTree(0, &collision_mapNodeCount, &collision_mapLeafCount);
    collision_buildNodeTree(1, nullptr, nullptr);
    collision_buildFlatTree(2);
    collision_selectArea(0);
    collision_ready = 1;
}

}  // namespace

// The box searches, the prop transform (also inside a ray cast, one deeper)
// and the prop ground query over one prop.
TEST(CallTraceCollision, PropLinesShowTheTransformedPropAndItsCandidates) {
    if (in_scenario("props")) {
        ASSERT_TRUE(port_calltrace_active());
        prop_world();
        collision_selectArea(COLLISION_SET_PROPS);
        s32 countB = -1;
        port_traced_find_in_box_default(1000, 10, &countB, 0);
        port_traced_find_in_box_low(1000, 10, &countB, 100);
        port_traced_find_in_box(900, -100, &countB, 0, 1100, 100, 0, 60);
        port_traced_node_list_apply(collision_propCountA, collision_propListA, 0);
        port_traced_node_list_query(1000, 10, collision_propCountA, collision_propListA);
        collision_selectArea(COLLISION_SET_MAP);
        float distance = 0;
        s32 prop = 7;
        u32 surface = 0;
        port_traced_cast_ray(1000, 300, 10, 0, -1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &distance, &prop,
                             &surface, 0);
        port_calltrace_end_frame();
        return;
    }
    std::string dir = test_tmp_dir("calltrace_props_" + std::to_string(getpid()));
    ChildResult r = run_scenario("CallTraceCollision.PropLinesShowTheTransformedPropAndItsCandidates", "props",
                                 {{"PORT_OUT", dir}, {"PORT_CALLTRACE", "0,f"}});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string got = std::regex_replace(read_file(dir + "/calltrace.txt"), std::regex("#[0-9a-f]{16}"), "");
    got = std::regex_replace(got, std::regex("@[0-9a-f]+"), "@X");  // prop list A
    // The searches find the prop (the candidate table untouched by them); its
    // corners at 900..1100 and height 50 after the transform, the ground
    // under (1000, 10) its second triangle at 50 x 256 with the prop's
    // vertices as the base; the ray from 300 meets it after 250.
    const char* transform =
        "collision_transformPropTris a=1,@X,0 i.props:0=1 delay:3=1 block:h6.4=1 "
        "vtx:900,50,-100,1100,50,-100,1100,50,100,900,50,100=12 "
        "bounds:900,-100,1100,100,50,50,900,-100,1100,100,50,50=12\n";
    EXPECT_EQ(got, std::string("0 0 collision_findPropsAt a=1000,10,1,0 r=1 cand:0,0,0,0=4\n"
                               "0 0 collision_findPropsBelow a=1000,10,1,100 r=1 cand:0,0,0,0=4\n"
                               "0 0 collision_findPropsInBox a=900,-100,1,0,1100,100,0,60 r=1 cand:0,0,0,0=4\n"
                               "0 0 ") +
                       transform +
                       "0 0 collision_gatherPropGroundTris a=1000,10,1,@X i.props:0=1 r=1 cand:12800,h4.12,h6.4,0=4\n"
                       "0 1 " +
                       transform +
                       "0 0 collision_castRayWorld a=f447a0000,f43960000,f41200000,f00000000,fbf800000,f00000000,0,0,0,"
                       "0,0,1,1,1,f00000000 tri=0 triv=0 hit:f437a0000=1 object=0 surface=4660 curMapTris=h4.0\n");
}

TEST(CallTraceCollision, QueriesRayAndSweepLinesAreTheSameWhereverTheHeapLies) {
    if (in_scenario("calls")) {
        traced_calls(getenv("TRACE_SHIFT") != nullptr);
        return;
    }
    std::string texts[2][2];  // [full][shifted]
    for (int full = 0; full < 2; full++)
        for (int shifted = 0; shifted < 2; shifted++) {
            std::string dir = test_tmp_dir("calltrace_col_" + std::to_string(getpid()) + "_" + std::to_string(full) +
                                           std::to_string(shifted));
            std::vector<EnvChange> env = {{"PORT_OUT", dir}, {"PORT_CALLTRACE", full ? "0,f" : "0"}};
            if (shifted) env.push_back({"TRACE_SHIFT", "1"});
            ChildResult r = run_scenario("CallTraceCollision.QueriesRayAndSweepLinesAreTheSameWhereverTheHeapLies",
                                         "calls", env);
            ASSERT_EQ(r.status, 0) << r.err;
            texts[full][shifted] = read_file(dir + "/calltrace.txt");
        }
    EXPECT_EQ(texts[0][0], texts[0][1]);
    EXPECT_EQ(texts[1][0], texts[1][1]);
    // The list fields' hashes are the same in both modes.
    std::string hashes[2];
    const std::regex hash("#[0-9a-f]{16}");
    for (int full = 0; full < 2; full++)
        for (std::sregex_iterator i(texts[full][0].begin(), texts[full][0].end(), hash), e; i != e; ++i)
            hashes[full] += i->str();
    EXPECT_EQ(hashes[0], hashes[1]);
    // The tokens, with the hashes left out (the hash itself: the base test).
    // Addresses outside the heap (the character records) depend on the build: "@X".
    std::string got = std::regex_replace(texts[1][0], std::regex("#[0-9a-f]{16}"), "");
    got = std::regex_replace(got, std::regex("@[0-9a-f]+"), "@X");
    // The triangle array is block 2, its vertices block 0; heights in 1/256.
    // The ray from y 300 straight down meets the ground at 100 after 200.
    // The sweep of set 2 finds no prop and leaves the character where it was.
    const char* want =
        "0 0 collision_gatherGroundTris a=0,0 r=1 cand:25600,h2.0,0,0=4\n"
        "0 0 collision_gatherGroundTris a=900,900 r=0 cand=0\n"
        "0 0 collision_gatherActorGroundTris a=0,0 r=0 cand=0\n"
        "0 0 collision_castRayWorld a=f41200000,f43960000,f41200000,f00000000,fc3c80000,f00000000,1,1,0,1,0,1,1,0,"
        "f00000000 tri:h0.0,h0.16,h0.32=3 triv:-500,100,-500,500,100,-500,0,100,500=9 hit:f42c80000,f43480000=2 "
        "object=-1 surface=- curMapTris=h2.0\n"
        "0 0 func_150A6760 a=0 zones:98=1\n"
        "0 1 collision_findPropsInBox a=0,0,1,0,0,0,-10000,300 r=0 cand=0\n"
        "0 0 collision_resolveMapWalls a=f00000000,f42f00000,f00000000,@X,0 i.slot=2 "
        "i.pos:f40a00000,f42f00000,f40a00000=3 pos:f40a00000,f42f00000,f40a00000=3 touching=0 touched=0 "
        "ledge:f00000000,f00000000,f00000000,f00000000,f00000000,f00000000,0=7 "
        "plane:f80000000,fc9742400,f00000000,fccbebc20=4 curMapTris=h2.0\n"
        "0 0 collision_updateActorHitMesh a=@X i.slot=2 i.pos:f40a00000,f42f00000,f40a00000=3 hit_vtx=0 hit_box=0 "
        "hit_ylimit=0 vtx=0 box=0 ylimit=0 groups=0\n";
    EXPECT_EQ(got, want);
}

TEST(CallTraceCollision, ANodeLinkOutOfTheNodeBufferEndsTheField) {
    if (in_scenario("nodes")) {
        ASSERT_TRUE(port_calltrace_active());
        collision_fresh_ram();
        collision_build_soup(random_soup(*new std::mt19937(5), 40));
        port_calltrace_field_nodes("zones", 0);
        port_calltrace_append("\n");
        // The third node's link made to lead past the buffer's end, then before its start.
        const u8 *start, *end;
        collision_nodeArea(&start, &end);
        CollisionNode* n = collision_setTree[COLLISION_SET_MAP];
        n = collision_nodeChild(n);
        CollisionNode* third = collision_nodeChild(n) != nullptr ? collision_nodeChild(n) : collision_nodeNext(n);
        third->lowY = 77;
        for (ptrdiff_t to : {end - (const u8*)third - 4, start - (const u8*)third - 14}) {
            third->firstChild = (s16)to;
            port_calltrace_field_nodes("zones", 0);
            port_calltrace_append("\n");
        }
        port_calltrace_separator("broken");
        port_calltrace_int((s32)port_calltrace_broken_node_links());
        port_calltrace_end_frame();
        return;
    }
    std::string dir = test_tmp_dir("calltrace_nodes_" + std::to_string(getpid()));
    ChildResult r = run_scenario("CallTraceCollision.ANodeLinkOutOfTheNodeBufferEndsTheField", "nodes",
                                 {{"PORT_OUT", dir}, {"PORT_CALLTRACE", "0,f"}});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string got = std::regex_replace(read_file(dir + "/calltrace.txt"), std::regex("#[0-9a-f]{16}"), "");
    // The whole tree, then twice the nodes up to the third, whose link ends the field.
    EXPECT_EQ(got,
              " zones:-202,-194,0,0,0,-194,0,0,0,-194,-12,-84,-148,-194,-194,-186,-202,-202,-202,-202,-114,-144,-100,0,"
              "0,0,0,0,0=29\n"
              " zones:-202,-194,77=3\n"
              " zones:-202,-194,77=3\n"
              " broken=2");
}
