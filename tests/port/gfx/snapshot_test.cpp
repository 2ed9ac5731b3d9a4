// The task input snapshot: the ranges a walk of hand-built lists gathers,
// and the interpreter drawing from the copy alone once the game's RAM has
// been overwritten.
#include <algorithm>
#include <cstring>
#include <utility>

#include "gfx_fixture.h"
#include "gfx/gfx_render.h"
#include "gfx/gfx_task.h"
#include "gfx/gfx_texture.h"
#include "gfx/gfx_tiles.h"
#include "port_vi.h"

namespace {

typedef std::vector<std::pair<uint32_t, uint32_t>> Ranges;

enum : uint32_t {
    FB = 0x80100000,
    IMAGE = 0x80180000,  // an image the task draws into
    TEX = 0x802C0000,
};

class Snapshot : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        gfx_snapshot_forget();
        gfx_render_forget();
        gfx_render.copy_split = 1;
        port_vi_reset();
        memset(port_ram_ptr(DATA), 0, 0x40000);
    }
    void TearDown() override {
        gfx_snapshot_forget();
        gfx_render_forget();
        GfxTest::TearDown();
    }
    // Maps the buffer and gathers the ranges of the task at `list`.
    SnapshotDraws gather(uint32_t list, uint32_t frame_buffer = FB) {
        gfx_snapshot_decide();
        SnapshotDraws d = {};
        gfx_snapshot_gather(list, frame_buffer, 1, &d);
        return d;
    }
    Ranges ranges() const {
        Ranges r;
        for (s32 i = 0; i < gfx_snapshot.count; i++) r.push_back({gfx_snapshot.ranges[i].start, gfx_snapshot.ranges[i].end});
        return r;
    }
};

// A task with a nested list, a branch, segments, a matrix, vertices, a
// viewport and texture loads of every kind the walk knows.
void build_task() {
    DlAsm a(LIST_A), b(LIST_B), c(LIST_C);
    a.segment(6, DATA & 0x7FFFFF);
    a.mtx(0x06000000, G_MTX_LOAD | G_MTX_NOPUSH);               // [DATA, +64)
    a.vtx(0x06000100, 0, 4);                                    // [DATA + 0x100, +64)
    a.viewport(DATA2);                                          // [DATA2, +16)
    asm_mark(a, 1);
    a.dl(LIST_B);
    asm_mark(a, 3);
    a.end();
    // Textures: 16-bit, 32 texels a row; a block of 64 texels from row 2.
    b.cmd(0xFD000000u | 2u << 19 | 31, TEX);
    b.cmd(0xF3000000u | 2, 63u << 12);
    // Textures from the frame buffer, from an image this task draws into with
    // triangles, and from the uncached view: none is copied.
    b.cmd(0xFD000000u | 2u << 19 | 31, FB + 0x100);
    b.cmd(0xF3000000u, 63u << 12);
    b.cimg(2, 320, IMAGE);
    b.cmd((uint32_t)G_TRI1 << 24, 0);
    b.cmd(0xFD000000u | 2u << 19 | 31, IMAGE + 0x200);
    b.cmd(0xF3000000u, 63u << 12);
    b.cmd(0xFD000000u | 2u << 19 | 31, 0xA02C8000u);
    b.cmd(0xF3000000u, 63u << 12);
    asm_mark(b, 2);
    b.branch(LIST_C);
    c.vtx(DATA + 0x140, 0, 2);  // touches the first vertex range: merged
    c.end();
}

TEST_F(Snapshot, AHandBuiltTaskReadsExactlyItsRanges) {
    build_task();
    // The first walk from RAM, then the same walk from the copy alone.
    const GfxGeometry geometry0 = gfx_geo;
    const GfxViewState view0 = gfx_view;
    const GfxRdpState rdp0 = gfx_rdp;
    walk(LIST_A);
    std::vector<uint32_t> marks = gfx_marks;
    GfxGeometry geometry = gfx_geo;
    GfxViewState view = gfx_view;
    ASSERT_EQ(marks, (std::vector<uint32_t>{1, 2, 3}));

    gather(LIST_A);
    const uint32_t slack = 4096;
    // Row 2 of 64 bytes, 8 bytes of rounding, 64 texels of 2 bytes.
    const uint32_t tex_end = TEX + slack + 2 * 64 + 8 + 128;
    Ranges want = {{LIST_A, LIST_A + 8 * 8}, {LIST_B, LIST_B + 12 * 8}, {LIST_C, LIST_C + 2 * 8},
                   {DATA, DATA + 64},        {DATA + 0x100, DATA + 0x160}, {DATA2, DATA2 + 16},
                   {TEX, tex_end}};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(ranges(), want);

    gfx_snapshot_copy(0, gfx_snapshot.count);
    for (auto [start, end] : want) memset(port_ram_ptr(start), 0xEE, end - start);
    gfx_marks.clear();
    gfx_geo = geometry0;
    gfx_view = view0;
    gfx_rdp = rdp0;
    gfx_dl_task_reset();
    gfx_run_dl((const DisplayListCommand*)port_ram_ptr(gfx_snapshot_translate(LIST_A)));
    EXPECT_EQ(gfx_marks, marks);
    EXPECT_EQ(memcmp(gfx_geo.vertex, geometry.vertex, sizeof geometry.vertex), 0);
    EXPECT_EQ(memcmp(&gfx_geo.combined, &geometry.combined, sizeof geometry.combined), 0);
    EXPECT_EQ(memcmp(gfx_view.viewport, view.viewport, sizeof view.viewport), 0);

    // Translation and its inverse; an address no range covers is unchanged.
    for (uint32_t a : {(uint32_t)(LIST_B + 8), (uint32_t)(DATA + 0x13F), (uint32_t)TEX}) {
        uint32_t t = gfx_snapshot_translate(a);
        EXPECT_NE(t, a);
        EXPECT_TRUE(gfx_window_readable(t, 1));
        EXPECT_EQ(gfx_snapshot_to_ram(t), a);
    }
    EXPECT_EQ(gfx_snapshot_translate(DATA + 0x40), DATA + 0x40);
    EXPECT_EQ(gfx_snapshot_translate(FB + 0x100), FB + 0x100);
}

TEST_F(Snapshot, EveryRangeKeepsItsAlignmentInTheCopy) {
    // A tile of one row of an 8-bit image 33 texels wide: a texture range of
    // 4096 + 33 + 8 bytes, so whatever lies above it in RAM would start at an
    // odd place in the copy. The list called there must be read as from RAM.
    const uint32_t list = TEX + 0x8000;
    DlAsm a(LIST_A), b(list);
    a.cmd(0xFD000000u | 1u << 19 | 32, TEX);
    a.cmd(0xF4000000u, 7u << 24 | (32 * 4) << 12);
    a.mtx(DATA, G_MTX_LOAD | G_MTX_NOPUSH);
    a.dl(list);
    asm_mark(a, 2);
    a.end();
    asm_mark(b, 1);
    b.mtx(DATA + 0x40, G_MTX_LOAD | G_MTX_NOPUSH);
    b.end();
    gather(LIST_A);
    gfx_snapshot_copy(0, gfx_snapshot.count);
    for (s32 i = 0; i < gfx_snapshot.count; i++) {
        const SnapshotRange& r = gfx_snapshot.ranges[i];
        EXPECT_EQ((gfx_snapshot_translate(r.start) ^ r.start) & 7, 0u) << std::hex << r.start;
    }
    gfx_dl_task_reset();
    gfx_run_dl((const DisplayListCommand*)port_ram_ptr(gfx_snapshot_translate(LIST_A)));
    EXPECT_EQ(gfx_marks, (std::vector<uint32_t>{1, 2}));
}

TEST_F(Snapshot, AListAtAnOddAddressIsWalkedAndCopied) {
    DlAsm a(LIST_A), b(LIST_B + 3);
    a.dl(LIST_B + 3);
    a.end();
    asm_mark(b, 1);
    b.end();
    gather(LIST_A);
    EXPECT_EQ(ranges(), (Ranges{{LIST_A, LIST_A + 16}, {LIST_B + 3, LIST_B + 3 + 16}}));
    gfx_snapshot_copy(0, gfx_snapshot.count);
    memset(port_ram_ptr(LIST_B), 0, 32);
    walk(gfx_snapshot_translate(LIST_A));
    EXPECT_EQ(gfx_marks, (std::vector<uint32_t>{1}));
}

TEST_F(Snapshot, RangesAreSortedMergedAndCutToTheWindows) {
    // The cached view runs on into the program's read-only data.
    const uint32_t end = gfx_cached_window_end();
    ASSERT_GT(end, 0x80400000u);
    DlAsm a(LIST_A);
    a.vtx(DATA + 0x200, 0, 2);   // [+0x200, +0x220)
    a.vtx(DATA + 0x100, 0, 4);   // [+0x100, +0x140)
    a.vtx(DATA + 0x210, 0, 1);   // inside the first: gone
    a.vtx(DATA + 0x220, 0, 1);   // touches it: merged
    a.vtx(0xA0290400u, 0, 1);    // the uncached view is copied as it is named
    a.vtx(0xA03FFFF0u, 0, 4);    // cut at the end of its 4 MB
    a.vtx(0xA0400000u, 0, 1);    // outside: not mapped
    a.vtx(end - 16, 0, 4);       // cut at the end of the program's constants
    a.vtx(end, 0, 1);            // outside
    a.end();
    gather(LIST_A);
    Ranges want = {{LIST_A, LIST_A + 10 * 8}, {DATA + 0x100, DATA + 0x140}, {DATA + 0x200, DATA + 0x230},
                   {end - 16, end},           {0xA0290400u, 0xA0290410u},  {0xA03FFFF0u, 0xA0400000u}};
    EXPECT_EQ(ranges(), want);
    // Offsets follow each other, each range moved on to its RAM alignment
    // modulo 8 (the range cut at the constants' end is the one that needs it).
    u32 padding = 0;
    for (s32 i = 0; i < gfx_snapshot.count; i++) {
        const SnapshotRange& r = gfx_snapshot.ranges[i];
        u32 previous_end = i == 0 ? 0 : gfx_snapshot.ranges[i - 1].offset + gfx_snapshot.ranges[i - 1].end -
                                            gfx_snapshot.ranges[i - 1].start;
        EXPECT_EQ(r.offset, previous_end + ((r.start - previous_end) & 7));
        padding += r.offset - previous_end;
    }
    EXPECT_EQ(gfx_snapshot.size, 10 * 8 + 0x40 + 0x30 + 0x10 + 0x10 + 0x10 + padding);
    EXPECT_FALSE(gfx_window_readable(end, 1));
    EXPECT_FALSE(gfx_window_readable(0xA0400000u - 4, 8));
    EXPECT_TRUE(gfx_window_readable(0xA0400000u - 8, 8));
}

// Thirty lists, each loading one vertex and going on to the next: called,
// the walk stops at depth 25; branched, it follows them all.
// A matrix among the program's constants, as the game's own identity
// matrix is: read by the interpreter and copied with the task.
const uint32_t kConstantMatrix[16] = {0x00010000, 0, 0x00000001, 0, 0, 0x00010000, 0, 0x00000001};

TEST_F(Snapshot, TheGamesConstantsAreReadAndCopied) {
    uint32_t at = (uint32_t)(uintptr_t)kConstantMatrix;
    ASSERT_GE(at, 0x80400000u);
    DlAsm a(LIST_A);
    a.mtx(at, G_MTX_PROJECTION | G_MTX_LOAD | G_MTX_NOPUSH);
    a.end();
    walk(LIST_A);
    EXPECT_EQ(gfx_geo.projection.m[0][0], 1.0f);
    EXPECT_EQ(gfx_geo.projection.m[3][3], 1.0f);
    gather(LIST_A);
    EXPECT_EQ(ranges().back(), std::make_pair(at, at + 64));
}

TEST_F(Snapshot, NestingStopsAtDepth25ButBranchesAddNoDepth) {
    for (bool branch : {false, true}) {
        for (uint32_t i = 0; i < 30; i++) {
            DlAsm a(LIST_A + i * 0x100);
            a.vtx(DATA + i * 0x100, 0, 1);
            if (i + 1 < 30) {
                if (branch) a.branch(LIST_A + (i + 1) * 0x100);
                else a.dl(LIST_A + (i + 1) * 0x100);
            }
            a.end();
        }
        gather(LIST_A);
        int vertex_ranges = 0;
        for (auto [start, end] : ranges()) vertex_ranges += start >= DATA && start < DATA + 0x10000;
        EXPECT_EQ(vertex_ranges, branch ? 30 : 25) << (branch ? "branch" : "call");
    }
}

TEST_F(Snapshot, DrawsIntoRamAreCountedByTheImageTheyGoTo) {
    const uint32_t zrow = 0x80300000, shadow = 0x80320000, unknown = 0x80340000;
    gfx_render.zrow_images[gfx_render.zrow_count++] = zrow | 0x20000000;  // the uncached form: the same image
    gfx_note_ram_image(shadow);
    DlAsm a(LIST_A);
    a.cimg(2, 320, FB);
    a.texrect(0, 0, 8, 8, 0, 0, 0, 0, 0);  // into the frame buffer: not a draw into RAM
    a.cimg(2, 64, zrow);
    a.texrect(0, 0, 8, 4 << 2, 0, 0, 0, 0, 0);  // 1: the depth row (rows 0-4)
    a.cimg(2, 64, unknown);
    a.texrect(0, 0, 8, 8, 0, 0, 0, 0, 0);  // 2: unknown
    a.cimg(2, 64, shadow);
    a.texrect(0, 0, 8, 8, 0, 0, 0, 0, 0);  // 3: a known picture
    a.cimg(2, 64, zrow);
    a.texrect(0, 0, 8, 8, 0, 0, 0, 0, 0);  // 4: the depth row again
    // Textures read from the touched rows of the depth-row image are not
    // copied, those below them are.
    a.cmd(0xFD000000u | 2u << 19 | 63, zrow + 128 * 4);
    a.cmd(0xF3000000u, 7u << 12);
    a.cmd(0xFD000000u | 2u << 19 | 63, zrow + 128 * 6);
    a.cmd(0xF3000000u, 7u << 12);
    a.end();
    {
        ScopedEnv slack("PORT_DRAW_SLACK", "0");
        SnapshotDraws d = gather(LIST_A);
        EXPECT_EQ(d.count, 4);
        EXPECT_EQ(d.zrow_ordinal, 4);
        EXPECT_EQ(d.unknown_ordinal, 2);
    }
    Ranges r = ranges();
    EXPECT_EQ(r.size(), 2u);
    EXPECT_EQ(r.back(), std::make_pair(zrow + 128 * 6, zrow + 128 * 6 + 8 + 16));
}

// The same 8 x 8 texture drawn from the copies of two tasks whose other
// inputs differ, so that it lies elsewhere in each copy: the cache knows it
// by its place in the game's RAM and the second task hits.
TEST_F(Snapshot, TexturesDrawnFromTheCopyAreCachedByTheirAddressInRam) {
    for (u32 i = 0; i < 128; i++) port_ram_ptr(TEX)[i] = (u8)(i * 7);
    for (int task = 0; task < 2; task++) {
        const uint32_t list = task == 0 ? LIST_A : LIST_B;
        DlAsm a(list);
        if (task == 1) a.vtx(DATA, 0, 8);  // a range below the texture's
        a.cmd(0xFD000000u | 2u << 19 | 31, TEX);
        a.cmd(0xF5000000u | 2u << 19, 7u << 24);
        a.cmd(0xF3000000u, 7u << 24 | 63u << 12);
        a.cmd(0xF5000000u | 2u << 19 | 2u << 9, 0);
        a.cmd(0xF2000000u, 28u << 12 | 28u);
        a.end();
        gather(list);
        gfx_snapshot_copy(0, gfx_snapshot.count);
        walk(gfx_snapshot_translate(list));
        ASSERT_NE(gfx_tiles.load[gfx_tiles.current_load].address, TEX);  // read from the copy
        gfx_import_texture(0);
        gfx_frame.frame_counter++;
    }
    EXPECT_EQ(gfx_texcache.used, 1u);
    EXPECT_EQ(gfx_texcache.hits, 1u);
    EXPECT_EQ(gfx_texcache.pool[0].address, TEX);
}

TEST_F(Snapshot, TexturesAreLeftOutWithDrawCopy1AndNothingIsCopiedWith0) {
    DlAsm a(LIST_A);
    a.cmd(0xFD000000u | 2u << 19 | 31, TEX);
    a.cmd(0xF0000000u, 15u << 14);  // a palette of 16 colours
    a.end();
    for (auto [setting, want] : std::vector<std::pair<const char*, size_t>>{{"1", 1}, {"2", 2}, {nullptr, 2}}) {
        gfx_snapshot_forget();
        ScopedEnv copy("PORT_DRAW_COPY", setting);
        gather(LIST_A);
        EXPECT_EQ(ranges().size(), want) << (setting ? setting : "unset");
    }
    gfx_snapshot_forget();
    ScopedEnv copy("PORT_DRAW_COPY", "0");
    testing::internal::CaptureStderr();
    gfx_snapshot_decide();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gfx_snapshot.buffer, nullptr);
    EXPECT_NE(err.find("[gfx] render thread: PORT_DRAW_COPY=0, the RSP's inputs read from RAM while drawing\n"),
              std::string::npos);
}

}  // namespace
