// Pouring streams: the configurations by type, emission by rate, drops that
// fall to the floor and splash, the ring's limit and the pouring sound.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flame_fakes.h"
#include "game/Effects/PouringStream/pouringstream.h"
#include "game/core/object.h"
#include "game/core/objsprite.h"
#include "game/objects/spritespray.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "support/effect_harness.h"

namespace {

// Checks pouring streams by stepping them by hand. A test makes a stream with psys_createByType,
// overrides its StreamParams where needed, then calls stream_emit to write drops into the ring and
// stream_move to let them fall, and reads the ring or the global object lists. SetUp resets that
// shared world first, so objects left by one test don't count in the next.
class Streams : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        flame_useWorld(false, 0.0f);  // the level's floor
        playerCountMinusOne = 0;
        // With a frame time of 1, a rate per frame adds unscaled on a call, which the sums worked
        // out in the tests rely on.
        game_frameTime = 1.0f;
        game_frameTicks = 2;
    }
    static s32 count(const std::string& prefix) {
        s32 n = 0;
        for (const std::string& c : fx_calls) n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
};

// The splash systems made (preset particle systems, flags 0x35).
s32 splashes() {
    // Splashes are told apart from the stream itself only by their flags, since both are particle
    // systems; a stream carries STREAM_TIMED instead.
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PSYS_KIND, PSYS_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                n += ((ParticleSystem*)o)->t.flags == 0x35;
    return n;
}

s32 countKind(s32 kind) {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
    return n;
}

// The slot is a place in the ring, not an age: the oldest drop is at s->tail, not at slot 0.
StreamDrop* drop(ParticleSystem* s, s32 slot) { return (StreamDrop*)psys_element(s, slot, sizeof(StreamDrop)); }

// The null checks must come before the fake character is made, because type 2 is expected to fail
// for want of character 6.
TEST_F(Streams, TheTypeChoosesTheConfiguration) {
    EXPECT_EQ(psys_createByType(-1), nullptr);
    EXPECT_EQ(psys_createByType(6), nullptr);
    EXPECT_EQ(psys_createByType(2), nullptr);  // no character 6
    struct Case {
        s32 type;
        s16 state;  // character 6's state half-word
        u8 capacity;
        float floor;
        s16 timer;
        u8 sprite;
    } cases[] = {
        {0, 0, 25, 40.4f, 133, 24}, {5, 0, 25, 90.0f, 133, 24},  {1, 0, 30, -37.0f, 160, 25},
        {3, 6, 30, 498.0f, 160, 25}, {4, 5, 30, -37.0f, 160, 25},
    };
    Character* six = fx_fakeCharacter(7, 6, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The state is set before creation, as the configuration is checked straight afterwards
        // with no frame run: types 1 and 4 expect the floor at -37, type 3 with state 6 expects
        // 498.
        six->playerWord = c.state;
        ParticleSystem* s = psys_createByType(c.type);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->t.capacity, c.capacity);
        EXPECT_EQ(s->t.timer, c.timer);
        EXPECT_EQ(s->t.flags, STREAM_TIMED);
        EXPECT_EQ(s->head.list, 1);
        EXPECT_FLOAT_EQ(stream_params(s)->floorHeight, c.floor);
        EXPECT_EQ(stream_params(s)->sprite, c.sprite);
    }
}

TEST_F(Streams, ARateBelowOneWritesADropInTheFramesItPassesOne) {
    ParticleSystem* s = psys_createByType(0);
    ASSERT_NE(s, nullptr);
    stream_params(s)->emissionRate = 0.7f;
    const s32 want[] = {0, 1, 2, 2, 3};  // 0.7, 1.4 (0.4), 1.1 (0.1), 0.8, 1.5
    std::vector<s32> got;
    for (s32 f = 0; f < 5; f++) {
        // Only emission runs here, so no drop can land and the count is the running total written.
        stream_emit(s, 0);
        got.push_back(s->count);
    }
    EXPECT_EQ(got, std::vector<s32>(want, want + 5));
}

TEST_F(Streams, DropsFallToTheFloorAndSplashThere) {
    ParticleSystem* s = psys_createByType(0);  // from y 115 to the floor at 40.4
    ASSERT_NE(s, nullptr);
    StreamParams* p = stream_params(s);
    p->splashA.rate = 1.0f;
    p->splashA.accumulator = 0.5f;  // one burst a landing
    s32 landings = 0;
    for (s32 f = 0; f < 12; f++) {
        stream_move(s, 0);
        stream_emit(s, 0);
        // Walks from the oldest drop and wraps at the capacity: with 25 slots, a tail of 23 and 4
        // drops, it visits 23, 24, 0 and 1.
        for (s32 i = 0, slot = s->tail; i < s->count; i++, slot = (slot + 1) % s->t.capacity)
            EXPECT_GE(drop(s, slot)->y, p->floorHeight) << "frame " << f;
        // A higher splash count means a drop landed in this frame. That drop must still be in the
        // ring, set exactly on the floor and not below it.
        if (splashes() > landings) {
            landings = splashes();
            EXPECT_FLOAT_EQ(drop(s, s->tail)->y, p->floorHeight);  // the lander is the oldest left
        }
    }
    EXPECT_GT(landings, 0);
    // The loop only ever raises landings, so equality here also shows that no splash system has
    // gone since the last rise.
    EXPECT_EQ(splashes(), landings);
    EXPECT_LE(s->count, 24);
}

TEST_F(Streams, AFullRingKeepsCapacityLessOneDrops) {
    ParticleSystem* s = psys_createByType(0);
    ASSERT_NE(s, nullptr);
    stream_params(s)->emissionRate = 10.0f;
    // Keeps the pour from ending within the five calls, which offer 50 drops to a ring of 25
    // slots; one slot stays unused, hence 24.
    stream_params(s)->pourTime = 1000;
    for (s32 f = 0; f < 5; f++) stream_emit(s, 0);
    EXPECT_EQ(s->count, 24);
}

TEST_F(Streams, TheSoundPlaysOnItsCountdownUnlessItsBaseIsZero) {
    for (s16 base : {440, 0}) {
        SCOPED_TRACE(base);
        // The 440 pass leaves started sounds behind, and the pass with base 0 expects an empty
        // list.
        fx_resetSound();
        ParticleSystem* s = psys_createByType(0);
        ASSERT_NE(s, nullptr);
        stream_params(s)->soundBase = base;
        for (s32 f = 0; f < 4; f++) stream_move(s, 0);
        s32 pouring = 0;  // the sounds 440..449 started
        for (const std::string& started : fx_soundsStarted()) pouring += started.rfind("sound 44", 0) == 0;
        EXPECT_EQ(pouring > 0, base != 0);
        // Comparing the whole list with the pouring count also rules out sounds outside the 440
        // range.
        EXPECT_EQ((s32)fx_soundsStarted().size(), base != 0 ? pouring : 0);
    }
}

TEST_F(Streams, PouringEndsWithTheTopFadingIn) {
    ParticleSystem* s = psys_createByType(0);
    ASSERT_NE(s, nullptr);
    // Two calls at frame time 1 use up a pour time of 2: the first leaves the handlers in place,
    // the second clears them.
    stream_params(s)->pourTime = 2;
    stream_emit(s, 0);
    EXPECT_EQ(s->behaviour, STREAM_HANDLERS);
    stream_emit(s, 0);
    EXPECT_EQ(s->behaviour, 0);
    // headSlot is where the next drop would go, so the slot before it holds the last drop written,
    // the top of the stream.
    EXPECT_EQ(drop(s, psys_ringPrevious(s, s->headSlot))->alpha, 0);
}

// The spout spray and splash B throw kind-5 sprites: the spray from the spout
// downward, splash B up from the floor where a drop lands.
TEST_F(Streams, TheSprayAndSplashBThrowSprites) {
    Character* six = fx_fakeCharacter(7, 6, 1);
    six->playerWord = 0;
    struct Case {
        s32 type;
        bool splash;
    } cases[] = {{1, false}, {0, true}, {1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 2 + c.splash);
        // Sprites from the previous case would otherwise make landed true on the first frame.
        object_resetLists(0);
        ParticleSystem* s = psys_createByType(c.type);
        ASSERT_NE(s, nullptr);
        StreamParams* p = stream_params(s);
        // Just one source has a rate above zero in a case, so the sprite found can only come from
        // the one under test.
        p->spray.rate = c.splash ? 0.0f : 1.0f;
        p->splashA.rate = p->splashC.rate = 0.0f;
        p->splashB.rate = c.splash ? 1.0f : 0.0f;
        p->splashB.accumulator = p->spray.accumulator = 0.5f;
        const float floor = p->floorHeight, top = s->t.origin.y;
        bool landed = false;
        // Stops at the first sprite, so its record is read before any later frame could move it
        // away from where it was thrown.
        for (s32 f = 0; f < 40 && !landed; f++) {
            stream_move(s, 0);
            stream_emit(s, 0);
            landed = countKind(OBJSPRITE_KIND_EXTENDED) > 0;
        }
        ASSERT_TRUE(landed);
        // The sprite record starts 16 bytes into the object. The search above covers all lists,
        // but this reads the stream's own list, so the sprite must have been made there.
        const SpriteRecord* r = (const SpriteRecord*)((u8*)object_lists.heads[s->head.list][OBJSPRITE_KIND_EXTENDED] + 16);
        if (c.splash) {
            EXPECT_NEAR(r->pos[1], floor, 1.0f);
            EXPECT_GT(r->speedY, 0);  // thrown up
            // Upward speed with negative gravity makes the splash rise, slow down and fall back.
            EXPECT_LT(r->gravity, 0);
        } else {
            EXPECT_NEAR(r->pos[1], top, 1.0f);
            EXPECT_LT(r->speedY, 0);  // falls with the stream
        }
        EXPECT_EQ(r->life, c.type == 0 ? 56 : 600);
        EXPECT_GT(r->scaleX, 0);
        EXPECT_EQ(r->scaleX, r->scaleY);
    }
}

}  // namespace
