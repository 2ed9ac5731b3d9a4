// Sprite emitters and world sprites: waves, anchors, the step hooks' ends.
#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/collision/trigger.h"
#include "game/flow/frame_state.h"
#include "game/objects/spritefx.h"
#include "support/effect_harness.h"

namespace {

s32 countKind(s32 kind) {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
    return n;
}

// A fixed-point emitter with the given timing; hook 3, one sprite a wave.
SpriteFxEmitter* makeEmitter(s32 interval, s32 perWave, s32 life, s32 laterGroup = 0, s32 character = 255) {
    return spritefx_createEmitter(100, 200, 300, 4, 0, 255, 255, 255, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 64, 64, 0, 0, life, 0, 0, character, 20, 0, 0, 0, interval, 0, perWave, 0, 0,
                                  laterGroup, 0, 0, 255, 0);
}

TEST(SpriteFx, EmitterRunsOneWavePerIntervalOfTheFrameTicks) {
    fx_resetWorld();
    SpriteFxEmitter* e = makeEmitter(3, 1, SPRITEFX_ENDLESS);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->head.kind, SPRITEFX_EMITTER_KIND);
    EXPECT_EQ(e->countdown, 0);
    // Seven ticks at interval 3: countdown -7 -> -4 -> -1 -> 2, three waves.
    game_frameTicks = 7;
    spritefx_updateEmitter(&e->head, nullptr);
    EXPECT_EQ(countKind(SPRITEFX_KIND), 3);
    EXPECT_EQ(e->countdown, 2);
    // Interval 0: one wave a frame however many ticks passed.
    SpriteFxEmitter* every = makeEmitter(0, 2, SPRITEFX_ENDLESS);
    spritefx_updateEmitter(&every->head, nullptr);
    EXPECT_EQ(countKind(SPRITEFX_KIND), 5);
    EXPECT_EQ(every->countdown, 0);
    // The sprites take the emitter's anchor, size, life and look.
    const SpriteFx* s = (const SpriteFx*)object_lists.heads[0][SPRITEFX_KIND];
    EXPECT_EQ(s->x, 100);
    EXPECT_EQ(s->z, 300);
    EXPECT_EQ(s->width, 64);
    EXPECT_EQ(s->life, 20);
    EXPECT_EQ(s->image, 4);
    EXPECT_EQ(s->stepHook, 3);
    EXPECT_EQ(s->trigger, nullptr);
}

TEST(SpriteFx, LaterGroupCapsTheWaveAndLifeEndsTheEmitter) {
    fx_resetWorld();
    SpriteFxEmitter* e = makeEmitter(0, 5, 2, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->head.kind, SPRITEFX_EMITTER_KIND_LATE);
    EXPECT_EQ(e->perWave, 3);
    EXPECT_EQ(e->initialLife, 2);
    spritefx_updateEmitter(&e->head, nullptr);  // two ticks: its last wave, then it dies
    EXPECT_EQ(countKind(SPRITEFX_KIND_LATE), 3);
    EXPECT_EQ(e->head.kind, OBJECT_KIND_KILLED);
}

TEST(SpriteFx, CharacterWithoutJointsSpawnsNothingButTheLifeRuns) {
    fx_resetWorld();
    Character* ch = fx_fakeCharacter(3, 9, 0);
    ch->joints = nullptr;
    SpriteFxEmitter* e = makeEmitter(0, 2, 10, 0, 3);
    spritefx_updateEmitter(&e->head, nullptr);
    EXPECT_EQ(countKind(SPRITEFX_KIND), 0);
    EXPECT_EQ(e->life, 8);
    // With joints the sprite starts at the joint through the offset row.
    Character* withJoints = fx_fakeCharacter(4, 10, 8);
    fx_setJointTranslation(withJoints, 2, 50.0f, 60.0f, 70.0f);
    SpriteFxEmitter* j = makeEmitter(0, 1, 10, 0, 4);
    j->joint = 2;
    j->anchorX = 0;  // row 0: from (0, 0, 34) to (0, 0, 96)
    j->flags = SPRITEFX_ANCHOR_SPEED;
    spritefx_updateEmitter(&j->head, nullptr);
    ASSERT_EQ(countKind(SPRITEFX_KIND), 1);
    const SpriteFx* s = (const SpriteFx*)object_lists.heads[0][SPRITEFX_KIND];
    EXPECT_EQ(s->x, 50);
    EXPECT_EQ(s->y, 60);
    EXPECT_EQ(s->z, 104);
    EXPECT_EQ((s16)(s->param[2] << 8 | s->param[3]), 62 * 8);  // z speed (end - start) x 8
}

TEST(SpriteFx, ChanceScaledByLifeHalvesTheThreshold) {
    fx_resetWorld();
    SpriteFxEmitter* e = makeEmitter(0, 2, 20);
    e->chance = 200;
    e->flags = SPRITEFX_CHANCE_BY_LIFE;
    e->life = 10;  // half its life left: threshold 100
    fx_random_ints({99, 100});
    spritefx_updateEmitter(&e->head, nullptr);
    EXPECT_EQ(countKind(SPRITEFX_KIND), 1);
}

SpriteFx* makeSprite(s32 hook, s32 life, s32 alpha, s32 trigger = 0) {
    return spritefx_createSprite(0, 10, 0, 4, 0, 255, 255, 255, alpha, 0, 0, 0, hook, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40,
                                 40, life, 384, 0, trigger, 255, 0);
}

TEST(SpriteFx, SpritesRiseAndEndWithTheirHookRemovingTheirTrigger) {
    fx_resetWorld();
    SpriteFx* s = makeSprite(3, 5, 0, 2);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->trigger, nullptr);
    EXPECT_EQ(s->trigger->action, 2);
    spritefx_updateSprite(&s->head, nullptr);  // fading in; the hook slows the rise to 360 first
    EXPECT_EQ(s->life, 3);
    EXPECT_EQ(s->alpha, 32);
    EXPECT_EQ(s->riseSpeed, 360);
    EXPECT_EQ(s->y, 12);  // 10 x 256 + 360 x 2 = 12 + 208/256
    EXPECT_EQ(s->yFraction, 208);
    s->life = 0;
    s->alpha = 16;  // the fade-out takes 16 in two ticks: the sprite ends
    TriggerNode* t = s->trigger;
    spritefx_updateSprite(&s->head, nullptr);
    EXPECT_EQ(s->head.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(t->lifetime, 0);
}

TEST(SpriteFx, ColourFadeEndsWhenTheWidthReachesZero) {
    fx_resetWorld();
    SpriteFx* s = makeSprite(4, 100, 255);
    s->param[7] = (u8)(s8)-20;  // width speed -20 a tick
    spritefx_updateSprite(&s->head, nullptr);
    EXPECT_EQ(s->width, 0);
    EXPECT_EQ(s->head.kind, OBJECT_KIND_KILLED);
    SpriteFx* c = makeSprite(4, 100, 255);
    c->param[3] = 200;  // red 0 -> 200
    spritefx_updateSprite(&c->head, nullptr);  // progress 2: red = 2 x 2 x 200 >> 8
    EXPECT_EQ(c->param[6], 2);
    EXPECT_EQ(c->red, 3);
    EXPECT_NE(c->head.kind, OBJECT_KIND_KILLED);
}

}  // namespace
