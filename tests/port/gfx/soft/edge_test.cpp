// The end-of-scene filters on small hand-made pictures with known results,
// and the scene phase switch between targets of one and of two sizes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "gfx/soft/soft_edge.h"
#include "gfx/soft/soft_fbfx.h"
#include "picture_support.h"

namespace {

class Edge : public testing::Test {
protected:
    PictureStateSaver saved;
};

const s32 W = 12, H = 10;

u32 grey(u32 v) { return 0x80000000u | v << 16 | v << 8 | v; }

// A standing edge pixel: drawn with this depth and recorded.
void record(s32 x, s32 y, u8 coverage, u16 depth = 0x4000) {
    picture_main().depth[y * W + x] = depth;
    gfx_soft_record_edge_pixel(&picture_main().colour[y * W + x], coverage, depth);
}

struct FilterCase {
    const char* what;
    s32 values[7];  // centre first, then the usable neighbours in visiting order
    s32 m;
    u8 coverage;
    u32 want;
};

// The centre (5, 5) with its neighbours in visiting order; those past m are
// themselves standing edge pixels, so they are not used.
TEST_F(Edge, FilterPullsTowardThePenultimateExtremes) {
    const FilterCase cases[] = {
        {"{100,50,60}: P 100, Q 60", {100, 50, 60}, 3, 0, 60},
        {"{60,50,100}: P = Q = 60", {60, 50, 100}, 3, 0, 60},
        {"{50,100,60}: P 60, Q 50", {50, 100, 60}, 3, 0, 60},
        {"seven: P 40, Q 10", {30, 10, 20, 40, 50, 0, 25}, 7, 0, 20},
        {"+40 at weight 1", {100, 140, 140}, 3, 224, 105},
        {"+40 at weight 8", {100, 140, 140}, 3, 31, 140},
        {"-40 at weight 1 rounds down", {100, 60, 60}, 3, 255, 95},
        {"one neighbour", {100, 7}, 2, 0, 100},
        {"no neighbour", {100}, 1, 0, 100},
    };
    static const s32 nb[6][2] = {{4, 4}, {6, 4}, {3, 5}, {7, 5}, {4, 6}, {6, 6}};
    for (const FilterCase& c : cases) {
        picture_start(W, H);
        gfx_soft_frame.clear_pending = 0;
        SoftTarget& m = picture_main();
        for (s32 i = 0; i < W * H; i++) m.colour[i] = grey(1);
        gfx_soft_edge_list_use(m.colour);
        m.colour[5 * W + 5] = grey((u32)c.values[0]);
        record(5, 5, c.coverage);
        for (int k = 0; k < 6; k++) {
            const s32 at = nb[k][1] * W + nb[k][0];
            if (k + 1 < c.m) {
                m.colour[at] = grey((u32)c.values[k + 1]);
            } else {
                m.colour[at] = grey(200);
                record(nb[k][0], nb[k][1], 255);
            }
        }
        gfx_soft_vi_edge_filter();
        EXPECT_EQ(0xFF000000u | c.want * 0x010101u, m.colour[5 * W + 5]) << c.what;
        EXPECT_EQ(0, gfx_soft_frame_edges.count);
        u32 marks = 0;
        for (s32 i = 0; i < W * H; i++) marks += gfx_soft_frame.edge_marks[i];
        EXPECT_EQ(0u, marks) << c.what;
    }
}

// n elements that end where an inaccessible page begins, after fence
// bytes of a known value: touching an element past the end faults, and a
// write before the start changes the fence.
template <typename T>
struct Fenced {
    enum { FENCE = 256 };  // bytes before the elements, at least
    u8* map = nullptr;
    size_t open = 0;       // accessible bytes
    T* data = nullptr;
    u8 fence;
    Fenced(size_t n, u8 fence_byte) : fence(fence_byte) {
        const size_t page = (size_t)sysconf(_SC_PAGESIZE);
        open = (n * sizeof(T) + FENCE + page - 1) / page * page;
        map = (u8*)mmap(nullptr, open + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(MAP_FAILED, (void*)map);
        EXPECT_EQ(0, mprotect(map + open, page, PROT_NONE));
        data = (T*)(map + open - n * sizeof(T));
        memset(map, fence, (u8*)data - map);
    }
    ~Fenced() { munmap(map, open + (size_t)sysconf(_SC_PAGESIZE)); }
    bool fence_intact() const {
        for (const u8* p = map; p < (const u8*)data; p++)
            if (*p != fence) return false;
        return true;
    }
};

// The main target and the edge marks in fenced buffers for one test; the
// target's own buffers are put back after it.
struct FencedTarget {
    Fenced<u32> colour{(size_t)W * H, 0x5A};
    Fenced<u16> depth{(size_t)W * H, 0xFF};  // depth 0xFFFF before the picture
    Fenced<u8> marks{(size_t)W * H, 0x5A};
    SoftTarget own = picture_main();
    u8* own_marks = gfx_soft_frame.edge_marks;
    u32 own_marks_size = gfx_soft_frame.edge_marks_size;
    FencedTarget() {
        memset(marks.data, 0, (size_t)W * H);
        picture_main().colour = gfx_soft_current.colour = colour.data;
        picture_main().depth = gfx_soft_current.depth = depth.data;
        gfx_soft_frame.edge_marks = marks.data;
        gfx_soft_frame.edge_marks_size = (u32)(W * H);
    }
    ~FencedTarget() {
        picture_main() = own;
        gfx_soft_current.colour = own.colour;
        gfx_soft_current.depth = own.depth;
        gfx_soft_frame.edge_marks = own_marks;
        gfx_soft_frame.edge_marks_size = own_marks_size;
        gfx_soft_edge_list_use(own.colour);
    }
};

TEST_F(Edge, FilterLeavesOverdrawnAndForeignEntriesAlone) {
    picture_start(W, H);
    FencedTarget fenced;
    SoftTarget& m = picture_main();
    for (s32 i = 0; i < W * H; i++) m.depth[i] = 0xFFFF;
    gfx_soft_frame.clear_colour = 0x80050505;
    gfx_soft_edge_list_use(m.colour);
    // Drawn over after recording: its depth no longer stands.
    record(3, 3, 0);
    m.depth[3 * W + 3] = 0x1000;
    // Recorded through pointers outside the target, with the depth found
    // there: never read past the end (that faults) nor written before the
    // start (the fences stay).
    gfx_soft_record_edge_pixel(m.colour + W * H + 5, 0, 0xFFFF);
    gfx_soft_record_edge_pixel(m.colour - 3, 0, 0xFFFF);
    record(8, 6, 0);
    gfx_soft_vi_edge_filter();
    EXPECT_EQ(0, gfx_soft_frame.clear_pending);  // the clear came first
    EXPECT_EQ(0x80050505u, m.colour[3 * W + 3]);
    EXPECT_EQ(0xFF050505u, m.colour[6 * W + 8]);  // filtered: alpha 255
    EXPECT_TRUE(fenced.colour.fence_intact());
    EXPECT_TRUE(fenced.depth.fence_intact());
    EXPECT_TRUE(fenced.marks.fence_intact());

    // A list made for another buffer is emptied when a draw records into
    // this one; a list of another buffer is not filtered but emptied.
    u32 other[4];
    gfx_soft_edge_list_use(other);
    gfx_soft_record_edge_pixel(&other[1], 0, 1);
    gfx_soft_edge_list_use(m.colour);
    EXPECT_EQ(0, gfx_soft_frame_edges.count);
    gfx_soft_edge_list_use(other);
    gfx_soft_record_edge_pixel(&other[1], 0, 1);
    gfx_soft_vi_edge_filter();
    EXPECT_EQ(0, gfx_soft_frame_edges.count);
}

// A pixel recorded twice (two triangles drawn over it with one depth): both
// entries are worked out from the unfiltered picture and the last one is
// written, so the last coverage decides and nothing is filtered twice.
TEST_F(Edge, PixelRecordedTwiceTakesItsLastEntry) {
    picture_start(W, H);
    gfx_soft_frame.clear_pending = 0;
    SoftTarget& m = picture_main();
    for (s32 i = 0; i < W * H; i++) m.colour[i] = grey(140);
    gfx_soft_edge_list_use(m.colour);
    m.colour[5 * W + 5] = grey(100);
    // Two usable neighbours of 140 (P 140, Q 100); the other four are edge
    // pixels themselves.
    static const s32 marked[4][2] = {{3, 5}, {7, 5}, {4, 6}, {6, 6}};
    for (const auto& p : marked) record(p[0], p[1], 255);
    record(5, 5, 0);    // weight 8: 140
    record(5, 5, 224);  // weight 1: 100 + ((40 + 4) >> 3) = 105
    gfx_soft_vi_edge_filter();
    EXPECT_EQ(0xFF000000u | 105u * 0x010101u, m.colour[5 * W + 5]);
}

TEST_F(Edge, FullListDropsFurtherRecordsAndWorkerEntriesFollow) {
    picture_start(128, 128);
    SoftTarget& m = picture_main();
    gfx_soft_edge_list_use(m.colour);
    for (int i = 0; i < GFX_SOFT_EDGE_PIXELS + 5; i++) gfx_soft_record_edge_pixel(&m.colour[i], 1, 2);
    EXPECT_EQ(GFX_SOFT_EDGE_PIXELS, gfx_soft_frame_edges.count);
    EXPECT_EQ(GFX_SOFT_EDGE_PIXELS - 1, gfx_soft_frame_edges.pixel_index[GFX_SOFT_EDGE_PIXELS - 1]);

    // The worker records into its own list; the merge appends what fits.
    gfx_soft_frame_edges.count = GFX_SOFT_EDGE_PIXELS - 2;
    gfx_soft_thread_edges = &gfx_soft_worker_edges;
    gfx_soft_worker_edges.count = 0;
    for (int i = 0; i < 3; i++) gfx_soft_record_edge_pixel(&m.colour[100 + i], 9, 7);
    gfx_soft_thread_edges = nullptr;
    EXPECT_EQ(3, gfx_soft_worker_edges.count);
    gfx_soft_merge_worker_edges();
    EXPECT_EQ(GFX_SOFT_EDGE_PIXELS, gfx_soft_frame_edges.count);
    EXPECT_EQ(101, gfx_soft_frame_edges.pixel_index[GFX_SOFT_EDGE_PIXELS - 1]);
    EXPECT_EQ(9, gfx_soft_frame_edges.coverage[GFX_SOFT_EDGE_PIXELS - 1]);
}

// Crack pictures: rows of depths, '.' a hole, a digit d a drawn pixel of
// depth 1000 + 10 d on a flat (d all equal) or sloped surface.
struct CrackCase {
    const char* what;
    const char* rows[6];
    const char* filled;  // the holes filled, as "x,y,d ...": d v from above and below, h beside
};

// Rows past the sixth are flat: the filler wants more than 7 rows.
void crack_picture(const char* const* rows, s32 w) {
    SoftTarget& m = picture_main();
    for (s32 y = 0; y < 9; y++)
        for (s32 x = 0; x < w; x++) {
            const char c = y < 6 ? rows[y][x] : '0';
            m.depth[y * w + x] = c == '.' ? 0xFFFF : c == 'X' ? 3000 : (u16)(1000 + 10 * (c - '0'));
            m.colour[y * w + x] = 0x40000000u | (u32)(x * 20) << 16 | (u32)(y * 30) << 8 | (u32)(x + y);
        }
}

TEST_F(Edge, CrackFillerClosesOnlyOnePixelCracksOfOneSurface) {
    const CrackCase cases[] = {
        {"a hole in a flat surface",
         {"00000000", "00000000", "000.0000", "00000000", "00000000", "00000000"}, "3,2,v"},
        {"a hole between surfaces 1000 apart",
         {"00000000", "00000000", "000.XXXX", "000XXXXX", "000XXXXX", "00000000"}, ""},
        {"two holes side by side, filled from above and below",
         {"00000000", "00000000", "000..000", "00000000", "00000000", "00000000"}, "3,2,v 4,2,v"},
        {"row 1 of a sloped surface: from the left and right only",
         {"01234567", "012.4567", "01234567", "01234567", "01234567", "01234567"}, "3,1,h"},
        {"hole pairs beside a hole",
         {"00000000", "00.0.000", "000.0000", "00.00000", "00000000", "00000000"}, "2,3,h"},
    };
    const s32 w = 8, h = 9;
    for (const CrackCase& c : cases) {
        for (int scan = 0; scan < 2; scan++) {
            picture_start(w, h);
            gfx_soft_switches.option[GFX_SOFT_OPT_CRACKSCAN] = scan;
            gfx_soft_frame.clear_pending = 0;
            crack_picture(c.rows, w);
            SoftTarget& m = picture_main();
            std::vector<u32> colour(m.colour, m.colour + w * h);
            std::vector<u16> depth(m.depth, m.depth + w * h);
            // The expected fills: the mean of the pair chosen (vertical first).
            const char* p = c.filled;
            while (*p) {
                int x = 0, y = 0, used = 0;
                char d = 0;
                ASSERT_EQ(3, sscanf(p, "%d,%d,%c%n", &x, &y, &d, &used));
                p += used;
                while (*p == ' ') p++;
                const s32 i = y * w + x;
                const s32 s = d == 'v' ? w : 1;
                const u32 a = colour[i - s], b = colour[i + s];
                u32 mean = 0xFF000000u;
                for (int k = 0; k < 24; k += 8) mean |= ((((a >> k) & 0xFF) + ((b >> k) & 0xFF)) / 2) << k;
                colour[i] = mean;
                depth[i] = (u16)((depth[i - s] + depth[i + s]) / 2);
            }
            gfx_soft_frame.crack_fill_pending = 1;
            gfx_soft_fill_cracks();
            EXPECT_EQ(0, gfx_soft_frame.crack_fill_pending);
            expect_same_pixels(m.colour, colour.data(), w * h, c.what);
            for (s32 i = 0; i < w * h; i++) ASSERT_EQ(depth[i], m.depth[i]) << c.what << " at " << i;
        }
    }

    // Means round down per channel and the alpha becomes 255.
    picture_start(w, h);
    gfx_soft_frame.clear_pending = 0;
    const char* flat[6] = {"00000000", "00000000", "000.0000", "00000000", "00000000", "00000000"};
    crack_picture(flat, w);
    SoftTarget& m = picture_main();
    m.colour[1 * w + 3] = 0x00FEFE01;
    m.colour[3 * w + 3] = 0x00FFFF02;
    gfx_soft_fill_cracks();
    EXPECT_EQ(0xFFFEFE01u, m.colour[2 * w + 3]);

    // A hole that a run covered (crack map 1) is not a hole.
    crack_picture(flat, w);
    gfx_soft_mark_covered(3, 2, 4, 3);
    gfx_soft_fill_cracks();
    EXPECT_EQ(0xFFFFu, m.depth[2 * w + 3]);
}

// Both searches find the same cracks on a large picture full of holes.
TEST_F(Edge, CrackSearchesAgree) {
    const s32 w = 203, h = 61;
    std::vector<u32> pictures[2];
    for (int scan = 0; scan < 2; scan++) {
        picture_start(w, h);
        gfx_soft_switches.option[GFX_SOFT_OPT_CRACKSCAN] = scan;
        gfx_soft_frame.clear_pending = 0;
        SoftTarget& m = picture_main();
        picture_fill(m, 5);
        for (s32 i = 0; i < w * h; i++) {
            const u32 r = picture_pattern((u32)i, 11);
            m.depth[i] = (r & 7) == 0 ? 0xFFFF : (u16)(2000 + (i % w) * 3 + (r >> 28));
        }
        gfx_soft_fill_cracks();
        pictures[scan].assign(m.colour, m.colour + w * h);
        for (s32 i = 0; i < w * h; i++) pictures[scan].push_back(m.depth[i]);
    }
    u32 filled = 0;
    for (s32 i = 0; i < w * h; i++) filled += pictures[0][i] >> 24 == 0xFF && picture_pattern((u32)i, 5) >> 24 != 0xFF;
    EXPECT_GT(filled, 100u);
    EXPECT_EQ(pictures[0], pictures[1]);
}

// More cracks than the list holds: the first 2048 in search order are
// filled, the rest stay holes.
TEST_F(Edge, FullCrackListStopsTheSearch) {
    const s32 w = 200, h = 66;
    for (int scan = 0; scan < 2; scan++) {
        picture_start(w, h);
        gfx_soft_switches.option[GFX_SOFT_OPT_CRACKSCAN] = scan;
        gfx_soft_frame.clear_pending = 0;
        SoftTarget& m = picture_main();
        // Holes at the odd columns of the rows 2, 5 .. 62: 99 a row, 21 rows,
        // each filled from above and below.
        for (s32 i = 0; i < w * h; i++) m.depth[i] = (i / w) % 3 == 2 && (i % w) % 2 == 1 ? 0xFFFF : 1000;
        gfx_soft_fill_cracks();
        s32 filled = 0, first_left = -1;
        for (s32 i = 0; i < w * h; i++) {
            if ((i / w) % 3 != 2 || (i % w) % 2 != 1 || i % w == w - 1) continue;
            if (m.depth[i] == 1000) filled++;
            else if (first_left < 0) first_left = i;
        }
        EXPECT_EQ(GFX_SOFT_CRACKS, filled) << scan;
        // The search stopped after the 68th hole of the last row (20 rows of 99 before it).
        EXPECT_EQ(62 * w + 2 * 68 + 1, first_left) << scan;
    }
}

TEST_F(Edge, ScenePhaseFiltersCompositesAndCopiesBack) {
    // One size: leaving the scene filters and fills, and only drains when
    // the phase is already in force.
    picture_start(W, H);
    gfx_soft_frame.clear_pending = 0;
    gfx_soft_edge_list_use(picture_main().colour);
    record(5, 5, 0);
    gfx_soft_frame.crack_fill_pending = 1;
    gfx_soft_set_scene_phase(1);
    EXPECT_EQ(1, gfx_soft_frame_edges.count);
    gfx_soft_set_scene_phase(0);
    EXPECT_EQ(0, gfx_soft_current.scene_phase);
    EXPECT_EQ(0, gfx_soft_frame_edges.count);
    EXPECT_EQ(0, gfx_soft_frame.crack_fill_pending);
    EXPECT_EQ(nullptr, gfx_soft_current.crack_map);

    // With the sky pass active only the phase changes.
    gfx_soft_set_scene_phase(1);
    record(5, 5, 0);
    gfx_soft_sky_clip.active = 1;
    gfx_soft_set_scene_phase(0);
    gfx_soft_sky_clip.active = 0;
    EXPECT_EQ(0, gfx_soft_current.scene_phase);
    EXPECT_EQ(1, gfx_soft_frame_edges.count);
    EXPECT_NE(nullptr, gfx_soft_current.crack_map);

    // Two sizes: the scene composited when it ends; copied back (alpha 0,
    // crack map all drawn) when it resumes after drawing into the main one.
    picture_start(64, 48, 32, 24);
    SoftTarget& m = picture_main();
    SoftTarget& s = picture_second();
    EXPECT_EQ(s.colour, gfx_soft_current.colour);
    for (s32 i = 0; i < 32 * 24; i++) s.colour[i] = 0xFF00FF00u;
    gfx_soft_frame.scene_in_second = 1;
    gfx_soft_frame.clear_colour = 0xFF0000FF;
    gfx_soft_set_scene_phase(0);
    EXPECT_EQ(m.colour, gfx_soft_current.colour);
    EXPECT_EQ(0xFF00FF00u, m.colour[47 * 64 + 63]);
    EXPECT_EQ(0u, s.colour[0]);

    m.colour[0] = 0xFF123456;
    m.colour[2 * 64 + 2] = 0xFF654321;
    gfx_soft_frame.main_drawn_outside_scene = 0;
    gfx_soft_set_scene_phase(1);  // nothing drawn outside the scene: no copy
    EXPECT_EQ(0u, s.colour[0]);
    EXPECT_EQ(0, gfx_soft_frame.crack_map[0]);
    gfx_soft_set_scene_phase(0);
    gfx_soft_frame.main_drawn_outside_scene = 1;
    gfx_soft_set_scene_phase(1);
    EXPECT_EQ(s.colour, gfx_soft_current.colour);
    EXPECT_EQ(0x00123456u, s.colour[0]);
    EXPECT_EQ(0x00654321u, s.colour[1 * 32 + 1]);
    EXPECT_EQ(0, gfx_soft_targets.second_known_clear);
    u32 drawn = 0;
    for (u32 i = 0; i < gfx_soft_frame.crack_size; i++) drawn += gfx_soft_frame.crack_map[i];
    EXPECT_EQ(gfx_soft_frame.crack_size, drawn);
}

}  // namespace
