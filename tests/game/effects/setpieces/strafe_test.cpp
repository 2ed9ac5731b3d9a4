// Strafing fire: shots per frame and their hook modes, the end of the sweep,
// the slot table with a ninth effect, and a sweep of no duration.
#include <gtest/gtest.h>

#include <cstring>

#include "game/Effects/Strafe/strafe.h"
#include "game/sound/music.h"
#include "game/sound/sound_effects.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/weapons/shot.h"
#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/flow/lifecycle.h"
#include "setpieces_fakes.h"
#include "support/effect_harness.h"

namespace {

class Strafe : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        spfakes_reset();
        spfakes.floor = -5000.0f;  // no ground under the shots
        game_frameTime = 1.0f;
        strafe_resetSlots();
    }
    void TearDown() override { strafe_stopBySlot(0); }

    StrafeFire* effect(s32 slotPlusOne) { return strafeSlots[slotPlusOne - 1]; }
    void step(StrafeFire* e) { strafe_update(&e->head, e->head.next); }
};

// Shots per frame follow (526 + f x 1228) / 1000 x frame time; the first
// shot of a frame attacks (end hook 1), later ones only spark (hook 2).
TEST_F(Strafe, ShotsPerFrameAndTheirHooks) {
    s32 slot = strafe_startBetween(0, 0, 0, 0, 0, 10000, 9, 1000);
    ASSERT_EQ(slot, 1);
    StrafeFire* e = effect(slot);
    EXPECT_FLOAT_EQ(e->speed, 10.0f);
    struct Row {
        float frand;      // the rate draw of the frame
        float frameTime;
        s32 shots;        // the carry: 0 -> 1.754 (1), 0.754 + 0.526 (1), 0.28 + 3.508 (3)
    } rows[] = {{1.0f, 1.0f, 1}, {0.0f, 1.0f, 1}, {1.0f, 2.0f, 3}};
    for (const Row& r : rows) {
        fx_calls.clear();
        fx_random_reset();
        game_frameTime = r.frameTime;
        fx_random_floats({r.frand});
        step(e);
        EXPECT_EQ(sp_count("shot from"), r.shots) << "frame time " << r.frameTime;
        s32 first = -1;
        for (size_t i = 0; i < fx_calls.size(); i++)
            if (fx_calls[i].compare(0, 9, "shot from") == 0) {
                bool attacks = fx_calls[i].find(" end 1 kind 9 ") != std::string::npos;
                EXPECT_EQ(attacks, first < 0) << fx_calls[i];
                first = (s32)i;
            }
    }
    // The aim moved one step (2 ticks x 10) a frame.
    EXPECT_FLOAT_EQ(e->aim[2], 60.0f);
}

TEST_F(Strafe, StopsAtTheEndPoint) {
    s32 slot = strafe_startBetween(0, 0, 0, 0, 0, 30, 9, 2);  // 15 a tick
    StrafeFire* e = effect(slot);
    step(e);  // 30 away, a step of 30: arrived
    EXPECT_EQ(e->head.kind, 1);
    EXPECT_EQ(sp_count("shot from"), 0);
    EXPECT_EQ(strafeSlots[0], nullptr);
}

// A sweep of no duration covers its path in one tick instead of dividing by 0.
TEST_F(Strafe, NoDurationEndsOnTheFirstFrame) {
    s32 slot = strafe_startBetween(0, 0, 0, 0, 0, 1000, 9, 0);
    ASSERT_EQ(slot, 1);
    StrafeFire* e = effect(slot);
    EXPECT_FLOAT_EQ(e->speed, 1000.0f);
    step(e);
    EXPECT_EQ(e->head.kind, 1);
}

TEST_F(Strafe, NinthEffectSharesSlotZero) {
    StrafeFire* made[10];
    for (s32 n = 0; n < 10; n++) {
        s32 slot = strafe_startBetween(0, 0, 0, 0, 0, 1000, 9, 100);
        EXPECT_EQ(slot, n < 8 ? n + 1 : 1);
        made[n] = nullptr;
        for (ObjectHeader* o = object_lists.heads[0][STRAFE_KIND]; o != nullptr; o = o->next) {
            bool known = false;
            for (s32 k = 0; k < n; k++) known |= made[k] == (StrafeFire*)o;
            if (!known) made[n] = (StrafeFire*)o;
        }
        ASSERT_NE(made[n], nullptr);
        EXPECT_EQ(made[n]->slot, n < 8 ? n : 0);
    }
    for (s32 n = 0; n < 8; n++) EXPECT_EQ(strafeSlots[n], made[n]);
    strafe_stopOne(made[9]);  // not registered: slot 0's entry stays
    EXPECT_EQ(made[9]->head.kind, 1);
    EXPECT_EQ(strafeSlots[0], made[0]);

    strafe_stopBySlot(1);  // every effect of slot 0
    EXPECT_EQ(made[0]->head.kind, 1);
    EXPECT_EQ(made[8]->head.kind, 1);
    EXPECT_EQ(strafeSlots[0], nullptr);
    for (s32 n = 1; n < 8; n++) EXPECT_EQ(made[n]->head.kind, STRAFE_KIND) << n;
}

TEST_F(Strafe, LifeAndTheGunSound) {
    // A tracking effect with life 0 stops on its first update; its shots
    // only spark, and it throws no drops.
    float gun[3] = {0.0f, 100.0f, 0.0f};
    s32 start[3] = {0, 0, 500};
    float point[3] = {0.0f, 0.0f, 1000.0f};
    StrafeFire* t = strafe_startTracking(gun, start, point, 0);
    ASSERT_NE(t, nullptr);
    fx_random_floats({1.0f});
    step(t);
    EXPECT_EQ(t->head.kind, 1);
    EXPECT_EQ(sp_count("shot from 0 100 0"), 1);
    EXPECT_TRUE(sp_particles().empty());  // no drop
    ASSERT_EQ(sp_count("shot from"), 1);
    EXPECT_NE(fx_calls[0].find("hit 0 200 500 speed 190 1 "), std::string::npos) << fx_calls[0];
    EXPECT_NE(fx_calls[0].find(" end 2 kind 26 mask 255 filter -1 "), std::string::npos) << fx_calls[0];

    // The gun sound's request callback ends the request as soon as the sound
    // is heard, raising music signal 2 with its volume instead, so no gun
    // sound is kept; no life limit.
    Character* ch = fx_fakeCharacter(3, 7, 0);
    ch->posZ = 2000.0f;
    fx_setListener(10, 20, 30, 0.0f);  // at the gun
    music_signalCounter = music_signalCount = 0;
    s32 slot = strafe_startWithSound(10, 20, 30, 0, 0.0f, 0, 0, ch, 9);
    StrafeFire* w = effect(slot);
    EXPECT_EQ(w->life, STRAFE_NO_LIFE);
    EXPECT_EQ(w->sound, 0);
    EXPECT_TRUE(fx_soundRequests().empty());
    EXPECT_EQ(music_signalCount, 1);
    EXPECT_EQ(music_signalCounter, 23999);  // 24000 at full gain
    // A gun sound that plays stops with a closing sound at the gun.
    w->sound = (u16)sound_play(720, 24000, 64, 0, 0);
    fx_calls.clear();
    for (s32 n = 0; n < 5; n++) step(w);
    EXPECT_EQ(w->head.kind, STRAFE_KIND);
    ch->classId = 0;  // the followed Character is gone
    step(w);
    EXPECT_EQ(w->head.kind, 1);
    EXPECT_EQ(fx_soundsStarted(), (std::vector<std::string>{"sound 720 vol 24000 pan 64 cents 0 fx 0 stopped",
                                                            "sound 727 vol 23999 pan 64 cents 0 fx 0"}));
}

// The attack hook (shot end handler 1) strikes at the shot's end point with
// the shot's hit kind, facing along its flight; a shot without a hit kind
// does nothing.
TEST_F(Strafe, TheAttackHookStrikesAtTheEndOfAShotThatNamesAHitKind) {
    // The attack is made by the stand-in character of the overflow slot: it
    // keeps the record (+ 1, a byte), the heading and the point, with no
    // source slot.
    struct Case {
        s32 attack;
        Vec3f velocity;
        s32 heading;  // atan2(x, z) in 1/65536 turns - 0x4000, bit 0 set
    } cases[] = {
        {0, {1.0f, 0.0f, 0.0f}, 0},
        {9, {190.0f, 0.0f, 0.0f}, 1},
        {0x21, {0.0f, 5.0f, 190.0f}, -16383},
        {9, {-190.0f, 0.0f, 0.0f}, -32767},
    };
    ASSERT_EQ(shot_endHandlers[1], strafe_shotHookAttack);
    alignas(8) u8 block[sizeof(FxSprite) + sizeof(ShotTracer)];
    Character* stand = &characters[CHARACTER_OVERFLOW_SLOT];
    for (const Case& c : cases) {
        memset(block, 0, sizeof block);
        FxSprite* tracer = (FxSprite*)block;
        ShotTracer* tr = (ShotTracer*)tracer->extra;
        tr->attackCode = c.attack;
        tr->velocity = c.velocity;
        tr->hit.point = {12.5f, -3.5f, 400.0f};
        memset(stand, 0, sizeof *stand);
        stand->kind = 7;  // untouched unless an attack is made
        shot_endHandlers[1](tracer);
        if (c.attack == 0) {
            EXPECT_EQ(stand->kind, 7);
            continue;
        }
        EXPECT_EQ(stand->kind, 255) << c.attack;
        EXPECT_EQ(stand->attack, c.attack + 1);
        EXPECT_EQ(stand->headingTarget, c.heading);
        EXPECT_EQ(stand->relatedSlot, 0);
        EXPECT_EQ(stand->carriedBy, 0);
        EXPECT_EQ(stand->posX, 12.0f);
        EXPECT_EQ(stand->posY, -3.0f);
        EXPECT_EQ(stand->posZ, 400.0f);
    }
}

}  // namespace
