// Look-at view matrices: checked by what a view matrix must do (the eye goes
// to the origin, the target straight ahead down -z, up stays in the y-z plane
// with positive y, the axes orthonormal) over random views, and by hand.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "game/collision/lookat.h"

namespace {

void transform(const FloatMatrix& m, const float* p, float* out) {
    for (int c = 0; c < 3; c++) out[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c];
}

void expectViewOf(const FloatMatrix& m, const float* eye, const float* at, const float* up) {
    float o[3], t[3], u[3];
    transform(m, eye, o);
    transform(m, at, t);
    float upPoint[3] = {eye[0] + up[0], eye[1] + up[1], eye[2] + up[2]};
    transform(m, upPoint, u);
    float dist = std::sqrt((at[0] - eye[0]) * (at[0] - eye[0]) + (at[1] - eye[1]) * (at[1] - eye[1]) +
                           (at[2] - eye[2]) * (at[2] - eye[2]));
    for (int c = 0; c < 3; c++) EXPECT_NEAR(o[c], 0.0f, 0.05f);
    EXPECT_NEAR(t[0], 0.0f, 0.05f);
    EXPECT_NEAR(t[1], 0.0f, 0.05f);
    EXPECT_NEAR(t[2], -dist, 0.05f);
    EXPECT_NEAR(u[0], 0.0f, 0.01f);
    EXPECT_GT(u[1], 0.0f);
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) {
            float dot = m.m[0][a] * m.m[0][b] + m.m[1][a] * m.m[1][b] + m.m[2][a] * m.m[2][b];
            EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-4f);
        }
    for (int r = 0; r < 3; r++) EXPECT_EQ(m.m[r][3], 0.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
}

TEST(LookAt, RandomViewsAreViews) {
    std::mt19937 rng(57);
    std::uniform_real_distribution<float> pos(-2000, 2000), tilt(-0.5f, 0.5f);
    for (int i = 0; i < 200; i++) {
        float eye[3] = {pos(rng), pos(rng), pos(rng)}, at[3] = {pos(rng), pos(rng), pos(rng)};
        float up[3] = {tilt(rng), 1.0f, tilt(rng)};
        FloatMatrix m, r;
        u8 record[32];
        math_lookAtMatrix(&m, eye[0], eye[1], eye[2], at[0], at[1], at[2], up[0], up[1], up[2]);
        math_lookAtReflect(&r, record, eye, at, up);
        SCOPED_TRACE(i);
        expectViewOf(m, eye, at, up);
        for (int k = 0; k < 16; k++) EXPECT_EQ(r.m[k / 4][k % 4], m.m[k / 4][k % 4]);
    }
}

// Looking down -z from (0, 0, 10) with up y: the identity moved by -10 in z.
TEST(LookAt, ByHandAndDegenerateViews) {
    FloatMatrix m;
    math_lookAtMatrix(&m, 0, 0, 10, 0, 0, -5, 0, 1, 0);
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -10, 1}};
    for (int k = 0; k < 16; k++) EXPECT_FLOAT_EQ(m.m[k / 4][k % 4], expected[k / 4][k % 4]) << k;

    // The fixed form holds the same matrix in 16.16.
    FixedMatrix f;
    FloatMatrix back;
    math_lookAtMatrixFixed(&f, 0, 0, 10, 0, 0, -5, 0, 1, 0);
    mtx_fixedToFloat(&back, &f);
    for (int k = 0; k < 16; k++) EXPECT_NEAR(back.m[k / 4][k % 4], expected[k / 4][k % 4], 1e-4f) << k;

    // Eye on the target and up along the look: the plain form leaves zero
    // axes, the reflecting form falls back to the unit axes.
    math_lookAtMatrix(&m, 5, 5, 5, 5, 5, 5, 0, 1, 0);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(m.m[r][c], 0.0f);
    float eye[3] = {5, 5, 5}, up[3] = {0, 1, 0};
    u8 record[32];
    math_lookAtReflect(&m, record, eye, eye, up);
    // look falls back to -(0, 0, 1); right = up x look = (-1, 0, 0).
    const float axes[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) EXPECT_FLOAT_EQ(m.m[r][c], axes[c][r]) << r << c;
    float vertical[3] = {0, 0, 0}, above[3] = {0, 100, 0};
    math_lookAtReflect(&m, record, vertical, above, up);  // up along the look: right falls back to x
    EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
}

// The light entries: colour words 0 and 0x00008000, the right and up axes as
// bytes x 128, limited to 127.
TEST(LookAt, TheReflectionEntriesHoldTheRightAndUpAxes) {
    FloatMatrix m;
    u8 record[32];
    float eye[3] = {0, 0, 10}, at[3] = {0, 0, -5}, up[3] = {0, 1, 0};
    math_lookAtReflect(&m, record, eye, at, up);
    const u8 expected[32] = {0, 0, 0,    0, 0, 0,    0,    0, 127, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0x80, 0, 0, 0, 0x80, 0, 0, 127, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 32; i++) EXPECT_EQ(record[i], expected[i]) << i;
    // Looking along -x: right is (0, 0, -1), whose byte is -128.
    float at2[3] = {-10, 0, 10};
    math_lookAtReflect(&m, record, eye, at2, up);
    EXPECT_EQ(record[10], 0x80);
    EXPECT_EQ(record[8], 0);
}

}  // namespace
