// The game's trigonometry: its tables against their rules, its sine pairs bit
// for bit, the inverse functions, byte angles and the angle helpers.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "support/bits.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "port_ram.h"

namespace {

// Checks the game's trigonometry in three ways: stored tables against the rules that generate
// them, results bit for bit against fixed words, and sweeps against the standard library within a
// tolerance. The table checks come first because later tests take their expected values from those
// tables, such as entry 32 of the cosine table or entry 181 of the arcsine table. The tests share
// no state apart from the flush-to-zero mode that the fixture sets. The one test that changes game
// memory puts the old word back.
const float kPi = 3.1415927f;
// Turns arccosine table units into radians, 65535 units being half a turn. It is built from its
// bit pattern so that products with it can be compared exactly.
const float kFactor = float_of(0x384910A4);  // π/65535

class MathTrig : public ::testing::Test {
protected:
    // The mode is set before each test, because the bit-exact expectations hold for the arithmetic
    // the game runs with.
    void SetUp() override { port_fpu_enable_flush_to_zero(); }
};

TEST_F(MathTrig, TablesFollowTheirRules) {
    // Quarter-wave cosines: the game's 7-decimal literals of cos(i·π/128),
    // neither all rounded nor all truncated (entries 7, 15 and 59 say so).
    for (int i = 0; i <= 64; i++) EXPECT_NEAR(math_cosQuarterTable[i], std::cos(i * M_PI / 128), 3e-7) << i;
    // cos(7π/128) is 0.98527764, so rounding and truncating to seven decimals would both give
    // 0.9852776. The stored value is one unit lower.
    EXPECT_EQ(math_cosQuarterTable[7], 0.9852775f);
    EXPECT_EQ(math_cosQuarterTable[15], 0.9329928f);
    EXPECT_EQ(math_cosQuarterTable[59], 0.1224104f);
    EXPECT_EQ(math_cosQuarterTable[0], 1.0f);
    EXPECT_EQ(math_cosQuarterTable[32], 0.7071067f);
    // The last entry is a true zero, not the tiny remainder a computed cos(π/2) leaves. ByteAngles
    // relies on it when it expects exactly 0 at 64 and 192.
    EXPECT_EQ(math_cosQuarterTable[64], 0.0f);

    // A quarter turn is 65536 units here and the fraction is dropped. Entry 1 is 162.97 before
    // that and is stored as 162, not 163.
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(math_asinTableData[i], (u16)std::floor(std::asin(i / 256.0) * 65536 / (M_PI / 2))) << i;
    EXPECT_EQ(math_asinTableData[1], 162);
    // The table stops at sine 255/256, so its largest angle is 61847 of 65536 units. Lookups
    // without interpolation therefore never reach a quarter turn.
    EXPECT_EQ(math_asinTableData[255], 61847);

    struct Table {
        const u16* t;
        int count, first, step;
    };
    // The three tables cover 0 to 32768 with steps of 512, 32 and 8, finer toward the end because
    // the arccosine steepens near 1. Coarse ends at 60 * 512 = 30720, where fine begins, and fine
    // ends at 30720 + 63 * 32 = 32736, where the end table begins.
    const Table tables[] = {{math_acosCoarse, 61, 0, 512}, {math_acosFine, 64, 30720, 32}, {math_acosEnd, 5, 32736, 8}};
    for (const Table& t : tables) {
        for (int i = 0; i < t.count; i++) {
            // The input in units of 1/32768, so 32768 stands for 1.0.
            int v = t.first + i * t.step;
            double exact = std::acos(v / 32768.0) * 65535 / M_PI;
            double frac = exact - std::floor(exact);
            // For v = 0 the exact value is 32767.5. The double result may fall just below the
            // half, where adding 0.5 and rounding down would give 32767, so halves are recognised
            // within 1e-9 and rounded up to 32768.
            if (std::fabs(frac - 0.5) < 1e-9)
                EXPECT_EQ(t.t[i], (u16)std::ceil(exact)) << v;  // halves go up
            else
                EXPECT_EQ(t.t[i], (u16)std::floor(exact + 0.5)) << v;
        }
    }
    EXPECT_EQ(math_acosCoarse[0], 32768);
    // Neighbouring tables must agree on the entry they share, or the arccosine would jump where
    // one hands over to the next.
    EXPECT_EQ(math_acosFine[0], math_acosCoarse[60]);
    EXPECT_EQ(math_acosEnd[0], math_acosFine[63]);
    EXPECT_EQ(math_acosEnd[3], 461);
    EXPECT_EQ(math_acosEnd[4], 0);
}

// Reference results of the three routines' steps in single precision.
TEST_F(MathTrig, SinePairsBitForBit) {
    // sine is the expected word of math_sine; sinf and cosf belong to the other pair. The two
    // sines need separate columns because they drift apart for larger arguments: by one unit in
    // the last place at 2.0, and by far more at 12345.678.
    struct Case {
        float x;
        u32 sine, sinf, cosf;
    };
    const Case cases[] = {
        {0.3f, 0x3E974E6D, 0x3E974E6D, 0x3F7490F0},
        {-1.2f, 0xBF6E9A1E, 0xBF6E9A1E, 0x3EB986F9},
        {1.5f, 0x3F7F5BD5, 0x3F7F5BD5, 0x3D90DEC2},
        {2.0f, 0x3F68C7B8, 0x3F68C7B9, 0xBED5112D},
        {3.5f, 0xBEB399D8, 0xBEB399D1, 0xBF6FBBA3},
        {-7.25f, 0xBF52B56C, 0xBF52B567, 0x3F116387},
        {100.0f, 0xBF01A165, 0xBF01A1D3, 0x3F5CC072},
        {12345.678f, 0xBF344A22, 0xBF34778D, 0x3F357B90},
        {4.712389f, 0xBF800000, 0xBF800000, 0xB50CCC87},
    };
    for (const Case& c : cases) {
        // Comparing bits instead of floats also tells 0 from -0 and lets a difference of one unit
        // in the last place fail.
        EXPECT_EQ(bits_of(math_sine(c.x)), c.sine) << c.x;
        EXPECT_EQ(bits_of(math_sinf(c.x)), c.sinf) << c.x;
        EXPECT_EQ(bits_of(math_cosf(c.x)), c.cosf) << c.x;
    }
    // Both sides must be the same float, so the cosine at 0 has to agree exactly with the sine a
    // quarter turn on.
    EXPECT_EQ(math_cosine(0.0f), math_sine(1.5707964f));
    EXPECT_EQ(math_cosine(0.0f), 1.0f);
    EXPECT_EQ(math_cosf(0.0f), 1.0f);
    EXPECT_NEAR(math_tanf(0.7f), std::tan(0.7), 1e-6);
}

TEST_F(MathTrig, SineRangesAndSpecialValues) {
    const float tiny = 1.0f / 8192.0f;  // below 2^-12 the argument comes back
    EXPECT_EQ(math_sine(tiny), tiny);
    EXPECT_EQ(math_sinf(-tiny), -tiny);
    EXPECT_EQ(math_sine(0.0f), 0.0f);
    // 268435456 is 2^28. From there on, and for infinities and NaN, math_sine answers +0; the bit
    // comparison would reject -0.
    const float huge[] = {268435456.0f, -3e9f, INFINITY, -INFINITY, NAN};
    for (float x : huge) EXPECT_EQ(bits_of(math_sine(x)), 0u) << x;
    EXPECT_EQ(math_sinf(268435456.0f), 0.0f);
    EXPECT_EQ(math_cosf(-INFINITY), 0.0f);
    // The boot pair answers NaN with the game's stored constant, whatever
    // the ROM put there.
    port_map_game_ram();
    // The word lives in the mapped game memory, so the mapping call has to come before this
    // pointer is taken.
    u32* stored = (u32*)port_ram_ptr(0x8002C920);
    u32 saved = *stored;
    // The first word is a NaN pattern and the second an ordinary number. Getting both back
    // unchanged shows that the word is read from memory at the time of the call.
    for (u32 word : {0x7FBFFFFFu, 0x12345678u}) {
        *stored = word;
        EXPECT_EQ(bits_of(math_sinf(NAN)), word);
        EXPECT_EQ(bits_of(math_cosf(-NAN)), word);
    }
    *stored = saved;
    // Both pairs stay close to the true functions over a few turns, and the
    // game's sine is odd bit for bit.
    for (float x = -20.0f; x < 20.0f; x += 0.037f) {
        EXPECT_NEAR(math_sine(x), std::sin((double)x), 4e-6) << x;
        EXPECT_NEAR(math_sinf(x), std::sin((double)x), 4e-6) << x;
        EXPECT_NEAR(math_cosine(x), std::cos((double)x), 4e-6) << x;
        EXPECT_NEAR(math_cosf(x), std::cos((double)x), 4e-6) << x;
        // Flipping the top bit changes only the sign, so sin(-x) must have exactly the magnitude
        // of sin(x).
        EXPECT_EQ(bits_of(math_sine(-x)), bits_of(math_sine(x)) ^ 0x80000000u) << x;
    }
}

TEST_F(MathTrig, TableArcsines) {
    // The inputs ±1 lie at the end of the end table: index 3, fraction 7.
    struct Case {
        float x;
        float acos, asin;
    };
    // The arcsine is 0x7FFF minus the arccosine in table units. That makes asin(0) come out as
    // 32767 - 32768 = -1 unit, not 0. An input of 1 becomes 32767, and 7/8 of the way from entry
    // 461 to entry 0 leaves about 57.6, hence the 58. The input 2.0 gives the same as 1.0.
    const Case cases[] = {
        {1.0f, 58 * kFactor, (0x7FFF - 58) * kFactor},
        {2.0f, 58 * kFactor, (0x7FFF - 58) * kFactor},
        {0.0f, 32768 * kFactor, -1 * kFactor},
        {-1.0f, (0xFFFF - 58) * kFactor, (58 - 0x8000) * kFactor},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(math_acos(c.x), c.acos) << c.x;
        EXPECT_EQ(math_asin(c.x), c.asin) << c.x;
    }
    // The largest error is at the ends, where 58 units are about 0.0028 radians, just inside the
    // tolerance.
    for (float x = -1.0f; x <= 1.0f; x += 0.001f) {
        EXPECT_NEAR(math_acos(x), std::acos((double)x), 3e-3) << x;
        EXPECT_NEAR(math_asin(x), std::asin((double)x), 3e-3) << x;
    }

    // Without interpolation.
    const float step = kPi / 2 / 65536;
    EXPECT_EQ(math_asinTable(1.0f), 61847 * 1.5707964f * (1.0f / 65536));
    // -0.5 uses entry 127, not 128, and the result is the negated entry.
    EXPECT_EQ(math_asinTable(-0.5f), -(float)math_asinTableData[127] * 1.5707964f * (1.0f / 65536));
    for (float x = -1.0f; x <= 1.0f; x += 0.01f) {
        // At ±1 the last entry gives about 1.482 instead of 1.571, an error of 0.088. That is why
        // the bound is so wide.
        EXPECT_NEAR(math_asinTable(x), std::asin((double)x), 0.09) << x;
        // Linear steps cannot follow the curve's last stretch before ±1.
        EXPECT_NEAR(math_asinInterpolated(x), std::asin((double)x), std::fabs(x) < 0.9f ? 2e-4 : 0.03) << x;
    }
    // With interpolation the end does reach a quarter turn, to within two table units.
    EXPECT_NEAR(math_asinInterpolated(1.0f), 65535 * step, 2 * step);
    // Arguments a little above 1 (normalised vectors) and NaN take the last
    // entry instead of reading past the table.
    EXPECT_EQ(math_asinTable(1.0000001f), math_asinTable(1.0f));
    EXPECT_EQ(math_asinTable(NAN), math_asinTable(1.0f));
    EXPECT_EQ(math_asinByte(-1.0000001f), 195.0f);

    // Byte angles: 255 - v for negative arguments.
    EXPECT_EQ(math_asinByte(1.0f), 60.0f);
    // The byte is the table entry shifted right by 10: 61847 >> 10 = 60, and 255 - 60 = 195 for
    // the negative side.
    EXPECT_EQ(math_asinByte(-1.0f), 195.0f);
    EXPECT_EQ(math_asinByte(0.0f), 0.0f);
    // A tiny negative argument finds entry 0 and becomes 255 - 0, so crossing zero jumps between 0
    // and 255.
    EXPECT_EQ(math_asinByte(-0.0001f), 255.0f);
}

TEST_F(MathTrig, RationalArcsine) {
    struct Case {
        float x;
        u32 bits;
    };
    // One or more per branch: |x| < 0.5, below 0.866, below 1.
    const Case cases[] = {
        {0.001f, 0x3A831270}, {0.25f, 0x3E815F4E}, {-0.49f, 0xBF03184A},
        {0.5f, 0x3F060A93},   {0.7f, 0x3F468070},  {-0.8f, 0xBF6D6336},
        {0.87f, 0x3F8710DC},  {0.99f, 0x3FB6F1E1}, {-0.999f, 0xBFC3564D},
    };
    for (const Case& c : cases) EXPECT_EQ(bits_of(math_asinf(c.x)), c.bits) << c.x;
    // Three units in the last place below the float nearest to π/2, so the end value must not be
    // replaced by that constant.
    EXPECT_EQ(bits_of(math_asinf(1.0f)), 0x3FC90FD8u);
    EXPECT_EQ(bits_of(math_asinf(-1.0f)), 0xBFC90FD8u);
    const float tiny = 1e-9f;
    EXPECT_EQ(math_asinf(tiny), tiny);
    // Unlike the table lookups, which hold the last entry, this routine answers 0 just outside the
    // range, even for the next float above 1.
    const float outside[] = {1.0000001f, -1.5f, INFINITY, -INFINITY, NAN};
    for (float x : outside) EXPECT_EQ(math_asinf(x), 0.0f) << x;
    for (float x = -0.999f; x < 1.0f; x += 0.003f) EXPECT_NEAR(math_asinf(x), std::asin((double)x), 2e-6) << x;
}

TEST_F(MathTrig, Atan2CoversTheWholeTurn) {
    struct Case {
        float s, c, angle;
    };
    // The sine comes first. The origin gives 0, and a sine of -0 with a negative cosine gives +π,
    // not -π. Angles run from 0 up to a full turn, so straight down is 4.712389.
    const Case cases[] = {
        {0.0f, -1.0f, kPi}, {0.0f, 0.0f, 0.0f},      {0.0f, 1.0f, 0.0f},
        {-1.0f, 0.0f, 4.712389f}, {1.0f, 0.0f, 1.5707964f}, {-0.0f, -2.0f, kPi},
    };
    for (const Case& c : cases) EXPECT_EQ(math_atan2(c.s, c.c), c.angle) << c.s << ", " << c.c;
    for (double a = 0.01; a < 2 * M_PI; a += 0.013) {
        float r = 7.5f;
        // The radius of 7.5 shows that the two arguments need not be a normalised pair.
        float got = math_atan2((float)(r * std::sin(a)), (float)(r * std::cos(a)));
        EXPECT_GE(got, 0.0f);
        EXPECT_LT(got, 6.2831855f);
        // Near the axes the table's end dominates: acos 1 is 58 units, not 0.
        EXPECT_NEAR(got, a, 6e-3) << a;
    }
}

TEST_F(MathTrig, ByteAngles) {
    const float h = math_cosQuarterTable[32];
    struct Case {
        u32 a;
        float cos;
    };
    // A turn has 256 steps, but the table holds only the first quarter, entries 0 to 64. The other
    // angles fold onto it: 96 gives minus entry 32, and 255 gives entry 1.
    const Case cases[] = {{0, 1.0f},   {32, h},  {64, 0.0f},  {96, -h},  {128, -1.0f},
                          {160, -h}, {192, 0.0f}, {224, h}, {255, math_cosQuarterTable[1]}};
    for (const Case& c : cases) EXPECT_EQ(math_cosByte(c.a), c.cos) << c.a;
    EXPECT_EQ(math_sinByte(64), 1.0f);
    EXPECT_EQ(math_sinByte(0), 0.0f);
    EXPECT_EQ(math_sinByte(192), -1.0f);
    // The wrapped form must agree after whole turns are added or taken away, negative angles
    // included.
    for (s32 a = 0; a < 256; a++) {
        EXPECT_EQ(math_cosByteWrapped(a), math_cosByte(a)) << a;
        EXPECT_EQ(math_cosByteWrapped(a - 512), math_cosByte(a)) << a;
        EXPECT_EQ(math_cosByteWrapped(a + 1024), math_cosByte(a)) << a;
    }
    EXPECT_EQ(math_cosByteWrapped(-64), 0.0f);
    EXPECT_EQ(math_cosByteWrapped(-64), math_cosByte(192));
}

TEST_F(MathTrig, WrappingAndDifferences) {
    // A value of exactly one turn is kept, not reduced to 0, and the degree version does the same
    // with 360.
    EXPECT_EQ(math_wrapRadians(6.2831855f), 6.2831855f);
    EXPECT_EQ(math_wrapRadians(-0.5f), -0.5f + 6.2831855f);
    // Two separate subtractions, because taking away a doubled turn could round differently.
    EXPECT_EQ(math_wrapRadians(13.0f), 13.0f - 6.2831855f - 6.2831855f);
    EXPECT_EQ(math_wrapDegrees(360.0f), 360.0f);
    EXPECT_EQ(math_wrapDegrees(-30.0f), 330.0f);
    EXPECT_EQ(math_wrapDegrees(725.0f), 5.0f);
    struct InPlace {
        float in, out;
    };
    // The in-place version differs from math_wrapDegrees at the upper end: 360 becomes 0 here.
    const InPlace inPlace[] = {{360.0f, 0.0f}, {-30.0f, 330.0f}, {725.0f, 5.0f}, {-720.0f, 0.0f}, {359.5f, 359.5f}};
    for (const InPlace& c : inPlace) {
        float v = c.in;
        math_wrapDegreesInPlace(&v);
        EXPECT_EQ(v, c.out) << c.in;
    }
    // The arguments are the value, the upper end and the lower end. Whole ranges are added or
    // removed until the value fits, and the upper end itself is allowed: 720 becomes 360, and -25
    // in -10 to 10 becomes -25 + 20 = -5.
    EXPECT_EQ(math_wrapToRange(370.0f, 360.0f, 0.0f), 10.0f);
    EXPECT_EQ(math_wrapToRange(720.0f, 360.0f, 0.0f), 360.0f);
    EXPECT_EQ(math_wrapToRange(-10.0f, 360.0f, 0.0f), 350.0f);
    EXPECT_EQ(math_wrapToRange(5.0f, 10.0f, -10.0f), 5.0f);
    EXPECT_EQ(math_wrapToRange(-25.0f, 10.0f, -10.0f), -5.0f);

    struct Diff {
        float a, b, d;
    };
    // The difference is b - a by the shorter way: 350 to 10 is -340 + 360 = 20. Half a turn is
    // -180 in both directions.
    const Diff diffs[] = {{350, 10, 20}, {10, 350, -20}, {90, 45, -45}, {0, 180, -180}, {180, 0, -180}, {0, 359, -1}};
    for (const Diff& c : diffs) {
        EXPECT_EQ(math_angleDiffDegrees(c.a, c.b), c.d) << c.a << " " << c.b;
        EXPECT_EQ(math_angleDiffDegreesInt((s32)c.a, (s32)c.b), (s32)c.d) << c.a << " " << c.b;
    }
    // The integer form's lower test is a - b < -179.
    EXPECT_EQ(math_angleDiffDegreesInt(0, 179), 179);
    // 0 - 179 is not below -179 and stays, while 0 - 180 is and wraps to -180.
    EXPECT_EQ(math_angleDiffDegreesInt(0, 180), -180);
    EXPECT_EQ(math_lerpAngleDegrees(0.5f, 350.0f, 10.0f), 360.0f);  // not wrapped
    // The blend follows the short way across zero: 10 + 0.25 * -20 = 5.
    EXPECT_EQ(math_lerpAngleDegrees(0.25f, 10.0f, 350.0f), 5.0f);

    // The radian difference has no sign, unlike the degree one, and lies between 0 and π.
    EXPECT_NEAR(math_angleDiffRadians(0.1f, 6.1831855f), 0.2f, 1e-6);
    EXPECT_NEAR(math_angleDiffRadians(-0.1f, 0.1f), 0.2f, 1e-6);
    for (float a = -7.0f; a < 7.0f; a += 0.5f)
        for (float b = -7.0f; b < 7.0f; b += 0.7f) {
            float d = math_angleDiffRadians(a, b);
            EXPECT_GE(d, 0.0f);
            EXPECT_LE(d, kPi);
        }

    struct Wrap {
        s32 in, out;
    };
    // The period is 255, not 256, and 255 itself is kept: 256 becomes 1, 510 becomes 255, and -300
    // + 510 = 210.
    const Wrap wraps[] = {{-1, 254}, {0, 0}, {255, 255}, {256, 1}, {510, 255}, {511, 1}, {-300, 210}};
    for (const Wrap& c : wraps) EXPECT_EQ(math_wrapByte255(c.in), c.out) << c.in;
}

TEST_F(MathTrig, AnglesOfVectors) {
    struct Case {
        Vec3f v;
        float yawDegrees;
        s32 yawByte;
    };
    // Degrees and bytes run in opposite directions from -z: +x is 270 degrees but byte 60. The
    // byte is 60 instead of 64 because the arcsine table ends early. On the diagonal entry 181
    // gives 31, so (1, 0, 1) is 128 - 31 = 97.
    const Case cases[] = {
        {{0, 5, 0}, 0.0f, 0},          // x = z = 0
        {{0, 0, 1}, 180.0f, 128},      {{0, 0, -1}, 0.0f, 0},
        {{2, 0, 0}, 270.0f, 60},       {{-2, 0, 0}, 90.0f, 195},
        {{1, 0, -1}, 315.0f, (s32)math_asinTableData[181] >> 10},
        {{1, 0, 1}, 225.0f, 128 - ((s32)math_asinTableData[181] >> 10)},
        {{-1, 0, 1}, 135.0f, 384 - (255 - ((s32)math_asinTableData[181] >> 10))},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(vec_yawDegrees(&c.v), c.yawDegrees, 2e-4) << c.v.x << " " << c.v.z;
        EXPECT_EQ(vec_yawByte(&c.v), c.yawByte) << c.v.x << " " << c.v.z;
    }

    // Direction from angles and back.
    struct Dir {
        float yaw, pitch;
    };
    const Dir dirs[] = {{0.0f, 0.0f}, {1.0f, 0.3f}, {2.5f, -0.7f}, {4.0f, 1.2f}, {5.9f, -1.3f}};
    for (const Dir& d : dirs) {
        Vec3f v;
        math_directionFromAngles(&v, d.yaw, d.pitch, 3.0f);
        EXPECT_NEAR(vec_length(&v), 3.0f, 1e-5);
        float yaw, pitch;
        vec_toYawPitchDegrees(&v, &yaw, &pitch);
        EXPECT_NEAR(yaw, d.yaw * 57.295776f, 0.3f) << d.yaw;
        EXPECT_NEAR(pitch, d.pitch * 57.295776f, 0.3f) << d.pitch;
        // The pitch pointer may be null when only the yaw is wanted.
        vec_toYawPitchDegrees(&v, &yaw, nullptr);
    }
    // Positive pitch points toward negative y, so the vector with y = -1 is the one at +90
    // degrees.
    Vec3f up = {0, -1, 0}, down = {0, 1, 0};
    float yaw, pitch;
    vec_toYawPitchDegrees(&up, &yaw, &pitch);
    EXPECT_NEAR(pitch, 90.0f, 1e-4);
    vec_toYawPitchDegrees(&down, &yaw, &pitch);
    EXPECT_EQ(pitch, -90.0f);

    // Byte angles, negative ones included.
    Vec3f v;
    // Yaw 64 is +x and yaw 128 is -z. The height is minus the sine of the pitch, so -32 raises y.
    math_directionFromByteAngles(64, 0, &v, 2.0f);
    EXPECT_EQ(v.x, 2.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    math_directionFromByteAngles(128, -32, &v, 2.0f);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 2.0f * math_cosQuarterTable[32]);
    EXPECT_EQ(v.z, -2.0f * math_cosQuarterTable[32]);
    // A pitch of 256 + 64 counts as 64, a quarter turn.
    math_directionFromByteAngles(-64, 256 + 64, &v, 1.0f);
    EXPECT_EQ(v.y, -1.0f);

    float x, z;
    // x takes the sine and z the cosine, so a quarter turn ends on +x.
    math_polarXZ(&x, &z, 1.5707964f, 3.0f);
    EXPECT_NEAR(x, 3.0f, 1e-6);
    EXPECT_NEAR(z, 0.0f, 1e-6);
    math_polarXZByte(128, &x, &z, 3.0f);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(z, -3.0f);
    math_polarXZByte(32, &x, &z, 1.0f);
    EXPECT_EQ(x, math_cosQuarterTable[32]);
    EXPECT_EQ(z, math_cosQuarterTable[32]);

    // The point lies one unit along +x from the centre, and 90 degrees carry it to one unit along
    // -z.
    const float p[3] = {2.0f, 7.0f, 0.0f}, centre[3] = {1.0f, 0.0f, 0.0f};
    float out[3] = {0.0f, -99.0f, 0.0f};
    math_rotateAroundXZDegrees(p, centre, out, 90.0f);
    EXPECT_NEAR(out[0], 1.0f, 1e-6);
    EXPECT_NEAR(out[2], -1.0f, 1e-6);
    EXPECT_EQ(out[1], -99.0f);  // y is not written
}

}  // namespace
