// The animation clock on animation states without a character (loop, hold,
// backwards, end hook, blend decay) and with one (the frame-time clamp,
// turning loops, the hold rules of flags A, the slots advanced).
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "support/game_run.h"

namespace {

struct ClockFixture : ::testing::Test {
    alignas(16) AnimationState state;
    void SetUp() override {
        game_test_fresh_heap();
        memset(&state, 0, sizeof state);
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        state.keyStream[0] = 0x1000;
        state.frameCount[0] = 10.0f;
        game_paused = 0;
        game_frameTime = 1.0f;
        game_frameTicks = 1;
        cutscene_running = 0;
    }
    void set(float frame, float speed, float loop, u16 number) {
        state.frame[0] = frame;
        state.speed[0] = speed;
        state.loopFrame[0] = loop;
        state.animNumber[0] = number;
    }
};

TEST_F(ClockFixture, WithoutACharacterTheFrameLoopsHoldsOrRunsBackwards) {
    struct Case {
        float frame, speed, loop, scale;
        u16 number;
        float want;
    } cases[] = {
        {8.5f, 2.0f, 0.0f, 1.0f, 0, 1.5f},          // 10.5 past the last frame 9: loop start + 1.5
        {8.5f, 2.0f, 3.0f, 1.0f, 0, 4.5f},          // from a loop start of 3
        {2.0f, 1.5f, 0.0f, 2.0f, 0, 5.0f},          // the time scale is the factor without a character
        {8.5f, 2.0f, 0.0f, 1.0f, ANIM_HOLD, 9.0f},  // held at end - 1
        {9.0f, 2.0f, 0.0f, 1.0f, ANIM_HOLD, 9.0f},  // and stays there
        {8.0f, 0.5f, 0.0f, 1.0f, ANIM_HOLD, 8.5f},  // below the last frame it moves
        {2.0f, 50.0f, 0.0f, 1.0f, 0, 3.0f},         // a step is never longer than the animation: 2 + 10 - 9
        {1.0f, -2.0f, 0.0f, 1.0f, 0, 9.0f},         // backwards below the loop start wraps to the end
        {5.0f, -2.0f, 0.0f, 1.0f, 0, 3.0f},
        {1.0f, -2.0f, 2.0f, 1.0f, 0, 7.0f},
    };
    for (const Case& c : cases) {
        set(c.frame, c.speed, c.loop, c.number);
        anim_advance(&state, nullptr, 0, c.scale);
        EXPECT_FLOAT_EQ(state.frame[0], c.want) << c.frame << " + " << c.speed;
    }
    // Paused: nothing moves.
    game_paused = 1;
    set(3.0f, 1.0f, 0.0f, 0);
    anim_advance(&state, nullptr, 0, 1.0f);
    EXPECT_EQ(state.frame[0], 3.0f);
}

s32 hookCalls;
AnimationState* hookState;
void countingHook() { hookCalls++; }
void restartingHook() {
    hookCalls++;
    hookState->animNumber[0] = 5;
    hookState->keyStream[0] = 0x2000;
    hookState->frame[0] = 0.25f;
}

TEST_F(ClockFixture, TheEndHookRunsOnceAsTheStepCrossesTheLastFrame) {
    hookCalls = 0;
    state.endHook = countingHook;
    set(7.0f, 1.0f, 0.0f, 0);
    anim_advance(&state, nullptr, 0, 1.0f);  // 8: not yet
    EXPECT_EQ(hookCalls, 0);
    anim_advance(&state, nullptr, 0, 1.0f);  // 9: crosses
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(state.frame[0], 0.0f);
    anim_advance(&state, nullptr, 0, 1.0f);
    EXPECT_EQ(hookCalls, 1);
    // A hook that starts another animation: the frame is the new one's.
    hookState = &state;
    state.endHook = restartingHook;
    set(8.5f, 1.0f, 0.0f, 0);
    anim_advance(&state, nullptr, 0, 1.0f);
    EXPECT_EQ(hookCalls, 2);
    EXPECT_EQ(state.frame[0], 0.25f);
    // Not during a cutscene.
    state.endHook = countingHook;
    cutscene_running = 1;
    set(8.5f, 1.0f, 0.0f, 0);
    anim_advance(&state, nullptr, 0, 1.0f);
    EXPECT_EQ(hookCalls, 2);
}

TEST_F(ClockFixture, TheCrossFadeWeightDecaysByItsStepPerTick) {
    state.blendStep = 125;
    state.blendWeight = 1023;
    game_frameTicks = 2;
    set(0.0f, 1.0f, 0.0f, 0);
    const s16 want[] = {773, 523, 273, 23, -227, -227};
    for (s16 w : want) {
        anim_advance(&state, nullptr, 0, 1.0f);
        EXPECT_EQ(state.blendWeight, w);
    }
}

TEST_F(ClockFixture, ACharactersStepIsClampedToTwoFramesAndMarksItsLoops) {
    Character* ch = &characters[3];
    ch->classId = 1;
    ch->anim = &state;
    ch->animStatus = 2;
    ch->timeScale = 1.0f;
    game_frameTime = 3.0f;
    set(1.0f, 1.5f, 0.0f, 0);
    anim_advance(&state, ch, 0, 1.0f);
    EXPECT_EQ(state.frame[0], 4.0f);  // 2 x 1.5
    EXPECT_EQ(character_current, ch);
    EXPECT_EQ(character_currentSlot, 3);
    float copy;
    memcpy(&copy, &ch->animFrameCopy, 4);
    EXPECT_EQ(copy, 4.0f);
    game_frameTime = 1.0f;
    set(8.5f, 2.0f, 0.0f, 0);
    anim_advance(&state, ch, 0, 1.0f);
    EXPECT_EQ(state.frame[0], 1.5f);
    EXPECT_TRUE(ch->animStatus & 4);
    anim_advance(&state, ch, 0, 1.0f);
    EXPECT_FALSE(ch->animStatus & 4);
    // A turning animation turns the character at each loop and starts over.
    ch->animTurnStep = 0x10;
    ch->heading = 0x100;
    ch->headingTarget = 0x200;
    ch->scriptHeading = -0x100;
    ch->flagsA = 1u << 2;
    ch->scriptWait = 9;
    set(8.5f, 1.0f, 2.0f, 0);
    anim_advance(&state, ch, 0, 1.0f);
    EXPECT_EQ(state.frame[0], 2.0f);
    EXPECT_EQ(ch->heading, 0x1100);
    EXPECT_EQ(ch->headingTarget, 0x1200);
    EXPECT_EQ(ch->scriptHeading, 0x0F00);
    EXPECT_EQ(ch->scriptWait, 0);
}

TEST_F(ClockFixture, FlagsAHoldTheCharactersAnimationAtItsEnd) {
    Character* ch = &characters[2];
    ch->classId = 1;
    ch->anim = &state;
    struct Case {
        u32 flagsA;
        u16 number;
        float first, second;  // the frame after one and two steps from 8.5
        bool held;
    } cases[] = {
        {1u << 1, 0, 9.0f, 9.0f, false},
        {0, ANIM_HOLD, 9.0f, 9.0f, false},
        {1u << 2, 0, 9.0f, 3.0f, true},  // bit 2 alone: at the end a second step goes to the loop start
    };
    for (const Case& c : cases) {
        ch->flagsA = c.flagsA;
        ch->animStatus = 2;
        ch->animEventIndex = 4;
        set(8.5f, 1.0f, 3.0f, c.number);
        anim_advance(&state, ch, 0, 1.0f);
        EXPECT_EQ(state.frame[0], c.first) << c.flagsA;
        anim_advance(&state, ch, 0, 1.0f);
        EXPECT_EQ(state.frame[0], c.second) << c.flagsA;
        EXPECT_EQ((ch->animStatus & 1) != 0, c.held) << c.flagsA;
        if (c.held) EXPECT_EQ(ch->animEventIndex, 0);
    }
    // Bit 3 ends the reaction with the animation.
    ch->flagsA = 1u << 3;
    ch->reactionTime = 40;
    set(8.5f, 1.0f, 0.0f, 0);
    anim_advance(&state, ch, 0, 1.0f);
    EXPECT_EQ(state.frame[0], 9.0f);
    EXPECT_EQ(ch->reactionTime, 0);
    EXPECT_EQ(state.speed[0], 0.0f);
}

TEST_F(ClockFixture, TheCharacterPassSkipsFreeDisabledAndOverflowSlots) {
    static AnimationState states[CHARACTER_SLOTS];
    memset(states, 0, sizeof states);
    for (s32 i = 0; i < CHARACTER_SLOTS; i++) {
        Character* ch = &characters[i];
        ch->classId = 1;
        ch->anim = &states[i];
        ch->animStatus = 2;
        ch->timeScale = 1.0f;
        states[i].keyStream[0] = 0x1000;
        states[i].frameCount[0] = 100.0f;
        states[i].speed[0] = 1.0f;
    }
    characters[1].classId = 0;
    characters[2].flagsC = 0x200;
    characters[3].animStatus = 0;
    states[4].keyStream[0] = 0;
    characters[5].kindMode = 4;
    character_advanceAnimations(0);
    for (s32 i = 0; i < CHARACTER_SLOTS; i++) {
        float want = i >= 1 && i <= 4 ? 0.0f : i == CHARACTER_SLOTS - 1 ? 0.0f : 1.0f;
        EXPECT_EQ(states[i].frame[0], want) << i;
    }
    // Only mode 4 with a non-zero argument.
    character_advanceAnimations(1);
    EXPECT_EQ(states[5].frame[0], 2.0f);
    EXPECT_EQ(states[6].frame[0], 1.0f);
}

}  // namespace
