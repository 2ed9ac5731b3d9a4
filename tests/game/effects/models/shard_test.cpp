// Solid shards: the five shapes' display lists and vertices, the flight
// with drag (1.0 keeps the speed, 0 stops it after the first tick, no ticks
// no horizontal move), the fade, and the messages that forget or swap the
// reference without killing the shard.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/Shard/shard.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/quad.h"
#include "support/game_run.h"

namespace {

// Fixture for the shard tests: each one starts with a fresh heap, empty object lists and a frame
// of one tick, fills in the template t, and creates its shard from it with shard_createUnlit.
class Shards : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        game_frameTicks = 1;
        game_frameTime = 1.0f;
        game_frameTimeInverse = 1.0f;
        memset(&t, 0, sizeof t);
        // This has to follow the memset, because 0 is a real hook number: the flight test selects
        // its mover with updateHook 0. -1 leaves both hooks unset.
        t.updateHook = t.preDrawHook = -1;
    }
    ShardTemplate t;
};

TEST_F(Shards, TheShapesDisplayLists) {
    // The first word loads the vertices, with their count in bits 12 to 19. Each 0x05 word is one
    // triangle whose three low bytes are vertex numbers doubled, so 0x05020804 joins vertices 1, 4
    // and 2. 0xDF000000 ends the list.
    const std::vector<u32> words[SHARD_SHAPES] = {
        {0x0100500A, 0x05000204, 0x05000406, 0x05000602, 0x05020804, 0x05040806, 0x05060802, 0xDF000000},
        {0x01004008, 0x05000204, 0x05000602, 0x05020604, 0x05040600, 0xDF000000},
        {0x0100500A, 0x05000204, 0x05000406, 0x05000602, 0x05020804, 0x05040806, 0x05060802, 0xDF000000},
        {0x01004008, 0x05000204, 0x05000602, 0x05020604, 0x05040600, 0xDF000000},
        {0x0100600C, 0x0500020A, 0x05000A06, 0x05000608, 0x05000802, 0x050A0204, 0x05060A04, 0x05080604, 0x05020804,
         0xDF000000},
    };
    // The first vertex of each shape, and the last one's colour.
    const struct {
        s16 x, y, z;
        u32 firstColour, lastColour;
    } firsts[SHARD_SHAPES] = {
        {0, -127, -255, 0xFFFF00FF, 0x804000FF}, {0, 25, -255, 0xC8AA14FF, 0x804000FF},
        {0, -127, -255, 0xFC5205FF, 0x852900FF}, {0, 25, -255, 0xF85814FF, 0xFC5205FF},
        {0, 255, 0, 0xFF000040, 0xFF000040},
    };
    for (s32 s = 0; s < SHARD_SHAPES; s++) {
        const DisplayListCommand* dl = shard_shapes[s];
        // Only the first word of each command is compared, since the second word of the vertex
        // load is an address that depends on where the data is placed.
        for (size_t i = 0; i < words[s].size(); i++) EXPECT_EQ(dl[i].w0, words[s][i]) << s << " " << i;
        const EffectVertex* v = (const EffectVertex*)(uintptr_t)dl[0].w1;
        // For example 0x0100500A gives 5 vertices and 0x0100600C gives 6.
        u32 n = (dl[0].w0 >> 12) & 0xFF;
        EXPECT_EQ(v[0].x, firsts[s].x) << s;
        EXPECT_EQ(v[0].y, firsts[s].y) << s;
        EXPECT_EQ(v[0].z, firsts[s].z) << s;
        // The cast comes before the shift so that a red of 128 or more does not land in the sign
        // bit of an int.
        auto colour = [](const EffectVertex& e) { return (u32)e.r << 24 | e.g << 16 | e.b << 8 | e.a; };
        EXPECT_EQ(colour(v[0]), firsts[s].firstColour) << s;
        EXPECT_EQ(colour(v[n - 1]), firsts[s].lastColour) << s;
        for (u32 i = 0; i < n; i++) EXPECT_TRUE(v[i].s == 0 && v[i].t == 0 && v[i].flag == 0) << s;
    }
    // The octahedron's last point.
    const EffectVertex* oct = (const EffectVertex*)(uintptr_t)shard_shapes[4][0].w1;
    EXPECT_EQ(oct[5].z, -255);
}

TEST_F(Shards, DragAndTicksShapeTheFlight) {
    // The move uses the mean of the old and new speed: with drag 0 the speed goes from 10 to 0, so
    // one time unit covers 5.
    const struct {
        float drag;
        u32 ticks;
        float time;
        float vx, x;  // after one update
    } cases[] = {
        {1.0f, 2, 2.0f, 10.0f, 20.0f},  // the speed is kept
        {0.0f, 1, 1.0f, 0.0f, 5.0f},    // stopped after the first tick: half the old speed moved
        {0.5f, 0, 0.0f, 10.0f, 0.0f},   // no ticks: no drag, no move
    };
    t.updateHook = 0;
    for (const auto& c : cases) {
        Shard* s = shard_createUnlit(&t, 0, sizeof(ShardFlight), OBJECT_NO_OWNER, 0);
        ASSERT_NE(s, nullptr);
        ShardFlight* f = (ShardFlight*)s->extra;
        // Gravity and the angles must start at 0, as the checks below expect the height untouched
        // and the angle to be spin times time alone.
        memset(f, 0, sizeof *f);
        f->velocity = {10.0f, 0.0f, 0.0f};
        f->drag = c.drag;
        f->spin = {0.0f, 90.0f, 0.0f};
        game_frameTicks = c.ticks;
        game_frameTime = c.time;
        // The inverse has to match the frame time set above it, and a frame of no time gets 0
        // instead of a division by zero.
        game_frameTimeInverse = c.time != 0.0f ? 1.0f / c.time : 0.0f;
        shard_update(&s->head, nullptr);
        EXPECT_FLOAT_EQ(f->velocity.x, c.vx) << c.drag;
        EXPECT_FLOAT_EQ(s->t.position.x, c.x) << c.drag;
        EXPECT_FLOAT_EQ(f->angles.y, 90.0f * c.time) << c.drag;
    }
    // Gravity: the vertical speed grows by g t, the height by (v + g t / 2) t.
    Shard* s = shard_createUnlit(&t, 0, sizeof(ShardFlight), OBJECT_NO_OWNER, 0);
    ShardFlight* f = (ShardFlight*)s->extra;
    memset(f, 0, sizeof *f);
    f->velocity.y = 6.0f;
    f->gravity = -2.0f;
    f->drag = 1.0f;
    game_frameTicks = 2;
    game_frameTime = 2.0f;
    game_frameTimeInverse = 0.5f;
    // Called directly, without going through the update hook. The speed becomes 6 - 2 x 2 = 2 and
    // the height (6 - 2 x 2 / 2) x 2 = 8.
    shard_fly(s);
    EXPECT_FLOAT_EQ(f->velocity.y, 2.0f);
    EXPECT_FLOAT_EQ(s->t.position.y, 8.0f);
}

TEST_F(Shards, TheFadeOnlyLowersAlpha) {
    t.flags = SHARD_TIMED;
    t.updateHook = 2;
    t.timer = 6;
    t.colourA[3] = 100;
    Shard* s = shard_createUnlit(&t, 1, 8, OBJECT_NO_OWNER, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->head.kind, SHARD_KIND_LATE);
    ShardFade* f = (ShardFade*)s->extra;
    f->fadeStart = 5;
    f->fadeRate = 30;
    // Below the start the alpha becomes timer times rate, but only where that is lower: timer 2
    // gives 60, timer 1 gives 30.
    const u8 alpha[] = {100, 100, 60, 30, 0};  // 5 is not below the start; 4 x 30 is above 100
    const s16 timers[] = {5, 4, 2, 1, 0};
    for (s32 i = 0; i < 5; i++) {
        // The ticks are the gap between successive timers, so the step from 4 to 2 is a single
        // frame of two ticks.
        game_frameTicks = (u32)(i == 0 ? 1 : timers[i - 1] - timers[i]);
        shard_update(&s->head, nullptr);
        EXPECT_EQ(s->t.timer, timers[i]);
        EXPECT_EQ(s->t.colourA[3], alpha[i]) << i;
    }
    // At timer 0 the shard is still alive though fully transparent; one more tick kills it.
    game_frameTicks = 1;
    shard_update(&s->head, nullptr);
    EXPECT_EQ(s->head.kind, OBJECT_KIND_KILLED);
}

TEST_F(Shards, MessagesForgetOrSwapTheReferenceButNeverKill) {
    // Only the addresses of these two matter; their values are never read.
    int recA, recB;
    t.reference = &recA;
    t.referenceTag = 7;
    t.lightMode = 1;
    Shard* s = shard_createUnlit(&t, 0, 0, OBJECT_NO_OWNER, 0);
    ObjectSwapData swap = {&recA, &recB, 7, 9};
    shard_onMessage(&s->head, &swap, OBJECT_MSG_SWAP_REFERENCES);
    EXPECT_EQ(s->t.reference, &recB);
    EXPECT_EQ(s->t.referenceTag, 9);
    // Neither the old record nor tag 3 matches after the swap, so the reference must stay.
    ObjectAboutData other = {&recA, 3};
    shard_onMessage(&s->head, &other, OBJECT_MSG_RECORD_GONE);
    EXPECT_EQ(s->t.reference, &recB);
    // A matching tag is enough even with a null record, and it clears both the reference and its
    // tag.
    ObjectAboutData byTag = {nullptr, 9};
    shard_onMessage(&s->head, &byTag, OBJECT_MSG_RECORD_GONE);
    EXPECT_EQ(s->t.reference, nullptr);
    EXPECT_EQ(s->t.referenceTag, 0);
    EXPECT_EQ(s->head.kind, SHARD_KIND);
}

}  // namespace
