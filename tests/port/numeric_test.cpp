// The N64's conversion results: each case runs the ARM's own conversion
// instruction, hands its result to the fix-up and compares with the N64's.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "support/bits.h"
#include "port_fpu.h"

namespace {

// The ARM's conversions, as the compiled game code does them.
s32 arm_s32_from_f32(float f) {
    // The integer result is left in the same VFP register, so f then holds an integer's bits and
    // must be read with bits_of; a cast would convert it again. The instruction truncates toward
    // zero, saturates and turns NaN into 0.
    asm("vcvt.s32.f32 %0, %0" : "+t"(f));
    return (s32)bits_of(f);
}
// Negative input and NaN both saturate to 0 here, so -5.0f and -0.5f give the same result and the
// fix-up can only tell them apart from the input's bits.
u32 arm_u32_from_f32(float f) {
    asm("vcvt.u32.f32 %0, %0" : "+t"(f));
    return bits_of(f);
}
// The instruction scales by 2^Q before truncating, so -1.5 with Q = 8 gives -384. Q is encoded in
// the instruction, which is why it has to be a template parameter and not an argument.
template <int Q>
s32 arm_s32_from_f32_q(float f) {
    asm("vcvt.s32.f32 %0, %0, %1" : "+t"(f) : "i"(Q));
    return (s32)bits_of(f);
}
// The source needs a double register, which %P1 names, while the 32-bit result lands in a single
// one; r only carries the integer's bits out.
s32 arm_s32_from_f64(double d) {
    float r;
    asm("vcvt.s32.f64 %0, %P1" : "=t"(r) : "w"(d));
    return (s32)bits_of(r);
}
u32 arm_u32_from_f64(double d) {
    float r;
    asm("vcvt.u32.f64 %0, %P1" : "=t"(r) : "w"(d));
    return bits_of(r);
}
// Gives v / 2^N, rounded once. The integer travels to the register as the bits of f, with no
// arithmetic on it before the conversion. N = 0 needs the plain instruction because the
// fixed-point form encodes only 1 to 32.
template <int N>
float arm_f32_from_u32(u32 v) {
    float f = float_of(v);
    if constexpr (N == 0)
        asm("vcvt.f32.u32 %0, %0" : "+t"(f));
    else
        asm("vcvt.f32.u32 %0, %0, %1" : "+t"(f) : "i"(N));
    return f;
}

// Built from bits so that the sign and the quiet bit of each NaN are exact.
const float kNanF = float_of(0x7FC00000), kNegNanF = float_of(0xFFC00000), kSignallingNanF = float_of(0x7F800001);
const float kInfF = float_of(0x7F800000);
const double kNan = double_of(0x7FF8000000000000ull), kNegNan = double_of(0xFFF8000000000000ull);
// Its high word is the same as infinity's, so a check that reads the high word alone would take it
// for infinity.
const double kNanLowOnly = double_of(0x7FF0000000000001ull);  // the fraction only in the low word
const double kInf = double_of(0x7FF0000000000000ull);

// The expected result is kept as a bit pattern, so signed and unsigned tests share the type.
struct F32Case {
    float in;
    u32 n64;
};

// Floats are 128 apart just below 2^31 and 256 apart just above, so 2147483520 and -2147483904 are
// the nearest neighbours of the limits. The ARM saturates -2147483904 to 0x80000000, the same as
// an exact -2^31, and the expected results differ only because the input does.
TEST(Numeric, FloatToSigned) {
    const F32Case cases[] = {
        {kNanF, 0x7FFFFFFF},           {kNegNanF, 0x7FFFFFFF},       {kSignallingNanF, 0x7FFFFFFF},
        {kInfF, 0x7FFFFFFF},           {-kInfF, 0x7FFFFFFF},         {-2147483648.0f, 0x80000000},
        {-2147483904.0f, 0x7FFFFFFF},  {-3e9f, 0x7FFFFFFF},          {2147483648.0f, 0x7FFFFFFF},
        {3e9f, 0x7FFFFFFF},            {2147483520.0f, 2147483520u}, {-2147483520.0f, (u32)-2147483520},
        {-0.0f, 0},                    {-0.5f, 0},                   {0.5f, 0},
        {-1.5f, (u32)-1},              {2.5f, 2},                    {-2.9999998f, (u32)-2},
    };
    for (const F32Case& c : cases) {
        s32 arm = arm_s32_from_f32(c.in);
        EXPECT_EQ((u32)port_fpu_fix_s32_from_f32(arm, bits_of(c.in)), c.n64)
            << c.in << " (bits " << std::hex << bits_of(c.in) << ", ARM " << arm << ")";
    }
}

// Every fixed-point width: the bound -2^(31-q) stays 0x80000000, the float
// just below it, NaN and -infinity become 0x7FFFFFFF, values in range and
// positive overflow keep the ARM's result.
template <int Q>
void check_fixed_point(s32 (*fix)(s32, u32)) {
    SCOPED_TRACE("q" + std::to_string(Q));
    // For Q = 8 the bound is -8388608, below is -8388609 and above is 8388608.
    float bound = -std::ldexp(1.0f, 31 - Q);
    float below = std::nextafter(bound, -kInfF);
    // Scaled by 2^Q this is -1.5 x 2^29 at every width, so the one expected value 0xD0000000
    // serves them all.
    float inside = std::ldexp(-1.5f, 29 - Q);
    float above = std::ldexp(1.0f, 31 - Q);
    struct {
        float in;
        u32 n64;
    } cases[] = {
        {bound, 0x80000000},  {below, 0x7FFFFFFF},         {kNanF, 0x7FFFFFFF}, {kNegNanF, 0x7FFFFFFF},
        {-kInfF, 0x7FFFFFFF}, {kInfF, 0x7FFFFFFF},         {above, 0x7FFFFFFF}, {-0.0f, 0},
        {inside, 0xD0000000}, {std::ldexp(1.0f, -Q), 1}, {std::ldexp(-1.0f, -Q - 1), 0},
    };
    for (const auto& c : cases) {
        s32 arm = arm_s32_from_f32_q<Q>(c.in);
        EXPECT_EQ((u32)fix(arm, bits_of(c.in)), c.n64) << c.in << " ARM " << std::hex << arm;
    }
}

TEST(Numeric, FloatToFixedPointEveryWidth) {
// The width is both a template argument and part of the fix-up's name, so it must be a literal
// token and a loop could not supply it.
#define CHECK_Q(q) check_fixed_point<q>(port_fpu_fix_s32_from_f32_q##q);
    CHECK_Q(1) CHECK_Q(2) CHECK_Q(3) CHECK_Q(4) CHECK_Q(5) CHECK_Q(6) CHECK_Q(7) CHECK_Q(8)
    CHECK_Q(9) CHECK_Q(10) CHECK_Q(11) CHECK_Q(12) CHECK_Q(13) CHECK_Q(14) CHECK_Q(15) CHECK_Q(16)
    CHECK_Q(17) CHECK_Q(18) CHECK_Q(19) CHECK_Q(20) CHECK_Q(21) CHECK_Q(22) CHECK_Q(23) CHECK_Q(24)
    CHECK_Q(25) CHECK_Q(26) CHECK_Q(27) CHECK_Q(28) CHECK_Q(29) CHECK_Q(30) CHECK_Q(31) CHECK_Q(32)
#undef CHECK_Q
    // The cases named for the 8-bit form.
    EXPECT_EQ((u32)port_fpu_fix_s32_from_f32_q8(arm_s32_from_f32_q<8>(-8388608.0f), bits_of(-8388608.0f)),
              0x80000000u);
    EXPECT_EQ((u32)port_fpu_fix_s32_from_f32_q8(arm_s32_from_f32_q<8>(-8388609.0f), bits_of(-8388609.0f)),
              0x7FFFFFFFu);
    EXPECT_EQ(port_fpu_fix_s32_from_f32_q8(arm_s32_from_f32_q<8>(-1.5f), bits_of(-1.5f)), -384);
}

// From 2^31 up the result is 0x7FFFFFFF, even where the value fits 32 unsigned bits, as 3e9 does.
// From -1 down to -2^31 it is 0xFFFFFFFF, below that 0x7FFFFFFF again, and between -1 and 0 it
// truncates to 0.
TEST(Numeric, FloatToUnsigned) {
    const F32Case cases[] = {
        {3e9f, 0x7FFFFFFF},          {4e9f, 0x7FFFFFFF},           {2147483648.0f, 0x7FFFFFFF},
        {2147483520.0f, 2147483520}, {kInfF, 0x7FFFFFFF},          {kNanF, 0x7FFFFFFF},
        {-5.0f, 0xFFFFFFFF},         {-1.0f, 0xFFFFFFFF},          {-2147483648.0f, 0xFFFFFFFF},
        {-2147483904.0f, 0x7FFFFFFF}, {-kInfF, 0x7FFFFFFF},        {kNegNanF, 0x7FFFFFFF},
        {-0.99999994f, 0},           {-0.5f, 0},                   {-0.0f, 0},
        {1.5f, 1},                   {0.5f, 0},
    };
    for (const F32Case& c : cases) {
        u32 arm = arm_u32_from_f32(c.in);
        EXPECT_EQ(port_fpu_fix_u32_from_f32(arm, bits_of(c.in)), c.n64)
            << c.in << " (bits " << std::hex << bits_of(c.in) << ", ARM " << arm << ")";
    }
}

struct F64Case {
    double in;
    u32 n64;
};

// Doubles can hold fractions next to the limit: -2147483648.5 truncates to -2^31 on the ARM but
// must give 0x7FFFFFFF, while an exact -2147483648.0 keeps 0x80000000.
TEST(Numeric, DoubleToSigned) {
    const F64Case cases[] = {
        {kNan, 0x7FFFFFFF},           {kNegNan, 0x7FFFFFFF},         {kNanLowOnly, 0x7FFFFFFF},
        {kInf, 0x7FFFFFFF},           {-kInf, 0x7FFFFFFF},           {-2147483648.0, 0x80000000},
        {-2147483648.5, 0x7FFFFFFF},  {-2147483649.0, 0x7FFFFFFF},   {-1e300, 0x7FFFFFFF},
        {3e9, 0x7FFFFFFF},            {2147483647.9, 0x7FFFFFFF},    {-2147483647.9, (u32)-2147483647},
        {-0.0, 0},                    {-0.5, 0},                     {-7.75, (u32)-7},
    };
    for (const F64Case& c : cases) {
        // The fix-up takes the double as two words, the low one first.
        u64 b = bits_of(c.in);
        s32 arm = arm_s32_from_f64(c.in);
        EXPECT_EQ((u32)port_fpu_fix_s32_from_f64(arm, (u32)b, (u32)(b >> 32)), c.n64)
            << c.in << " (bits " << std::hex << b << ", ARM " << arm << ")";
    }
}

TEST(Numeric, DoubleToUnsigned) {
    // The lower bound is not the signed one: -2147483648.5 itself still gives 0xFFFFFFFF, and the
    // very next double below it gives 0x7FFFFFFF.
    const double below_bound = std::nextafter(-2147483648.5, -kInf);
    const F64Case cases[] = {
        {4294967296.0, 0x7FFFFFFF},  {2147483648.0, 0x7FFFFFFF},  {2147483647.5, 2147483647},
        {kInf, 0x7FFFFFFF},          {kNan, 0x7FFFFFFF},          {kNanLowOnly, 0x7FFFFFFF},
        {-1.0, 0xFFFFFFFF},          {-3.5, 0xFFFFFFFF},          {-2147483648.5, 0xFFFFFFFF},
        {below_bound, 0x7FFFFFFF},   {-2147483649.0, 0x7FFFFFFF}, {-kInf, 0x7FFFFFFF},
        {kNegNan, 0x7FFFFFFF},       {-0.9999999, 0},             {-0.0, 0},
        {12.9, 12},
    };
    for (const F64Case& c : cases) {
        u64 b = bits_of(c.in);
        u32 arm = arm_u32_from_f64(c.in);
        EXPECT_EQ(port_fpu_fix_u32_from_f64(arm, (u32)b, (u32)(b >> 32)), c.n64)
            << c.in << " (bits " << std::hex << b << ", ARM " << arm << ")";
    }
}

// The first check pins the ARM's raw result, so the table's row for the same input passes only if
// the fix-up really changes it.
TEST(Numeric, UnsignedToFloatRoundsTwiceAboveTheSignedRange) {
    // 0x80000081 rounds to 2^31 + 128 first, a tie that then goes to the even
    // 2^31; the ARM's single rounding gives 2^31 + 256.
    EXPECT_EQ(arm_f32_from_u32<0>(0x80000081u), 2147483904.0f);
    // The n handed to the fix-up must match the template argument of the conversion in the same
    // row. With n = 8, 0x181 is 385 / 256 = 1.50390625 and passes through unchanged.
    struct {
        u32 in;
        float (*arm)(u32);
        u32 n;
        float n64;
    } cases[] = {
        {0xFFFFFFFFu, arm_f32_from_u32<0>, 0, 4294967296.0f},
        {0x80000081u, arm_f32_from_u32<0>, 0, 2147483648.0f},
        {0x80000000u, arm_f32_from_u32<0>, 0, 2147483648.0f},
        {0x80000081u, arm_f32_from_u32<8>, 8, 8388608.0f},
        {0xFFFFFFFFu, arm_f32_from_u32<16>, 16, 65536.0f},
        {0xFFFFFFFFu, arm_f32_from_u32<32>, 32, 1.0f},
        {0x7FFFFFFFu, arm_f32_from_u32<0>, 0, 2147483648.0f},  // below 2^31: the ARM's
        {0x00000181u, arm_f32_from_u32<8>, 8, 1.50390625f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(port_fpu_fix_f32_from_u32(c.arm(c.in), c.in, c.n), c.n64) << std::hex << c.in << " n " << c.n;
}

TEST(Numeric, SquareRootAndAbsoluteValue) {
    EXPECT_TRUE(std::isnan(port_sqrtf(-1.0f)));
    EXPECT_TRUE(std::isnan(port_sqrt(-1.0)));
    EXPECT_EQ(port_sqrtf(2.25f), 1.5f);
    EXPECT_EQ(port_sqrt(2.0), 1.4142135623730951);
    // Compared as bits, since -0 == 0 would hold for either sign.
    EXPECT_EQ(bits_of(port_sqrtf(-0.0f)), 0x80000000u);  // IEEE: the root of -0 is -0
    EXPECT_EQ(port_sqrtf(kInfF), kInfF);

    EXPECT_EQ(bits_of(port_fabsf(-0.0f)), 0u);
    // Only the sign bit is cleared; the NaN's other bits stay. A NaN never equals itself, so the
    // bits are compared.
    EXPECT_EQ(bits_of(port_fabsf(kNegNanF)), 0x7FC00000u);
    EXPECT_EQ(port_fabsf(-kInfF), kInfF);
    EXPECT_EQ(port_fabsf(-3.25f), 3.25f);
    EXPECT_EQ(bits_of(port_fabs(-0.0)), 0u);
    EXPECT_EQ(bits_of(port_fabs(kNegNan)), 0x7FF8000000000000ull);
    EXPECT_EQ(port_fabs(-1e300), 1e300);
}

}  // namespace
