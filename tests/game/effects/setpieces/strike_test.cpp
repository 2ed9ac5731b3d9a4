// The strike: what its start makes, its life frame by frame up to the second
// hit and its end, its clean-up, and the light class that lets go of its
// owner's pointer.
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>

#include "game/Effects/Light/light.h"
#include "game/Effects/SceneShake/sceneshake.h"
#include "game/Effects/fxsprite.h"
#include "game/Effects/light_effect.h"
#include "game/characters/character.h"
#include "game/characters/character_tint.h"
#include "game/core/object.h"
#include "game/flow/lifecycle.h"
#include "game/levels/area_spawner.h"
#include "game/objects/gunfire.h"
#include "game/objects/splat_events.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/particles/pad.h"
#include "game/player/view_shake.h"
#include "game/objects/quad.h"
#include "game/core/timed_task.h"
#include "setpieces_fakes.h"
#include "support/effect_harness.h"

// Whether the character flashes red: strength 255, colour (255, 0, 0), speed 4.
static bool redFlash(const Character* ch) {
    return ch->tintMode == TINT_FLASH && ch->tintColour == 0xFFFF0000u && ch->tintSpeed == 4;
}

namespace {

class Strike : public ::testing::Test {
protected:
    Character* ch = nullptr;
    void SetUp() override {
        fx_resetWorld();
        spfakes_reset();
        spfakes.floor = 10.0f;
        ch = fx_fakeCharacter(3, 42, 0);
        ch->posX = 100.0f, ch->posY = 50.0f, ch->posZ = -200.0f;
        ch->alpha = 255;
        ch->heading = 0x1234;
        ch->health = 100;
        game_frameTime = 1.0f;
        clearStand();
    }
    // A hit is dealt by the overflow slot's stand-in, turned to the victim's
    // heading (0x1234), from no source; cleared, it shows whether one came.
    static void clearStand() {
        characters[CHARACTER_OVERFLOW_SLOT].heading = 7;
        characters[CHARACTER_OVERFLOW_SLOT].relatedSlot = 9;
    }
    static bool hitDealt() {
        const Character* stand = &characters[CHARACTER_OVERFLOW_SLOT];
        return stand->heading == 0x1234 && stand->relatedSlot == 0;
    }
    // The strike sprite, found in the effect sprites' list.
    static FxSprite* strikeSprite() {
        for (ObjectHeader* o = object_lists.heads[1][FXSPRITE_KIND]; o != nullptr; o = o->next)
            if (((FxSprite*)o)->secondHandler == STRIKE_SECOND_HANDLER) return (FxSprite*)o;
        return nullptr;
    }
};

TEST_F(Strike, OnlyAFullyOpaqueCharacterIsStruck) {
    ch->alpha = 254;
    fx_startStrike(ch, 255, 1);
    EXPECT_TRUE(fx_calls.empty());
    EXPECT_EQ(strikeSprite(), nullptr);
}

TEST_F(Strike, StandsOnTheGroundGrowsHitsAgainAsItShrinksAndEnds) {
    fx_random_floats({0.0f, 0.25f, 0.5f});  // alpha phase, angle A, angle B
    fx_startStrike(ch, 255, 1);
    EXPECT_TRUE(fx_calls.empty());
    EXPECT_TRUE(hitDealt());
    ASSERT_EQ(fx_soundRequests().size(), 1u);
    EXPECT_EQ(fx_soundRequests()[0].rfind("request 1694 at 100,50,-200 vol 32000 ", 0), 0u) << fx_soundRequests()[0];
    FxSprite* s = strikeSprite();
    ASSERT_NE(s, nullptr);
    StrikeData* d = (StrikeData*)s->extra;
    EXPECT_EQ(s->t.position.y, 10.0f);  // on the floor under the character
    EXPECT_EQ(s->vertexBuilder, STRIKE_BUILDER);
    EXPECT_EQ(s->t.variant, STRIKE_VARIANT);
    ASSERT_NE(d->light, nullptr);
    ASSERT_NE(d->white, nullptr);
    EXPECT_EQ(d->white->t.spriteId, 29);  // the white glow, laid on the floor
    EXPECT_EQ(d->light->params.lightClass, STRIKE_LIGHT_CLASS);

    // Life 50 at frame time 1: the half size grows by 2 a frame to 60 at life
    // 20, stays, and shrinks from life 10. Sparks come only with a carry above 1.
    fx_calls.clear();
    fx_random_floats({0.0f});
    ch->posX = 130.0f;
    clearStand();
    EXPECT_EQ(fx_strikeUpdate(s), 1);
    EXPECT_FLOAT_EQ(s->t.halfWidth, 0.0f);
    EXPECT_EQ(s->t.position.x, 130.0f);  // follows the character
    EXPECT_TRUE(fx_calls.empty());
    EXPECT_FALSE(hitDealt());
    EXPECT_TRUE(redFlash(ch));
    EXPECT_FLOAT_EQ(d->white->t.position.x, 130.0f);
    struct Frame {
        float lifeBefore, half;
    } frames[] = {{49.0f, 2.0f}, {25.0f, 50.0f}, {20.0f, 60.0f}, {11.0f, 60.0f}};
    for (const Frame& f : frames) {
        d->life = f.lifeBefore;
        fx_calls.clear();
        fx_random_floats({0.0f});
        EXPECT_EQ(fx_strikeUpdate(s), 1);
        EXPECT_FLOAT_EQ(s->t.halfWidth, f.half) << "life " << f.lifeBefore;
        EXPECT_FLOAT_EQ(d->white->t.halfWidth, f.half * 0.02f);
        EXPECT_FALSE(hitDealt()) << "life " << f.lifeBefore;
    }

    // Life 10: the second hit, once; its sound is kept for the clean-up.
    fx_calls.clear();
    ch->tintMode = 0;
    fx_random_floats({0.0f, 0.5f});  // spark carry, flat burst size
    // rumble time, burst byte, burst life, the burst quad's angle and mirrors,
    // source time
    fx_random_ints({5, 4, 80, 64, 1, 7});
    clearStand();
    EXPECT_EQ(fx_strikeUpdate(s), 1);
    EXPECT_TRUE(fx_calls.empty());
    EXPECT_TRUE(hitDealt());  // the second hit
    // The flat burst at the strike's foot: a quad of alpha 184 living 382 +
    // 20 ticks, half size 164, drawn late.
    std::vector<ObjectHeader*> quads = fx_objects(QUAD_KIND_LATE);
    ASSERT_EQ(quads.size(), 1u);
    const Quad* burst = (const Quad*)quads[0];
    EXPECT_EQ(burst->t.alpha, 184);
    EXPECT_EQ(burst->t.life, 382 + 20);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    for (const EffectVertex& v : burst->vertices) x += v.x / 4.0f, y += v.y / 4.0f, z += v.z / 4.0f;
    EXPECT_NEAR(x, 130.0f, 1.0f);
    EXPECT_NEAR(y, 10.0f, 1.0f);
    EXPECT_NEAR(z, -200.0f, 1.0f);
    const float dx = burst->vertices[0].x - x, dz = burst->vertices[0].z - z;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 164.0f * std::sqrt(2.0f), 2.0f);
    // The particle source there for 250 ticks.
    const TimedTask* source = nullptr;
    for (ObjectHeader* o : fx_objects(TASK_OBJECT_KIND))
        if (((const TimedTask*)o)->updateIndex == SMOKE_SOURCE_UPDATE) source = (const TimedTask*)o;
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->timer, 250);
    const SmokeTaskData* sd = (const SmokeTaskData*)source->data;
    EXPECT_EQ(sd->position.x, 130.0f);
    EXPECT_EQ(sd->position.y, 10.0f);
    EXPECT_EQ(sd->position.z, -200.0f);
    EXPECT_TRUE(redFlash(ch));
    // The rumble (15 + 5 ticks) and the view shake fade from the strike's foot:
    // full within 506, gone 1013 further.
    EXPECT_EQ(fx_rumbles(), std::vector<std::string>{"rumble flags 1 timer 20 level 0 players 1 hook 0"});
    RumbleDistanceData rd;
    memcpy(&rd, ((RumbleRequest*)fx_objects(PAD_RUMBLE_KIND)[0])->extra, sizeof rd);
    EXPECT_EQ(rd.x, 130.0f);
    EXPECT_EQ(rd.y, 10.0f);
    EXPECT_EQ(rd.z, -200.0f);
    EXPECT_FLOAT_EQ(rd.near, 506.0f);
    EXPECT_FLOAT_EQ(rd.range, 1013.0f);
    std::vector<ObjectHeader*> shakes = fx_objects(VIEW_SHAKE_KIND);
    ASSERT_EQ(shakes.size(), 1u);
    const ViewShakePoint* sp = player_viewShakePoint((ViewShake*)shakes[0]);
    EXPECT_EQ(sp->point[0], 130.0f);
    EXPECT_EQ(sp->point[1], 10.0f);
    EXPECT_EQ(sp->point[2], -200.0f);
    const s32 second = fx_soundHandle(1693);
    EXPECT_NE(second, 0);
    EXPECT_FLOAT_EQ(s->t.halfWidth, 60.0f);
    fx_calls.clear();
    d->life = 5.0f;
    clearStand();
    EXPECT_EQ(fx_strikeUpdate(s), 1);
    EXPECT_FALSE(hitDealt());
    EXPECT_FLOAT_EQ(s->t.halfWidth, 30.0f);
    d->life = 0.5f;
    EXPECT_EQ(fx_strikeUpdate(s), 0);  // below 0 after this frame: the sprite ends

    // Its kill ends the light and the glow and stops both sounds.
    LightEffect* light = d->light;
    FxSprite* white = d->white;
    fx_calls.clear();
    object_kill(&s->head);
    EXPECT_EQ(light->head.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(white->head.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(fx_soundHandle(1694), 0);
    EXPECT_EQ(fx_soundHandle(1693), 0);
    EXPECT_TRUE(fx_soundsPlaying().empty());
}

TEST_F(Strike, ACharacterThatLeavesIsLetGoAndItsRecordGoingAwayEndsTheStrike) {
    fx_startStrike(ch, 255, 1);
    FxSprite* s = strikeSprite();
    ASSERT_NE(s, nullptr);
    StrikeData* d = (StrikeData*)s->extra;
    ch->id = 43;  // the slot now holds another character
    fx_calls.clear();
    ch->tintMode = 0;
    fx_strikeUpdate(s);
    EXPECT_EQ(d->character, nullptr);
    EXPECT_EQ(ch->tintMode, 0);  // not tinted

    fx_startStrike(ch, 255, 1);  // a second strike, on the new character
    FxSprite* second = nullptr;
    for (ObjectHeader* o = object_lists.heads[1][FXSPRITE_KIND]; o != nullptr; o = o->next)
        if (o != &s->head && ((FxSprite*)o)->secondHandler == STRIKE_SECOND_HANDLER) second = (FxSprite*)o;
    ASSERT_NE(second, nullptr);
    ObjectAboutData gone = {nullptr, 43};
    fxsprite_onMessage(&second->head, &gone, OBJECT_MSG_RECORD_GONE);
    EXPECT_EQ(second->head.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(s->head.kind, FXSPRITE_KIND);
}

// The light of class 37 lets go of its owner's pointer whenever it ends, so
// the owner's clean-up never kills a light that is gone.
TEST_F(Strike, ItsLightClearsTheStrikesPointerWhenItEndsFirst) {
    struct Case {
        const char* what;
        s32 message;
        bool byOwnerRecord, byTag, killed;
    } cases[] = {
        {"the group's kill message", LIGHT_MSG_KILL, false, false, true},
        {"message 0 about the strike sprite", OBJECT_MSG_RECORD_GONE, true, false, true},
        {"message 0 with the light's owner tag", OBJECT_MSG_RECORD_GONE, false, true, true},
        {"message 0 about something else", OBJECT_MSG_RECORD_GONE, false, false, false},
    };
    for (const Case& c : cases) {
        fx_startStrike(ch, 7, 1);
        FxSprite* s = strikeSprite();
        ASSERT_NE(s, nullptr);
        StrikeData* d = (StrikeData*)s->extra;
        LightEffect* light = d->light;
        ASSERT_NE(light, nullptr);
        if (c.message == LIGHT_MSG_KILL) {
            light_sendMessage(STRIKE_LIGHT_CLASS, LIGHT_MSG_KILL, 0);
        } else {
            ObjectAboutData about = {c.byOwnerRecord ? (void*)s : (void*)ch, c.byTag ? 7u : 99u};
            object_sendToKind(light->head.kind, &about, c.message);
        }
        EXPECT_EQ(light->head.kind == OBJECT_KIND_KILLED, c.killed) << c.what;
        EXPECT_EQ(d->light == nullptr, c.killed) << c.what;
        object_kill(&s->head);  // the clean-up touches only a light still alive
        EXPECT_EQ(light->head.kind, OBJECT_KIND_KILLED) << c.what;
        fx_resetWorld();
        ch = fx_fakeCharacter(3, 42, 0);
        ch->alpha = 255;
    }
}

TEST_F(Strike, DetachingTheLightLeavesItLit) {
    fx_startStrike(ch, 255, 1);
    FxSprite* s = strikeSprite();
    ASSERT_NE(s, nullptr);
    StrikeData* d = (StrikeData*)s->extra;
    LightEffect* light = d->light;
    fx_lightDetach(light);
    EXPECT_EQ(d->light, nullptr);
    EXPECT_NE(light->head.kind, OBJECT_KIND_KILLED);
    object_kill(&s->head);
    EXPECT_NE(light->head.kind, OBJECT_KIND_KILLED);
    object_kill(&light->head);  // no owner left to clear
    EXPECT_EQ(light->head.kind, OBJECT_KIND_KILLED);
}

}  // namespace
