// The builder level's character animated end to end: the level load starts
// its kind's animation, a restart through character_playAnimation reads the
// header from the kind's animation directory, and the per-frame advance
// moves the frame through the loop and the hold; the keys the state points
// at pose the keyed joint.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/core/pi.h"
#include "game/flow/level_load.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/game_run.h"

namespace {

u8* builder_rom() {
    static u8* image = cart_builder_level_image("anim_builder");
    return image;
}

void run(std::function<void()> body) {
    static std::function<void()> g_body;
    g_body = std::move(body);
    game_test_run_on_cart(builder_rom(), [] {
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        character_clearKindTables();  // an earlier run's kinds lay in its heap
        // The level load's task pass moves the progress block: it must be a heap block.
        progress_block = nullptr;
        progress_relocate();
        playerCount = 0;  // the level's cast, not a player, takes slot 0
        game_nextMap = 0;
        level_load();
        game_frameTime = 1.0f;
        game_paused = 0;
        g_body();
        // The kind tables point into this run's heap, and a test's own table
        // into the test: neither may outlive the run.
        character_clearKindTables();
    });
}

TEST(AnimationOnCart, TheSpawnedCharacterLoopsAndHoldsFrameByFrame) {
    run([] {
        Character* c = &characters[0];
        ASSERT_EQ(c->classId, CART_CHARACTER_CLASS);
        AnimationState* s = (AnimationState*)c->anim;
        ASSERT_NE(s, nullptr);
        // The level load started entry 0 at speed 1.
        EXPECT_EQ(c->animId, 0);
        EXPECT_EQ(s->frameCount[0], (float)CART_ANIM_FRAMES);
        EXPECT_EQ(s->speed[0], 1.0f);
        EXPECT_GT(s->keyStream[0], 1u);

        // A restart from frame 1.5 at 0.75 frames a tick looping to frame 2:
        // the last frame is 9, so a step that reaches it goes on from 2.
        c->animRestartPending = 1;
        c->updatedThisFrame = 0;
        character_playAnimation(c, 0, 0, 0.75f, 0.0f, 1.5f, 2.0f);
        EXPECT_EQ(s->frame[0], 1.5f);
        EXPECT_EQ(s->loopFrame[0], 2.0f);
        EXPECT_EQ(c->animRestartPending, 0);
        const float loop[] = {2.25f, 3.0f, 3.75f, 4.5f, 5.25f, 6.0f, 6.75f, 7.5f, 8.25f, 2.0f, 2.75f, 3.5f};
        for (float want : loop) {
            character_advanceAnimations(0);
            EXPECT_EQ(s->frame[0], want);
            float copy;
            memcpy(&copy, &c->animFrameCopy, 4);
            EXPECT_EQ(copy, want);
        }

        // Held: the frame stops at the last frame and stays there.
        c->animRestartPending = 1;
        character_playAnimation(c, 0, 1, 2.5f, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(s->animNumber[0], 0x8000);
        const float held[] = {2.5f, 5.0f, 7.5f, 9.0f, 9.0f};
        for (float want : held) {
            character_advanceAnimations(0);
            EXPECT_EQ(s->frame[0], want);
        }

        // The keys at keyStream, posed at frame 4.5: joint 1's x angle halfway
        // between its two keys.
        u8 keys[32] __attribute__((aligned(16)));
        pi_readRom(s->keyStream[0], keys, 16, 1);
        s->keyCopy[0] = keys;
        s->keyStride[0] = CART_ANIM_KEY_SIZE;
        s->frame[0] = 4.5f;
        s->blendWeight = 0;
        JointRecord joints[2] = {};
        joints[0] = {0, 0, 0, 0, {}};
        joints[1] = {0, 1, 1, 0, {}};
        static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        float out[32] = {};
        float* cursor = out;
        const PoseAdjustment none[1] = {{POSE_ADJUST_END, 0}};
        anim_buildBoneMatrices(&cursor, identity, s, joints, 2, none, nullptr, 0);
        EXPECT_EQ(cursor, out + 32);
        double angle = (CART_ANIM_KEY0 + CART_ANIM_KEY1) / 2.0 * 32.0 * 2.0 * M_PI / 65536.0;
        EXPECT_NEAR(out[16 + 5], cos(angle), 1e-3);  // row 1 of joint 1: (0, cx, sx)
        EXPECT_NEAR(out[16 + 6], sin(angle), 1e-3);
    });
}

// The character's kind with a table of our own: entries 0 and 1 the kind's
// animation, entry 2 one that stops animating, entry 3 none.
void useTable(Character* c) {
    static AnimationEntry table[5];
    table[0] = {1, 0, 0};
    table[1] = {1, 0, 0};
    table[2] = {30000, 0, 0};
    table[3] = {999, 0, 0};
    table[4] = {999, 0, 0};
    kindBehaviours[c->kind] = table;
    kindAnimCounts[c->kind] = 4;
}

TEST(AnimationOnCart, RequestsKeepRestartOrCrossFadeByTheRules) {
    run([] {
        Character* c = &characters[0];
        AnimationState* s = (AnimationState*)c->anim;
        ASSERT_NE(s, nullptr);
        useTable(c);
        c->updatedThisFrame = 1;
        s->frame[0] = 4.0f;
        // The animation already playing keeps its frame; speed and hold change.
        character_playAnimation(c, 0, 1, 0.5f, 4.0f, 0.0f, 0.0f);
        EXPECT_EQ(s->frame[0], 4.0f);
        EXPECT_EQ(s->speed[0], 0.5f);
        EXPECT_EQ(c->animSpeed, 0.5f);
        EXPECT_EQ(s->animNumber[0], 0x8000);
        EXPECT_EQ(s->blendWeight, 0);
        character_playAnimation(c, 0, 0, 0.5f, 4.0f, 0.0f, 0.0f);
        EXPECT_EQ(s->animNumber[0], 0);

        // Another animation with 4 blend frames: step 125, the old one faded from 1023.
        character_playAnimation(c, 1, 0, 1.0f, 4.0f, 1.0f, 0.0f);
        EXPECT_EQ(c->animId, 1);
        EXPECT_EQ(s->blendStep, 125);
        EXPECT_EQ(s->blendWeight, 1023);
        EXPECT_EQ(s->animNumber[1], 0);
        EXPECT_EQ(s->frame[1], 4.0f);
        EXPECT_EQ(s->frame[0], 1.0f);
        EXPECT_EQ(memcmp(s->channel[0], s->channel[1], ANIM_CHANNEL_SIZE), 0);

        // A new request above weight 600 keeps the older previous channel...
        s->blendWeight = 700;
        s->animNumber[1] = 7;
        c->animRestartPending = 1;
        character_playAnimation(c, 1, 0, 1.0f, 4.0f, 2.0f, 0.0f);
        EXPECT_EQ(s->blendWeight, 700);
        EXPECT_EQ(s->animNumber[1], 7);
        // ... switching back to the one fading out inverts its weight.
        s->blendWeight = 700;
        s->animNumber[1] = 0;
        character_playAnimation(c, 0, 0, 1.0f, 4.0f, 0.0f, 0.0f);
        EXPECT_EQ(s->blendWeight, 1023 - 700);
        EXPECT_EQ(s->animNumber[1], 1);

        // Not updated this frame: no cross-fade.
        c->updatedThisFrame = 0;
        s->blendWeight = 300;
        character_playAnimation(c, 1, 0, 1.0f, 4.0f, 0.0f, 0.0f);
        EXPECT_EQ(s->blendWeight, 0);

        // Entry 3 is none: nothing; beyond the count: nothing.
        character_playAnimation(c, 3, 0, 1.0f, 0.0f, 0.0f, 0.0f);
        character_playAnimation(c, 4, 0, 1.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(c->animId, 1);
        EXPECT_GT(s->keyStream[0], 1u);
        // Above 29999: cleared, the joint count kept for the kind.
        character_playAnimation(c, 2, 0, 1.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(c->animId, -1);
        EXPECT_EQ(s->keyStream[0], 0u);
        EXPECT_EQ(s->channel[0][ANIM_H_JOINTS], kindJointCounts[c->kind] + 1);
        EXPECT_EQ(s->channel[1][ANIM_H_JOINTS], kindJointCounts[c->kind] + 1);
        EXPECT_EQ(s->channel[0][ANIM_H_FRAMES], 0);
    });
}

// A header asset larger than the 464-byte channel buffer clears the
// animation instead of being read over what follows the buffer.
TEST(AnimationOnCart, AHeaderLargerThanItsBufferClearsTheAnimation) {
    run([] {
        Character* c = &characters[0];
        AnimationState* s = (AnimationState*)c->anim;
        ASSERT_NE(s, nullptr);
        u8* rom = builder_rom();
        u32 sizeAt = c->animRomAddress + 8 * 1 + 4;
        u32 old = (u32)rom[sizeAt] << 24 | (u32)rom[sizeAt + 1] << 16 | (u32)rom[sizeAt + 2] << 8 | rom[sizeAt + 3];
        u32 big = ANIM_CHANNEL_SIZE + 16;
        for (int i = 0; i < 4; i++) rom[sizeAt + i] = (u8)(big >> (24 - 8 * i));
        c->animRestartPending = 1;
        character_playAnimation(c, 0, 0, 1.0f, 0.0f, 0.0f, 0.0f);
        for (int i = 0; i < 4; i++) rom[sizeAt + i] = (u8)(old >> (24 - 8 * i));
        EXPECT_EQ(c->animId, -1);
        EXPECT_EQ(s->keyStream[0], 0u);
    });
}

}  // namespace
