// Pose trails: the alpha and counter of a trail frame after frame, the poses
// it records and keeps within its spacing, its removal, and the list it
// draws. Fakes of the characters' joint count and drawing record the copies.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_trails.h"
#include "game/core/heap.h"
#include "game/core/prop.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/levels/pose_trail.h"
#include "game/levels/prop_passes.h"
#include "port_ram.h"

static std::vector<std::string> g_drawn;

// The kind doubles as the joint count, so a test picks two joints or none by setting it.
s32 character_getBoneCount(s32 kind) { return kind; }
s32 character_requireKind(Character*, s32, s32, s32) { return 0; }
// Reads the trail globals at the moment of the call, so each line shows what that copy was drawn
// with. It adds no commands and returns the list pointer unchanged, which is why the display list
// test counts the head commands alone.
DisplayListCommand* character_drawOne(DisplayListCommand* gfx, s32 index, s32, s32 mode, s32) {
    float x = ((FixedMatrix*)character_trailJoints)->integer[6] >> 16;
    g_drawn.push_back("character " + std::to_string(index) + " mode " + std::to_string(mode) + " alpha " +
                      std::to_string(character_trailAlpha) + " x " + std::to_string((int)x) + " word " +
                      std::to_string(characters[index].groundSurface));
    return gfx;
}

namespace {

FixedMatrix g_joints[2];

void trail_setUp() {
    port_map_game_ram();
    heap_setBounds();
    heap_init();
    // The heap has just been set up afresh, so trails left by an earlier test must be dropped and
    // not walked.
    poseTrail_lists[0] = poseTrail_lists[1] = nullptr;
    game_frameTicks = 2;
    game_frameParity = 0;
    mtx_jointMatricesFixed = 1;
    memset(&characters[0], 0, sizeof(Character));
    characters[0].classId = 1;
    characters[0].kind = 2;  // two joints
    characters[0].joints = g_joints;
    g_drawn.clear();
}

// Places both joints at x.
void joints_at(s32 x) {
    for (FixedMatrix& m : g_joints) {
        memset(&m, 0, sizeof m);
        // The upper half of this word is the whole part of the x translation; the mask keeps a
        // negative x from spilling beyond its 16 bits.
        m.integer[6] = (u32)(x & 0xFFFF) << 16;
    }
}

TEST(PoseTrail, AlphaRisesWhileTheCounterRunsThenFallsAndTheTrailGoes) {
    trail_setUp();
    poseTrail_add(&characters[0], 30, 0);
    PoseTrail* t = poseTrail_lists[0];
    ASSERT_NE(t, nullptr);
    // A new trail starts at alpha 20, from which the expected rows follow: 20 + 7 x 32 = 244 on
    // frame 7, and 276 is held at 255 on frame 8.
    EXPECT_EQ(t->alpha, 20);
    // {frame, counter, alpha} at 2 ticks a frame: +32 a frame up to 255 from
    // frame 8; the counter reaches 0 on frame 15, then -16 a frame.
    const s32 expect[][3] = {{1, 28, 52},  {7, 16, 244}, {8, 14, 255},  {14, 2, 255},
                             {15, 0, 239}, {16, 0, 223}, {29, 0, 15}};
    s32 row = 0;
    for (s32 frame = 1; frame <= 29; frame++) {
        poseTrail_tick(0);
        // The parity alternates after each tick, as from one game frame to the next.
        game_frameParity ^= 1;
        if (frame != expect[row][0]) continue;
        ASSERT_EQ(poseTrail_lists[0], t) << frame;
        EXPECT_EQ(t->counter, expect[row][1]) << frame;
        EXPECT_EQ(t->alpha, expect[row][2]) << frame;
        row++;
    }
    // Frame 29 left the alpha at 255 - 15 x 16 = 15. One more step would take it below 0, and the
    // trail is removed instead.
    poseTrail_tick(0);
    EXPECT_EQ(poseTrail_lists[0], nullptr);
}

// A second add for the same character changes its existing trail: the counter stays at 30 against
// 10 and rises for 40, while the spacing becomes 60 as asked last.
TEST(PoseTrail, AddingAgainKeepsTheHigherCounterAndTakesTheSpacing) {
    trail_setUp();
    poseTrail_add(&characters[0], 30, 50);
    poseTrail_add(&characters[0], 10, 60);
    PoseTrail* t = poseTrail_lists[0];
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->next, nullptr);
    EXPECT_EQ(t->counter, 30);
    EXPECT_EQ(t->spacing, 60);
    poseTrail_add(&characters[0], 40, 0);
    EXPECT_EQ(t->counter, 40);

    characters[1] = characters[0];
    characters[1].kind = 0;  // no joints: no trail
    poseTrail_add(&characters[1], 30, 0);
    EXPECT_EQ(t->next, nullptr);
}

// The character moves 200 units a frame, yet the copies end up 50 apart, counted back from the
// newest at x = 400: 350 and 300.
TEST(PoseTrail, DashCopiesAreDrawnAtTheSpacingWithRisingAlpha) {
    trail_setUp();
    poseTrail_add(&characters[0], 100, 50);
    poseTrail_setWord(&characters[0], 7);
    characters[0].groundSurface = 99;
    for (s32 x : {0, 200, 400}) {
        joints_at(x);
        poseTrail_tick(0);
        poseTrail_endFrame(0);
        // The parity is not switched after the last frame, so the display list is built under the
        // same parity as the last recording.
        if (x != 400) game_frameParity ^= 1;
    }
    PoseTrail* t = poseTrail_lists[0];
    EXPECT_EQ(t->filled, 3);
    DisplayListCommand list[16];
    DisplayListCommand* end = poseTrail_emitDisplayList(list, 0, 0);
    ASSERT_EQ(end - list, 6);
    const u32 head[6][2] = {{0xDA380003, (u32)(uintptr_t)&view_identityMatrix},
                            {0xD9FFFFFF, 0x00200004},
                            {0xD9EEFFFF, 0},
                            {0xE7000000, 0},
                            {0xE2001E01, 0},
                            {0xEC000000, 0x000000FF}};
    for (s32 i = 0; i < 6; i++) {
        EXPECT_EQ(list[i].w0, head[i][0]) << i;
        EXPECT_EQ(list[i].w1, head[i][1]) << i;
    }
    // Alpha 20 + 3 x 32 = 116: 116 x 96 / 256, x 128 / 256, x 160 / 256;
    // oldest first, each 50 from the next, the trail's draw word in place.
    EXPECT_EQ(g_drawn, (std::vector<std::string>{"character 0 mode 4 alpha 43 x 300 word 7",
                                                 "character 0 mode 4 alpha 58 x 350 word 7",
                                                 "character 0 mode 4 alpha 72 x 400 word 7"}));
    // The trail's word 7 stood in this field just for the drawing, and the character's own 99 is
    // back afterwards.
    EXPECT_EQ(characters[0].groundSurface, 99u);

    // No model this frame: nothing recorded, nothing drawn.
    characters[0].joints = nullptr;
    poseTrail_tick(0);
    EXPECT_EQ(t->filled, 0);
    g_drawn.clear();
    poseTrail_emitDisplayList(list, 0, 0);
    EXPECT_TRUE(g_drawn.empty());

    // The other list has no trails, so not even the six head commands are written.
    DisplayListCommand* none = poseTrail_emitDisplayList(list, 1, 0);
    EXPECT_EQ(none, list);
}

TEST(PoseTrail, APropOutOfViewRecordsNothing) {
    trail_setUp();
    Prop props[1] = {};
    FixedMatrix matrices[2][1] = {};
    prop_array = props;
    prop_count = 1;
    prop_matrices[0] = matrices[0];
    prop_matrices[1] = matrices[1];
    poseTrail_addProp(&props[0], 30, 0);
    PoseTrail* t = poseTrail_lists[1];
    ASSERT_NE(t, nullptr);
    props[0].flags = 1;  // seen in view 0
    poseTrail_tick(1);
    poseTrail_tick(1);
    EXPECT_EQ(t->filled, 2);
    // A single tick out of view throws away both recorded poses, not just the oldest one.
    props[0].flags = 0;
    poseTrail_tick(1);
    EXPECT_EQ(t->filled, 0);
    // The matrices are locals of this test, so the global pointers must not outlive it.
    prop_matrices[0] = prop_matrices[1] = nullptr;
    prop_count = 0;
}

TEST(PoseTrail, RemovingACharactersTrailsHandsTheirBuffersToTheNextFrame) {
    trail_setUp();
    characters[1] = characters[0];
    poseTrail_add(&characters[0], 30, 0);
    poseTrail_add(&characters[1], 30, 0);
    // Taken before the removal, since the list head is a different trail afterwards. The second
    // add went behind the first, so this buffer belongs to characters[0].
    FixedMatrix* buffer = poseTrail_lists[0]->buffer;
    poseTrail_remove(&characters[0]);
    ASSERT_NE(poseTrail_lists[0], nullptr);
    EXPECT_EQ(poseTrail_lists[0]->owner, &characters[1]);
    EXPECT_EQ(poseTrail_lists[0]->next, nullptr);
    // The tag is looked up by the block's header, which lies HEAP_HEADER_SIZE bytes before the
    // buffer.
    u32 block = (u32)(uintptr_t)buffer - HEAP_HEADER_SIZE;
    EXPECT_EQ(heap_blockTag(block), (u32)HEAP_TAG_NEXT_FRAME);
}

}  // namespace
