// Curves, springs, the power function's own series and the integer clamps.
#include <cmath>

#include <gtest/gtest.h>

#include "game/core/math_interp.h"
#include "port_fpu.h"

namespace {

class MathInterp : public ::testing::Test {
protected:
    void SetUp() override { port_fpu_enable_flush_to_zero(); }
};

TEST_F(MathInterp, CatmullRomPassesThroughItsSamples) {
    const float p[] = {9.0f, 1.0f, 3.0f, -2.0f, 5.0f};
    EXPECT_EQ(math_catmullRom(p, 0, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(math_catmullRom(p, 0, 1.0f), 3.0f);
    EXPECT_EQ(math_catmullRom(p, 1, 0.0f), 3.0f);
    // At the middle: b + (c - a)/4 + k2/4 + k3/8 with k2 = a - 2.5b + 2c - 0.5d.
    float slope = 0;
    float mid = math_catmullRomSlope(p, 0, &slope, 0.5f);
    EXPECT_FLOAT_EQ(mid, 1.0f + 0.5f * (-3.0f + 0.5f * (9.0f - 2.5f + 6.0f + 1.0f + 0.5f * (-4.5f + 1.5f - 4.5f - 1.0f))));
    EXPECT_EQ(mid, math_catmullRom(p, 0, 0.5f));
    float s0 = 0;
    math_catmullRomSlope(p, 0, &s0, 0.0f);
    EXPECT_EQ(s0, 0.5f * (3.0f - 9.0f));  // the tangent at b is (c - a)/2
    // Lagrange weights pick their own sample and sum to 1.
    for (float x : {-1.0f, 0.0f, 1.0f, 2.0f, 0.3f}) {
        float w[4] = {math_lagrangeWeightM1(x), math_lagrangeWeight0(x), math_lagrangeWeight1(x),
                      math_lagrangeWeight2(x)};
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-6f) << x;
        if (x == std::floor(x))
            for (int i = 0; i < 4; i++) EXPECT_NEAR(w[i], (i - 1 == x) ? 1.0f : 0.0f, 1e-6f) << x << " " << i;
    }
}

TEST_F(MathInterp, SpringsApproachWithoutOvershoot) {
    float v = 5.0f, vel = 0.0f;
    math_springStep(&v, &vel, 5.0f, 10.0f, 0.5f, 1.0f);
    EXPECT_EQ(v, 5.0f);
    EXPECT_EQ(vel, 0.0f);
    // From below and from above: moves toward the target, snaps when it would cross.
    for (float start : {0.0f, 10.0f}) {
        v = start;
        vel = 0.0f;
        math_springStep(&v, &vel, 5.0f, 0.1f, 1.0f, 1.0f);
        EXPECT_FLOAT_EQ(v, start + (5.0f - start) * 0.1f) << start;
        math_springStep(&v, &vel, 5.0f, 1000.0f, 1.0f, 1.0f);
        EXPECT_EQ(v, 5.0f) << start;
        EXPECT_EQ(vel, 0.0f) << start;
    }
    // Stiffness 1, damping 1, time 1: the velocity becomes the whole error
    // and the step lands on the target. From below the value and velocity
    // stand (at or below the target); from above it snaps and stops.
    const struct {
        float start, velocity, want_velocity;
    } landing[] = {{0.0f, 2.0f, 5.0f}, {10.0f, -2.0f, 0.0f}};
    for (const auto& k : landing) {
        v = k.start;
        vel = k.velocity;
        math_springStep(&v, &vel, 5.0f, 1.0f, 1.0f, 1.0f);
        EXPECT_EQ(v, 5.0f) << k.start;
        EXPECT_EQ(vel, k.want_velocity) << k.start;
    }
    // Angles take the short way round and land in [0, 360).
    float a = 350.0f, av = 0.0f;
    math_springAngleDegrees(&a, &av, 20.0f, 0.5f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(a, 5.0f);  // 350 + 15
    EXPECT_FLOAT_EQ(av, 15.0f);
    // Within 10 degrees a step across the target snaps onto it.
    a = 15.0f;
    av = 0.0f;
    math_springAngleDegrees(&a, &av, 20.0f, 2.0f, 1.0f, 1.0f);
    EXPECT_EQ(a, 20.0f);
    EXPECT_EQ(av, 0.0f);
    a = 355.0f;
    av = 0.0f;
    math_springAngleDegrees(&a, &av, 1.0f, 0.5f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(a, 358.0f);
    // At 10 degrees the step is taken whole, across the target: 10 + 3 x 10.
    a = 10.0f;
    av = 0.0f;
    math_springAngleDegrees(&a, &av, 20.0f, 3.0f, 1.0f, 1.0f);
    EXPECT_EQ(a, 40.0f);
    EXPECT_EQ(av, 30.0f);
}

TEST_F(MathInterp, PowersLogarithmsAndExponentials) {
    struct Case {
        float x, y, want;
    };
    const Case pows[] = {{0, 0, 0},   {2, 0, 1},         {-2, 3, -8},  {-2, 0.5f, 0},
                         {2, -2, 0.25f}, {3, 1, 3}, {0, 5, 0}, {-3, -1, -1.0f / 3}};
    for (const Case& c : pows) EXPECT_EQ(math_powf(c.x, c.y), c.want) << c.x << "^" << c.y;
    EXPECT_NEAR(math_powf(2, 0.5f), std::sqrt(2.0f), 2e-6f);
    EXPECT_NEAR(math_powf(10, 2.5f), 316.22777f, 316.22777f * 2e-6f);

    EXPECT_EQ(math_logf(1), 0.0f);
    EXPECT_EQ(math_logf(0), 0.0f);
    EXPECT_EQ(math_logf(-3), 0.0f);
    for (float x : {0.001f, 0.5f, 2.0f, 3.0f, 1000.0f, 1e30f})
        EXPECT_NEAR(math_logf(x), std::log(x), 3e-6f * std::fabs(std::log(x)) + 1e-6f) << x;
    // Non-finite input answers at once.
    EXPECT_EQ(math_logf(INFINITY), INFINITY);
    EXPECT_TRUE(std::isnan(math_logf(NAN)));
    EXPECT_EQ(math_powf(INFINITY, 0.5f), 3.4028235e38f);

    EXPECT_EQ(math_expf(1000), 3.4028235e38f);
    EXPECT_EQ(math_expf(-1000), 0.0f);
    EXPECT_EQ(math_expf(1e-8f), 1.0f);
    for (float x : {-20.0f, -1.0f, 0.25f, 1.0f, 10.0f, 80.0f})
        EXPECT_NEAR(math_expf(x), std::exp(x), std::exp(x) * 4e-6f) << x;
}

TEST_F(MathInterp, IntegerClampsAndWraps) {
    EXPECT_EQ(math_averageInt(3, 6), 4);
    EXPECT_EQ(math_averageInt(-3, 0), -2);
    struct Case {
        s32 v, a, b, want, result;
    };
    const Case clamps[] = {{5, 0, 10, 5, 0}, {-1, 0, 10, 0, 1}, {11, 0, 10, 10, 2}, {-1, 10, 0, 0, 1},
                           {20, 10, 0, 10, 2}, {10, 10, 0, 10, 0}};
    for (const Case& c : clamps) {
        s32 v = c.v;
        EXPECT_EQ(math_clampInt(&v, c.a, c.b), c.result) << c.v << " " << c.a << " " << c.b;
        EXPECT_EQ(v, c.want);
    }
    s32 lo = 50, hi = -50;
    math_sortClamp(&lo, &hi, 10, -10);
    EXPECT_EQ(lo, -10);
    EXPECT_EQ(hi, 10);
    lo = 1, hi = 2;
    math_sortClamp(&lo, &hi, -10, 10);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 2);
    EXPECT_EQ(math_wrapIntRange(13, 9, 0), 3);
    EXPECT_EQ(math_wrapIntRange(-1, 9, 0), 9);
    EXPECT_EQ(math_wrapIntRange(5, 9, 0), 5);
}

}  // namespace
