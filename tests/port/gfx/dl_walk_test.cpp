// The display-list walk: calls, branches, ends, the nesting and runaway
// guards, segments, G_BRANCH_Z, G_CULLDL, consumed commands and addresses
// outside the game's RAM.
#include "gfx_fixture.h"

namespace {

using Walk = GfxTest;

TEST_F(Walk, CallReturnsAndBranchDoesNot) {
    DlAsm a(LIST_A), b(LIST_B), c(LIST_C);
    asm_mark(a, 1);
    a.dl(LIST_B);
    asm_mark(a, 3);
    a.branch(LIST_C);
    asm_mark(a, 99);  // after a branch nothing of this list runs
    asm_mark(b, 2);
    b.end();
    asm_mark(b, 98);
    asm_mark(c, 4);
    c.end();
    walk(LIST_A);
    EXPECT_EQ(gfx_marks, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(gfx_rdp.nesting, 0);
}

TEST_F(Walk, UnresolvableCallIsSkippedAndUnresolvableBranchEndsTheLevel) {
    // Cases: target word, branch or call, marks reached.
    struct Case {
        uint32_t target;
        bool branch;
        std::vector<uint32_t> marks;
    };
    // The cached view ends with the program's read-only data.
    const uint32_t end = gfx_cached_window_end();
    const Case cases[] = {
        {0x00000000, false, {1, 3}},  // 0 stays 0: below the RAM
        {end, false, {1, 3}},         // past the game's RAM and the program's constants
        {end - 4, false, {1, 3}},     // the command would run past the window's end
        {0x30000000, false, {1, 3}},  // no segment, no RAM
        {0xA0400000, false, {1, 3}},  // past the uncached view's 4 MB
        {end, true, {1}},
        {0x00000000, true, {1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        gfx_marks.clear();
        DlAsm a(LIST_A);
        asm_mark(a, 1);
        if (k.branch) a.branch(k.target);
        else a.dl(k.target);
        asm_mark(a, 3);
        a.end();
        walk(LIST_A);
        EXPECT_EQ(gfx_marks, k.marks);
    }
}

TEST_F(Walk, CallsNestedNineteenDeepSkipTheNineteenth) {
    // List k marks k, calls list k + 1, marks 100 + k.
    for (uint32_t k = 0; k < 21; k++) {
        DlAsm l(LIST_A + k * 0x100);
        asm_mark(l, k);
        l.dl(LIST_A + (k + 1) * 0x100);
        asm_mark(l, 100 + k);
        l.end();
    }
    walk(LIST_A);
    std::vector<uint32_t> want;
    for (uint32_t k = 0; k <= 18; k++) want.push_back(k);       // the top list and 18 calls
    for (int k = 18; k >= 0; k--) want.push_back(100 + k);      // the 19th call skipped, each goes on
    EXPECT_EQ(gfx_marks, want);
    EXPECT_EQ(gfx_rdp.nesting_reports, 1);
}

TEST_F(Walk, RunawayListStopsAtTheLimitAndEveryEnclosingLevelWithIt) {
    // A calls B; B marks and branches to itself for ever.
    DlAsm a(LIST_A), b(LIST_B);
    a.dl(LIST_B);
    asm_mark(a, 7);  // never reached: the count is past the limit
    a.end();
    asm_mark(b, 1);
    b.branch(LIST_B);
    walk(LIST_A);
    // 1 call + 399,999 commands of B (marks and branches in turn) were dispatched.
    EXPECT_EQ(gfx_marks.size(), 200000u);
    EXPECT_EQ(gfx_marks.back(), 1u);
    EXPECT_EQ(gfx_rdp.command_count, GFX_RUNAWAY_COMMANDS + 2);  // B's 400,001st, then A's next
}

TEST_F(Walk, BranchZFollowsTheLastHalfWord) {
    DlAsm b(LIST_B);
    asm_mark(b, 2);
    b.end();
    struct Case {
        bool half;
        uint32_t word;
        std::vector<uint32_t> marks;
    } cases[] = {
        {true, 0, {1}},             // pending and 0: the list ends
        {true, LIST_B, {1, 2}},     // pending: branch
        {false, 0, {1, 3}},         // none pending, last word 0: nothing
        {false, LIST_B, {1, 2}},    // none pending: branch to the last word
    };
    for (const Case& k : cases) {
        gfx_marks.clear();
        gfx_rdp.rdp_half = k.word;
        gfx_rdp.half_pending = 0;
        DlAsm a(LIST_A);
        asm_mark(a, 1);
        if (k.half) a.rdphalf1(k.word);
        a.branch_z();
        asm_mark(a, 3);
        a.end();
        walk(LIST_A);
        EXPECT_EQ(gfx_marks, k.marks) << k.half << " " << k.word;
    }
}

TEST_F(Walk, SegmentsResolveThroughTheTable) {
    gfx_rdp.segment[6] = 0x00100000;
    gfx_rdp.segment[7] = 0x06000200;       // a base in another segment
    gfx_rdp.segment[8] = 0x08000000;       // a base that names its own segment
    gfx_rdp.segment[9] = 0x80150000;
    gfx_rdp.segment[15] = 0x80170000;      // the last segment
    struct Case {
        uint32_t in, out;
    } cases[] = {
        {0x06000010, 0x80100010},  // physical base, then segment 0 (base 0): cached RAM
        {0x07000010, 0x80100210},
        {0x09000004, 0x80150004},
        {0x0F000020, 0x80170020},
        {0x05123456, 0x80123456},  // no base: a game-RAM address
        {0x00000000, 0x00000000},
        {0x40000000, 0x40000000},
        {0x10000000, 0x10000000},  // top byte above 15
        {0x08000004, 0x08000004},  // four look-ups, then the sum as it is
    };
    for (const Case& k : cases) EXPECT_EQ(gfx_resolve_segment(k.in), k.out) << std::hex << k.in;

    // G_MOVEWORD sets them; a base from 0xC0000000 up is stored less 2^31.
    DlAsm a(LIST_A);
    a.segment(3, 0x00120000);
    a.segment(4, 0xC0120000);
    a.end();
    walk(LIST_A);
    EXPECT_EQ(gfx_rdp.segment[3], 0x00120000u);
    EXPECT_EQ(gfx_rdp.segment[4], 0x40120000u);
    EXPECT_EQ(gfx_rdp.segment_reports, 1);
    // A frame start clears the table.
    gfx_dl_frame_reset();
    EXPECT_EQ(gfx_rdp.segment[3], 0u);
}

TEST_F(Walk, SegmentedCallReachesItsList) {
    DlAsm a(LIST_A), b(LIST_B);
    a.segment(6, LIST_B & 0x7FFFFF);
    a.dl(0x06000000);
    a.end();
    asm_mark(b, 5);
    b.end();
    walk(LIST_A);
    EXPECT_EQ(gfx_marks, (std::vector<uint32_t>{5}));
}

TEST_F(Walk, ListRunningOffTheRamStops) {
    const uint32_t last = RAM_LAST | 0x20000000;  // in the uncached view
    DlAsm a(last);
    asm_mark(a, 1);  // the last command below 0xA0400000; the next is not game RAM
    walk(last);
    EXPECT_EQ(gfx_marks, (std::vector<uint32_t>{1}));
}

TEST_F(Walk, AListAtAnOddAddressIsReadAsAnyOther) {
    // A call and a branch to lists that start at odd bytes, and a texture
    // rectangle there: each runs as it would from a whole word.
    DlAsm a(LIST_A), b(LIST_B + 1), c(LIST_C + 3);
    asm_mark(a, 1);
    a.dl(LIST_B + 1);
    asm_mark(a, 4);
    a.branch(LIST_C + 3);
    asm_mark(b, 2);
    b.cmd((uint32_t)G_TEXRECT << 24, 0);
    asm_mark(b, 98);
    asm_mark(b, 99);
    asm_mark(b, 3);
    b.end();
    asm_mark(c, 5);
    c.end();
    walk(LIST_A);
    EXPECT_EQ(gfx_marks, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

TEST_F(Walk, TextureRectangleConsumesTheTwoCommandsAfterIt) {
    DlAsm a(LIST_A);
    a.cmd((uint32_t)G_TEXRECT << 24, 0);
    asm_mark(a, 1);
    asm_mark(a, 2);
    asm_mark(a, 3);
    a.end();
    walk(LIST_A);
    EXPECT_EQ(gfx_marks, (std::vector<uint32_t>{3}));
}

TEST_F(Walk, CullDlCullsOnlyUnderPerspectiveWhenEveryVertexIsOutsideOnOneSide) {
    for (int i = 0; i < 4; i++) {
        GfxVertex& v = gfx_geo.vertex[i];
        v.clip[0] = -5.0f - i;  // all left of x = -w
        v.clip[1] = (float)i;
        v.clip[2] = 0.0f;
        v.clip[3] = 2.0f;
    }
    gfx_geo.vertex[4] = gfx_geo.vertex[0];
    gfx_geo.vertex[4].clip[0] = 0.0f;  // inside
    gfx_geo.vertex[5] = gfx_geo.vertex[0];  // left
    for (int i = 6; i < 8; i++) {
        gfx_geo.vertex[i] = gfx_geo.vertex[0];
        gfx_geo.vertex[i].clip[0] = 9.0f;  // right of x = w
    }
    for (int i = 8; i < 10; i++) {
        gfx_geo.vertex[i] = gfx_geo.vertex[4];
        gfx_geo.vertex[i].clip[1] = 3.0f;  // above y = w, x inside
    }
    for (int i = 10; i < 12; i++) {
        gfx_geo.vertex[i] = gfx_geo.vertex[4];
        gfx_geo.vertex[i].clip[0] = 2.0f;  // on the edge x = w: inside
    }
    struct Case {
        bool perspective;
        uint32_t first, last;
        bool culled;
    } cases[] = {
        {true, 0, 3, true},
        {true, 0, 4, false},
        {true, 5, 6, false},  // one left, one right: outside, but not on one side
        {true, 6, 7, true},   // both right
        {true, 8, 9, true},   // both above
        {true, 10, 11, false},
        {true, 2, 2, true},    // a range of one vertex, outside
        {true, 4, 4, false},   // a range of one vertex, inside
        {false, 0, 3, false},  // orthographic: never
        {true, 3, 1, false},   // first > last
        {true, 0, 64, false},  // beyond the buffer
    };
    for (const Case& k : cases) {
        gfx_marks.clear();
        gfx_geo.perspective = k.perspective;
        DlAsm a(LIST_A);
        a.culldl(k.first, k.last);
        asm_mark(a, 1);
        a.end();
        walk(LIST_A);
        EXPECT_EQ(gfx_marks.empty(), k.culled) << k.first << ".." << k.last;
    }
}

}  // namespace
