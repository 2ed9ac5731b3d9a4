// Strands: the shapes' points (straight, upright half circle, hanging
// half-ellipse whose half-perimeter is the length, straight when too short,
// swinging with its ends fixed), the lost ends that keep a new strand
// hidden until both hooks ran, and the kill when its character vanishes.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "game/Effects/Strand/strand.h"
#include "game/characters/character.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_setup.h"
#include "support/game_run.h"

namespace {

class Strands : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        game_frameTicks = 1;
        game_frameTime = 1.0f;
        memset(holdCounters, 0, sizeof holdCounters);
        memset(&t, 0, sizeof t);
        t.endAHook = t.endBHook = t.shapeHook = -1;
        t.endA = {0.0f, 100.0f, 0.0f};
        t.endB = {300.0f, 100.0f, 400.0f};  // chord 500
        t.halfWidth = 4.0f;
    }
    Strand* make(s8 shape, float length, s32 extra = 0) {
        t.shapeHook = shape;
        t.length = length;
        Strand* s = fx_createKind51(&t, extra, OBJECT_NO_OWNER, 0, 1.0f);
        EXPECT_NE(s, nullptr);
        return s;
    }
    StrandTemplate t;
};

TEST_F(Strands, StraightAndTooShortToHang) {
    for (s8 shape : {0, 2}) {
        Strand* s = make(shape, 400.0f);  // shorter than the chord
        EXPECT_EQ(s->t.flags & STRAND_HIDDEN, STRAND_HIDDEN);
        EXPECT_FLOAT_EQ(s->sag, 2.0f * 400 * 400 / 9.869605f);
        s->t.flags = 0;
        strand_update(&s->head, nullptr);
        for (s32 i = 0; i < STRAND_POINTS; i++) {
            EXPECT_NEAR(s->points[i].position.x, 300.0f * i / 9, 1e-3f) << (int)shape;
            EXPECT_NEAR(s->points[i].position.y, 100.0f, 1e-3f);
            EXPECT_NEAR(s->points[i].position.z, 400.0f * i / 9, 1e-3f);
        }
    }
}

// The point in the chord's frame: along the chord from its middle, and up.
static void chordCoordinates(const Vec3f& p, float* along, float* up) {
    Vec3f d = {p.x - 150.0f, p.y - 100.0f, p.z - 200.0f};
    *along = (d.x * 300.0f + d.z * 400.0f) / 500.0f;
    *up = d.y;
    EXPECT_NEAR(d.x * 400.0f - d.z * 300.0f, 0.0f, 0.5f);  // in the chord's upright plane
}

TEST_F(Strands, HangingAndArcPointsLieOnTheirCurves) {
    const float length = 700.0f;
    Strand* hang = make(2, length);
    strand_shapeHanging(hang);
    float a = 250.0f, b = std::sqrt(hang->sag - a * a);
    // The half-perimeter formula gives back the length.
    EXPECT_NEAR((float)M_PI * std::sqrt((a * a + b * b) / 2), length, 0.01f);
    Strand* arc = make(1, length);
    strand_shapeArc(arc);
    for (s32 i = 0; i < STRAND_POINTS; i++) {
        float along, up, angle = (float)i * (float)M_PI / 9;
        chordCoordinates(hang->points[i].position, &along, &up);
        EXPECT_NEAR(along, -a * std::cos(angle), 0.05f) << i;
        EXPECT_NEAR(up, -b * std::sin(angle), 0.05f) << i;
        chordCoordinates(arc->points[i].position, &along, &up);
        EXPECT_NEAR(along, -a * std::cos(angle), 0.05f) << i;
        EXPECT_NEAR(up, a * std::sin(angle), 0.05f) << i;
    }
    EXPECT_EQ(hang->points[0].position.x, 0.0f);
    EXPECT_EQ(hang->points[9].position.z, 400.0f);
    // An upright chord gives the arc nothing to do.
    Strand* upright = make(1, length);
    upright->t.endB = {0.0f, 600.0f, 0.00005f};
    upright->points[3].position = {1, 2, 3};
    strand_shapeArc(upright);
    EXPECT_EQ(upright->points[3].position.x, 1.0f);
}

TEST_F(Strands, SwingingPointsKeepTheirEndsAndSnapOnReset) {
    t.spring = -0.1f;
    t.keep = 0.9f;
    Strand* s = make(3, 700.0f);
    strand_shapeSwinging(s);  // reset: on the targets
    EXPECT_EQ(s->t.flags & STRAND_RESET, 0);
    Strand* rest = make(2, 700.0f);
    strand_shapeHanging(rest);
    for (s32 i = 0; i < STRAND_POINTS; i++) s->points[i].position.y += 50.0f;
    strand_shapeSwinging(s);
    EXPECT_EQ(s->points[0].position.y, rest->points[0].position.y);
    EXPECT_EQ(s->points[9].position.y, rest->points[9].position.y);
    // Point 4: offset 50 x sin 80 degrees x keep, pulled back by the spring.
    float o = 50.0f * std::sin(80.0f * (float)M_PI / 180) * 0.9f;
    EXPECT_NEAR(s->points[4].velocity.y, -0.1f * o, 1e-3f);
    EXPECT_NEAR(s->points[4].position.y, rest->points[4].position.y + o - 0.1f * o - 0.05f * o, 1e-2f);
    // A held player snaps it back.
    holdCounters[2] = 1;
    strand_shapeSwinging(s);
    EXPECT_EQ(s->points[4].position.y, rest->points[4].position.y);
    EXPECT_EQ(s->points[4].velocity.y, 0.0f);
}

TEST_F(Strands, LostEndsHideANewStrandAndAVanishedCharacterKillsIt) {
    alignas(8) static Character ch;
    memset(&ch, 0, sizeof ch);
    ch.classId = 1;
    ch.id = 12;
    ch.posX = 10.0f, ch.posY = 20.0f, ch.posZ = 30.0f;
    t.endAHook = 0;
    t.endBHook = -1;
    Strand* s = make(0, 100.0f, sizeof(StrandCharacterEnd));
    StrandCharacterEnd* d = (StrandCharacterEnd*)s->extra;
    d->character = &ch;
    d->id = 12;
    DisplayListCommand buf[64];
    // End B has no hook: its lost flag stays, and the strand stays hidden.
    strand_update(&s->head, nullptr);
    EXPECT_EQ(s->t.flags & STRAND_LOST_A, 0);
    EXPECT_NE(s->t.flags & STRAND_LOST_B, 0);
    EXPECT_NE(s->t.flags & STRAND_RESET, 0);
    EXPECT_EQ(strand_draw(buf, &s->head, 0), buf);
    EXPECT_EQ(s->t.endA.x, 10.0f);
    // With both hooks: after one update both ends are in place and the shape ran.
    s->t.endBHook = 0;
    strand_update(&s->head, nullptr);
    EXPECT_EQ(s->t.flags & STRAND_HIDDEN, 0);
    EXPECT_EQ(s->t.endB.y, 3000.0f);
    EXPECT_EQ(s->points[9].position.y, 3000.0f);
    // The character's slot is taken by another: the strand dies in the same update.
    ch.id = 13;
    strand_update(&s->head, nullptr);
    // A strand is freed at once, not parked.
    EXPECT_EQ(object_lists.heads[0][STRAND_KIND], nullptr);
}

}  // namespace
