// The rounding of the edge filter's pull and the depth slack of the crack
// filler, at the values where a lost rounding term or slack shows.
#include <gtest/gtest.h>

#include "gfx/soft/soft_edge.h"
#include "picture_support.h"

namespace {

class EdgeRounding : public testing::Test {
protected:
    PictureStateSaver saved;
};

u32 grey(u32 v) { return 0x80000000u | v * 0x010101u; }

// The pixel (0, 0) of a 12 x 10 picture has two neighbours inside it, (2, 0)
// and (1, 1), both set to `side`: the pull is (side - centre) in the
// direction of the side, and the change is weight x pull / 8 rounded to the
// nearest, halves up.
TEST_F(EdgeRounding, PullsThatAreNotWholeEighthsRoundToTheNearest) {
    struct Case {
        const char* what;
        u32 centre, side;
        u8 coverage;
        u32 want;
    } cases[] = {
        {"+44 at weight 1: 5.5 up to 6", 100, 144, 224, 106},
        {"-43 at weight 1: -5.375 to -5", 100, 57, 224, 95},
        {"+13 at weight 3: 4.875 to 5", 100, 113, 160, 105},
        {"-3 at weight 5: -1.875 to -2", 100, 97, 96, 98},
    };
    const s32 W = 12, H = 10;
    for (const Case& k : cases) {
        picture_start(W, H);
        gfx_soft_frame.clear_pending = 0;
        SoftTarget& m = picture_main();
        for (s32 i = 0; i < W * H; i++) m.colour[i] = grey(1);
        gfx_soft_edge_list_use(m.colour);
        m.colour[0] = grey(k.centre);
        m.colour[2] = grey(k.side);
        m.colour[W + 1] = grey(k.side);
        m.depth[0] = 0x4000;
        gfx_soft_record_edge_pixel(&m.colour[0], k.coverage, 0x4000);
        gfx_soft_vi_edge_filter();
        EXPECT_EQ(0xFF000000u | k.want * 0x010101u, m.colour[0]) << k.what;
    }
}

// A hole between a1 and b1 with a2 and b2 beyond them: filled when the step
// |a1 - b1| is at most twice the two slopes plus 4 units each.
TEST_F(EdgeRounding, CrackStepUpToTheSlackIsFilled) {
    struct Case {
        const char* what;
        u16 a2, a1, b1, b2;
        s32 crack;
    } cases[] = {
        {"flat, step 8: 2 x (0 + 0 + 4)", 1000, 1000, 1008, 1008, 1},
        {"flat, step 9", 1000, 1000, 1009, 1009, 0},
        {"slopes 10 and 5, step 38: 2 x (10 + 5 + 4)", 1000, 1010, 1048, 1053, 1},
        {"slopes 10 and 5, step 39", 1000, 1010, 1049, 1054, 0},
        {"falling, step 38", 2000, 1990, 1952, 1947, 1},
    };
    const u8 map[5] = {};
    for (const Case& k : cases) {
        const u16 depth[5] = {k.a2, k.a1, 0xFFFF, k.b1, k.b2};
        EXPECT_EQ(k.crack, gfx_soft_crack_gap_test(depth, map, 2, 1, 0, 5)) << k.what;
    }
}

}  // namespace
