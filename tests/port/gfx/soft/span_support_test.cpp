// The span code's small routines against independent references, over their
// whole input ranges where the range allows.
#include <arm_neon.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_span_support.h"
#include "support/bits.h"
#include "support/child.h"

namespace {

// floor and ceil of the math library, saturated to 32 bits; NaN gives 0.
s32 ref_round(float x, bool up) {
    if (std::isnan(x)) return 0;
    double r = up ? std::ceil((double)x) : std::floor((double)x);
    if (r >= 2147483647.0) return 0x7FFFFFFF;
    if (r <= -2147483648.0) return (s32)0x80000000;
    return (s32)r;
}

TEST(SpanSupport, FloorAndCeilRoundTowardsTheirInfinities) {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        float x;
        s32 floor, ceil;
    } cases[] = {
        {-0.5f, -1, 0},
        {2.0f, 2, 2},
        {-1.5f, -2, -1},
        {2.25f, 2, 3},
        {-0.0f, 0, 0},
        {1e-30f, 0, 1},
        {-1e-30f, -1, 0},
        {nan, 0, 0},
        {-nan, 0, 0},
        // Saturated beyond the 32-bit range instead of wrapping.
        {2147483648.0f, 0x7FFFFFFF, 0x7FFFFFFF},
        {1e10f, 0x7FFFFFFF, 0x7FFFFFFF},
        {inf, 0x7FFFFFFF, 0x7FFFFFFF},
        {-2147483648.0f, (s32)0x80000000, (s32)0x80000000},
        {-1e10f, (s32)0x80000000, (s32)0x80000000},
        {-inf, (s32)0x80000000, (s32)0x80000000},
        {2147483520.0f, 2147483520, 2147483520},
        {-2147483520.0f, -2147483520, -2147483520},
        {8388607.5f, 8388607, 8388608},
        {-8388607.5f, -8388608, -8388607},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gfx_soft_floor(c.x), c.floor) << c.x;
        EXPECT_EQ(gfx_soft_ceil_to_int(c.x), c.ceil) << c.x;
    }
    // Every 1/64 between -512 and 512, and a spread of all bit patterns.
    for (int i = -32768; i < 32768; i++) {
        float x = i / 64.0f;
        ASSERT_EQ(gfx_soft_floor(x), ref_round(x, false)) << x;
        ASSERT_EQ(gfx_soft_ceil_to_int(x), ref_round(x, true)) << x;
    }
    for (u32 b = 0; b < 0xFFFF0000u; b += 65521) {
        float x = float_of(b);
        ASSERT_EQ(gfx_soft_floor(x), ref_round(x, false)) << std::hex << b;
        ASSERT_EQ(gfx_soft_ceil_to_int(x), ref_round(x, true)) << std::hex << b;
    }
}

// Each 5-bit channel c widens to (c << 3) | (c >> 2), alpha to 0 or 255.
TEST(SpanSupport, EverySixteenBitTexelWidensToItsColour) {
    gfx_soft_build_texel16_tables();
    static u16 row[65536];
    for (u32 v = 0; v < 65536; v++) row[v] = (u16)v;
    for (u32 v = 0; v < 65536; v++) {
        u32 r = v & 31, g = (v >> 5) & 31, b = (v >> 10) & 31;
        u32 expected = (v & 0x8000 ? 0xFF000000u : 0) | ((r << 3 | r >> 2) << 16) |
                       ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
        ASSERT_EQ(gfx_soft_texel16_to_rgba(row, (int)v), expected) << std::hex << v;
    }
    struct Case {
        u16 texel;
        u32 colour;
    } cases[] = {{0x8000, 0xFF000000}, {0x001F, 0x00FF0000}, {0x7C00, 0x000000FF},
                 {0x03E0, 0x0000FF00}, {0x0001, 0x00080000}, {0xFFFF, 0xFFFFFFFF}};
    for (const Case& c : cases) EXPECT_EQ(gfx_soft_texel16_to_rgba(&c.texel, 0), c.colour) << c.texel;
}

TEST(SpanSupport, Div255IsFloorDivisionForEveryProductOfTwoBytes) {
    for (s32 a = 0; a < 256; a++)
        for (s32 b = 0; b < 256; b++) ASSERT_EQ(gfx_soft_div255(a * b), a * b / 255) << a << " * " << b;
    for (s32 x = 0; x <= 65534; x++) ASSERT_EQ(gfx_soft_div255(x), x / 255) << x;
    EXPECT_EQ(gfx_soft_div255(65025), 255);
    EXPECT_EQ(gfx_soft_div255(254), 0);
    EXPECT_EQ(gfx_soft_div255(255), 1);
    EXPECT_EQ(gfx_soft_div255(65535), 256);
    // Arithmetic shifts keep the sign of a negative sum.
    EXPECT_EQ(gfx_soft_div255(-1), -1);
    EXPECT_EQ(gfx_soft_div255(-256), -1);
}

TEST(SpanSupport, Div255x4DividesEachLaneAloneAndWrapsAtTheTop) {
    // Every lane value, each in a different lane position beside others.
    for (u32 x = 0; x < 65536; x += 4) {
        u16 in[4] = {(u16)x, (u16)(x + 3), (u16)(x + 1), (u16)(x + 2)};
        u16 out[4];
        vst1_u16(out, gfx_soft_div255x4(vld1_u16(in)));
        for (int i = 0; i < 4; i++) {
            u32 v = in[i];
            // Below 65280 the floor of the division; from there the 16-bit sum
            // wraps past 65535 and the result restarts at 0.
            u32 expected = v < 65280 ? v / 255 : (v + (v >> 8) + 1 - 65536) >> 8;
            ASSERT_EQ(out[i], expected) << v;
        }
    }
    u16 in[4] = {65025, 65280, 65281, 0};
    u16 out[4];
    vst1_u16(out, gfx_soft_div255x4(vld1_u16(in)));
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0);
}

// The switch is read once, by the renderer's init, before any draw: the
// drawing threads only read the cached word. On until it is read.
TEST(SpanSupport, WrapRangeFollowsTheNearwSwitch) {
    if (in_scenario("nearw")) {
        const int on = atoi(getenv("EXPECT_NEARW"));
        EXPECT_EQ(gfx_soft_nearw_enabled(), 1);
        const char* later = getenv("NEARW_LATER");
        if (later != nullptr) setenv("ZUL_NEARW", later, 1);
        gfx_soft_init();
        EXPECT_EQ(gfx_soft_is_outside_wrap_range(0.5f), 0);
        EXPECT_EQ(gfx_soft_is_outside_wrap_range(-1.0f), 0);
        EXPECT_EQ(gfx_soft_is_outside_wrap_range(2.0f), 0);
        EXPECT_EQ(gfx_soft_is_outside_wrap_range(std::nanf("")), 0);
        EXPECT_EQ(gfx_soft_is_outside_wrap_range(2.0001f), on);
        EXPECT_EQ(gfx_soft_is_outside_wrap_range(-1.0001f), on);
        EXPECT_EQ(gfx_soft_is_outside_wrap_range(-INFINITY), on);
        EXPECT_EQ(gfx_soft_nearw_enabled(), on);
        // Read once: later changes are not seen.
        setenv("ZUL_NEARW", on ? "0" : "1", 1);
        EXPECT_EQ(gfx_soft_nearw_enabled(), on);
        return;
    }
    struct Case {
        std::vector<EnvChange> env;
        const char* expect;
    } cases[] = {
        {{{"ZUL_NEARW", "", true}}, "1"},
        {{{"ZUL_NEARW", "0"}}, "0"},
        {{{"ZUL_NEARW", "07"}}, "0"},
        {{{"ZUL_NEARW", ""}}, "1"},
        {{{"ZUL_NEARW", "1"}}, "1"},
        {{{"ZUL_NEARW", "off"}}, "1"},
        {{{"ZUL_NEARW", "1"}, {"NEARW_LATER", "0"}}, "0"},
    };
    for (Case& c : cases) {
        c.env.push_back({"EXPECT_NEARW", c.expect});
        ChildResult r = run_scenario("SpanSupport.WrapRangeFollowsTheNearwSwitch", "nearw", c.env);
        EXPECT_EQ(r.status, 0) << c.env[0].value << "\n" << r.out << r.err;
    }
}

TEST(SpanSupport, ClampStepExamples) {
    const s32 k = 1000;
    EXPECT_EQ(gfx_soft_clamp_step(16, 12345, 0.5f, 99.0f), 8388480);
    EXPECT_EQ(gfx_soft_clamp_step(16, k, -3.0f, -0.1f), -16776960);
    EXPECT_EQ(gfx_soft_clamp_step(16, k, 5.0f, 0.2f), 33553920);
    EXPECT_EQ(gfx_soft_clamp_step(16, k, 5.0f, 0.0f), 33553920);
    EXPECT_EQ(gfx_soft_clamp_step(16, k, -3.0f, 0.0f), -16776960);
    EXPECT_EQ(gfx_soft_clamp_step(16, k, -3.0f, 0.5f), -16776960 - 4 * k);
    EXPECT_EQ(gfx_soft_clamp_step(16, k, -3.0f, 0.1f), -16776960 - 15 * k);
    EXPECT_EQ(gfx_soft_clamp_step(16, k, std::nanf(""), 0.5f), 0);
    EXPECT_EQ(gfx_soft_clamp_step(16, k, -1.0f, 0.5f), -16776960);
    EXPECT_EQ(gfx_soft_clamp_step(16, k, 2.0f, 0.5f), 33553920);
    // The step is subtracted in wrapping 32-bit arithmetic.
    EXPECT_EQ(gfx_soft_clamp_step(16, 0x7FFFFFFF, -3.0f, 0.1f), (s32)(u32)(-16776960 - 15 * (s64)0x7FFFFFFF));
}

// Over a grid of exactly representable starts and steps: stepping from the
// result by k reaches, at the first pixel whose value has come into [-1, 2]
// (or the run's last pixel), exactly that pixel's clamped value.
TEST(SpanSupport, ClampStepStartsSoThatTheFirstPixelInsideIsExact) {
    const s32 steps[] = {0, 1, -77777, 0x7FFFFFFF, (s32)0x80000000};
    const int runs[] = {1, 2, 7, 16};
    for (int j = -200; j <= 200; j++) {
        const double x = j / 8.0;
        if (x >= -1.0 && x <= 2.0) continue;
        for (int d = -64; d <= 64; d++) {
            const double dx = d / 16.0;
            for (int n : runs) {
                for (s32 k : steps) {
                    const s32 got = gfx_soft_clamp_step(n, k, (float)x, (float)dx);
                    const bool rising = x < -1.0 && dx > 0.0, falling = x > 2.0 && dx < 0.0;
                    if (!rising && !falling) {
                        ASSERT_EQ(got, x < -1.0 ? -16776960 : 33553920) << x << " " << dx;
                        continue;
                    }
                    // The first pixel that has reached the range's near end
                    // (a large step may carry it past the far end).
                    int m = n - 1;
                    for (int i = 0; i < n; i++) {
                        double v = x + i * dx;
                        if (rising ? v >= -1.0 : v <= 2.0) {
                            m = i;
                            break;
                        }
                    }
                    double g = std::fmin(2.0, std::fmax(-1.0, x + m * dx));
                    s64 at_m = (s64)std::trunc(g * 16776960.0);
                    u32 expected = (u32)(at_m - (s64)k * m);
                    ASSERT_EQ((u32)got, expected) << "x " << x << " dx " << dx << " n " << n << " k " << k;
                }
            }
        }
    }
}

}  // namespace
