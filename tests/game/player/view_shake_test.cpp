// View shakes: a preset's first frame to the bit, shakes of one player adding
// up, the envelope's phases, the stop of each oscillator at its next zero
// crossing once the shake finishes, and the refusals.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_record.h"
#include "game/player/view_shake.h"
#include "support/game_run.h"

namespace {

u32 bits(float f) {
    u32 u;
    memcpy(&u, &f, 4);
    return u;
}

class Shake : public ::testing::Test {
protected:
    std::vector<u8> records = std::vector<u8>(4 * PLAYER_RECORD_SIZE);
    CharacterBrain brain;
    u8* savedRecords = nullptr;

    void SetUp() override {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        savedRecords = playerRecords;
        playerRecords = records.data();
        memset(&brain, 0, sizeof brain);
        player_get(2)->behaviour = &brain;
        player_clearViewShakeOffsets();
        game_frameTicks = 2;
        game_frameTime = 1.0f;
    }
    void TearDown() override { playerRecords = savedRecords; }

    // One frame of the shakes: the offsets restart, then every shake runs.
    static void frame(std::initializer_list<ViewShake*> shakes) {
        player_clearViewShakeOffsets();
        for (ViewShake* s : shakes) player_updateViewShake(&s->header, nullptr);
    }
};

TEST_F(Shake, PresetZeroFirstFrameToTheBitAndShakesAddUp) {
    ViewShake* a = player_startViewShake(0, 2, nullptr, OBJECT_NO_OWNER, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->header.kind, VIEW_SHAKE_KIND);
    EXPECT_EQ(a->head.flags, VIEW_SHAKE_USE_FADE);
    EXPECT_EQ(a->head.envelope, VIEW_SHAKE_ENVELOPE_DEFAULT);
    EXPECT_EQ(a->head.fade, VIEW_SHAKE_NO_CALLBACK);
    EXPECT_EQ(a->head.timer, VIEW_SHAKE_TIMER_START);
    const ViewShakeEnvelope* env = player_viewShakeEnvelope(a);
    EXPECT_EQ(bits(env->value[3]), 0x3F47D566u);
    EXPECT_EQ(env->attack, 6.0f);
    EXPECT_EQ(env->sustain, 17.0f);
    EXPECT_EQ(env->release, 48.0f);
    for (s32 i = 0; i < 12; i++) {
        EXPECT_EQ(bits(env->attackRate[i]), bits(env->value[i] / 6.0f)) << i;
        EXPECT_EQ(bits(env->releaseRate[i]), bits(env->value[i] / 48.0f)) << i;
    }

    // Frame 1 at a frame time of 1: amplitudes and speeds are a sixth of the
    // preset's; each phase is its speed; the offset its sine x amplitude.
    frame({a});
    const ViewShakeOffsets& o = viewShakeOffsets[2];
    const float values[6] = {o.translation[0], o.translation[1], o.translation[2],
                             o.rotation[0], o.rotation[1], o.rotation[2]};
    for (s32 i = 0; i < 6; i++) {
        float amplitude = env->value[i] / 6.0f;
        float speed = env->value[6 + i] / 6.0f;
        EXPECT_EQ(bits(a->phase[i]), bits(speed)) << i;
        EXPECT_EQ(bits(values[i]), bits(math_sinf(speed) * amplitude * 1.0f)) << i;
    }
    EXPECT_NEAR(o.translation[0], std::sin(0.666 / 6) * 10 / 6, 1e-6);

    // A second shake of the same player adds the same values again; the
    // offsets restart every frame, and other players see nothing.
    ViewShake* b = player_startViewShake(0, 2, nullptr, OBJECT_NO_OWNER, 0);
    ASSERT_NE(b, nullptr);
    frame({a, b});
    float one = math_sinf(a->phase[0]) * a->head.amplitude[0];
    EXPECT_EQ(viewShakeOffsets[2].translation[0], one + math_sinf(b->phase[0]) * b->head.amplitude[0]);
    EXPECT_EQ(viewShakeOffsets[0].translation[0], 0.0f);
    EXPECT_EQ(viewShakeOffsets[3].rotation[2], 0.0f);
}

TEST_F(Shake, EnvelopeAttackSustainReleaseThenDone) {
    ViewShakePreset p = {};
    p.amplitude[0] = 8.0f;
    p.speed[0] = 0.5f;
    p.attack = 2.0f, p.sustain = 2.0f, p.release = 2.0f;
    ViewShake* s = player_viewShakeFromPreset(&p, 2, VIEW_SHAKE_NO_CALLBACK, 0, OBJECT_NO_OWNER, 0);
    ASSERT_NE(s, nullptr);
    struct Step {
        float amplitude, speed;
        s32 answer;
    };
    // Elapsed 1 .. 6 at a frame time of 1.
    const Step steps[] = {{4, 0.25f, 1}, {8, 0.5f, 1}, {8, 0.5f, 1}, {8, 0.5f, 1}, {4, 0.25f, 1}, {4, 0.25f, 0}};
    for (const Step& st : steps) {
        s32 answer = player_shakeEnvelope(s);
        EXPECT_EQ(answer, st.answer);
        EXPECT_EQ(s->head.amplitude[0], st.amplitude);
        EXPECT_EQ(s->head.speed[0], st.speed);
        EXPECT_EQ(s->head.amplitude[1], 0.0f);
    }
}

TEST_F(Shake, FinishingStopsEachOscillatorAtItsNextZeroCrossing) {
    // A timed shake whose timer runs out in frame 3 (5 - 2 - 2 - 2 < 0).
    ViewShakeHead h = {};
    h.flags = VIEW_SHAKE_TIMED;
    h.envelope = VIEW_SHAKE_NO_CALLBACK;
    h.fade = VIEW_SHAKE_NO_CALLBACK;
    h.timer = 5;
    h.player = 2;
    h.amplitude[0] = 1.0f, h.speed[0] = 1.0f;  // phases 1, 2, 3, 4: crosses pi in frame 4
    h.amplitude[1] = 2.0f, h.speed[1] = 2.5f;  // 2.5, 5.0 (crosses, running on), 1.2168 (crosses: stops)
    h.amplitude[4] = 3.0f;                     // speed 0: silent throughout
    ViewShake* s = player_createViewShake(&h, 0, OBJECT_NO_OWNER, 0);
    ASSERT_NE(s, nullptr);
    const ViewShakeOffsets& o = viewShakeOffsets[2];

    frame({s});
    EXPECT_EQ(o.translation[0], math_sinf(1.0f));
    EXPECT_EQ(o.translation[1], math_sinf(2.5f) * 2.0f);
    EXPECT_EQ(o.rotation[1], 0.0f);
    frame({s});
    EXPECT_EQ(s->head.flags & VIEW_SHAKE_FINISHING, 0);
    EXPECT_EQ(s->head.speed[1], 2.5f);  // a crossing before the end does not stop it
    EXPECT_EQ(o.translation[1], math_sinf(5.0f) * 2.0f);

    frame({s});  // the timer runs out
    EXPECT_NE(s->head.flags & VIEW_SHAKE_FINISHING, 0);
    EXPECT_EQ(o.translation[0], math_sinf(3.0f));
    EXPECT_EQ(s->head.speed[0], 1.0f);
    EXPECT_EQ(s->head.speed[1], 0.0f);  // crossed: stopped at phase 0
    EXPECT_EQ(s->phase[1], 0.0f);
    EXPECT_EQ(o.translation[1], 0.0f);
    EXPECT_EQ(s->header.kind, VIEW_SHAKE_KIND);

    frame({s});  // the last oscillator crosses pi: the shake ends itself
    EXPECT_EQ(s->head.speed[0], 0.0f);
    EXPECT_EQ(o.translation[0], 0.0f);
    EXPECT_EQ(s->header.kind, OBJECT_KIND_KILLED);
}

TEST_F(Shake, RefusalsAndThePointRecord) {
    ViewShakePoint point = {{1, 2, 3}, 100, 50, 0.02f};
    EXPECT_EQ(player_startViewShake(VIEW_SHAKE_PRESET_COUNT, 2, nullptr, OBJECT_NO_OWNER, 0), nullptr);
    EXPECT_EQ(player_startViewShake(5, 2, nullptr, OBJECT_NO_OWNER, 0), nullptr);  // a point fade without a point
    ViewShakePreset p = {};
    p.speed[0] = 1.0f, p.attack = 0.0f, p.release = 3.0f;
    EXPECT_EQ(player_viewShakeFromPreset(&p, 2, VIEW_SHAKE_NO_CALLBACK, 0, OBJECT_NO_OWNER, 0), nullptr);
    p.attack = 3.0f, p.release = 0.0f;
    EXPECT_EQ(player_viewShakeFromPreset(&p, 2, VIEW_SHAKE_NO_CALLBACK, 0, OBJECT_NO_OWNER, 0), nullptr);
    brain.aimFromView = 1;  // a player aiming from its view is not shaken
    EXPECT_EQ(player_startViewShake(0, 2, nullptr, OBJECT_NO_OWNER, 0), nullptr);
    brain.aimFromView = 0;
    brain.aimMode = 1;  // a computer player is
    ViewShake* bot = player_startViewShake(0, 2, nullptr, OBJECT_NO_OWNER, 0);
    EXPECT_NE(bot, nullptr);
    if (bot != nullptr) object_free(&bot->header);
    brain.aimMode = 0;

    ViewShake* s = player_startViewShake(6, 2, &point, OBJECT_NO_OWNER, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->head.fade, VIEW_SHAKE_FADE_POINT);
    EXPECT_EQ(s->header.list, 1);
    EXPECT_EQ(memcmp(player_viewShakePoint(s), &point, sizeof point), 0);
    EXPECT_EQ(player_viewShakeEnvelope(s)->release, 25.0f);
}

}  // namespace
