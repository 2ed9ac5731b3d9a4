// The depth-row occlusion test: rows written by the test in the N64 depth
// format, the scan's sides and turn, the push-in, the limits by player count
// and map, and the command words of the row copy.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/depth_n64.h"
#include "game/core/dl_words.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_occlusion.h"
#include "game/player/player_record.h"

namespace {

// The N64 word of a depth: the exponent is the number of leading ones of
// the 18-bit depth's top bits (at most 7), the mantissa the 11 bits after
// them at that exponent's shift. Stored big-endian, as the renderer does.
u16 n64Word(u32 depth18) {
    static const u32 shift[8] = {6, 5, 4, 3, 2, 1, 0, 0};
    static const u32 offset[8] = {0x00000, 0x20000, 0x30000, 0x38000, 0x3C000, 0x3E000, 0x3F000, 0x3F800};
    u32 e = 7;
    while (e > 0 && depth18 < offset[e]) e--;
    u32 m = (depth18 - offset[e]) >> shift[e];
    if (m > 0x7FF) m = 0x7FF;
    u16 value = (u16)(e << 13 | m << 2);
    return (u16)(value << 8 | value >> 8);
}

// A row of `width` samples at depth `far`, with the columns from `from` to
// `to` (inclusive) at depth `near`.
std::vector<u16> row(s32 width, u32 far, s32 from = -1, s32 to = -1, u32 near = 0) {
    std::vector<u16> r(width, n64Word(far * 8));
    for (s32 x = from; x >= 0 && x <= to; x++) r[x] = n64Word(near * 8);
    return r;
}

class Occlusion : public ::testing::Test {
protected:
    std::vector<u8> records = std::vector<u8>(4 * PLAYER_RECORD_SIZE);
    u8* savedRecords = nullptr;
    View view;
    View* savedViews = nullptr;
    s32 savedViewCount = 0;
    Player* p = nullptr;

    void SetUp() override {
        savedRecords = playerRecords;
        playerRecords = records.data();
        savedViews = view_views;
        savedViewCount = view_recordCount;
        memset(&view, 0, sizeof view);
        view.left = 10, view.right = 310, view.top = 20, view.bottom = 220;
        view_views = &view;
        view_recordCount = 1;
        p = player_get(0);
        p->profile[0] = 0;  // widths 35 and 45, tolerances 400 and 300
        p->savedDistance = p->savedHeight = -1.0f;
        p->distance = 400.0f;
        p->height = 200.0f;
        p->modeMask[0] = 1;
        game_frameTicks = 2;
        game_currentMap = 1;
        playerCountMinusOne = 0;
        player_initOcclusionLimits();
        // Widths already eased to the profile's.
        p->scanWidths[0] = 35.0f;
        p->scanWidths[1] = 45.0f;
    }
    void TearDown() override {
        playerRecords = savedRecords;
        view_views = savedViews;
        view_recordCount = savedViewCount;
    }
};

TEST_F(Occlusion, TheDecodeReadsTheWordsTheTestWrites) {
    for (u32 depth : {0u, 100u, 0x1FFFu, 0x3000u, 0x7000u, 0x7F00u, 0x7FF0u}) {
        u16 word = n64Word(depth * 8);
        u32 got = depth_decodeN64((u16)(word << 8 | word >> 8)) >> 3;
        EXPECT_LE(got, depth) << depth;
        EXPECT_GE(got + 8, depth) << depth;  // the mantissa's step at the top exponent
    }
}

TEST_F(Occlusion, TheScanTurnsTowardTheFreeSide) {
    struct Case {
        const char* what;
        s32 from, to;  // covered columns (target at 100)
        u32 nearDepth;
        u8 left, right;
        float amount;
    };
    // Target depth 20000; walks of 35/4 = 8 columns left, 45/4 = 11 right.
    // A side covered at k columns from the target turns by width - k.
    const Case cases[] = {
        {"clear", -1, -1, 0, OCCLUSION_RESET, OCCLUSION_RESET, 0.0f},
        {"left at 5: 35 - 5 right", 90, 95, 19000, OCCLUSION_HIDDEN_NEAR, OCCLUSION_CLEAR, 30.0f},
        {"right at 3: 45 - 3 left", 103, 120, 19000, OCCLUSION_CLEAR, OCCLUSION_HIDDEN_NEAR, -42.0f},
        {"left only 350 nearer: far", 90, 95, 19650, OCCLUSION_HIDDEN_FAR, OCCLUSION_CLEAR, 30.0f},
        {"left 200 nearer: within both", 90, 95, 19800, OCCLUSION_RESET, OCCLUSION_RESET, 0.0f},
        {"left past the walk", 80, 91, 19000, OCCLUSION_RESET, OCCLUSION_RESET, 0.0f},
    };
    for (const Case& c : cases) {
        memset(occlusionScans, 0, sizeof occlusionScans);
        std::vector<u16> r = row(200, 30000, c.from, c.to, c.nearDepth);
        float a = player_scanDepthRow(p, r.data(), 100, 20000.0f, 0, 200);
        EXPECT_EQ(occlusionScans[0].side[0].state, c.left) << c.what;
        EXPECT_EQ(occlusionScans[0].side[1].state, c.right) << c.what;
        EXPECT_FLOAT_EQ(a, c.amount) << c.what;
    }
}

TEST_F(Occlusion, BothSidesCoveredCountTheWaitDownAndPushTheCameraIn) {
    std::vector<u16> r = row(200, 30000, 95, 105, 10000);
    p->occlusionWait = 60;
    player_scanDepthRow(p, r.data(), 100, 20000.0f, 0, 200);
    EXPECT_EQ(p->occlusionWait, 58);
    EXPECT_EQ(p->distance, 150.0f);
    EXPECT_EQ(p->height, 275.0f);
    EXPECT_EQ(p->savedDistance, 400.0f);
    // The sides clear: the wait is full again and the push-in runs out
    // (30 ticks at 2 a frame) before the camera takes its values back.
    std::vector<u16> clear = row(200, 30000);
    s32 frames = 0;
    while (p->savedDistance >= 0.0f && frames < 40) {
        player_scanDepthRow(p, clear.data(), 100, 20000.0f, 0, 200);
        frames++;
    }
    EXPECT_EQ(frames, 15);
    EXPECT_EQ(p->occlusionWait, 60);
    EXPECT_EQ(p->distance, 400.0f);
    EXPECT_EQ(p->height, 200.0f);
}

TEST_F(Occlusion, TheLimitsFollowThePlayerCountAndTheMap) {
    playerCountMinusOne = 1;
    game_currentMap = 27;
    player_initOcclusionLimits();
    // Halved (18, 23 rounded), then three quarters (14, 17).
    EXPECT_EQ(occlusionLimits[1][2].leftWidth, 14);
    EXPECT_EQ(occlusionLimits[1][2].rightWidth, 17);
    EXPECT_EQ(occlusionLimits[1][2].tolerance, 250);
    EXPECT_EQ(occlusionLimits[1][3].tolerance, 530);
    EXPECT_EQ(occlusionLimits[1][3].farTolerance, 300);
}

TEST_F(Occlusion, TheRowCopyWritesItsCommandsInOrder) {
    std::vector<u16> depth(320 * 8), rowBuffer(320);
    std::vector<u16> frame(320 * 8);
    u16* savedDepth = video_depthBuffer;
    s32 savedWidth = video_screenWidth;
    video_depthBuffer = depth.data();
    video_screenWidth = 320;
    p->rowBuffer = rowBuffer.data();
    p->depthRow = 5;
    std::vector<DisplayListCommand> list(40);
    DisplayListCommand* end = player_buildDepthRowCopy(list.data(), p);
    DisplayListCommand* tail = view_setColourImage(view_setScissor(list.data() + 20, 0, 0, 0));
    s32 tailCount = (s32)(tail - (list.data() + 20));
    std::vector<DisplayListCommand> expectTail(list.begin() + 20, list.begin() + 20 + tailCount);

    const u32 source = (u32)(uintptr_t)(depth.data() + 5 * 320);
    const u32 rowAddress = (u32)(uintptr_t)rowBuffer.data();
    // 320 texels of 16 bits: a line of 80 64-bit words; corners in 10.2.
    const DisplayListCommand head[] = {
        {0xE7000000, 0},                          // pipe sync
        {0xEF202CFF, 0},                          // copy cycle
        {0xFD10013F, source},                     // texture image, 16-bit, 320 wide
        {0xF510A000, 0},                          // tile 0, line 80
        {0xE6000000, 0},                          // load sync
        {0xF3000000, 0x0013F000},                 // load block of 320 texels
        {0xF2000000, 0x004FC000},                 // tile size (319, 0)
        {0xFF10013F, rowAddress},                 // colour image: the row buffer
        {0xE44FC000, 0},                          // rectangle (0, 0)-(319, 0)
        {0xE1000000, 0},                          // from texel (0, 0)
        {0xF1000000, 0x10000400},                 // 4 texels a step across, 1 down
    };
    s32 n = (s32)(sizeof head / sizeof head[0]);
    ASSERT_EQ(end - list.data(), n + tailCount + 1);
    for (s32 i = 0; i < n; i++) {
        EXPECT_EQ(list[i].w0, head[i].w0) << i;
        EXPECT_EQ(list[i].w1, head[i].w1) << i;
    }
    for (s32 i = 0; i < tailCount; i++) {
        EXPECT_EQ(list[n + i].w0, expectTail[i].w0) << "tail " << i;
        EXPECT_EQ(list[n + i].w1, expectTail[i].w1) << "tail " << i;
    }
    EXPECT_EQ(list[n + tailCount].w0, 0xEF082C3Fu);
    EXPECT_EQ(list[n + tailCount].w1, 0x00552230u);
    video_depthBuffer = savedDepth;
    video_screenWidth = savedWidth;
}

}  // namespace
