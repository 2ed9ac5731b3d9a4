// The game's two random generators: their exact steps, seeds and the
// routines built on them.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/math_random.h"
#include "game/flow/lifecycle.h"
#include "support/child.h"

namespace {

class MathRandom : public ::testing::Test {
protected:
    void SetUp() override {
        port_fpu_enable_flush_to_zero();
        saved = math_randomState;
        savedStep = math_randomStepState;
    }
    void TearDown() override {
        math_randomState = saved;
        math_randomStepState = savedStep;
    }
    u64 saved = 0;
    u32 savedStep = 0;
};

TEST_F(MathRandom, FirstValuesFromTheInitialStateAndAfterTheLevelSeed) {
    // The initial state as a fresh program starts, before anything draws.
    if (in_scenario("fresh")) {
        EXPECT_EQ(math_randomState, 0xAB8D9F7781280783ull);
        const u32 initial[6] = {0x40EC37CF, 0x630AEDD7, 0x1F58071E, 0x0FDDE372, 0xD9D9DC24, 0xF12EA100};
        for (u32 v : initial) EXPECT_EQ(math_random(), v);
        // After every step the high word is 0 or 1.
        EXPECT_LE(math_randomState >> 32, 1u);
        return;
    }
    ChildResult r = run_scenario("MathRandom.FirstValuesFromTheInitialStateAndAfterTheLevelSeed", "fresh");
    EXPECT_EQ(r.status, 0) << r.out << r.err;

    math_randomSeed((s32)MATH_RANDOM_LEVEL_SEED);
    const u32 seeded[4] = {0x40EC47CC, 0xE40AEDA6, 0xDCDF1B1E, 0x9FDE6472};
    for (u32 v : seeded) EXPECT_EQ(math_random(), v);
}

TEST_F(MathRandom, BothEntriesStepOneSequence) {
    math_randomSeed(1234);
    std::vector<u32> plain;
    for (int i = 0; i < 8; i++) plain.push_back(math_random());
    math_randomSeed(1234);
    for (int i = 0; i < 8; i++) EXPECT_EQ(i & 1 ? math_randomAlt() : math_random(), plain[i]) << i;
    // A float draw is one step of the same sequence.
    math_randomSeed(1234);
    math_randomFloat();
    EXPECT_EQ(math_random(), plain[1]);
}

TEST_F(MathRandom, SeedsSetTheStateSignExtendedPlusOne) {
    struct Case {
        s32 seed;
        u64 state;
    };
    const Case cases[] = {
        {0, 0x1ull},
        {0x7FFFFFFF, 0x80000000ull},
        {(s32)0x81280783, 0xFFFFFFFF81280784ull},
        {-2, 0xFFFFFFFFFFFFFFFFull},
        {-1, 0},
    };
    for (const Case& c : cases) {
        math_randomSeed(c.seed);
        EXPECT_EQ(math_randomState, c.state) << c.seed;
    }
    // The all-zero state stays there.
    math_randomSeed(-1);
    for (int i = 0; i < 4; i++) EXPECT_EQ(math_random(), 0u);
    EXPECT_EQ(math_randomFloat(), 0.0f);
}

TEST_F(MathRandom, FloatsCoverZeroToOneInclusive) {
    // Seeds whose first step ends in 0xFFFF and in 0x0000.
    math_randomSeed(89412);
    EXPECT_EQ(math_randomFloat(), 1.0f);
    math_randomSeed(8256);
    EXPECT_EQ(math_randomFloat(), 0.0f);
    // Any other draw: the low half times the constant 0x37800080.
    math_randomSeed(77);
    u32 low = math_random() & 0xFFFF;
    math_randomSeed(77);
    u32 scale = 0x37800080u;
    float k;
    memcpy(&k, &scale, 4);
    EXPECT_EQ(math_randomFloat(), (float)low * k);
}

TEST_F(MathRandom, SecondGeneratorWrapsModulo2To32) {
    struct Case {
        u32 state, next;
    };
    const Case cases[] = {
        {0, 1},
        {1, 10},
        {10, 451},
        {0x40000000u, 1},           // 4x wraps to 0
        {0xFFFFFFFFu, 0},           // 4x + 2 = -2, 4x + 3 = -1: product 2, shifted 0
        {0x12345678u, 0x12D91159u},
    };
    for (const Case& c : cases) {
        math_randomStepState = c.state;
        EXPECT_EQ(math_randomStep(), c.next) << std::hex << c.state;
        EXPECT_EQ(math_randomStepState, c.next);
    }
}

TEST_F(MathRandom, TimerStepRearmsWithItsDrawsInOrder) {
    float savedTime = game_frameTime;
    game_frameTime = 1.0f;

    // Running: the timer counts down, nothing is drawn, the value moves.
    math_randomSeed(5);
    u64 before = math_randomState;
    float timer = 3.0f, target = 100.0f, value = 0.0f;
    math_randomTimerStep(&timer, &target, &value, 10.0f, 20.0f, 40.0f, 80.0f, 0.25f);
    EXPECT_EQ(timer, 2.0f);
    EXPECT_EQ(target, 100.0f);
    EXPECT_EQ(value, 25.0f);
    EXPECT_EQ(math_randomState, before);

    // Expiring: a float for the interval, an integer for the range, a float
    // for the target; over many seeds both ranges come up.
    int low = 0, high = 0;
    for (s32 seed = 0; seed < 64; seed++) {
        math_randomSeed(seed);
        float f1 = math_randomFloat();
        u32 pick = math_random() & 3;
        float f2 = math_randomFloat();
        u64 after = math_randomState;

        math_randomSeed(seed);
        timer = 0.5f, target = 0.0f, value = 30.0f;
        math_randomTimerStep(&timer, &target, &value, 10.0f, 20.0f, 40.0f, 80.0f, 0.5f);
        EXPECT_EQ(math_randomState, after);
        EXPECT_EQ(timer, f1 * 10.0f);
        float expected = pick != 0 ? 20.0f + (40.0f - 20.0f) * f2 : 40.0f + (80.0f - 40.0f) * f2;
        EXPECT_EQ(target, expected) << seed;
        EXPECT_EQ(value, 30.0f + (expected - 30.0f) * 0.5f);
        (pick != 0 ? low : high)++;
    }
    EXPECT_GT(low, high);
    EXPECT_GT(high, 0);
    game_frameTime = savedTime;
}

}  // namespace
