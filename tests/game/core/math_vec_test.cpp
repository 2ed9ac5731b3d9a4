// Vectors, float and fixed-point matrices, the matrix builders, the joint
// routines and quaternions.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "game/core/math_vec.h"

namespace {

// Checks the matrix, vector and quaternion routines on small inputs whose results can be worked
// out by hand. Points are row vectors, so the translation sits in row 3 and the left factor of a
// product acts first. Fixed-point results are compared by bits or by their 16-bit halves, float
// results exactly where the arithmetic is exact and within a tolerance elsewhere. Outputs are
// often filled with a marker value beforehand, so that elements a routine leaves alone, or must
// overwrite, show up. The fixture saves and restores the global flag that tells the joint routines
// which matrix form to read.
class MathVec : public ::testing::Test {
protected:
    void SetUp() override {
        port_fpu_enable_flush_to_zero();
        savedFlag = mtx_jointMatricesFixed;
    }
    void TearDown() override { mtx_jointMatricesFixed = savedFlag; }
    u8 savedFlag = 0;
};

// The integer and fraction halves of element (row, column).
void halves(const FixedMatrix& f, int row, int column, u16* integer, u16* fraction) {
    // Two neighbouring columns share one word, the even column in the upper half. Element (3, 1)
    // is in word 3 * 2 + 0 = 6, lower half.
    int k = row * 2 + column / 2;
    bool first = (column & 1) == 0;
    *integer = (u16)(first ? f.integer[k] >> 16 : f.integer[k]);
    *fraction = (u16)(first ? f.fraction[k] >> 16 : f.fraction[k]);
}

void expect_near_matrix(const FloatMatrix& a, const FloatMatrix& b, float tolerance) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << i << "," << j;
}

// Compares all the bytes, so a difference of 1/65536 in a single element is enough to fail.
bool same_fixed(const FixedMatrix& a, const FixedMatrix& b) { return memcmp(&a, &b, sizeof a) == 0; }

// Equal element by element (-0 equals 0).
void expect_eq_matrix(const FloatMatrix& a, const FloatMatrix& b) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_EQ(a.m[i][j], b.m[i][j]) << i << "," << j;
}

// Used with a marker value to reveal which elements a routine writes, or with 0 as a blank matrix.
FloatMatrix filled(float v) {
    FloatMatrix m;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) m.m[i][j] = v;
    return m;
}

TEST_F(MathVec, FixedLayoutPacksTwoElementsAWord) {
    FloatMatrix m = filled(0.0f);
    m.m[0][0] = 1.5f;
    m.m[0][1] = -1.5f;
    m.m[1][2] = 2.25f;
    m.m[3][3] = -0.0000152587890625f;  // -1/65536
    FixedMatrix f;
    mtx_toFixed(&m, &f);
    // 1.5 is 0x00018000 and -1.5 is 0xFFFE8000. The integer halves 0001 and FFFE make up this
    // word, and the two fractions 8000 the word in the other array.
    EXPECT_EQ(f.integer[0], 0x0001FFFEu);
    EXPECT_EQ(f.fraction[0], 0x80008000u);
    // Element (1, 2) has an even column, so 2.25 fills the upper halves of word 3.
    EXPECT_EQ(f.integer[3], 0x00020000u);
    EXPECT_EQ(f.fraction[3], 0x40000000u);
    // The smallest negative step is 0xFFFFFFFF, so both of its halves are all ones.
    EXPECT_EQ(f.integer[7], 0x0000FFFFu);
    EXPECT_EQ(f.fraction[7], 0x0000FFFFu);
    for (int k : {1, 2, 4, 5, 6}) {
        EXPECT_EQ(f.integer[k], 0u) << k;
        EXPECT_EQ(f.fraction[k], 0u) << k;
    }

    FixedMatrix id, fromFloat;
    mtx_identityFixed(&id);
    // The eight integer words come first and the eight fraction words after them. The ones of rows
    // 0 and 2 sit in upper halves, those of rows 1 and 3 in lower halves.
    const u32 words[16] = {0x00010000, 0, 1, 0, 0, 0x00010000, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(&id, words, 64), 0);
    mtx_identityFixedFromFloat(&fromFloat);
    EXPECT_TRUE(same_fixed(id, fromFloat));
}

TEST_F(MathVec, ElementConversionRoundsOrTruncates) {
    struct Case {
        float value;
        u16 roundedInt, roundedFrac, truncInt, truncFrac;
    };
    // One step of the fixed-point format.
    const float u = 1.0f / 65536;
    // Ties go to the even neighbour when rounding: 0.5 steps become 0, while 1.5 and 2.5 both
    // become 2. Truncation goes toward zero, so -0.75 steps become 0 where rounding gives -1.
    // Whatever does not fit into 32 bits, and NaN too, becomes 0x7FFFFFFF whatever its sign.
    const Case cases[] = {
        {1.5f, 0x0001, 0x8000, 0x0001, 0x8000},
        {-1.5f, 0xFFFE, 0x8000, 0xFFFE, 0x8000},
        {0.5f * u, 0, 0, 0, 0},                     // ties to even
        {1.5f * u, 0, 2, 0, 1},
        {2.5f * u, 0, 2, 0, 2},
        {-0.75f * u, 0xFFFF, 0xFFFF, 0, 0},
        {-32768.0f, 0x8000, 0, 0x8000, 0},          // -2^31 itself converts
        {40000.0f, 0x7FFF, 0xFFFF, 0x7FFF, 0xFFFF}, // out of range
        {-40000.0f, 0x7FFF, 0xFFFF, 0x7FFF, 0xFFFF},
        {NAN, 0x7FFF, 0xFFFF, 0x7FFF, 0xFFFF},
        {INFINITY, 0x7FFF, 0xFFFF, 0x7FFF, 0xFFFF},
        {-INFINITY, 0x7FFF, 0xFFFF, 0x7FFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        // In a first (upper-half) and a second (lower-half) position.
        for (int column : {2, 3}) {
            FloatMatrix m = filled(0.0f);
            m.m[1][column] = c.value;
            FixedMatrix r, t;
            mtx_toFixed(&m, &r);
            mtx_toFixedTruncated(&m, &t);
            u16 i, f;
            halves(r, 1, column, &i, &f);
            EXPECT_EQ(i, c.roundedInt) << c.value;
            EXPECT_EQ(f, c.roundedFrac) << c.value;
            halves(t, 1, column, &i, &f);
            EXPECT_EQ(i, c.truncInt) << c.value;
            EXPECT_EQ(f, c.truncFrac) << c.value;
        }
    }
    // The single-element functions must follow the same two modes as the whole-matrix conversions.
    EXPECT_EQ(mtx_elementRounded(1.5f / 65536), 2);
    EXPECT_EQ(mtx_elementTruncated(1.5f / 65536), 1);
}

TEST_F(MathVec, FixedRoundTripsAndTranslations) {
    const float u = 1.0f / 65536;
    // Multiples of 1/65536 that a float holds exactly.
    const float values[16] = {1.0f,  -3.25f, 255.0f + u, -u,    0.0f,  32767.5f, -32768.0f, 0.5f,
                              7 * u, -7 * u, 100.125f,   -0.75f, 2.75f, -1.25f,   0.0f,      1.0f};
    // 255 + 1/65536 needs 24 significant bits, just what a float has.
    FloatMatrix m, back;
    memcpy(m.m, values, 64);
    FixedMatrix r, t;
    mtx_toFixed(&m, &r);
    mtx_toFixedTruncated(&m, &t);
    // No value has anything left below 1/65536, so rounding and truncating must produce the same
    // words.
    EXPECT_TRUE(same_fixed(r, t));
    mtx_fixedToFloat(&back, &r);
    // The bit comparison also makes sure that a zero does not come back as -0.
    EXPECT_EQ(memcmp(&back, &m, 64), 0);

    // Row 3 is (2.75, -1.25, 0): the fraction half 0xC000 counts as +0.75.
    Vec3f out;
    mtx_getFixedTranslation(&out, &r);
    EXPECT_EQ(out.x, 2.75f);
    EXPECT_EQ(out.y, -1.25f);
    EXPECT_EQ(out.z, 0.0f);

    // Matrix n of an array, read in the form the flag says.
    FixedMatrix fixedPair[2];
    mtx_identityFixed(&fixedPair[0]);
    // The matrix under test is placed at index 1, so a wrong stride or an ignored index would read
    // the identity.
    fixedPair[1] = r;
    mtx_jointMatricesFixed = 1;
    mtx_getTranslation(fixedPair, 1, &out);
    EXPECT_EQ(out.x, 2.75f);
    EXPECT_EQ(out.y, -1.25f);
    FloatMatrix floatPair[2];
    mtx_translation(&floatPair[0], 1, 2, 3);
    mtx_translation(&floatPair[1], 4, 5, 6);
    // The routine receives only an untyped pointer, so the flag must be switched together with the
    // kind of array.
    mtx_jointMatricesFixed = 0;
    mtx_getTranslation(floatPair, 1, &out);
    EXPECT_EQ(out.x, 4.0f);
    EXPECT_EQ(out.z, 6.0f);
}

TEST_F(MathVec, ArrayConversionInPlaceIgnoresColumn3) {
    FloatMatrix array[2];
    mtx_rotationDegrees(&array[0], 10, 20, 30);
    mtx_translation(&array[1], 1.5f, -2.5f, 3.0f);
    for (FloatMatrix& m : array)
        for (int i = 0; i < 4; i++) m.m[i][3] = 99.0f;  // not read
    FixedMatrix expected[2];
    for (int n = 0; n < 2; n++) {
        // The expected result is built from a copy whose last column is 0, 0, 0, 1, since the
        // conversion supplies those values itself. It has to be made first, because the conversion
        // overwrites its source.
        FloatMatrix clean = array[n];
        clean.m[0][3] = clean.m[1][3] = clean.m[2][3] = 0.0f;
        clean.m[3][3] = 1.0f;
        mtx_toFixed(&clean, &expected[n]);
    }
    // Both matrix forms take 64 bytes, so each result fits exactly where its source was.
    mtx_arrayToFixedInPlace(array, 2);
    EXPECT_EQ(memcmp(array, expected, sizeof expected), 0);
}

// Each fixed builder converts in its own mode: 1.00001 x 65536 = 65536.655.
TEST_F(MathVec, FixedBuildersUseTheirConversion) {
    // The product lies between two steps, so the lowest fraction bit tells the modes apart:
    // truncated it is 0, rounded it is 1.
    const float k = 1.00001f;
    u16 i, f;
    FixedMatrix m;
    mtx_translationFixed(&m, k, 0, 0);
    halves(m, 3, 0, &i, &f);
    EXPECT_EQ(f, 0) << "truncated";
    mtx_scaleFixed(&m, k, 1, 1);
    halves(m, 0, 0, &i, &f);
    EXPECT_EQ(f, 0) << "truncated";
    mtx_fixedFromRotTrans(&m, 0, 0, 0, k, 0, 0);
    halves(m, 3, 0, &i, &f);
    EXPECT_EQ(f, 1) << "rounded";
    mtx_fixedFromRotScaleTrans(&m, 0, 0, 0, k, 1, 1, 0, 0, 0);
    halves(m, 0, 0, &i, &f);
    EXPECT_EQ(f, 1) << "rounded";
    mtx_fixedFromRotRowScale(&m, k, 1, 0, 0, 0, 0, 0, 0);
    halves(m, 2, 2, &i, &f);
    EXPECT_EQ(f, 1) << "rounded";
    // Element (2, 3) is minus the scale. -65536.655 rounds to -65537, which is 0xFFFEFFFF, so both
    // halves are checked.
    mtx_perspectiveFixed(&m, nullptr, 90, 90, 10, 100, k);
    halves(m, 2, 3, &i, &f);
    EXPECT_EQ(i, 0xFFFE);
    EXPECT_EQ(f, 0xFFFF) << "rounded: -65537";
    // The box is 3 wide, so the first element is 2/3, or 43690.67 steps. Rounding would give
    // 43691.
    mtx_orthoFixed(&m, 0, 3, 0, 3, 1, 4, 1.0f);
    halves(m, 0, 0, &i, &f);
    EXPECT_EQ(f, 43690) << "truncated 2/3";
    mtx_rotationAxisFixed(&m, 0.0f, 0, 0, 1);
    FixedMatrix id;
    mtx_identityFixed(&id);
    EXPECT_TRUE(same_fixed(m, id));

    // Products go through float and come back truncated.
    FixedMatrix a, b, out;
    // These values are exact in fixed point, so the truncation after the product loses nothing and
    // the result can be compared by bits.
    mtx_translationFixed(&a, 1.25f, -2.0f, 3.0f);
    mtx_multiplyFixed(&id, &a, &out);
    EXPECT_TRUE(same_fixed(out, a));
    mtx_scaleFixed(&b, 2.0f, 2.0f, 2.0f);
    // The translation acts first and is then scaled with everything else: (1.25, -2, 3) becomes
    // (2.5, -4, 6).
    mtx_multiplyFixed(&a, &b, &out);
    Vec3f t;
    mtx_getFixedTranslation(&t, &out);
    EXPECT_EQ(t.x, 2.5f);
    EXPECT_EQ(t.y, -4.0f);
    EXPECT_EQ(t.z, 6.0f);

    // Separate column and row scales, rows 0 and 2 by a, row 1 by b.
    mtx_fixedFromRotAxisScale(&m, 2.0f, 3.0f, 0, 0, 0, 5.0f, 7.0f, 11.0f, 1, 2, 3);
    FloatMatrix back;
    mtx_fixedToFloat(&back, &m);
    // With no rotation the diagonal shows each column scale times its row scale: 5 * 2, 7 * 3 and
    // 11 * 2.
    EXPECT_EQ(back.m[0][0], 10.0f);
    EXPECT_EQ(back.m[1][1], 21.0f);
    EXPECT_EQ(back.m[2][2], 22.0f);
    EXPECT_EQ(back.m[3][2], 3.0f);
    EXPECT_EQ(back.m[3][3], 1.0f);
}

TEST_F(MathVec, RotationsAndScales) {
    // Zero angles are exact: the game's cosine of 0 is 1.
    FloatMatrix m, id;
    mtx_identity(&id);
    mtx_rotationDegrees(&m, 0, 0, 0);
    // Compared by value, so zeros of either sign are accepted.
    expect_eq_matrix(m, id);
    mtx_setIdentity(&m);
    EXPECT_EQ(memcmp(&m, &id, 64), 0);

    // Rotations about one axis; the x axis turns toward y for z = 90.
    float x, y, z;
    mtx_rotationDegrees(&m, 0, 0, 90);
    mtx_transformPoint(&m, &x, &y, &z, 1, 0, 0);
    EXPECT_NEAR(x, 0.0f, 1e-6);
    EXPECT_NEAR(y, 1.0f, 1e-6);
    EXPECT_NEAR(z, 0.0f, 1e-6);
    // One angle at a time, so that the result can also be compared with the routine that turns
    // about a given axis.
    const float single[][3] = {{37, 0, 0}, {0, -52, 0}, {0, 0, 133}};
    for (const auto& a : single) {
        FloatMatrix r, s, axis;
        mtx_rotationDegrees(&r, a[0], a[1], a[2]);
        // The marker shows what the routine leaves alone: row 3 and column 3 must still hold 5.
        s = filled(5.0f);
        mtx_setRotationScaleDegrees(&s, a[0], a[1], a[2], 1, 1, 1);
        EXPECT_EQ(s.m[3][0], 5.0f);  // only the upper 3x3 is written
        EXPECT_EQ(s.m[0][3], 5.0f);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) EXPECT_NEAR(s.m[i][j], r.m[i][j], 1e-6);
        // The index of the one angle that is not zero, which is also the axis to pass on.
        int k = a[0] != 0 ? 0 : a[1] != 0 ? 1 : 2;
        // The axis is given with length 3. The result must still be a pure rotation, so its length
        // may not matter.
        mtx_rotationAxisDegrees(&axis, a[k], k == 0 ? 3.0f : 0.0f, k == 1 ? 3.0f : 0.0f, k == 2 ? 3.0f : 0.0f);
        expect_near_matrix(axis, r, 2e-6);
    }
    // Any rotation is orthonormal.
    mtx_rotationDegrees(&m, 25, -140, 310);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            // Dot product of rows i and j: 1 for a row with itself, 0 for two different rows.
            float d = m.m[i][0] * m.m[j][0] + m.m[i][1] * m.m[j][1] + m.m[i][2] * m.m[j][2];
            EXPECT_NEAR(d, i == j ? 1.0f : 0.0f, 1e-6);
        }

    mtx_fromRotScaleDegreesTrans(&m, 0, 0, 0, 2, 3, 4, 5, 6, 7);
    FloatMatrix expected = filled(0.0f);
    expected.m[0][0] = 2, expected.m[1][1] = 3, expected.m[2][2] = 4;
    expected.m[3][0] = 5, expected.m[3][1] = 6, expected.m[3][2] = 7, expected.m[3][3] = 1;
    expect_eq_matrix(m, expected);
    // This builder takes only two scales: 2 for rows 0 and 2, and 3 for row 1. Only element (2, 2)
    // changes against the matrix before.
    mtx_fromRotScaleTrans(&m, 2, 3, 0, 0, 0, 5, 6, 7);
    expected.m[2][2] = 2;
    expect_eq_matrix(m, expected);
    // The scales multiply what the matrix already holds (2 * 0.5, 3 * 1, 2 * 2), while the
    // translation is replaced: y becomes -2, not 6 - 2.
    mtx_scaleAxesSetTranslation(&m, 0.5f, 1.0f, 2.0f, -1, -2, -3);
    EXPECT_EQ(m.m[0][0], 1.0f);
    EXPECT_EQ(m.m[1][1], 3.0f);
    EXPECT_EQ(m.m[2][2], 4.0f);
    EXPECT_EQ(m.m[3][1], -2.0f);

    // Moving along the matrix's own x axis, which points along world y.
    mtx_rotationDegrees(&m, 0, 0, 90);
    // The step of 2 is taken along row 0, which is (0, 1, 0) after the quarter turn, so it ends up
    // in y.
    mtx_translateLocal(&m, 2, 0, 0);
    EXPECT_NEAR(m.m[3][0], 0.0f, 1e-6);
    EXPECT_NEAR(m.m[3][1], 2.0f, 1e-6);
}

TEST_F(MathVec, ProductsTransformsAndInverses) {
    FloatMatrix t, s, ts, a;
    mtx_translation(&t, 1, 2, 3);
    mtx_scale(&s, 2, 2, 2);
    // The left matrix acts first, so the point is moved and then scaled: (1 + 1) * 2 = 4.
    mtx_multiply(&t, &s, &ts);
    float x, y, z, w;
    mtx_transformPoint(&ts, &x, &y, &z, 1, 1, 1);  // (p + t)·2
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(y, 6.0f);
    EXPECT_EQ(z, 8.0f);
    a = t;
    mtx_product(&a, &s, &a);  // out may be an input
    EXPECT_EQ(memcmp(&a, &ts, 64), 0);
    Vec3f p = {1, 1, 1};
    // The point is input and output at once, so all three coordinates must be read before the
    // first is written.
    mtx_applyToPoint(&ts, &p, &p);
    EXPECT_EQ(p.x, 4.0f);
    EXPECT_EQ(p.z, 8.0f);

    FloatMatrix proj;
    mtx_perspective(&proj, nullptr, 60, 80, 10, 1000, 1.0f);
    mtx_transformPointW(&proj, &x, &y, &z, 0, 0, -5, &w);
    // The fourth coordinate is minus z times the scale, so a point 5 units ahead on the -z side
    // gives +5.
    EXPECT_EQ(w, 5.0f);

    // An affine matrix times its inverse.
    FloatMatrix m, inv, check, id;
    // Three different scales, a rotation about all the axes and a translation, so that a mistake
    // in any part of the inverse shows in the product.
    mtx_fromRotScaleDegreesTrans(&m, 30, 40, -75, 2, 0.5f, 3, 10, -20, 30);
    mtx_invert3x3(&m, &inv);
    mtx_multiply(&m, &inv, &check);
    mtx_identity(&id);
    expect_near_matrix(check, id, 2e-5);
    mtx_invert3x3(&m, &m);  // in place
    // Inverting in place must give the same bits as inverting into another matrix.
    EXPECT_EQ(memcmp(&m, &inv, 64), 0);

    // Points through a pose: rotation in degrees, 16-bit position.
    PoseRecord pose = {{0, 0, 90}, {10, 20, -30}};
    // The quarter turn about z takes (1, 0, 0) to (0, 1, 0), and adding the position gives (10,
    // 21, -30). The second point lies on the axis and is only moved, to z = 2 - 30 = -28.
    Vec3f in[2] = {{1, 0, 0}, {0, 0, 2}}, out[2];
    mtx_transformPointArrayByPose(&pose, in, out, 2);
    EXPECT_NEAR(out[0].x, 10.0f, 1e-5);
    EXPECT_NEAR(out[0].y, 21.0f, 1e-5);
    EXPECT_NEAR(out[1].z, -28.0f, 1e-5);
    // The pointer form gets the points in reverse order, so its results must match the array form
    // crosswise.
    const Vec3f* ins[2] = {&in[1], &in[0]};
    Vec3f o0, o1;
    Vec3f* outs[2] = {&o0, &o1};
    mtx_transformPointsByPose(&pose, ins, outs, 2);
    EXPECT_EQ(memcmp(&o0, &out[1], 12), 0);
    EXPECT_EQ(memcmp(&o1, &out[0], 12), 0);
}

TEST_F(MathVec, ProjectionsAndCameras) {
    struct Norm {
        float near, far;
        u16 norm;
    };
    // The factor is 131072 / (near + far) with the fraction dropped: 131072 / 1010 gives 129, and
    // 131072 / 2.5 gives 52428. Sums up to 2 give 0xFFFF, and a sum of 200000, which would give 0,
    // is raised to 1.
    const Norm norms[] = {{1, 1, 0xFFFF}, {0.5f, 1.5f, 0xFFFF}, {1, 199999, 1}, {10, 1000, 129}, {1, 1.5f, 52428}};
    for (const Norm& c : norms) {
        FloatMatrix m;
        // Starts with a value that none of the cases expects, so a call that leaves it unwritten
        // fails.
        u16 norm = 0x1234;
        mtx_perspective(&m, &norm, 60, 60, c.near, c.far, 1.0f);
        EXPECT_EQ(norm, c.norm) << c.near << " " << c.far;
    }
    FloatMatrix m;
    std::fill(&m.m[0][0], &m.m[0][0] + 16, 7.0f);  // what the matrix held before is all replaced
    mtx_perspective(&m, nullptr, 90, 90, 10, 30, 2.0f);
    EXPECT_NEAR(m.m[0][0], 2.0f, 1e-5);  // cot 45° x scale
    EXPECT_NEAR(m.m[1][1], 2.0f, 1e-5);
    // (near + far) / (near - far) is 40 / -20 = -2, and the scale of 2 makes it -4.
    EXPECT_EQ(m.m[2][2], 2.0f * (40.0f / -20.0f));
    EXPECT_EQ(m.m[2][3], -2.0f);
    EXPECT_EQ(m.m[3][2], 2.0f * (2.0f * 10.0f * 30.0f / -20.0f));
    EXPECT_EQ(m.m[3][3], 0.0f);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            if (i != j && !(i == 2 && j == 3) && !(i == 3 && j == 2)) EXPECT_EQ(m.m[i][j], 0.0f) << i << j;

    // The box's corners go to the cube's.
    float x, y, z;
    mtx_ortho(&m, -4, 12, 2, 10, 1, 9, 1.0f);
    // The view looks along -z, so the near distance 1 is z = -1 and maps to -1, while the far
    // distance 9 is z = -9 and maps to 1.
    mtx_transformPoint(&m, &x, &y, &z, -4, 2, -1);
    EXPECT_EQ(x, -1.0f);
    EXPECT_EQ(y, -1.0f);
    EXPECT_EQ(z, -1.0f);
    mtx_transformPoint(&m, &x, &y, &z, 12, 10, -9);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 1.0f);
    EXPECT_EQ(z, 1.0f);

    // A camera on +z looking at the origin keeps the world's axes.
    mtx_lookAt(&m, 0, 0, 5, 0, 0, 0, 0, 1, 0);
    FloatMatrix expected;
    // The eye position appears in row 3 as +5, not as the -5 of a matrix that moves the world in
    // front of the camera.
    mtx_translation(&expected, 0, 0, 5);
    expect_eq_matrix(m, expected);
    std::fill(&m.m[0][0], &m.m[0][0] + 16, 7.0f);
    mtx_lookAt(&m, 3, 4, 0, 0, 0, 0, 0, 0, 1);
    // Row 2 points from the target back to the eye: (3, 4, 0) divided by its length 5.
    EXPECT_NEAR(m.m[2][0], 0.6f, 1e-6);
    EXPECT_NEAR(m.m[2][1], 0.8f, 1e-6);
    for (int i = 0; i < 3; i++) EXPECT_EQ(m.m[i][3], 0.0f);

    // An object at p facing +z from p is the identity moved to p.
    FixedMatrix f, id;
    mtx_lookAtFixed(&f, 1, 1, 1, 1, 1, 1, 2, 3, 1, 2, 13);
    // Despite its name, id holds the translation to (1, 2, 3) here.
    mtx_translationFixed(&id, 1, 2, 3);
    EXPECT_TRUE(same_fixed(f, id));
    // Facing +x with scales: rows 0 and 2 by a, row 1 by b, columns by c.
    mtx_lookAtFixed(&f, 2, 3, 5, 7, 11, 0, 0, 0, 4, 0, 0);
    FloatMatrix back;
    mtx_fixedToFloat(&back, &f);
    // Each element is the direction's component times its column scale and its row scale. The
    // columns have 5, 7 and 11, and the rows 2, 3 and 2.
    EXPECT_EQ(back.m[0][2], -11.0f * 2);  // u = (0, 0, -1)
    EXPECT_EQ(back.m[1][1], 7.0f * 3);    // v = (0, 1, 0)
    EXPECT_EQ(back.m[2][0], 5.0f * 2);    // d = (1, 0, 0)
    EXPECT_EQ(back.m[0][0], 0.0f);

    // The fourth coordinate of a projected point: the point against column 3.
    FloatMatrix p;
    mtx_identity(&p);
    p.m[0][3] = 1, p.m[1][3] = 2, p.m[2][3] = 3, p.m[3][3] = 4;
    float w = 0;
    mtx_transformPointW(&p, &x, &y, &z, 5, 6, 7, &w);
    // 5 * 1 + 6 * 2 + 7 * 3 + 4 = 42. x stays 5, so the coordinates are not divided by the fourth
    // one.
    EXPECT_EQ(w, 5.0f + 12.0f + 21.0f + 4.0f);
    EXPECT_EQ(x, 5.0f);
}

TEST_F(MathVec, JointPointsToTheWorld) {
    FloatMatrix joint;
    // A quarter turn about z with unit scales: the offset (2, 0, 0) becomes (0, 2, 0) and lands at
    // (100, 202, 300).
    mtx_fromRotScaleTrans(&joint, 1, 1, 0, 0, 90, 100, 200, 300);
    FixedMatrix fixedJoint;
    mtx_toFixed(&joint, &fixedJoint);
    const Vec3f offset = {2, 0, 0}, zero = {0, 0, 0};

    for (u8 flag : {0, 1}) {
        mtx_jointMatricesFixed = flag;
        // The pointer carries no type, so it must be chosen to match the flag that was just set.
        const void* m = flag ? (const void*)&fixedJoint : (const void*)&joint;
        Vec3f out;
        mtx_localToWorld(&offset, &out, m);
        EXPECT_NEAR(out.x, 100.0f, 1e-4) << (int)flag;
        EXPECT_NEAR(out.y, 202.0f, 1e-4) << (int)flag;
        EXPECT_NEAR(out.z, 300.0f, 1e-4) << (int)flag;
        // The routine leaves a record of its last call in globals: a stage that is 0 once it has
        // returned, the low 32 bits of the matrix address and a copy of the offset.
        EXPECT_EQ(mtx_localToWorldStage, 0u);
        EXPECT_EQ(mtx_localToWorldMatrix, (u32)(uintptr_t)m);
        EXPECT_EQ(memcmp(&mtx_localToWorldOffset, &offset, 12), 0);
        // No offset, or a zero one: the joint's own position.
        mtx_localToWorld(nullptr, &out, m);
        // Exact, because no rotation enters the result and row 3 is returned as it is.
        EXPECT_EQ(out.y, 200.0f);
        mtx_localToWorld(&zero, &out, m);
        EXPECT_EQ(out.z, 300.0f);

        // Null and zero offsets are mixed with a real one, so each entry has to be handled by
        // itself.
        const Vec3f* offsets[3] = {&offset, nullptr, &zero};
        Vec3f o[3];
        Vec3f* outs[3] = {&o[0], &o[1], &o[2]};
        mtx_localToWorldMany(offsets, outs, m, 3);
        EXPECT_NEAR(o[0].y, 202.0f, 1e-4);
        EXPECT_EQ(o[1].x, 100.0f);
        EXPECT_EQ(o[2].z, 300.0f);
    }
}

TEST_F(MathVec, VectorOperations) {
    Vec3f a = {1, 2, 3}, b = {4, -5, 6}, out;
    vec_add(&a, &b, &out);
    EXPECT_EQ(out.y, -3.0f);
    vec_subtract(&a, &b, &out);
    EXPECT_EQ(out.x, -3.0f);
    vec_difference(&a, &b, &out);  // b - a
    EXPECT_EQ(out.x, 3.0f);
    vec_scale(&a, &out, 2);
    EXPECT_EQ(out.z, 6.0f);
    EXPECT_EQ(vec_dot(&a, &b), 12.0f);
    EXPECT_EQ(vec_dotProduct(&a, &b), 12.0f);
    Vec3f c = a;
    vec_cross(&c, &b, &c);  // out may be an input
    // 2 * 6 - 3 * -5 = 27, 3 * 4 - 1 * 6 = 6 and 1 * -5 - 2 * 4 = -13. Writing x into c early
    // would spoil the other two.
    EXPECT_EQ(c.x, 27.0f);
    EXPECT_EQ(c.y, 6.0f);
    EXPECT_EQ(c.z, -13.0f);
    vec_crossProduct(&a, &b, &out);
    EXPECT_EQ(memcmp(&out, &c, 12), 0);
    Vec3f v345 = {3, 4, 0};
    EXPECT_EQ(vec_length(&v345), 5.0f);
    EXPECT_EQ(vec_magnitude(&v345), 5.0f);

    // Normalising: a zero vector writes nothing.
    Vec3f zero = {0, 0, 0}, dst = {7, 7, 7};
    // Markers: after the zero vector, the return value 0 is the only result, and both of these
    // must still be -1.
    float len = -1, inv = -1;
    EXPECT_EQ(vec_normalize(&zero, &dst, &len, &inv), 0);
    EXPECT_EQ(dst.x, 7.0f);
    EXPECT_EQ(len, -1.0f);
    EXPECT_EQ(inv, -1.0f);
    EXPECT_EQ(vec_normalize(&v345, &dst, &len, &inv), 1);
    EXPECT_EQ(len, 5.0f);
    EXPECT_EQ(inv, 0.2f);
    // The components are multiplied by the inverse length, not divided by the length, which can
    // differ in the last bit.
    EXPECT_EQ(dst.x, 3.0f * 0.2f);
    // The length and its inverse are optional outputs.
    EXPECT_EQ(vec_normalize(&v345, &dst, nullptr, nullptr), 1);
    vec_normalizeCopy(&zero, &dst);
    // Unlike vec_normalize, the copying form does write for a zero vector: the 7s and later values
    // are replaced by zeros.
    EXPECT_EQ(dst.x, 0.0f);
    EXPECT_EQ(dst.y, 0.0f);
    vec_normalizeCopy(&v345, &dst);
    EXPECT_EQ(dst.y, 0.8f);
    Vec3f from = {1, 1, 1}, to = {1, 1, -9};
    vec_directionTo(&from, &to, &dst);
    EXPECT_EQ(dst.z, -1.0f);
    float x = 0, y = 3, z = 4;
    vec_normalizeInPlace3(&x, &y, &z);
    EXPECT_NEAR(y, 0.6f, 1e-7);

    struct Approx {
        s32 x, y, z, length;
    };
    // The length is the largest part plus 11/32 of the middle one and a share of the smallest, in
    // whole numbers. For 3, 4, 0 that is 4 + 33 / 32 = 5. For 10, 10, 10 it is 10 + 3 + 2 = 15,
    // where the true length is 17.3.
    const Approx lengths[] = {{3, -4, 0, 5}, {10, 10, 10, 15}, {0, 0, -7, 7}, {-100, 1, 50, 100 + 0 + 550 / 32}};
    for (const Approx& c : lengths) EXPECT_EQ(math_approxLength3i(c.x, c.y, c.z), c.length);
    // The results are the two distances added, less half the smaller one rounded down: 3 + 4 - 1 =
    // 6, and 3 + 8 - 1 = 10.
    EXPECT_EQ(math_approxDistance2i(0, 0, 3, 4), 6);
    EXPECT_EQ(math_approxDistance2i(5, 5, 2, -3), 10);
    EXPECT_EQ(math_approxDistance2i(-7, 0, 0, 0), 7);
}

TEST_F(MathVec, PerpendicularBases) {
    Vec3f e1 = {9, 9, 9}, e2 = {9, 9, 9}, zero = {0, 0, 0};
    EXPECT_EQ(vec_perpendicularBasis(&zero, &e1, &e2), 0);
    // A zero vector has no perpendicular directions; the routine returns 0 and the 9 stays in
    // place.
    EXPECT_EQ(e1.x, 9.0f);

    struct Axis {
        Vec3f v, e1, e2;
    };
    // A vector along an axis gets the two other axes, always positive, whatever its own sign or
    // length. The bit comparison leaves no room for a -0.
    const Axis axes[] = {{{-2, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                         {{0, 5, 0}, {1, 0, 0}, {0, 0, 1}},
                         {{0, 0, 0.5f}, {1, 0, 0}, {0, 1, 0}}};
    for (const Axis& c : axes) {
        EXPECT_EQ(vec_perpendicularBasis(&c.v, &e1, &e2), 1);
        EXPECT_EQ(memcmp(&e1, &c.e1, 12), 0);
        EXPECT_EQ(memcmp(&e2, &c.e2, 12), 0);
    }
    // Vectors with one zero component are included, since they lie between the axis cases and the
    // fully general one.
    const Vec3f general[] = {{1, 2, 3}, {1, 3, 0}, {0, 1, 1}, {-4, 0, 2}, {0.3f, -7, 0.01f}};
    for (const Vec3f& v : general) {
        EXPECT_EQ(vec_perpendicularBasis(&v, &e1, &e2), 1);
        float lv = vec_length(&v);
        // v is not a unit vector, so the dot product is divided by its length to keep one
        // tolerance for all the inputs.
        EXPECT_NEAR(vec_dot(&e1, &v) / lv, 0.0f, 1e-6) << v.x << " " << v.y << " " << v.z;
        EXPECT_NEAR(vec_dot(&e2, &v) / lv, 0.0f, 1e-6);
        EXPECT_NEAR(vec_dot(&e1, &e2), 0.0f, 1e-6);
        EXPECT_NEAR(vec_length(&e1), 1.0f, 1e-6);
        EXPECT_NEAR(vec_length(&e2), 1.0f, 1e-6);
    }
}

TEST_F(MathVec, QuaternionsAndSlerp) {
    FloatMatrix m;
    Quaternion q;
    mtx_identity(&m);
    quat_fromMatrix(&m, &q);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    // Half a turn about y: trace + 1 = 0, the largest diagonal is y's.
    m.m[0][0] = -1, m.m[2][2] = -1;
    // With w = 0 the other components cannot be found by dividing by w, so this case needs the
    // branch for the largest diagonal element.
    quat_fromMatrix(&m, &q);
    EXPECT_EQ(q.w, 0.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 1.0f);
    EXPECT_EQ(q.z, 0.0f);

    // To a matrix and back; row 3's first three elements stay.
    const Quaternion qs[] = {{0.5f, 0.5f, 0.5f, 0.5f}, {0.9f, 0.1f, -0.3f, 0.2f}, {0.05f, 0.7f, 0.1f, -0.7f},
                             {0.1f, -0.2f, 0.95f, 0.1f}};
    for (const Quaternion& in : qs) {
        float n = std::sqrt(in.w * in.w + in.x * in.x + in.y * in.y + in.z * in.z);
        // The components are in the order w, x, y, z. The matrix is the same for any length, so
        // the way back yields the unit quaternion and not the input.
        Quaternion unit = {in.w / n, in.x / n, in.y / n, in.z / n}, back;
        m = filled(8.0f);
        quat_toMatrix(&in, &m);  // any length: s = 2/|q|²
        EXPECT_EQ(m.m[3][0], 8.0f);
        EXPECT_EQ(m.m[0][3], 0.0f);
        EXPECT_EQ(m.m[3][3], 1.0f);
        quat_fromMatrix(&m, &back);
        // A quaternion and its negative describe the same rotation, so the one read back may have
        // the opposite sign. Without this step the comparison could fail on a correct result.
        quat_alignSign(&unit, &back);
        // Just above the first branch's bound (w = 0.05) 1/s magnifies the
        // matrix's rounding.
        EXPECT_NEAR(back.w, unit.w, 3e-5);
        EXPECT_NEAR(back.x, unit.x, 3e-5);
        EXPECT_NEAR(back.y, unit.y, 3e-5);
        EXPECT_NEAR(back.z, unit.z, 3e-5);
    }
    Quaternion a = {1, 0, 0, 0}, b = {-0.5f, 0.5f, 0.5f, 0.5f};
    // The dot product is -0.5, so the second quaternion is negated. On the second call it is +0.5
    // and nothing changes.
    quat_alignSign(&a, &b);
    EXPECT_EQ(b.w, 0.5f);
    EXPECT_EQ(b.x, -0.5f);
    quat_alignSign(&a, &b);
    EXPECT_EQ(b.w, 0.5f);

    // A quarter turn about z: the ends and the middle.
    const float h = std::sqrt(0.5f);
    // A quaternion holds half the angle: cos 45° and sin 45° make a turn of 90 degrees about z.
    Quaternion from = {1, 0, 0, 0}, to = {h, 0, 0, h}, out;
    quat_slerp(&from, &to, &out, 0.0f);
    // At t = 0 the start must come back bit for bit, while the far end is only met within a
    // tolerance.
    EXPECT_EQ(memcmp(&out, &from, 16), 0);
    quat_slerp(&from, &to, &out, 1.0f);
    EXPECT_NEAR(out.w, h, 2e-4);
    EXPECT_NEAR(out.z, h, 2e-4);
    quat_slerp(&from, &to, &out, 0.5f);
    // Halfway is a turn of 45 degrees, whose half angle is π/8.
    EXPECT_NEAR(out.w, std::cos(M_PI / 8), 2e-4);
    EXPECT_NEAR(out.z, std::sin(M_PI / 8), 2e-4);
    EXPECT_EQ(out.x, 0.0f);
    // Equal and opposite ends blend linearly: a comes back exactly.
    Quaternion q2 = {0.5f, -0.5f, 0.5f, 0.5f}, minus = {-0.5f, 0.5f, -0.5f, -0.5f};
    for (float t : {0.0f, 0.25f, 0.5f}) {
        quat_slerp(&q2, &q2, &out, t);
        EXPECT_EQ(memcmp(&out, &q2, 16), 0) << t;
        // minus is the same rotation as q2 with all signs flipped. Blending without turning the
        // sign first would shrink toward zero and reach it at t = 0.5.
        quat_slerp(&q2, &minus, &out, t);
        EXPECT_EQ(memcmp(&out, &q2, 16), 0) << t;
    }
}

}  // namespace
