// Break-apart status: matrix decomposition round trips, pieces that fly off,
// ride on their parent, bounce or come to rest on the ground, and the end of
// a kind-2 state.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_status.h"
#include "game/collision/collision_fixture.h"
#include "game/core/math_vec.h"
#include "game/flow/frame_state.h"
#include "support/scoped_env.h"

namespace {

FloatMatrix compose(const float p[3], const float a[3], const float s[3]) {
    FloatMatrix m;
    mtx_rotationDegrees(&m, a[0], a[1], a[2]);
    mtx_scaleAxesSetTranslation(&m, s[0], s[1], s[2], p[0], p[1], p[2]);
    return m;
}

float maxDiff(const FloatMatrix& a, const FloatMatrix& b) {
    float d = 0;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) d = std::fmax(d, std::fabs(a.m[i][j] - b.m[i][j]));
    return d;
}

TEST(StatusDecompose, ComposeDecomposeComposeRoundTrips) {
    std::mt19937 rng(7411);
    std::uniform_real_distribution<float> pos(-2000, 2000), turn(0, 360), pitch(-60, 60), scale(0.25f, 3.0f);
    for (int n = 0; n < 400; n++) {
        float p[3] = {pos(rng), pos(rng), pos(rng)};
        float a[3] = {turn(rng), pitch(rng), turn(rng)};
        float s[3] = {scale(rng), scale(rng), scale(rng)};
        if (n % 4 == 3) s[n % 3] = -s[n % 3];  // a mirrored axis
        FloatMatrix m = compose(p, a, s);
        float q[3], b[3], t[3];
        mtx_decompose(&m, &q[0], &q[1], &q[2], &b[0], &b[1], &b[2], &t[0], &t[1], &t[2]);
        for (int k = 0; k < 3; k++) EXPECT_EQ(q[k], p[k]);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(std::fabs(t[k]), std::fabs(s[k]), 1e-3f * std::fabs(s[k]));
        FloatMatrix again = compose(q, b, t);
        ASSERT_LT(maxDiff(m, again), 0.03f) << "case " << n << " angles " << a[0] << " " << a[1] << " " << a[2];
    }
}

TEST(StatusDecompose, ZeroRowsAndStraightUpOrDown) {
    float p[3] = {1, 2, 3}, s[3] = {2, 1, 1};
    // A zero axis row: scale 0.0001 on that axis.
    float a0[3] = {30, 20, 10};
    FloatMatrix m = compose(p, a0, s);
    for (int j = 0; j < 3; j++) m.m[1][j] = 0;
    float q[3], b[3], t[3];
    mtx_decompose(&m, &q[0], &q[1], &q[2], &b[0], &b[1], &b[2], &t[0], &t[1], &t[2]);
    EXPECT_FLOAT_EQ(std::fabs(t[1]), 0.0001f);
    EXPECT_NEAR(std::fabs(t[0]), 2.0f, 1e-4f);
    // Pitch of exactly +90 and -90 degrees: the x and z turns fold into x.
    for (float pitchDeg : {90.0f, -90.0f}) {
        FloatMatrix r;
        mtx_rotationDegrees(&r, 40.0f, pitchDeg, 25.0f);
        r.m[0][0] = r.m[0][1] = 0;  // exact zeros where cos(pitch) is
        r.m[0][2] = pitchDeg > 0 ? -1.0f : 1.0f;
        r.m[1][2] = r.m[2][2] = 0;
        mtx_decompose(&r, &q[0], &q[1], &q[2], &b[0], &b[1], &b[2], &t[0], &t[1], &t[2]);
        // Up, the x turn less the z turn shows; down, their sum. The pitch
        // comes from the arcsine table's last entry, asin(255/256).
        float fold = pitchDeg > 0 ? 40.0f - 25.0f : 40.0f + 25.0f;
        EXPECT_NEAR(b[0], fold, 0.5f) << pitchDeg;
        EXPECT_EQ(b[2], 0.0f) << pitchDeg;
        EXPECT_NEAR(b[1], std::copysign(84.93f, pitchDeg), 0.05f) << pitchDeg;
        FloatMatrix again;
        mtx_rotationDegrees(&again, fold, pitchDeg, 0.0f);
        EXPECT_LT(maxDiff(r, again), 0.01f) << pitchDeg;
    }
}

// A character of 45 joints standing on a flat floor at height 0.
struct Status : ::testing::Test {
    static constexpr int SLOT = 2, KIND = 7, JOINTS = 45;
    FloatMatrix joints[JOINTS];
    FloatMatrix original[JOINTS];
    Character* ch = &characters[SLOT];
    void SetUp() override {
        collision_fresh_ram();
        collision_build_soup({{{{-6000, 0, -6000}, {6000, 0, -6000}, {0, 0, 6000}}}});
        character_clearStatusAll();
        memset(ch, 0, sizeof *ch);
        ch->classId = 3;
        ch->kind = KIND;
        ch->posY = 0;
        kindJointCounts[KIND] = JOINTS;
        for (int i = 0; i < JOINTS; i++) {
            float p[3] = {(float)(i % 7) * 6 - 18, 20.0f + (float)i * 2, (float)(i % 5) * 4 - 8};
            float a[3] = {(float)i * 11, (float)(i % 9) * 7 - 30, (float)i * 23};
            float s[3] = {1, 1, 1};
            joints[i] = compose(p, a, s);
        }
        memcpy(original, joints, sizeof joints);
        ch->joints = joints;
        game_frameTicks = 1;
    }
    void TearDown() override { kindJointCounts[KIND] = 0; }
};

FloatMatrix relative(const FloatMatrix& child, const FloatMatrix& parent) {
    FloatMatrix c = child, inv, out;
    c.m[0][3] = c.m[1][3] = c.m[2][3] = 0;
    c.m[3][3] = 1;
    mtx_invert3x3(&parent, &inv);
    mtx_multiply(&c, &inv, &out);
    return out;
}

TEST_F(Status, ArmVariantFliesRidesLandsAndEndsWithTheLimbHidden) {
    ch->hiddenParts = 1u << 8;
    character_setStatusMask(ch, 2, 1);
    CharacterStatus* st = &characterStatus[SLOT];
    EXPECT_EQ(st->state, STATUS_STATE_REQUESTED);
    // Without joint matrices the request waits, the character hidden.
    ch->joints = nullptr;
    character_updateStatus(SLOT);
    EXPECT_EQ(st->state, STATUS_STATE_REQUESTED);
    EXPECT_EQ(st->pieces, nullptr);
    EXPECT_TRUE(ch->hiddenInViews & 0x80);
    ch->joints = joints;
    character_updateStatus(SLOT);
    ASSERT_EQ(st->state, STATUS_STATE_RUNNING);
    ASSERT_NE(st->pieces, nullptr);
    EXPECT_EQ(st->timer, 300 - 1);
    for (int i = 0; i < JOINTS; i++) EXPECT_EQ(st->pieces[i].made, i >= 36 && i <= 42) << i;
    EXPECT_EQ(ch->hiddenParts, 1u << 7);
    // Joints outside the selection keep their matrices; riders keep their
    // pose relative to their parent while the free piece 36 moves.
    EXPECT_EQ(memcmp(&joints[20], &original[20], sizeof(FloatMatrix)), 0);
    EXPECT_GT(maxDiff(joints[36], original[36]), 0.5f);
    for (int i = 37; i <= 42; i++) {
        int p = statusParents[2][i];
        EXPECT_LT(maxDiff(relative(joints[i], joints[p]), relative(original[i], original[p])), 0.05f) << i;
    }
    // Piece 36 flies, falls and bounces. The bounce comes first in a frame's
    // update, so a frame may end below the floor, by less than one tick's
    // fall; a piece found below the floor falling faster than 4 leaves at
    // half that speed upward (less the tick's gravity).
    float lowest = 1e9f;
    int bounces = 0;
    for (int t = 1; t < 299; t++) {
        StatusPiece before = st->pieces[36];
        character_updateStatus(SLOT);
        const StatusPiece& p = st->pieces[36];
        lowest = std::fmin(lowest, p.pos[1]);
        if (before.gravity != 0 && before.pos[1] < 5.0f && before.velocity[1] < -4.0f) {
            bounces++;
            EXPECT_NEAR(p.velocity[1], -0.5f * before.velocity[1] - 0.3f, 1e-3f) << t;
            EXPECT_NEAR(p.velocity[0], 0.8f * before.velocity[0], 1e-3f) << t;
        }
    }
    EXPECT_GE(bounces, 1);
    EXPECT_GT(lowest, 5.0f - 30.0f);
    character_updateStatus(SLOT);
    EXPECT_EQ(st->state, STATUS_STATE_NONE);
    EXPECT_EQ(st->pieces, nullptr);
    EXPECT_FALSE(ch->hiddenInViews & 0x80);
    EXPECT_EQ(ch->hiddenParts, (1u << 7) | (1u << 2));
    EXPECT_EQ(ch->classId, 3);
}

TEST_F(Status, FastPiecesBounceSlowOnesRest) {
    struct Case {
        float vy;
        float vyAfter, vxAfter, gravityAfter;
    } cases[] = {{-6.0f, 3.0f, 0.8f, -0.3f}, {-4.0f, 0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}};
    character_setStatusMask(ch, 2, 2);  // joint 44 alone, a free piece
    character_updateStatus(SLOT);
    StatusPiece* p = &characterStatus[SLOT].pieces[44];
    ASSERT_TRUE(p->made);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vy);
        p->pos[0] = 10, p->pos[1] = 2, p->pos[2] = 10;
        p->velocity[0] = 1, p->velocity[1] = c.vy, p->velocity[2] = 1;
        p->spin[0] = 2, p->spin[1] = 5, p->spin[2] = 3;
        p->gravity = -0.3f;
        character_bounceStatusPieces(SLOT);
        EXPECT_FLOAT_EQ(p->pos[1], 5.0f);
        EXPECT_FLOAT_EQ(p->velocity[1], c.vyAfter);
        EXPECT_FLOAT_EQ(p->velocity[0], c.vxAfter);
        EXPECT_FLOAT_EQ(p->gravity, c.gravityAfter);
        if (c.gravityAfter != 0) {
            EXPECT_FLOAT_EQ(p->spin[0], -2);
            EXPECT_FLOAT_EQ(p->spin[1], 2);
            EXPECT_FLOAT_EQ(p->spin[2], -3);
        }
    }
    character_clearStatus(SLOT);
}

TEST_F(Status, VariantsAndRequests) {
    character_setStatusMask(ch, 2, 0);
    character_setStatusMask(ch, 2, 2);
    EXPECT_TRUE(character_statusHasVariant(2, 0, SLOT));
    EXPECT_FALSE(character_statusHasVariant(2, 1, SLOT));
    EXPECT_TRUE(character_statusHasVariant(2, 2, SLOT));
    character_setStatusMask(ch, 0, STATUS_VARIANT_ALL);
    EXPECT_EQ(characterStatus[SLOT].jointMaskLow, 0xFFFFFFFFu);
    EXPECT_EQ(characterStatus[SLOT].jointMaskHigh, 0xFFFFFFFFu);
    EXPECT_EQ(characterStatus[SLOT].kind, 0);
    // A skeleton shorter than the kind's table makes pieces only for the
    // joints it has.
    kindJointCounts[KIND] = 10;
    character_updateStatus(SLOT);
    ASSERT_NE(characterStatus[SLOT].pieces, nullptr);
    for (int i = 0; i < 27; i++) EXPECT_EQ(characterStatus[SLOT].pieces[i].made, i >= 1 && i < 10) << i;
    character_clearStatus(SLOT);
}

TEST_F(Status, FreeingACharacterInAnyModeEndsItsState) {
    ScopedEnv stubs("PORT_SOFT_STUBS", "1");  // the character effects are not built yet
    for (s32 mode : {0, 1}) {
        SCOPED_TRACE(mode);
        SetUp();
        character_setStatusMask(ch, 2, 0);
        character_updateStatus(SLOT);
        ASSERT_EQ(characterStatus[SLOT].state, STATUS_STATE_RUNNING);
        character_free(ch, mode);
        EXPECT_EQ(characterStatus[SLOT].state, STATUS_STATE_NONE);
        EXPECT_EQ(characterStatus[SLOT].pieces, nullptr);
    }
}

}  // namespace
