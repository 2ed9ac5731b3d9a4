// Parameter ribbons, character ribbon trails, droplet streams and streaks:
// growth and its texture coordinates, the fade steps, shrinking and landing,
// the trail's restart after a jump and its 80-unit limit, the stream's cap
// and arc, and the streak's flight, fade and triangle.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/Effects/DropletStream/dropletstream.h"
#include "game/Effects/Ribbon/ribbon.h"
#include "game/Effects/Streak/streak.h"
#include "game/core/dl_cache.h"
#include "game/core/object.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_record.h"
#include "ribbon_fakes.h"
#include "support/effect_harness.h"

namespace {

// Each test starts from a reset world, empty ray answers, a reset display list cache and one
// player. A frame lasts 1.0 in time and 2 in ticks, so a speed of 1 moves a point one unit a frame
// while timers fall by 2.
class Ribbons : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        rbfakes_reset();
        dl_resetCache();
        playerCountMinusOne = 0;
        game_frameTime = 1.0f;
        game_frameTicks = 2;
    }
};

// Builds a spark ribbon from a zeroed template and parameters, so whatever the arguments leave out
// stays 0. It starts five units above the flat floor and drifts along x. The capacity is narrowed
// to a byte.
ParticleSystem* makeRibbon(s32 capacity, u8 flags, float startSpeed = 0.0f, float gravity = 0.0f, s32 groundHook = 0) {
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = {0.0f, 5.0f, 0.0f};
    t.extraIndex = -1;
    t.capacity = (u8)capacity;
    RibbonParams p;
    memset(&p, 0, sizeof p);
    p.halfWidth = 4.0f;
    p.xSpeed = 1.0f;
    p.startSpeed = startSpeed;
    p.gravity = gravity;
    p.flags = flags;
    p.alpha = 255;
    return psys_createWithParams(&t, &p, 0, 1, 0, 0, groundHook, 0, 0, 0, 0, &ribbon_sparkRenderBlock, nullptr, 255,
                                 1);
}

// Lists the t values in age order, oldest first, whatever slots the points occupy; a ribbon
// without points gives an empty list.
std::vector<s32> tValues(ParticleSystem* s) {
    std::vector<s32> out;
    s32 slot = s->tail;
    for (s32 i = 0; i < s->count; i++) {
        out.push_back(ribbon_element(s, slot)->t);
        // The ring wraps at the capacity, not at the count: with six slots, slot 5 is followed by
        // slot 0.
        slot = slot + 1 >= s->t.capacity ? 0 : slot + 1;
    }
    return out;
}

s32 countPrefix(const std::vector<std::string>& list, const std::string& prefix) {
    s32 n = 0;
    // Comparing only the leading characters leaves the operands after the prefix free; a string
    // shorter than the prefix compares unequal and is not counted.
    for (const std::string& c : list) n += c.compare(0, prefix.size(), prefix) == 0;
    return n;
}

std::vector<std::string> drawList(ParticleSystem* s, DisplayListCommand* (*draw)(ParticleSystem*, DisplayListCommand*,
                                                                                  s32)) {
    // The buffer is shared by all calls and overwritten by the next one, so callers keep the
    // decoded strings, not the commands. The draw routine is not told its size: 512 commands must
    // hold the longest list.
    static DisplayListCommand buffer[512];
    DisplayListCommand* end = draw(s, buffer, 0);
    return dl_read_effect(buffer, end);
}

TEST_F(Ribbons, GrowthLaysTheTValuesFromTheOldestAndDrawsOneQuadASegment) {
    struct Case {
        // The integer step is 1365, so three steps reach 4095, not 4096. With flag 0x20 the values
        // run down from 4096 instead: 4096 - 3 * 1365 = 1.
        u8 flags;
        std::vector<s32> afterFour;  // count 3 before the fourth point: step 0x1000 / 3
    } cases[] = {{0x00, {0, 1365, 2730, 4095}}, {0x20, {4096, 2731, 1366, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        fx_resetWorld();
        ParticleSystem* s = makeRibbon(6, c.flags);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->t.psClass, (u32)RIBBON_CLASS);
        ribbon_move(s, 0);
        EXPECT_EQ(s->count, 1);
        EXPECT_TRUE(drawList(s, ribbon_draw).empty());  // one point draws nothing
        for (s32 i = 0; i < 3; i++) ribbon_move(s, 0);
        EXPECT_EQ(tValues(s), c.afterFour);
        std::vector<std::string> list = drawList(s, ribbon_draw);
        // Four points make three segments, each loading four vertices and drawing two triangles.
        EXPECT_EQ(countPrefix(list, "VTX 4"), 3);
        EXPECT_EQ(countPrefix(list, "TRI1"), 6);
        ribbon_move(s, 0);
        EXPECT_EQ(s->count, 5);
        // Full: the frame that finds it full switches to drifting and adds nothing.
        ribbon_move(s, 0);
        EXPECT_EQ(s->count, 5);
        EXPECT_EQ(ribbon_params(s)->motionStep, 2);
    }
}

TEST_F(Ribbons, FadeStepsShrinkingAndTheTimerFade) {
    struct Case {
        // The rows fit a multiple of the timer that depends on the step: 7 * 32 = 224 for step 3,
        // 10 * 8 = 80 for step 1, 10 * 16 = 160 for step 7. Step 1 ignores the incoming alpha (10
        // becomes 255), while steps 7 and 9 never raise it: 100 stays 100.
        s32 step, timer, alpha, expected;
    } cases[] = {{3, 7, 255, 224}, {1, 40, 10, 255}, {1, 10, 255, 80},  {4, 31, 255, 248}, {7, 10, 255, 160},
                 {7, 10, 100, 100}, {12, 20, 50, 50}, {8, 20, 255, 160}, {11, 5, 255, 40},  {10, 5, 77, 77},
                 {9, 10, 255, 160}, {9, 10, 100, 100}, {9, 16, 200, 200}};
    for (const Case& c : cases)
        EXPECT_EQ(ribbon_fadeAlpha(c.step, c.timer, c.alpha), c.expected) << "step " << c.step << " timer " << c.timer;

    ParticleSystem* s = makeRibbon(6, 0);
    for (s32 i = 0; i < 3; i++) ribbon_move(s, 0);
    ribbon_params(s)->motionStep = 4;
    EXPECT_EQ(ribbon_move(s, 0), 1);
    EXPECT_EQ(s->count, 2);
    // The step is 0x1000 / 2 = 2048, so the newer of the two points left lies at half the span,
    // not at its end.
    EXPECT_EQ(tValues(s), (std::vector<s32>{0, 2048}));
    EXPECT_EQ(ribbon_move(s, 0), 0);  // at 2 points the ribbon ends

    ParticleSystem* f = makeRibbon(6, RIBBON_FADE_BY_TIMER);
    ribbon_params(f)->fadeStart = 10;
    ribbon_params(f)->fadeRate = 20;
    // The timer is set by hand before each move. At 12 it is still above the fade start of 10 and
    // alpha keeps its 255; at 5 alpha becomes 5 * 20 = 100.
    f->t.timer = 12;
    ribbon_move(f, 0);
    EXPECT_EQ(ribbon_params(f)->alpha, 255);
    f->t.timer = 5;
    ribbon_move(f, 0);
    EXPECT_EQ(ribbon_params(f)->alpha, 100);
}

TEST_F(Ribbons, TheOldestPointLandingRunsTheGroundHook) {
    // Ground hook 1 is entry 2 of the shared list: the ribbon shrinks away.
    ParticleSystem* s = makeRibbon(3, 0x01, 0.0f, 1.0f, 1);
    ribbon_move(s, 0);
    ribbon_move(s, 0);
    ribbon_move(s, 0);
    // Capacity 3 holds two points, so the third move finds the ribbon full. Flag 0x01 then leads
    // to step 3, where the growth test's ribbons go to step 2.
    EXPECT_EQ(ribbon_params(s)->motionStep, 3);
    s32 frames = 0;
    // The limit of ten frames makes a ribbon that never lands fail the check below instead of
    // looping for ever.
    while (ribbon_params(s)->motionStep == 3 && frames < 10) {
        ribbon_move(s, 0);
        frames++;
    }
    EXPECT_EQ(ribbon_params(s)->motionStep, 4);
    EXPECT_LE(ribbon_element(s, s->tail)->y, 0.0f);
}

TEST_F(Ribbons, TheCutsceneSparksTakeTheirSpeedsFromTheByteAngles) {
    ParticleSystem* s = ribbon_spawnFromAngles(10, 2, 64, 0, 1.0f, 2.0f, 3.0f, 8.0f, 1.5f, 0.5f, 40, 7);
    ASSERT_NE(s, nullptr);
    const RibbonParams* p = ribbon_params(s);
    EXPECT_EQ(s->t.capacity, 5);
    EXPECT_EQ(s->t.timer, 40);
    EXPECT_EQ(s->t.flags, PSYS_TIMED);
    EXPECT_NEAR(p->xSpeed, 8.0f, 1e-4f);  // yaw 64: along x
    // A byte angle has 256 steps to the turn, so 64 is a quarter turn and the whole speed of 8
    // goes to x. The tolerance allows for the small remainder sine and cosine leave in the other
    // speeds.
    EXPECT_NEAR(p->zSpeed, 0.0f, 1e-4f);
    EXPECT_NEAR(p->startSpeed, 0.0f, 1e-4f);
    EXPECT_EQ(p->flags, 0x28);
    EXPECT_EQ(p->motionStep, 1);
    EXPECT_EQ(p->render.envMode, 9);
    EXPECT_EQ(s->head.ownerTag, 7);
    EXPECT_EQ(s->head.list, 1);
}

// ---- Character trails ----

class Trails : public Ribbons {
protected:
    Character* ch = nullptr;
    void SetUp() override {
        // The base set-up resets the world, so it has to run before the character is made.
        Ribbons::SetUp();
        ch = fx_fakeCharacter(3, 9, 18);
        ch->alpha = 255;
    }
};

TEST_F(Trails, AJumpOfTwelveEndsTheRibbonAndTheNextStillFrameStartsAnother) {
    EffectSourceTask* s = fxtask_createForCharacter(ch, 0, -1, 255, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->task.taskKind, FXSOURCE_TASK_KIND);
    fxsource_update(&s->task);
    EXPECT_EQ(s->ribbon, nullptr);  // active only from this frame
    fxsource_update(&s->task);
    ParticleSystem* first = s->ribbon;
    ASSERT_NE(first, nullptr);
    fx_setJointTranslation(ch, 15, 11.9f, 0.0f, 0.0f);
    fxsource_update(&s->task);
    EXPECT_EQ(s->ribbon, first);
    // The jump is measured from the previous frame, not from where the ribbon began: 11.9 was
    // short of twelve, and 24.0 - 11.9 = 12.1 is past it.
    fx_setJointTranslation(ch, 15, 24.0f, 0.0f, 0.0f);
    fxsource_update(&s->task);
    EXPECT_EQ(s->ribbon, nullptr);
    // The source has let go of the old ribbon, which lives on by itself: it stops emitting and
    // fades out on its own timer, so its fields can still be read here.
    EXPECT_EQ(first->behaviour, 0);
    EXPECT_EQ(first->t.timer, CHARRIBBON_FADE_TICKS);
    EXPECT_TRUE(first->t.flags & CHARRIBBON_FADING);
    EXPECT_TRUE(first->t.flags & PSYS_TIMED);
    EXPECT_FALSE(first->t.flags & CHARRIBBON_HEAD_IS_SOURCE);
    fxsource_update(&s->task);
    EXPECT_NE(s->ribbon, nullptr);
    EXPECT_NE(s->ribbon, first);
    // Condition 2 (liquid) hides the point: the ribbon ends.
    s->condition = 2;
    ch->liquidState = 1;
    fxsource_update(&s->task);
    EXPECT_EQ(s->ribbon, nullptr);
}

TEST_F(Trails, AStillSourceKeepsEmittingRisingPointsAndTheLengthStaysAtMostEighty) {
    EffectSourceTask* s = fxtask_createForCharacter(ch, 4, -1, 255, 1);
    fxsource_update(&s->task);
    fxsource_update(&s->task);
    ParticleSystem* r = s->ribbon;
    ASSERT_NE(r, nullptr);
    s32 most = 0;
    // Only the ribbon is updated here, not its source task, and the joint never moves. 200 frames
    // are 400 ticks, time for about 100 points, far more than the length limit lets stay.
    for (s32 frame = 0; frame < 200; frame++) {
        psys_update(&r->head, nullptr);
        ASSERT_EQ(r->head.kind, PSYS_KIND_LATE) << frame;
        float total = 0.0f;
        // The head slot is where the next point will go, so the newest point is the one before it;
        // the walk runs from there back to the oldest.
        s32 slot = psys_ringPrevious(r, r->headSlot);
        for (s32 i = 0; i < r->count; i++) {
            total += ((CharRibbonPoint*)psys_element(r, slot, CHARRIBBON_POINT_SIZE))->segment;
            slot = psys_ringPrevious(r, slot);
        }
        ASSERT_LE(total, CHARRIBBON_MAX_LENGTH + 1e-3f) << frame;
        if (r->count > most) most = r->count;
    }
    EXPECT_GE(most, 5);  // one point every 4 ticks, cut at 80 units
    // Staying below the capacity shows that the length limit, not a full ring, is what holds the
    // count down.
    EXPECT_LT(most, CHARRIBBON_CAPACITY);
    std::vector<std::string> list = drawList(r, charribbon_draw);
    EXPECT_GE(countPrefix(list, "VTX 4"), r->count - 1);
}

// ---- Droplet streams ----

TEST_F(Ribbons, AStreamOfCapacityEightHoldsSevenPointsAndFallsInAnArc) {
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = {0.0f, 100.0f, 0.0f};
    t.extraIndex = -1;
    t.capacity = 8;
    DropletStreamParams p;
    memset(&p, 0, sizeof p);
    p.width = 2.0f;
    p.gravity = -1.5f;
    p.colour[3] = 200;
    p.motionStep = -1;
    p.behaviourStep = 0;  // grow
    ParticleSystem* s = psys_createSet8(&t, 0, &p, nullptr, 255, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->t.psClass, (u32)DROPSTREAM_CLASS);
    for (s32 i = 0; i < 7; i++) psys_update(&s->head, nullptr);
    EXPECT_EQ(s->count, 7);
    // The update that adds the seventh point also ends the growth step, whereas a ribbon needs one
    // more move to notice that it is full.
    EXPECT_EQ(dropstream_params(s)->behaviourStep, -1);
    for (s32 i = 0; i < 3; i++) psys_update(&s->head, nullptr);
    EXPECT_EQ(s->count, 7);
    // The oldest point has fallen longest: heights rise toward the newest.
    s32 slot = s->tail;
    // A start far below any height lets the first comparison pass for the oldest point.
    float previous = -1e9f;
    for (s32 i = 0; i < s->count; i++) {
        const DropletPoint* d = dropstream_point(s, slot);
        EXPECT_GT(d->y, previous) << i;
        EXPECT_EQ(d->x, 0.0f);
        previous = d->y;
        slot = slot + 1 >= 8 ? 0 : slot + 1;
    }
    std::vector<std::string> list = drawList(s, dropstream_draw);
    EXPECT_EQ(countPrefix(list, "VTX 4"), 6);
    // The shrink step ends a stream below three points.
    dropstream_params(s)->motionStep = 2;
    while (s->count > 2 && s->head.kind == PSYS_KIND) psys_update(&s->head, nullptr);
    // Shrinking stops the loop at two points; its kind test keeps it from updating a stream that
    // has already ended.
    EXPECT_EQ(s->count, 2);
}

// ---- Streaks ----

TEST_F(Ribbons, StreaksStretchByTheirSpeedDifferenceFadeAndEnd) {
    struct Case {
        float wide, tip, length;  // after 5 frames of time 1
    } cases[] = {{2.0f, 2.0f, 0.0f}, {1.0f, 3.0f, 10.0f}, {3.0f, 1.0f, 10.0f}};
    // The length is five frames times the difference of the speeds: 5 * |1 - 3| = 10, whichever
    // end leads, and 0 for equal speeds. Without the timed flag a life of 0 does not end these
    // streaks.
    for (const Case& c : cases) {
        StreakParams p;
        memset(&p, 0, sizeof p);
        p.direction = {0.0f, 0.0f, 1.0f};
        p.wideSpeed = c.wide, p.tipSpeed = c.tip;
        p.alpha = 200;
        Streak* s = fxk44_create(&p, 0, 0, 255, 0);
        ASSERT_NE(s, nullptr);
        for (s32 i = 0; i < 5; i++) fxk44_update(&s->head, nullptr);
        EXPECT_NEAR(fabsf(s->tip.z - s->wide.z), c.length, 1e-4f) << c.wide << " " << c.tip;
    }
    StreakParams p;
    memset(&p, 0, sizeof p);
    p.direction = {1.0f, 0.0f, 0.0f};
    p.wideSpeed = 1.0f, p.tipSpeed = 2.0f;
    p.flags = STREAK_TIMED | STREAK_FADES;
    // One update takes 2 ticks off the life of 10. The 8 left is below the fade start of 9, so
    // alpha becomes 8 * 20 = 160.
    p.life = 10, p.fadeStart = 9, p.fadeRate = 20, p.alpha = 200, p.halfWidth = 3.0f;
    p.tipColour[0] = 7, p.wideColour[1] = 9;
    Streak* s = fxk44_create(&p, 1, 0, 255, 0);
    EXPECT_EQ(s->head.kind, STREAK_KIND_TYPE1);
    // Vertex 0 carries the tip's colour and vertex 1 the wide end's.
    EXPECT_EQ(s->vertices[0].r, 7);
    EXPECT_EQ(s->vertices[1].g, 9);
    fxk44_update(&s->head, nullptr);
    EXPECT_EQ(s->life, 8);
    EXPECT_EQ(s->alpha, 160);
    // The eye on the streak's line: the side vector is zero, the triangle still drawn.
    player_get(0)->eye[0] = 100.0f;
    static DisplayListCommand buffer[64];
    DisplayListCommand* end = fxk44_draw(buffer, &s->head, 0);
    std::vector<std::string> list = dl_read_effect(buffer, end);
    EXPECT_EQ(countPrefix(list, "VTX 3"), 1);
    EXPECT_EQ(countPrefix(list, "TRI1 0 1 2"), 1);
    // The list ends with the vertex load and then the triangle, so the load is the second command
    // from the end and its second word is the vertices' address. A command added after the
    // triangle would break this.
    const EffectVertex* v = (const EffectVertex*)(uintptr_t)end[-2].w1;
    // Vertices 1 and 2 are the corners of the wide end; with no side vector the half width of 3
    // cannot part them.
    EXPECT_EQ(v[1].x, v[2].x);
    EXPECT_EQ(v[1].z, v[2].z);
    // A life of 8 falling by 2 reaches 0 on the fourth update, so five are enough to end the
    // streak.
    for (s32 i = 0; i < 5; i++) fxk44_update(&s->head, nullptr);
    EXPECT_EQ(s->head.kind, OBJECT_KIND_KILLED);
}

}  // namespace
