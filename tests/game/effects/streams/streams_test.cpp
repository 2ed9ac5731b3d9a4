// Light-group streams, wavy streamers and joint bands: one stream per
// listener however often its group goes off, the stream's life from switch-off
// to its report back, the floor that stops the curtain, the zones' hazard
// test; a streamer's length cut to the length it drew; the band's bow by the
// joint distance, its start on the two sides only, and its ends.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/JointBand/jointband.h"
#include "game/Effects/LightStream/lightstream.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/object.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/quad.h"
#include "game/particles/particle.h"
#include "streams_fakes.h"
#include "support/effect_harness.h"

namespace {

class Streams : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        dl_resetCache();
        playerCountMinusOne = 0;
        game_frameTime = 1.0f;
        game_frameTicks = 1;
    }
};

bool killed(const void* o) { return ((const ObjectHeader*)o)->kind == OBJECT_KIND_KILLED; }

s32 liveStreams() {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PSYS_KIND, PSYS_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                n += ((ParticleSystem*)o)->t.psClass == LIGHTSTREAM_CLASS;
    return n;
}

void runFrames(ParticleSystem* s, s32 frames) {
    for (s32 i = 0; i < frames && !killed(s); i++) psys_update(&s->head, nullptr);
}

// ---- Light-group streams.

TEST_F(Streams, AGroupSwitchedOffTwiceRunsOneStreamUntilItsReportBack) {
    static LightStreamRecord record = {100, 0, 200, 64, 300, 1, 0, 2, 1, {}};
    TimedTask* task = lightstream_createListener(&record, 255, 1);
    ASSERT_NE(task, nullptr);
    LightStreamListener* listener = (LightStreamListener*)task->data;

    lightgroup_switchOff(2);
    lightgroup_switchOff(2);
    lightgroup_switchOff(1);  // another group
    lightgroup_switchOff(4);  // no such group
    EXPECT_EQ(liveStreams(), 1);
    ParticleSystem* s = listener->stream;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, lightstream_find(2));
    EXPECT_EQ(record.active, 0);
    EXPECT_EQ(s->t.origin.y, 300.0f);
    EXPECT_EQ(lightstream_extra(s)->floorY, 0.0f);

    runFrames(s, 40);
    EXPECT_GE(s->count, 8);  // 0.273 points a frame
    lightgroup_switchOn(2);
    EXPECT_EQ(s->behaviour, 0);
    EXPECT_TRUE(s->t.flags & LIGHTSTREAM_FADING);
    EXPECT_FALSE(s->t.flags & LIGHTSTREAM_POURING);
    const s32 before = s->count;
    runFrames(s, 2);
    EXPECT_EQ(s->count, before);  // no more points once the group is on
    runFrames(s, 400);
    ASSERT_TRUE(killed(s));
    EXPECT_EQ(listener->stream, nullptr);
    EXPECT_EQ(record.active, 1);

    lightgroup_switchOff(2);
    EXPECT_NE(listener->stream, nullptr);
    EXPECT_EQ(record.active, 0);
}

// Points fall from the newest to the oldest by their speed and gravity
// (dt = 1: y + v - 0.1275); the first one under the floor rests on it and
// every older point goes, even one still above the floor.
TEST_F(Streams, TheFloorStopsTheCurtainAndTakesTheOlderPoints) {
    static LightStreamRecord record = {0, 0, 0, 16, 300, 1, 0, 0, 0, {}};
    struct Row {
        const char* what;
        std::vector<std::pair<float, float>> points;  // y, speed: oldest first
        s32 count;
        float oldest, newest;
    };
    const Row rows[] = {
        {"all above", {{4, 0}, {20, -1}, {50, -1}}, 3, 3.8725f, 48.8725f},
        {"one crosses", {{4, -5}, {2, 0}, {10, -20}, {50, -1}}, 2, 0.0f, 48.8725f},
        {"the newest crosses", {{30, 0}, {3, -4}}, 1, 0.0f, 0.0f},
    };
    for (const Row& r : rows) {
        ParticleSystem* s = lightstream_create(&record, 0, 0, 255, 1);
        ASSERT_NE(s, nullptr);
        for (auto [y, v] : r.points) {
            LightStreamPoint* p = lightstream_point(s, s->headSlot);
            memset(p, 0, sizeof *p);
            p->y = y, p->speed = v;
            psys_ringPush(s);
        }
        EXPECT_EQ(lightstream_fall(s, 0), 1) << r.what;
        EXPECT_EQ(s->count, r.count) << r.what;
        EXPECT_FLOAT_EQ(lightstream_point(s, s->tail)->y, r.oldest) << r.what;
        EXPECT_FLOAT_EQ(lightstream_point(s, psys_ringPrevious(s, s->headSlot))->y, r.newest) << r.what;
    }
}

// A live stream hits a character whose box top (y + s) reaches its lowest
// point; a fading one a character whose box bottom (y - s) is at or under its
// highest point.
TEST_F(Streams, TheHazardTestReachesToTheStreamsEnds) {
    static LightStreamRecord record = {0, 0, 0, 16, 300, 1, 0, 3, 0, {}};
    Character* ch = fx_fakeCharacter(1, 9, 1);
    ParticleSystem* s = lightstream_create(&record, 0, 3, 255, 1);
    ASSERT_NE(s, nullptr);
    for (float y : {10.0f, 250.0f}) {
        lightstream_point(s, s->headSlot)->y = y;
        psys_ringPush(s);
    }
    struct Row {
        bool fading;
        float y, height;
        s32 group;
        bool hit;
    };
    const Row rows[] = {
        {false, 5, 4, 3, false}, {false, 5, 5, 3, true},   {false, 400, 5, 3, true},
        {true, 260, 10, 3, true}, {true, 261, 10, 3, false}, {false, 5, 5, 2, false},
    };
    for (const Row& r : rows) {
        fx_calls.clear();
        s->t.flags = r.fading ? LIGHTSTREAM_FADING : LIGHTSTREAM_START_FLAGS;
        // The character's effect box: feet at `y`, `height` tall, 10 wide.
        ch->posY = r.y;
        ch->bodyCentreY = 0;
        ch->bodyRadius = 10;
        ch->bodyHeight = (s16)r.height;
        lightstream_hazardTest(ch, r.group);
        EXPECT_EQ(fx_calls, r.hit ? std::vector<std::string>{"hit 9 0x60019 0 -1"} : std::vector<std::string>{})
            << r.fading << " " << r.y << " " << r.height << " group " << r.group;
    }
}

// ---- Streamers.

float ribbonLength(ParticleSystem* s) {
    float total = 0.0f;
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 1; i < s->count; i++) {
        const StreamerPoint* a = streamer_point(s, slot);
        slot = psys_ringPrevious(s, slot);
        const StreamerPoint* b = streamer_point(s, slot);
        total += sqrtf((a->x - b->x) * (a->x - b->x) + (a->y - b->y) * (a->y - b->y) + (a->z - b->z) * (a->z - b->z));
    }
    return total;
}

// The length drawn at creation is 400 + 400 rand; the ribbon behind a source
// that has run 1800 units is cut to exactly that length.
TEST_F(Streams, AStreamerIsCutToTheLengthItDrew) {
    for (float u : {0.0f, 0.5f, 0.9999f}) {
        fx_resetWorld();
        Character* ch = fx_fakeCharacter(1, 7, 1);
        fx_random_floats({u, 0.25f});
        ParticleSystem* s = psys_createSet15(ch, nullptr, 0, 255, 1);
        ASSERT_NE(s, nullptr);
        const float maxLength = streamer_extra(s)->maxLength;
        EXPECT_FLOAT_EQ(maxLength, 400.0f + 400.0f * u);
        EXPECT_GE(maxLength, 400.0f);
        EXPECT_LE(maxLength, 800.0f);
        for (s32 i = 0; i < 30; i++) {
            ch->posX += 60.0f;
            ch->posZ += (i & 1) ? 5.0f : -5.0f;
            psys_update(&s->head, nullptr);
        }
        ASSERT_FALSE(killed(s));
        EXPECT_NEAR(ribbonLength(s), maxLength, 0.05f) << u;
    }
}

// The first frame only reads the source; points come with moves.
TEST_F(Streams, AStreamersFirstPointWaitsForTheSourceToMove) {
    Character* ch = fx_fakeCharacter(1, 7, 1);
    ch->posX = 500.0f;
    ParticleSystem* s = psys_createSet15(ch, nullptr, 0, 255, 1);
    ASSERT_NE(s, nullptr);
    psys_update(&s->head, nullptr);
    psys_update(&s->head, nullptr);
    EXPECT_EQ(s->count, 0);
    ch->posZ += 10.0f;
    psys_update(&s->head, nullptr);
    ASSERT_EQ(s->count, 1);
    const StreamerPoint* p = streamer_point(s, s->tail);
    EXPECT_FLOAT_EQ(p->segment, 10.0f);
    // Moving along +z the side lies along -x, 51 units long.
    EXPECT_FLOAT_EQ(p->sideX, -51.0f);
    EXPECT_FLOAT_EQ(p->sideZ, 0.0f);
    ch->classId = 0;  // the character goes: so does its streamer
    psys_update(&s->head, nullptr);
    EXPECT_TRUE(killed(s));
}

// Straight moves keep the first side; with bend set the point at a corner
// turns its side across the bend: (C - B) / 10 - (B' - B) / 10 = (1, 1) after
// a turn from +x to +z, so the side becomes 51 x (-1, 1) / sqrt 2.
TEST_F(Streams, ABendingStreamerTurnsItsSidesAtCorners) {
    const float d = 51.0f / sqrtf(2.0f);
    for (s32 bend : {0, 1}) {
        fx_resetWorld();
        Character* ch = fx_fakeCharacter(1, 7, 1);
        ParticleSystem* s = psys_createSet15(ch, nullptr, bend, 255, 1);
        ASSERT_NE(s, nullptr);
        psys_update(&s->head, nullptr);
        for (auto [dx, dz] : {std::pair{10.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 0.0f}, {0.0f, 10.0f}}) {
            ch->posX += dx, ch->posZ += dz;
            psys_update(&s->head, nullptr);
        }
        ASSERT_EQ(s->count, 4);
        std::vector<std::pair<float, float>> sides;
        for (s32 i = 0, slot = s->tail; i < s->count; i++, slot = (slot + 1) % s->t.capacity)
            sides.push_back({streamer_point(s, slot)->sideX, streamer_point(s, slot)->sideZ});
        const std::pair<float, float> straight = {0.0f, 51.0f};
        EXPECT_EQ(sides[0], straight) << bend;
        EXPECT_EQ(sides[1], straight) << bend;
        EXPECT_EQ(sides[3], straight) << bend;  // the newest is bent only when the next one comes
        EXPECT_NEAR(sides[2].first, bend ? -d : 0.0f, 1e-4f) << bend;
        EXPECT_NEAR(sides[2].second, bend ? d : 51.0f, 1e-4f) << bend;
    }
}

// A particle of class 11 keeps its streamer in its first data word and takes
// it along when it dies; one whose streamer was refused dies alone.
TEST_F(Streams, ASplashParticleTakesItsStreamerAlong) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.life = 100;
    t.handlerClass = STREAMER_PARTICLE_CLASS;
    t.flags = PARTICLE_CLASS_HANDLERS;
    t.behaviourHook = t.deathHook = t.preDrawHook = -1;
    for (bool withStreamer : {true, false}) {
        Particle* p = particle_spawnFromTemplate(&t, 1, nullptr, sizeof(ParticleSystem*), 255, 1);
        ASSERT_NE(p, nullptr);
        ParticleSystem* s = withStreamer ? psys_createSet15(nullptr, p, 0, 255, 1) : nullptr;
        memcpy(p->data, &s, sizeof s);
        object_kill(&p->head);
        EXPECT_TRUE(killed(p));
        if (s != nullptr) EXPECT_TRUE(killed(s));
    }
}

// ---- Joint bands.

Character* bandCharacter(float length) {
    Character* ch = fx_fakeCharacter(2, 11, 35);
    ch->scaleX = ch->scaleY = 1.0f;
    // Side 0: chest point (-109, -87, 31) on joint 2 at (0, 1000, 0), hand
    // point (-1, -27, 1) on joint 23 at (length, 1000, 0).
    fx_setJointTranslation(ch, 2, 109.0f, 1087.0f, -31.0f);
    fx_setJointTranslation(ch, 23, length + 1.0f, 1027.0f, -1.0f);
    streams_eye[0] = length / 2, streams_eye[1] = 1000.0f, streams_eye[2] = -1000.0f;
    return ch;
}

// Half widths along the band (seen from the side the band lies across y):
// 35 x size x (1 - k sin(i pi / 6)), k the bow factor.
std::vector<float> halfWidths(TimedTask* task) {
    static DisplayListCommand buffer[128];
    DisplayListCommand* end = jointband_draw(buffer, task, 0);
    const EffectVertex* v = nullptr;
    s32 loads = 0;
    for (DisplayListCommand* c = buffer; c < end; c++)
        if (c->w0 == dl_word(DL_OP_VTX, 0x004008)) {
            if (v == nullptr) v = (const EffectVertex*)(uintptr_t)c->w1;
            loads++;
        }
    std::vector<float> out;
    if (v == nullptr || loads != JOINTBAND_SEGMENTS) return out;
    for (s32 i = 0; i <= JOINTBAND_SEGMENTS; i++) out.push_back(fabsf((float)(v[2 * i].y - v[2 * i + 1].y)) / 2);
    return out;
}

TEST_F(Streams, TheBandBowsByTheJointDistance) {
    struct Row {
        float length, bow;
    };
    // k = 0 under 20, (L - 20) x 0.02 x 0.6 up to 70, 0.6 from there.
    const Row rows[] = {{10.0f, 0.0f}, {19.5f, 0.0f}, {45.0f, 0.3f}, {70.0f, 0.6f}, {200.0f, 0.6f}};
    for (const Row& r : rows) {
        fx_resetWorld();
        Character* ch = bandCharacter(r.length);
        TimedTask* task = fxtask_startSideEffect(ch, 0, 255, 1);
        ASSERT_NE(task, nullptr);
        EXPECT_FLOAT_EQ(jointband_bowFactor(r.length), r.bow) << r.length;
        std::vector<float> w = halfWidths(task);
        ASSERT_EQ(w.size(), 7u) << r.length;
        EXPECT_NEAR(w[0], 35.0f, 1.0f) << r.length;
        EXPECT_NEAR(w[6], 35.0f, 1.0f) << r.length;
        EXPECT_NEAR(w[3], 35.0f * (1.0f - r.bow), 1.0f) << r.length;
        EXPECT_NEAR(w[1], 35.0f * (1.0f - r.bow / 2), 1.0f) << r.length;
    }
}

// The side comes from a script command's letter: only 0 and 1 are sides.
TEST_F(Streams, ABandStartsOnTheTwoSidesOnly) {
    Character* ch = fx_fakeCharacter(2, 11, 35);
    ch->animId = 33;
    for (s32 side : {-1, 2, 85}) {
        EXPECT_EQ(fxtask_startSideEffect(ch, side, 255, 1), nullptr) << side;
        EXPECT_EQ(object_lists.heads[1][TASK_OBJECT_KIND], nullptr) << side;
    }
    for (s32 side : {0, 1}) {
        fx_random_ints({60});
        TimedTask* task = fxtask_startSideEffect(ch, side, 255, 1);
        ASSERT_NE(task, nullptr) << side;
        const JointBandTask* b = (const JointBandTask*)task->data;
        EXPECT_EQ(task->taskKind, JOINTBAND_TASK_KIND);
        EXPECT_EQ(b->side, side);
        EXPECT_EQ(b->alpha, 204);  // 200 + 60 mod 56
        EXPECT_EQ(b->animation, 33);
    }
}

TEST_F(Streams, ABandEndsWithItsAnimationItsStopOrItsCharacter) {
    Character* a = fx_fakeCharacter(2, 11, 35);
    Character* b = fx_fakeCharacter(3, 12, 35);
    TimedTask* bandA = fxtask_startSideEffect(a, 0, 255, 1);
    TimedTask* bandB = fxtask_startSideEffect(b, 1, 255, 1);
    ASSERT_NE(bandA, nullptr);
    ASSERT_NE(bandB, nullptr);

    lightgroup_switchOn(0);  // the same message number about a light group
    EXPECT_FALSE(killed(bandA));
    EXPECT_FALSE(killed(bandB));
    jointband_stop(a);
    EXPECT_TRUE(killed(bandA));
    EXPECT_FALSE(killed(bandB));

    jointband_update(bandB);
    EXPECT_GE(bandB->timer, 0);
    b->animId = 5;
    jointband_update(bandB);
    EXPECT_EQ(bandB->timer, -1);

    TimedTask* bandC = fxtask_startSideEffect(b, 1, 255, 1);
    ASSERT_NE(bandC, nullptr);
    b->classId = 0;
    DisplayListCommand buffer[8];
    EXPECT_EQ(jointband_draw(buffer, bandC, 0), buffer);
    EXPECT_EQ(bandC->timer, -1);
}

}  // namespace
