/*
 * Computes sines, cosines, their inverses, angle wrapping and conversions between vectors and
 * angles, in radians, degrees and byte angles of 256 steps a turn. The radian sines reduce the
 * argument by multiples of π and evaluate a polynomial, while byte angles read a quarter-wave
 * cosine table. The inverses use lookup tables or, in math_asinf, rational approximations, and the
 * vector functions at the end build on these. Nothing is kept between calls. Floating-point
 * contraction is off because a fused multiply-add rounds once instead of twice, which would change
 * result bits.
 */
#pragma GCC optimize("fp-contract=off")

#include "game/core/math_trig.h"

#include "game/core/math_convert.h"
#include "game/core/math_vec.h"
#include "port_ram.h"

// The float constants are given by their bit patterns where the results
// depend on every bit of them.
#define MATH_F(bits) math_floatFromBits(bits##u)


// ---- Constant tables ----

// cos(i·π/128) written with 7 fractional digits.
const float math_cosQuarterTable[65] = {
    1.0000000f, 0.9996988f, 0.9987954f, 0.9972904f, 0.9951847f, 0.9924795f, 0.9891765f, 0.9852775f,
    0.9807852f, 0.9757021f, 0.9700312f, 0.9637760f, 0.9569403f, 0.9495281f, 0.9415440f, 0.9329928f,
    0.9238795f, 0.9142097f, 0.9039892f, 0.8932243f, 0.8819212f, 0.8700869f, 0.8577286f, 0.8448535f,
    0.8314696f, 0.8175848f, 0.8032075f, 0.7883464f, 0.7730104f, 0.7572088f, 0.7409511f, 0.7242470f,
    0.7071067f, 0.6895405f, 0.6715589f, 0.6531728f, 0.6343932f, 0.6152315f, 0.5956993f, 0.5758081f,
    0.5555702f, 0.5349976f, 0.5141027f, 0.4928981f, 0.4713967f, 0.4496113f, 0.4275550f, 0.4052413f,
    0.3826834f, 0.3598950f, 0.3368898f, 0.3136817f, 0.2902846f, 0.2667127f, 0.2429801f, 0.2191012f,
    0.1950903f, 0.1709618f, 0.1467304f, 0.1224104f, 0.0980171f, 0.0735645f, 0.0490676f, 0.0245412f,
    0.0000000f,
};

// The arcsine table: trunc(asin(i/256)·65536/(π/2)). The arccosine tables:
// acos(v/32768)·65535/π rounded to the nearest integer (halves up) for the
// input v of each entry; each table starts with the previous one's last
// entry.
const u16 math_asinTableData[256] = {
    0, 162, 325, 488, 651, 814, 977, 1140, 1304, 1467, 1630, 1793,
    1956, 2119, 2282, 2446, 2609, 2772, 2935, 3099, 3262, 3426, 3589, 3753,
    3917, 4080, 4244, 4408, 4572, 4736, 4900, 5064, 5228, 5393, 5557, 5722,
    5886, 6051, 6216, 6380, 6545, 6710, 6876, 7041, 7206, 7372, 7537, 7703,
    7869, 8035, 8201, 8367, 8534, 8700, 8867, 9034, 9200, 9368, 9535, 9702,
    9870, 10038, 10205, 10373, 10542, 10710, 10879, 11047, 11216, 11386, 11555, 11724,
    11894, 12064, 12234, 12405, 12575, 12746, 12917, 13088, 13260, 13431, 13603, 13775,
    13948, 14120, 14293, 14466, 14640, 14814, 14988, 15162, 15336, 15511, 15686, 15861,
    16037, 16213, 16389, 16566, 16743, 16920, 17098, 17275, 17454, 17632, 17811, 17990,
    18170, 18350, 18530, 18711, 18892, 19073, 19255, 19437, 19620, 19803, 19986, 20170,
    20354, 20539, 20724, 20910, 21096, 21282, 21469, 21657, 21845, 22033, 22222, 22412,
    22602, 22792, 22983, 23175, 23367, 23559, 23753, 23946, 24141, 24336, 24531, 24727,
    24924, 25122, 25320, 25518, 25718, 25918, 26119, 26320, 26522, 26725, 26929, 27133,
    27338, 27544, 27751, 27959, 28167, 28376, 28586, 28797, 29009, 29222, 29435, 29650,
    29865, 30082, 30299, 30518, 30737, 30958, 31180, 31402, 31626, 31851, 32077, 32305,
    32533, 32763, 32994, 33227, 33460, 33695, 33932, 34170, 34409, 34650, 34892, 35136,
    35382, 35629, 35878, 36129, 36381, 36635, 36892, 37150, 37410, 37672, 37936, 38202,
    38471, 38742, 39015, 39291, 39569, 39850, 40134, 40420, 40709, 41002, 41297, 41596,
    41898, 42203, 42512, 42825, 43141, 43462, 43787, 44117, 44451, 44790, 45135, 45484,
    45840, 46201, 46569, 46944, 47325, 47715, 48112, 48519, 48934, 49360, 49797, 50245,
    50707, 51182, 51674, 52182, 52711, 53261, 53836, 54440, 55078, 55756, 56485, 57276,
    58150, 59142, 60317, 61847,
};
// Entries are 512 apart in v, from 0 to 30720: 61 entries bound 60 intervals.
const u16 math_acosCoarse[61] = {
    32768, 32442, 32116, 31789, 31463, 31136, 30809, 30481, 30153, 29824, 29495, 29164,
    28833, 28501, 28167, 27832, 27496, 27159, 26820, 26480, 26138, 25793, 25447, 25099,
    24749, 24396, 24041, 23683, 23322, 22958, 22590, 22219, 21845, 21467, 21084, 20697,
    20305, 19909, 19506, 19098, 18684, 18263, 17835, 17399, 16954, 16501, 16037, 15563,
    15077, 14577, 14063, 13532, 12983, 12413, 11819, 11197, 10542, 9848, 9105, 8300,
    7414,
};
// Entries are 32 apart, from 30720 to 32736.
const u16 math_acosFine[64] = {
    7414, 7355, 7296, 7237, 7176, 7116, 7055, 6993, 6931, 6868, 6805, 6741,
    6676, 6611, 6546, 6479, 6412, 6345, 6276, 6207, 6137, 6067, 5995, 5923,
    5850, 5776, 5701, 5625, 5548, 5470, 5391, 5310, 5229, 5146, 5062, 4976,
    4889, 4801, 4711, 4619, 4525, 4430, 4332, 4232, 4130, 4025, 3917, 3806,
    3692, 3575, 3453, 3328, 3197, 3060, 2918, 2768, 2609, 2441, 2259, 2062,
    1844, 1597, 1304, 922,
};
// Entries are 8 apart, from 32736 to 32768, where the arccosine is steepest.
const u16 math_acosEnd[5] = {
    922, 798, 652, 461, 0,
};

// ---- Sine and cosine ----

// x + x³·(c1 + x²·(c3 + x²·(c5 + x²·c7))).
static inline float math_sinePoly(float x, float c1, float c3, float c5, float c7) {
    float x2 = x * x;
    // The nesting and the order of the products fix the rounding, so an algebraically equal
    // rewrite can change the last bits.
    return x + x2 * x * (c1 + x2 * (c3 + x2 * (c5 + x2 * c7)));
}

static inline float math_gamePoly(float x) {
    return math_sinePoly(x, -MATH_F(0x3E2AAAA6), MATH_F(0x3C08876A), -MATH_F(0x394FB7FF), MATH_F(0x362EDEF8));
}

// Differs from math_gamePoly in the last bits of c3, c5 and c7, so the two cannot be merged
// without changing results.
static inline float math_bootPoly(float x) {
    return math_sinePoly(x, -MATH_F(0x3E2AAAA6), MATH_F(0x3C088769), -MATH_F(0x394FB7FD), MATH_F(0x362EDEFA));
}

// Bits 22-30 of the float: its exponent and top mantissa bit.
static inline u32 math_sineRangeKey(float x) { return (math_floatBits(x) >> 22) & 0x1FF; }

// The boot pair's answer for a NaN argument: a float of the game's data,
// filled in from the ROM when the game data is unpacked.
enum : u32 { MATH_NAN_ANSWER = 0x8002C920u };

float math_sine(float x) {
    u32 k = math_sineRangeKey(x);
    if (k < 255) {  // |x| < 1.5
        if (k < 230) return x;  // |x| < 2^-12
        return math_gamePoly(x);
    }
    if (k > 309) return 0.0f;  // |x| >= 2^28, infinities and NaN
    // sin x = (-1)^n · sin(x - n·π). For x = 3, x/π is 0.955, so n = 1 and r is about -0.1416; the
    // polynomial gives -0.1411 and the odd n flips it to 0.1411.
    s32 n = math_roundToInt(x * MATH_F(0x3EA2F983));
    float nf = (float)n;
    float r = x - nf * MATH_F(0x40490FDB) - nf * MATH_F(0x330885A3);
    float result = math_gamePoly(r);
    return (n & 1) ? -result : result;
}

// Infinities and NaN come back as 0 through math_sine's range check, unlike math_cosf, which has
// its own answer for NaN.
float math_cosine(float x) { return math_sine(x + 1.5707964f); }

// Nearest integer, halves away from zero.
static inline s32 math_roundHalfAway(float d) {
    return d >= 0.0f ? math_truncToInt(d + 0.5f) : math_truncToInt(d - 0.5f);
}

float math_sinf(float x) {
    u32 k = math_sineRangeKey(x);
    if (k < 255) {
        if (k < 230) return x;
        return math_bootPoly(x);
    }
    if (k > 309) {
        // The range key puts NaN together with infinities and huge values, so NaN needs its own
        // test before the 0 is returned.
        if (x != x) return math_floatFromBits(*(const u32*)port_ram_ptr(MATH_NAN_ANSWER));
        return 0.0f;
    }
    s32 n = math_roundHalfAway(x * MATH_F(0x3EA2F984));
    float nf = (float)n;
    float r = x - nf * MATH_F(0x40490FDC) - nf * MATH_F(0x330885A3);
    float result = math_bootPoly(r);
    return (n & 1) ? -result : result;
}

// cos |x| = (-1)^n · sin(|x| - (n - 1/2)·π) with n the nearest integer to
// |x|/π + 1/2.
float math_cosf(float x) {
    u32 k = math_sineRangeKey(x);
    if (k > 309) {
        if (x != x) return math_floatFromBits(*(const u32*)port_ram_ptr(MATH_NAN_ANSWER));
        return 0.0f;
    }
    float a = port_fabsf(x);
    float d = a * MATH_F(0x3EA2F984) + 0.5f;
    // For x = 0, d is 0.5 and rounds away from zero to n = 1, so m = 0.5 and r is about -π/2; the
    // polynomial gives about -1 and the odd n turns it into 1.
    s32 n = math_roundHalfAway(d);
    float m = (float)n - 0.5f;
    float r = a - m * MATH_F(0x40490FDC) - m * MATH_F(0x330885A3);
    float result = math_bootPoly(r);
    return (n & 1) ? -result : result;
}

// From |x| = 2^28 up, both calls return 0 and the quotient is NaN.
float math_tanf(float x) { return math_sinf(x) / math_cosf(x); }

// ---- Inverse functions ----

// The arccosine of v/32767 (v >= 0) with 65535 for π.
static s32 math_acosLookup(s32 v) {
    const u16* t;
    s32 i, f, shift;
    // The step shrinks from 512 to 32 to 8 as v nears 32767, because the arccosine curves ever
    // more sharply there. The limits keep i + 1 inside the chosen table, provided v is in 0 ..
    // 32767.
    if (v > 32735) {
        t = math_acosEnd;
        i = (v - 32736) >> 3;
        f = (v - 32736) & 7;
        shift = 3;
    } else if (v >= 30720) {
        t = math_acosFine;
        i = (v - 30720) >> 5;
        f = (v - 30720) & 31;
        shift = 5;
    } else {
        t = math_acosCoarse;
        i = v >> 9;
        f = v & 511;
        shift = 9;
    }
    // Linear interpolation between falling entries. v = 16383 gives i = 31 and f = 511: 22219 -
    // ((511 * 374) >> 9) = 22219 - 373 = 21846, about a third of 65535. The top input 32767 gives
    // 461 - 403 = 58, not 0.
    return t[i] - ((f * (t[i] - t[i + 1])) >> shift);
}

// The argument in 1/32767 units, clamped to ±32767.
static s32 math_inverseScale(float x) {
    if (x >= 1.0f) return 32767;
    // Stopping at -32767 matters: the callers negate v, and 32768 would make math_acosLookup read
    // past math_acosEnd.
    if (x <= -1.0f) return -32767;
    return (s16)math_truncToInt(x * 32767.0f);
}

float math_acos(float x) {
    s32 v = math_inverseScale(x);
    // Uses acos(-x) = π - acos(x), with 0xFFFF standing for π, so the lookup needs just the
    // non-negative half.
    u16 a = v >= 0 ? (u16)math_acosLookup(v) : (u16)(0xFFFF - math_acosLookup(-v));
    return (float)(s32)a * MATH_F(0x384910A4);  // π/65535
}

float math_asin(float x) {
    s32 v = math_inverseScale(x);
    // asin x = π/2 - acos x in the same units. At v = 0 this is 32767 - 32768 = -1, so the arcsine
    // of 0 comes out as about -0.00005 rather than 0.
    s16 a = v >= 0 ? (s16)(0x7FFF - math_acosLookup(v)) : (s16)(math_acosLookup(-v) - 0x8000);
    return (float)a * MATH_F(0x384910A4);
}

// The table index of |x| (1.0 gives 255). Arguments a little above 1 (as a
// normalised vector's components can be) and NaN take the last entry rather
// than reading past the table.
static inline u32 math_asinIndex(float scaled) {
    // The unsigned cast turns a negative truncation result into a large number, so one comparison
    // covers both ends.
    u32 i = (u32)math_truncToInt(scaled);
    return i > 255 ? 255 : i;
}

float math_asinTable(float x) {
    // Scaling by just under 256 keeps 1.0 at index 255. There is no interpolation: 0.5 takes entry
    // 127, 21657, and gives 0.519 where the arcsine is 0.524.
    u32 i = math_asinIndex(port_fabsf(x) * 255.99998f);
    float result = (float)(s32)math_asinTableData[i] * MATH_HALF_PI * (1.0f / 65536.0f);
    return x < 0.0f ? -result : result;
}

float math_asinInterpolated(float x) {
    float scaled = port_fabsf(x) * 255.99998f;
    u32 i = math_asinIndex(scaled);
    float f = scaled - (float)(s32)i;
    s32 entry = math_asinTableData[i];
    // The last entry has no successor, so 65535 stands in for a quarter turn. For |x| above 1 the
    // index is held at 255 but f exceeds 1, so the result runs on along the last segment.
    s32 next = i <= 254 ? math_asinTableData[i + 1] : 65535;
    float result = ((float)entry + (float)(next - entry) * f) * MATH_HALF_PI / 65536.0f;
    return x < 0.0f ? -result : result;
}

// The arcsine as a byte angle; negative arguments give 255 - v.
float math_asinByte(float x) {
    // The table has 65536 to a quarter turn, so shifting by 10 leaves 64 to a quarter. The last
    // entry gives 61847 >> 10 = 60, so v does not reach 64.
    s32 v = math_asinTableData[math_asinIndex(port_fabsf(x) * 255.99998f)] >> 10;
    return (float)(x < 0.0f ? 255 - v : v);
}

// P(z) and Q(z) of the arcsine's rational approximation below |x| = 0.866.
static inline float math_asinP(float z) {
    return (((MATH_F(0x3BC069E8) * z - MATH_F(0x3F107BFE)) * z + MATH_F(0x4060AF71)) * z - MATH_F(0x40CEF084)) * z +
           MATH_F(0x4067A6B9);
}
static inline float math_asinQ(float z) {
    return (((z - MATH_F(0x41308274)) * z + MATH_F(0x42146B71)) * z - MATH_F(0x42424AA8)) * z + MATH_F(0x41ADBD0A);
}

float math_asinf(float x) {
    u32 e = (math_floatBits(x) >> 23) & 0xFF;
    float a = port_fabsf(x);
    if (e >= 127) {
        if (x == 1.0f) return MATH_F(0x3FC90FD8);
        if (x == -1.0f) return -MATH_F(0x3FC90FD8);
        return 0.0f;  // |x| > 1, infinities and NaN
    }
    // Below 2^-28 the cubic term is too small to alter a float.
    if (e <= 98) return x;
    if (a < 0.5f) {
        float z = x * x;
        return x + x * z * math_asinP(z) / math_asinQ(z);
    }
    // The limit is about √3/2. For |x| from 0.5 up to it, w = 2x² - 1 runs from -0.5 to 0.5, which
    // lets the same P and Q serve again.
    if (a < MATH_F(0x3F5DB3D0)) {
        // asin x = π/4 + asin(2x² - 1)/2
        float w = 2.0f * x * x - 1.0f;
        float w2 = w * w;
        float t = w + w * w2 * math_asinP(w2) / math_asinQ(w2);
        // w depends on x² alone, so the sign of x has to be put back here.
        return x > 0.0f ? MATH_F(0x3F490FD8) + t / 2.0f : -MATH_F(0x3F490FD8) - t / 2.0f;
    }
    // asin x = π/2 - 2·asin(√((1 - x)/2))
    float z = (1.0f - a) / 2.0f;
    // Here z is at most about 0.067, a much narrower range than above, and it has its own shorter
    // pair of polynomials.
    float s = port_sqrtf(z);
    float p2 = (MATH_F(0xBF1B93CD) * z + MATH_F(0x404D7582)) * z - MATH_F(0x404BD00F);
    float q2 = ((z - MATH_F(0x41310B9F)) * z + MATH_F(0x41DEE18C)) * z - MATH_F(0x4198DC0D);
    float r = s + s * z * p2 / q2;
    return x > 0.0f ? MATH_F(0x3FC90FD8) - 2.0f * r : 2.0f * r - MATH_F(0x3FC90FD8);
}

// The angle in [0, 2π) whose sine has the sign and size of s and whose
// cosine those of c.
float math_atan2(float s, float c) {
    // This also takes s = c = 0, giving 0, so r below is not a division by zero for that input.
    if (s == 0.0f) return c < 0.0f ? MATH_PI : 0.0f;
    if (c == 0.0f) return s <= 0.0f ? MATH_THREE_HALVES_PI : MATH_HALF_PI;
    float r = port_sqrtf(s * s + c * c);
    float theta;
    // With s > c the arccosine covers the upper half turn and a negative s mirrors it. Otherwise
    // theta is the arcsine of s / r, reflected for negative c. For s = -1, c = 1 that is -π/4, and
    // adding 2π gives 7π/4.
    if (s > c) {
        theta = math_acos(c / r);
        if (s < 0.0f) theta = MATH_TWO_PI - theta;
    } else {
        theta = MATH_HALF_PI - math_acos(s / r);
        if (c < 0.0f) theta = MATH_PI - theta;
        if (theta < 0.0f) theta += MATH_TWO_PI;
    }
    return theta;
}

// ---- Byte angles ----

float math_cosByte(u32 a) {
    // The argument must be in 0 .. 256, as larger values index outside the table. Each quarter
    // mirrors or negates the first: a = 96 reads entry 32 and gives -0.7071067.
    if (a <= 64) return math_cosQuarterTable[a];
    if (a <= 128) return -math_cosQuarterTable[128 - a];
    if (a <= 192) return -math_cosQuarterTable[a - 128];
    return math_cosQuarterTable[256 - a];
}

// The mask brings the unsigned wrap-around for a < 64 back into range: a = 32 becomes 224, which
// reads entry 32.
float math_sinByte(u32 a) { return math_cosByte((a - 64) & 0xFF); }

float math_cosByteWrapped(s32 a) {
    s32 i = a & 63;
    // Odd quarters run through the table backwards. Masking also works for negative angles, so
    // callers may pass a - 64 directly.
    if (a & 64) i = 64 - i;
    s32 quadrant = a & 0xC0;
    return (quadrant == 0x00 || quadrant == 0xC0) ? math_cosQuarterTable[i] : -math_cosQuarterTable[i];
}

// ---- Wrapping and differences ----

float math_wrapRadians(float x) {
    while (x > MATH_TWO_PI) x -= MATH_TWO_PI;
    while (x < 0.0f) x += MATH_TWO_PI;
    // Exactly 2π is left alone, so the result can be either end of 0 .. 2π.
    return x;
}

float math_wrapDegrees(float x) {
    while (x > 360.0f) x -= 360.0f;
    while (x < 0.0f) x += 360.0f;
    return x;
}

void math_wrapDegreesInPlace(float* p) {
    // Unlike math_wrapDegrees, 360 becomes 0. The loops must stay in this order: a tiny negative
    // value plus 360 can round to 360, which the second loop then removes.
    float x = *p;
    while (x < 0.0f) x += 360.0f;
    while (x >= 360.0f) x -= 360.0f;
    *p = x;
}

// The maximum comes before the minimum in the arguments. Both ends are kept, and the period is max
// - min.
float math_wrapToRange(float x, float max, float min) {
    if (x > max) {
        do x -= max - min;
        while (x > max);
    }
    while (x < min) x += max - min;
    return x;
}

// The signed step from a to b.
float math_angleDiffDegrees(float a, float b) {
    // One correction of 360 is enough when a and b lie within a turn of each other. From 350 to
    // 10, d = 340 and the step is 10 - (-10) = 20. A half turn gives -180 in both directions.
    float d = a - b;
    if (d > 180.0f) return b - (a - 360.0f);
    if (d <= -180.0f) return (b - 360.0f) - a;
    return b - a;
}

s32 math_angleDiffDegreesInt(s32 a, s32 b) {
    s32 d = a - b;
    if (d > 180) return b - (a - 360);
    if (d < -179) return (b - 360) - a;
    return b - a;
}

// The result is not wrapped: from 350 to 10 with t = 0.75 gives 365.
float math_lerpAngleDegrees(float t, float from, float to) { return from + math_angleDiffDegrees(from, to) * t; }

// The unsigned angle between a and b, in [0, π].
float math_angleDiffRadians(float a, float b) {
    a = math_wrapRadians(a);
    b = math_wrapRadians(b);
    float d = port_fabsf(a - b);
    // Wrapping both angles first keeps d within one turn, so a single fold suffices: 0.1 and 6.2
    // differ by 6.1, which folds to about 0.18.
    return d > MATH_PI ? MATH_TWO_PI - d : d;
}

// Steps of 255, not 256.
s32 math_wrapByte255(s32 a) {
    while (a < 0) a = (s16)(a + 255);
    while (a > 255) a -= 255;
    // Both 0 and 255 stay as they are, while 256 becomes 1 and -1 becomes 254.
    return a;
}

// ---- Angles from vectors and vectors from angles ----

float vec_yawDegrees(const Vec3f* v) {
    float r = port_sqrtf(v->x * v->x + v->z * v->z);
    if (r == 0.0f) return 0.0f;
    // Yaw 0 faces -z and 90 faces -x. The arcsine covers just the half with z <= 0, so a positive
    // z is reflected through 180 - h.
    float h = math_asinf(-v->x / r) * MATH_RAD_TO_DEG;
    float yaw = v->z > 0.0f ? 180.0f - h : h;
    if (yaw < 0.0f) yaw += 360.0f;
    return yaw;
}

s32 vec_yawByte(const Vec3f* v) {
    float r = port_sqrtf(v->x * v->x + v->z * v->z);
    if (r == 0.0f) return 0;
    s32 b = math_truncToInt(math_asinByte(v->x / r));
    // For z > 0 the angle is mirrored about the x axis; 384 - b is 128 - b plus a full turn for
    // the negative-x bytes. For x = z = 1, b = 31 and the result is 97. Here +x is near 64, the
    // opposite sense to vec_yawDegrees.
    if (v->z > 0.0f) return b <= 63 ? 128 - b : 384 - b;
    return b;
}

void vec_toYawPitchDegrees(const Vec3f* v, float* yaw, float* pitch) {
    *yaw = math_atan2(v->x, v->z) * MATH_RAD_TO_DEG;
    // Pitch is optional. It is the angle from +y less 90, so straight up is -90 and straight down
    // is 90. Yaw 0 faces +z here, not -z as in vec_yawDegrees.
    if (pitch != nullptr)
        *pitch = math_atan2(port_sqrtf(v->z * v->z + v->x * v->x), v->y) * MATH_RAD_TO_DEG - 90.0f;
}

// Angles are in radians. Yaw 0 faces +z and a positive pitch points down, matching the signs of
// vec_toYawPitchDegrees.
void math_directionFromAngles(Vec3f* out, float yaw, float pitch, float len) {
    float sy = math_sinf(yaw), cy = math_cosf(yaw);
    float sp = math_sinf(pitch), cp = math_cosf(pitch);
    out->x = sy * cp * len;
    out->y = -sp * len;
    out->z = cy * cp * len;
}

void math_directionFromByteAngles(s32 yaw, s32 pitch, Vec3f* out, float len) {
    // The sine is the cosine a quarter turn (64) earlier; the wrapped lookup accepts the negative
    // values this can produce.
    float sy = math_cosByteWrapped(yaw - 64), cy = math_cosByteWrapped(yaw);
    float sp = math_cosByteWrapped(pitch - 64), cp = math_cosByteWrapped(pitch);
    out->x = sy * cp * len;
    out->y = -sp * len;
    out->z = cy * cp * len;
}

void math_polarXZ(float* x, float* z, float angle, float r) {
    *x = math_sinf(angle) * r;
    *z = math_cosf(angle) * r;
}

// Same layout as math_polarXZ: angle 0 lies on +z and 64 on +x.
void math_polarXZByte(s32 a, float* x, float* z, float r) {
    *x = math_cosByteWrapped(a - 64) * r;
    *z = math_cosByteWrapped(a) * r;
}

void math_rotateAroundXZDegrees(const float* p, const float* centre, float* out, float degrees) {
    float theta = degrees * MATH_DEG_TO_RAD;
    float s = math_sinf(theta), c = math_cosf(theta);
    // Both offsets are taken before out is written, so out may be the same array as p. out[1] is
    // left untouched. A positive angle turns +z towards +x.
    float dx = p[0] - centre[0], dz = p[2] - centre[2];
    out[0] = c * dx + s * dz + centre[0];
    out[2] = c * dz - s * dx + centre[2];
}
