// The vertex wave deformers: heights, colours and normals against the cosine
// of each vertex's byte angle, and the phase's step and wrap.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/math_trig.h"
#include "game/core/wave.h"
#include "port_fpu.h"

namespace {

const s32 N = 6;

struct Buffers {
    u8 src[N * 16];
    u8 dst[N * 16 + 16];  // a fence after the last vertex
    Buffers() {
        for (int i = 0; i < N * 16; i++) src[i] = (u8)(i * 37 + 11);
        memcpy(dst, src, sizeof(src));
        memset(dst + N * 16, 0xEE, 16);
    }
    s16 y(const u8* v, int i) const {
        s16 r;
        memcpy(&r, v + i * 16 + 2, 2);
        return r;
    }
    void spoilY() {
        for (int i = 0; i < N; i++) dst[i * 16 + 2] ^= 0x55;
    }
    void expectFence() const {
        for (int i = 0; i < 16; i++) EXPECT_EQ(dst[N * 16 + i], 0xEE);
    }
};

const u8 kPhases[N] = {0, 16, 64, 128, 200, 255};

class Waves : public ::testing::Test {
protected:
    void SetUp() override { port_fpu_enable_flush_to_zero(); }
};

TEST_F(Waves, AmplitudeZeroIsACopy) {
    Buffers b;
    float zeros[N] = {};
    WaveState w = {0x123, 7, 0, 0.0f};
    b.spoilY();
    wave_deformHeights(b.dst, b.src, N, &w, kPhases, zeros);
    EXPECT_EQ(memcmp(b.dst, b.src, sizeof(b.src)), 0);
    b.spoilY();
    wave_deformUniform(b.dst, b.src, N, &w, kPhases);
    EXPECT_EQ(memcmp(b.dst, b.src, sizeof(b.src)), 0);
    b.spoilY();
    wave_deformHeightsNormal(b.dst, b.src, N, &w, kPhases, zeros);
    EXPECT_EQ(memcmp(b.dst, b.src, sizeof(b.src)), 0);
    b.expectFence();
    EXPECT_EQ(w.phase, 0x123 + 3 * 7);
}

TEST_F(Waves, HeightsFollowTheCosineOfEachVertexAngle) {
    Buffers b;
    const float amps[N] = {10.0f, -1.0f, 3.5f, 2.5f, 1000.0f, 7.0f};
    WaveState w = {0x0FF8, 16, 0, 0.0f};  // phase >> 4 = 255
    wave_deformHeights(b.dst, b.src, N, &w, kPhases, amps);
    for (int i = 0; i < N; i++) {
        u32 t = (kPhases[i] - 255) & 0xFF;
        float c = math_cosByte(t);
        s32 k = amps[i] <= 0 ? 0 : (s32)std::nearbyint(amps[i] * c);
        EXPECT_EQ(b.y(b.dst, i), (s16)(b.y(b.src, i) + k)) << i;
    }
    b.expectFence();
    // The phase wraps from 4095 to 0 without a jump: a step of 16 is one byte angle.
    EXPECT_EQ(w.phase, 0x0008);
    // Ties go to even: 2.5 · cos(1 byte angle from phase 0) ... here vertex 3
    // sits at t = 129, so use a direct tie: amplitude 2.5 at t = 0.
    WaveState tie = {0, 0, 0, 2.5f};
    const u8 zero[N] = {};
    wave_deformUniform(b.dst, b.src, N, &tie, zero);
    for (int i = 0; i < N; i++) EXPECT_EQ(b.y(b.dst, i), (s16)(b.y(b.src, i) + 2)) << i;

    // One pass later every vertex sits one byte angle further on.
    Buffers c;
    WaveState u = {0, 16, 0, 100.0f};
    wave_deformUniform(c.dst, c.src, N, &u, kPhases);
    wave_deformUniform(c.dst, c.src, N, &u, kPhases);
    for (int i = 0; i < N; i++)
        EXPECT_EQ(c.y(c.dst, i), (s16)(c.y(c.src, i) + (s32)std::nearbyint(100.0f * math_cosByte((kPhases[i] - 1) & 0xFF))))
            << i;
}

TEST_F(Waves, ColoursAndNormalsFollowTheWave) {
    Buffers b;
    const WaveColour colour = {{100, 40, 50, -20, 0, 10}};
    const float amps[N] = {1, 0, 1, 1, 1, 1};
    WaveState w = {0, 0, 0, 5.0f};
    wave_deformHeightsColour(b.dst, b.src, N, &w, kPhases, amps, &colour);
    for (int i = 0; i < N; i++) {
        float c = math_cosByte(kPhases[i]);
        s32 s = (s32)std::nearbyint(c * 1024);
        const u8* px = b.dst + i * 16 + 12;
        if (amps[i] <= 0) {
            EXPECT_EQ(px[0], 100);
            EXPECT_EQ(px[1], 50);
            EXPECT_EQ(px[2], 0);
        } else {
            EXPECT_EQ(px[0], (u8)(100 + ((40 * s) >> 10))) << i;
            EXPECT_EQ(px[1], (u8)(50 + ((-20 * s) >> 10))) << i;
            EXPECT_EQ(px[2], (u8)(0 + ((10 * s) >> 10))) << i;
        }
        EXPECT_EQ(b.dst[i * 16 + 15], b.src[i * 16 + 15]) << i;  // alpha untouched
    }
    Buffers u;
    wave_deformUniformColour(u.dst, u.src, N, &w, kPhases, &colour);
    EXPECT_EQ(u.dst[3 * 16 + 12], (u8)(100 - 40));  // t = 128: c = -1

    // The normal leans with the slope: flat at the crest (t = 0), tilted
    // most where the wave is steepest (t = 64 and 192), opposite ways.
    Buffers n;
    const u8 at[N] = {0, 64, 192, 0, 0, 0};
    const float ones[N] = {1, 1, 1, 1, 1, 1};
    WaveState still = {0, 0, 0, 0};
    wave_deformHeightsNormal(n.dst, n.src, N, &still, at, ones);
    EXPECT_EQ((s8)n.dst[12], 0);
    EXPECT_EQ((s8)n.dst[13], 127);
    s8 up = (s8)n.dst[16 + 12], down = (s8)n.dst[32 + 12];
    EXPECT_GT(std::abs(up), 100);
    EXPECT_EQ(up, -down);
    n.expectFence();
}

}  // namespace
