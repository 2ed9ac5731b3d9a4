// The level's look-at points as the level links use them up.
#include <gtest/gtest.h>

#include "game/characters/character_look.h"

namespace {

struct LookPoints : ::testing::Test {
    // The points behind a fence of used points: a scan that ran past the
    // first point would take the fence for more used points.
    struct {
        LookAtPoint fence[2];
        LookAtPoint points[4];
    } block{};
    LookAtPoint* points = block.points;
    void SetUp() override {
        for (LookAtPoint& f : block.fence) f.state = LOOKAT_USED;
        lookAt_points = points;
        lookAt_count = 4;
    }
    void TearDown() override {
        lookAt_points = nullptr;
        lookAt_count = 0;
    }
};

TEST_F(LookPoints, UsedPointsAtTheEndLeaveTheScanAndTheCountStopsAtZero) {
    lookAt_disablePoint(1);  // a used point in the middle stays counted
    EXPECT_EQ(points[1].state, LOOKAT_USED);
    EXPECT_EQ(lookAt_count, 4);
    lookAt_disablePoint(3);  // the last goes; 2 is still active
    EXPECT_EQ(lookAt_count, 3);
    lookAt_disablePoint(2);  // 2 and the used 1 behind it go together
    EXPECT_EQ(lookAt_count, 1);
    for (s32 bad : {-1, 1, 4, 1000}) lookAt_disablePoint(bad);  // outside the count: nothing
    EXPECT_EQ(points[3].state, LOOKAT_USED);
    EXPECT_EQ(lookAt_count, 1);
    lookAt_disablePoint(0);
    EXPECT_EQ(lookAt_count, 0);
    lookAt_disablePoint(0);  // nothing left: no point is read
    EXPECT_EQ(lookAt_count, 0);
}

TEST_F(LookPoints, TheLevelLinksUseAPointUpThroughItsDrawRecordState) {
    EXPECT_EQ(character_setDrawRecordState(3, 2), 3);
    EXPECT_EQ(points[3].state, LOOKAT_USED);
    EXPECT_EQ(lookAt_count, 3);
}

}  // namespace
