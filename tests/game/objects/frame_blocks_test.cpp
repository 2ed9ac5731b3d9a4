// Per-frame blocks of the effect objects and the level-load hook.
#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "game/core/object.h"
#include "game/flow/frame_state.h"
#include "game/objects/frame_blocks.h"
#include "support/effect_harness.h"

namespace {

u32 tagOf(void* payload) { return heap_blockTag((u32)(uintptr_t)payload - HEAP_HEADER_SIZE); }

TEST(FrameBlocks, AlternateHalvesByParityAndReleaseTwoFramesLate) {
    fx_resetWorld();
    void* slots[FRAME_BLOCK_SLOTS] = {};
    s32 created = -1;
    game_frameParity = 0;
    u8* even = (u8*)fxutil_getFrameBlock(slots, 2, 64, &created);
    ASSERT_NE(even, nullptr);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(even, (u8*)slots[2] + 64);  // parity 0: the second half
    game_frameParity = 1;
    u8* odd = (u8*)fxutil_getFrameBlock(slots, 2, 64, &created);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(odd, (u8*)slots[2]);        // parity 1: the first half of the same block
    EXPECT_EQ(fxutil_getFrameBlock(slots, 2, 64, nullptr), odd);
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_EQ(tagOf(slots[2]), (u32)FRAME_BLOCK_HEAP_TAG);

    // The release keeps the pointers and leaves the block to the ageing: the
    // display list of the frame in flight may still read it.
    void* block = slots[2];
    fxutil_releaseFrameBlocks(slots);
    EXPECT_EQ(slots[2], block);
    EXPECT_EQ(tagOf(block), 3u);
    heap_ageTimedBlocks();
    EXPECT_EQ(tagOf(block), 2u);
    heap_ageTimedBlocks();
    EXPECT_EQ(tagOf(block), (u32)HEAP_TAG_FREE);

    // All slots empty: nothing to do.
    void* none[FRAME_BLOCK_SLOTS] = {};
    fxutil_releaseFrameBlocks(none);
    game_frameParity = 0;
}

TEST(FrameBlocks, LevelLoadTurnsThePlayerGatesOff) {
    for (u8& g : spritefx_gates) g = 7;
    object_runLevelLoadHook(1);
    for (u8 g : spritefx_gates) EXPECT_EQ(g, 255);
    for (u8& g : spritefx_gates) g = 7;
    object_runLevelLoadHook(2);
    for (u8 g : spritefx_gates) EXPECT_EQ(g, 255);
}

}  // namespace
