// The call trace's lines of the bone build, the culled level list and the
// visibility decode (indices 12 to 14), exactly: a build without an
// animation state (the root copied into one matrix), a level list of two
// triangles of which the view sees one, and a visibility stream of one-bit
// codes decoded for a small tree.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/animation.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_fixture.h"
#include "game/collision/collision_visibility.h"
#include "game/collision/collision_world.h"
#include "game/core/heap.h"
#include "port_calltrace.h"
#include "support/child.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The trace of the scenario's frame 0, with the hashes of the counted fields
// and the addresses outside the heap (build-dependent) taken out.
std::string trace_of(const char* test, const char* scenario) {
    std::string dir = test_tmp_dir(std::string("calltrace_idx_") + scenario + "_" + std::to_string(getpid()));
    ChildResult r = run_scenario(test, scenario, {{"PORT_OUT", dir}, {"PORT_CALLTRACE", "0,f"}});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string got = std::regex_replace(read_file(dir + "/calltrace.txt"), std::regex("#[0-9a-f]{16}"), "");
    return std::regex_replace(got, std::regex("@[0-9a-f]+"), "@X");
}

void put_be32(u8* p, u32 v) { p[0] = (u8)(v >> 24), p[1] = (u8)(v >> 16), p[2] = (u8)(v >> 8), p[3] = (u8)v; }

}  // namespace

// Index 12 without an animation state: the root matrix (a turn of 90 degrees
// about y, moved to (1, 2, 3)) is copied into the one matrix at the cursor,
// which moves on by one matrix; no root motion.
TEST(CallTraceIndices, BonesWithoutAStateCopyTheRoot) {
    if (in_scenario("bones")) {
        collision_fresh_ram();
        ASSERT_TRUE(port_calltrace_active());
        float* out = (float*)port_heap_alloc(2 * 64, 1, 0, 0);
        memset(out, 0, 2 * 64);
        float* cursor = out;
        static const float root[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1};
        static const PoseAdjustment none[1] = {{POSE_ADJUST_END, 0}};
        port_traced_move_along_surface(&cursor, root, nullptr, nullptr, 5, none, nullptr, 0);
        port_calltrace_end_frame();
        return;
    }
    std::string got = trace_of("CallTraceIndices.BonesWithoutAStateCopyTheRoot", "bones");
    // The cursor is on the stack; the root and the adjustments are static.
    EXPECT_EQ(got,
              "0 0 anim_buildBoneMatrices a=stk,@X,0,0,5,@X,0,0 i.cursor=h0.0 "
              "i.transform:f00000000,f00000000,fbf800000,f00000000,f3f800000,f00000000,f3f800000,f00000000,"
              "f00000000,f3f800000,f40000000,f40400000=12 "
              "mtx:f00000000,f00000000,fbf800000,f00000000,f00000000,f3f800000,f00000000,f00000000,f3f800000,"
              "f00000000,f00000000,f00000000,f3f800000,f40000000,f40400000,f3f800000=16 "
              "cursor=h0.64 modAngle=0 D_80088554=0 D_80088558=0\n");
}

// Index 13: a list of two triangles 2000 and 2500 ahead of a camera at the
// origin looking down -z: the copy keeps both vertex loads and triangles, both
// marks are 1 and the node passed for view bit 1 carries it in its high y;
// turned round from beyond the tree's square, the camera keeps nothing,
// marks nothing and the node gets no bit 2.
TEST(CallTraceIndices, TheCulledListKeepsTheTriangleInView) {
    if (in_scenario("cull")) {
        collision_fresh_ram();
        ASSERT_TRUE(port_calltrace_active());
        DisplayListCommand* list = collision_soup_list({{{{-100, 0, -2000}, {100, 0, -2000}, {0, 0, -2200}}},
                                                        {{{-100, 0, -2500}, {100, 0, -2500}, {0, 0, -2700}}}});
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
        u8* area = (u8*)port_heap_alloc(16, 1, 0, 0);
        cull_visibleTriList = (u32)(uintptr_t)area;
        cull_visibleTriListEnd = cull_visibleTriList + 2;
        auto* out = (DisplayListCommand*)port_heap_alloc(16 * 8, 1, 0, 0);
        static CullFrustum f;
        memset(&f, 0, sizeof f);
        for (int k = 0; k < 4; k++) f.view.m[k][k] = 1.0f;
        f.ratioX = f.ratioY = -1.0f;
        f.nearLimit = -30000.0f;
        port_traced_build_visible_list(list, out, &f, 0, 0, 1);
        // Turned round and moved beyond the tree's square: every node behind.
        f.view.m[0][0] = f.view.m[2][2] = -1.0f;
        f.view.m[3][2] = 40000.0f;
        port_traced_build_visible_list(list, out, &f, 0, 0, 2);
        port_calltrace_end_frame();
        return;
    }
    std::string got = trace_of("CallTraceIndices.TheCulledListKeepsTheTriangleInView", "cull");
    // The list is block 1, the output block 5; the vertex loads keep their
    // addresses.
    const char* identity =
        "f3f800000,f00000000,f00000000,f00000000,f00000000,f3f800000,f00000000,f00000000,f00000000,f00000000,"
        "f3f800000,f00000000,f00000000,f00000000,f00000000,f3f800000=16";
    const char* turned =
        "fbf800000,f00000000,f00000000,f00000000,f00000000,f3f800000,f00000000,f00000000,f00000000,f00000000,"
        "fbf800000,f00000000,f00000000,f00000000,f471c4000,f3f800000=16";
    EXPECT_EQ(got, std::string("0 0 gfx_copyLevelDlCulled a=h1.0,h5.0,@X,0,0,1 i.view:") + identity +
                       " dl:f01003006,f800e9d1c,f05000204,f00000000,f01003006,f800e9d4c,f05000204,f00000000=8 "
                       "faces:1,1=2 views:1=1\n"
                       "0 0 gfx_copyLevelDlCulled a=h1.0,h5.0,@X,0,0,2 i.view:" +
                       turned + " dl=0 faces:0,0=2 views:1=1\n");
}

// Index 14: rows of one-bit codes (symbol 0 is "0", symbol 0xFF is "1"), the
// first leaf's row all hidden, the others all visible: the stream kept, its
// rows, the two-leaf decoding tree, each row's start and the symbols a row.
TEST(CallTraceIndices, TheVisibilityDecodeShowsItsTreeAndRowStarts) {
    if (in_scenario("decode")) {
        collision_fresh_ram();
        ASSERT_TRUE(port_calltrace_active());
        std::vector<SoupTri> soup;
        for (s16 i = 0; i < 4; i++)
            for (s16 j = 0; j < 4; j++) {
                s16 x = (s16)(-6000 + 3000 * i), z = (s16)(-6000 + 3000 * j);
                soup.push_back({{{x, 0, z}, {(s16)(x + 400), 0, z}, {x, 0, (s16)(z + 400)}}});
            }
        collision_build_soup(soup);
        s32 rows = collision_mapLeafCount;
        s32 symbols = collision_visibilityRowSymbols(collision_mapNodeCount);
        u8* table = (u8*)port_heap_alloc(4 + 256 * 8, 1, 0, 0);
        memset(table, 0, 4 + 256 * 8);
        put_be32(table, 64);
        put_be32(table + 4 + 8 * 0, 0), put_be32(table + 8 + 8 * 0, 1);
        put_be32(table + 4 + 8 * 0xFF, 1), put_be32(table + 8 + 8 * 0xFF, 1);
        // One bit a symbol: the first row's symbols all 0xFF, the rest 0.
        u32 bitsTotal = (u32)(rows * symbols);
        u32 bytes = (bitsTotal + 7) / 8;
        u8* stream = (u8*)port_heap_alloc(bytes + 8, 1, 0, 0);
        memset(stream, 0, bytes + 8);
        for (s32 k = 0; k < symbols; k++) stream[k / 8] |= (u8)(0x80 >> (k % 8));
        collision_visStreamSize = bytes;
        port_traced_decode_init(symbols, rows, stream, table);
        port_calltrace_end_frame();
        return;
    }
    std::string got = trace_of("CallTraceIndices.TheVisibilityDecodeShowsItsTreeAndRowStarts", "decode");
    // 16 nodes: 16 symbols a row, two bytes of one-bit codes. The tree: the
    // root (-1) with its two leaves 6 and 12 bytes on, symbol 0 and symbol
    // 255; each row starts one byte before its first (bit offset 0).
    EXPECT_EQ(got,
              "0 0 func_150183D0 a=16,4,h5.0,h4.0 bitmap=h5.0 rows=4 "
              "tree:-1,6,12,0,0,0,255,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0=32 "
              "starts:-1,0,1,0,3,0,5,0=8 codes=16\n");
}
