// Heavy footsteps, kickable debris, swirling debris and the player's water
// effects: the feet a stomp accepts, the footprint and the ground-mark queue,
// the landing speeds of debris, the swirl's fade with distance, the dust
// trail of a character without a model, the per-player clear of the water
// drops and the rain's splat lives.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/Effects/ExpiryQueue/expiryqueue.h"
#include "game/Effects/Splat/splat.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/core/heap.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/debris.h"
#include "game/objects/partmodel.h"
#include "game/objects/stomp.h"
#include "game/objects/swirl.h"
#include "game/objects/waterfx.h"
#include "game/particles/particle.h"
#include "heavyfx_fakes.h"
#include "game/core/view.h"
#include "game/frontend/fade.h"
#include "game/frontend/frontend_page.h"
#include "game/particles/pad.h"
#include "game/particles/pad_state.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port_heap_hooks.h"
#include "support/effect_harness.h"

namespace {

enum : s32 { STOMP_DEBRIS_MODEL = 32 };  // the model of a heavy step's debris

void modelLoaded(s32 id) { ASSERT_TRUE(fx_modelLoaded(id)); }

// Four players at the origin facing heading 0, without a brain; player 1's
// pad on port 0 with a rumble pak, no fade.
alignas(8) u8 g_players[4][PLAYER_RECORD_SIZE];

struct World {
    u8* savedRecords = playerRecords;
    u8 savedPorts[PAD_PORTS], savedPresent[PAD_PORTS];
    FadeView savedFade[FADE_VIEWS];
    World() {
        fx_resetWorld();
        partmodel_resetModels();  // the models of an earlier test lay in the old heap
        modelLoaded(STOMP_DEBRIS_MODEL);
        heavyfx_useWorld(false, 0.0f);
        memset(g_players, 0, sizeof g_players);
        playerRecords = &g_players[0][0];
        playerCountMinusOne = 0;
        memcpy(savedPorts, pad_playerPort, sizeof savedPorts);
        memcpy(savedPresent, pad_rumblePresent, sizeof savedPresent);
        memcpy(savedFade, fade_views, sizeof savedFade);
        memset(fade_views, 0, sizeof fade_views);
        pad_playerPort[0] = 0;
        pad_rumblePresent[0] = 1;
        frontendPage = 0;
        game_paused = game_pauseRequest = game_pauseHold = 0;
        pad_pauseStopRequest = 0;
        game_frameTime = 1.0f;
        game_frameTicks = 1;
        game_currentMap = 0;
        game_multiplayer = 0;
        particle_settingWord = 2;  // the level's particle setting (no zone of map 0 asks for 10)
        expiryqueue_level = nullptr;
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
    }
    ~World() {
        playerRecords = savedRecords;
        memcpy(pad_playerPort, savedPorts, sizeof savedPorts);
        memcpy(pad_rumblePresent, savedPresent, sizeof savedPresent);
        memcpy(fade_views, savedFade, sizeof savedFade);
    }
};

std::vector<ObjectHeader*> live(s32 list, s32 kind) {
    std::vector<ObjectHeader*> out;
    for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) out.push_back(o);
    return out;
}

s32 particles() {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PARTICLE_KIND, PARTICLE_KIND_TYPE1, PARTICLE_KIND_TYPE2}) n += (s32)live(list, kind).size();
    return n;
}

// The origins of the particle systems made, as "x,y,z".
std::vector<std::string> systemsAt() {
    std::vector<std::string> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PSYS_KIND, PSYS_KIND_LATE})
            for (ObjectHeader* o : live(list, kind)) {
                const Vec3f& at = ((ParticleSystem*)o)->t.origin;
                char text[64];
                snprintf(text, sizeof text, "%g,%g,%g", at.x, at.y, at.z);
                out.push_back(text);
            }
    return out;
}

s32 models() {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PARTMODEL_KIND, PARTMODEL_KIND_LATE}) n += (s32)live(list, kind).size();
    return n;
}

// A character with the two foot joints: joint 40 at (100, 50, 0), joint 47
// at (200, 50, 0).
Character* stomper() {
    Character* ch = fx_fakeCharacter(3, 7, 48);
    fx_setJointTranslation(ch, 40, 100.0f, 50.0f, 0.0f);
    fx_setJointTranslation(ch, 47, 200.0f, 50.0f, 0.0f);
    return ch;
}

// ---- Heavy footsteps ----

TEST(Stomp, OnlyFeetOneAndTwoStepAndEachLeavesItsOwnFootprint) {
    struct Case {
        s32 foot;
        s32 sprite;  // -1: nothing at all
        float x;     // the foot point: 7 inward of joint 40, 7 outward of joint 47
    } cases[] = {{0, -1, 0}, {1, 76, 93.0f}, {2, 75, 207.0f}, {3, -1, 0}};
    for (const Case& c : cases) {
        World w;
        expiryqueue_createDefault();
        Character* ch = stomper();
        stomp_footstep(ch, c.foot, 0);
        const std::vector<ObjectHeader*> prints = live(0, FXSPRITE_KIND);
        if (c.sprite < 0) {
            EXPECT_TRUE(live(0, PAD_RUMBLE_KIND).empty()) << "foot " << c.foot;
            EXPECT_EQ(particles(), 0) << "foot " << c.foot;
            EXPECT_EQ(fx_random_order(), "") << "foot " << c.foot;
            EXPECT_TRUE(prints.empty()) << "foot " << c.foot;
            continue;
        }
        // The pad rumbles 12 + random mod 16 ticks, fading from the foot point.
        const std::vector<ObjectHeader*> rumbles = live(0, PAD_RUMBLE_KIND);
        ASSERT_EQ(rumbles.size(), 1u) << "foot " << c.foot;
        const RumbleRequest* q = (const RumbleRequest*)rumbles[0];
        RumbleDistanceData d;
        memcpy(&d, q->extra, sizeof d);
        EXPECT_EQ(q->params.timer, 12) << "foot " << c.foot;
        EXPECT_EQ(std::vector<float>({d.x, d.y, d.z, d.near, d.range}), std::vector<float>({c.x, 50, 0, 1502, 3000}))
            << "foot " << c.foot;
        // The fans: 10 + random & 15 dust particles and 5 + random & 15 debris models.
        EXPECT_EQ(particles(), 10) << "foot " << c.foot;
        EXPECT_EQ(models(), 5) << "foot " << c.foot;
        ASSERT_EQ(prints.size(), 1u) << "foot " << c.foot;
        const FxSprite* s = (const FxSprite*)prints[0];
        EXPECT_EQ(s->t.spriteId, c.sprite);
        EXPECT_EQ(s->secondHandler, STOMP_FOOTPRINT_HEAVY);
        EXPECT_FLOAT_EQ(s->t.position.y, 10.0f);  // 10 above the ground at 0
        EXPECT_FALSE(s->t.flags & FXSPRITE_TIMED);
    }
}

TEST(Stomp, AFootprintTheQueueRefusesVanishesAndAnEvictedOneFadesOver32Ticks) {
    World w;
    Character* ch = stomper();
    stomp_footstep(ch, 1, 0);  // no ground-mark queue: refused
    EXPECT_TRUE(live(0, FXSPRITE_KIND).empty());

    ExpiryQueue* q = expiryqueue_createDefault();
    for (u32 i = 0; i <= q->capacity; i++) stomp_footstep(ch, 1, 0);
    std::vector<ObjectHeader*> prints = live(0, FXSPRITE_KIND);
    ASSERT_EQ(prints.size(), (size_t)q->capacity + 1);
    // The first one in is the oldest: it was evicted by the last and fades.
    s32 fading = 0;
    for (ObjectHeader* o : prints) {
        const FxSprite* s = (const FxSprite*)o;
        if (!(s->t.flags & FXSPRITE_TIMED)) continue;
        fading++;
        EXPECT_EQ(s->t.life, 32);
    }
    EXPECT_EQ(fading, 1);
}

TEST(Stomp, TheHeavyFootprintGrowsWhileItsTimeLastsThenFadesOnceTimed) {
    World w;
    FxSprite* s = (FxSprite*)calloc(1, FXSPRITE_SIZE + FXSPRITE_BASIS_BYTES + sizeof(StompFootprint));
    StompFootprint* d = (StompFootprint*)(s->extra + FXSPRITE_BASIS_BYTES);
    s->t.halfWidth = s->t.halfHeight = 1.0f;
    s->t.alpha = 200;
    s->t.life = 2;
    d->growTime = 2;
    d->growth = 0.5f;
    for (s32 frame = 0; frame < 4; frame++) stomp_footprintHeavy(s);
    EXPECT_FLOAT_EQ(s->t.halfWidth, 2.0f);  // two frames of growth at 0.5
    EXPECT_EQ(s->t.alpha, 200);            // untimed: no fade
    stomp_footprintExpire(s, 0);
    s->t.life = 10;
    stomp_footprintHeavy(s);
    EXPECT_EQ(s->t.alpha, 80);  // 10 ticks x 8
    free(s);
}

// ---- Dust trails ----

TEST(DustTrail, ACharacterWithoutAModelSpawnsNothingAndKeepsOnlyTheFraction) {
    World w;
    Character* ch = fx_fakeCharacter(2, 9, 2);
    FloatMatrix* joints = (FloatMatrix*)ch->joints;
    ch->joints = nullptr;
    dusttrail_start(ch, 100, 255, 1);
    std::vector<ObjectHeader*> tasks = live(1, TASK_OBJECT_KIND);
    ASSERT_EQ(tasks.size(), 1u);
    TimedTask* task = (TimedTask*)tasks[0];
    DustTrailData* d = (DustTrailData*)task->data;
    game_frameTime = 2.0f;
    // 2 x (0.792 + 1.202 x 0.5) = 2.786: two whole units and a fraction.
    fx_random_floats({0.5f});
    dusttrail_updateCutscene(task);
    EXPECT_EQ(particles(), 0);
    EXPECT_NEAR(d->accumulator, 0.786f, 1e-4f);

    // With its model back: 0.786 + 2 x 0.792 = 2.37, two particles (four had
    // the whole units been saved up).
    ch->joints = joints;
    fx_random_reset();
    dusttrail_updateCutscene(task);
    EXPECT_EQ(particles(), 2);
    EXPECT_NEAR(d->accumulator, 0.37f, 1e-4f);
}

TEST(DustTrail, TheTaskEndsWithItsCharacterAndFollowsAnExchange) {
    World w;
    Character* a = fx_fakeCharacter(2, 9, 2);
    Character* b = fx_fakeCharacter(4, 11, 2);
    dusttrail_start(a, 100, 255, 1);
    TimedTask* task = (TimedTask*)live(1, TASK_OBJECT_KIND)[0];
    ObjectSwapData swap = {a, b, 9, 11};
    task_messageSlot((ObjectHeader*)task, &swap, OBJECT_MSG_SWAP_REFERENCES);
    EXPECT_EQ(((DustTrailData*)task->data)->character, b);
    ObjectAboutData gone = {a, 9};
    task_messageSlot((ObjectHeader*)task, &gone, OBJECT_MSG_RECORD_GONE);
    EXPECT_EQ(task->kind, TASK_OBJECT_KIND);
    gone = {b, 11};
    task_messageSlot((ObjectHeader*)task, &gone, OBJECT_MSG_RECORD_GONE);
    EXPECT_NE(task->kind, TASK_OBJECT_KIND);
}

// ---- Debris ----

ModelParticle* piece(float speed) {
    ModelParticle* p = (ModelParticle*)calloc(1, sizeof(ModelParticle));
    p->t.groundOffset = 5.0f;
    p->t.bounce = 0.5f;
    p->t.flags = 0xff | PARTMODEL_FADE;
    p->t.position[0] = 10.0f, p->t.position[1] = -3.0f, p->t.position[2] = 20.0f;
    p->t.velocity[0] = 4.0f, p->t.velocity[1] = -speed, p->t.velocity[2] = 2.0f;
    p->t.spin[1] = 8.0f;
    p->speed = speed;
    return p;
}

TEST(Debris, LandingSpeedsRestUpTo15BounceUpTo30AndEndAbove) {
    struct Case {
        float speed;
        s32 result;
        const char* what;  // rest, bounce or impact
    } cases[] = {
        {14.0f, 1, "rest"}, {15.0f, 1, "rest"},      {15.01f, 1, "bounce"},
        {30.0f, 1, "bounce"}, {30.01f, 0, "impact"}, {60.0f, 0, "impact"},
    };
    for (const Case& c : cases) {
        World w;
        ModelParticle* p = piece(c.speed);
        // Heard where the piece lands: a bounce sounds at 10,5,20, an impact 20 higher.
        fx_setListener(10, std::string(c.what) == "impact" ? 25 : 5, 20, 0.0f);
        const s32 result = debris_onGround(p, p->ground.tri, p->t.position, 0.0f);
        const std::string what = c.what;
        EXPECT_EQ(result, c.result) << c.speed;
        if (what == "rest") {
            EXPECT_EQ(p->t.flags & 0xff, 0u) << c.speed;
            EXPECT_EQ(p->t.behaviourHandler, DEBRIS_BEHAVIOUR);
            EXPECT_EQ(p->t.matrixHandler, DEBRIS_MATRIX);
            // No rotation: it looks 200 ahead along +z from where it rests.
            EXPECT_FLOAT_EQ(p->t.rotation[2], 220.0f);
            EXPECT_FLOAT_EQ(p->t.position[1], 5.0f);
            EXPECT_TRUE(fx_soundsStarted().empty()) << c.speed;
            EXPECT_TRUE(systemsAt().empty()) << c.speed;
        } else if (what == "bounce") {
            EXPECT_FLOAT_EQ(p->t.velocity[1], 0.5f * c.speed) << c.speed;
            EXPECT_FLOAT_EQ(p->t.velocity[0], 2.0f);
            EXPECT_FLOAT_EQ(p->t.spin[1], 4.0f);
            EXPECT_EQ(fx_soundsStarted(), std::vector<std::string>{"sound 161 vol 31999 pan 64 cents 0 fx 0"})
                << c.speed;
            EXPECT_TRUE(systemsAt().empty()) << c.speed;
        } else {
            const std::vector<std::string> puffs = systemsAt();
            EXPECT_FALSE(puffs.empty()) << c.speed;
            EXPECT_EQ(std::count(puffs.begin(), puffs.end(), "10,0,20"), (s32)puffs.size()) << c.speed;
            EXPECT_EQ(fx_soundsStarted(), std::vector<std::string>{"sound 156 vol 31999 pan 64 cents 0 fx 0"})
                << c.speed;
        }
        free(p);
    }
}

TEST(Debris, ARestingPieceVanishesBeforeASlowPlayerAndWatchesAFarOne) {
    World w;
    Character* player = fx_fakeCharacter(0, 1, 1);
    player->posX = 10.0f, player->posY = 0.0f, player->posZ = 60.0f;  // 40 from the piece
    ModelParticle* p = piece(10.0f);
    p->t.position[1] = 0.0f;
    debris_onGround(p, p->ground.tri, p->t.position, 0.0f);
    p->t.rotation[0] = 10.0f, p->t.rotation[1] = 5.0f, p->t.rotation[2] = 220.0f;
    player->speed = 5.0f;
    fx_setListener(10, 0, 20, 0.0f);  // at the piece
    EXPECT_EQ(debris_kickCheck(p), 0);
    EXPECT_EQ(fx_soundsStarted(), std::vector<std::string>{"sound 105 vol 24999 pan 64 cents 0 fx 0"});

    // Far away the piece lives and its look-at point moves a fifth of the way
    // toward the player's head.
    fx_resetSound();
    player->posZ = 1000.0f;
    EXPECT_EQ(debris_kickCheck(p), 1);
    EXPECT_FLOAT_EQ(p->t.rotation[1], 5.0f + 0.2f * (50.0f - 5.0f));
    EXPECT_FLOAT_EQ(p->t.rotation[2], 220.0f + 0.2f * (1000.0f - 220.0f));
    EXPECT_TRUE(fx_soundsStarted().empty());
    free(p);
}

// ---- Swirling debris ----

TEST(Swirl, APieceFadesInWithItsDistanceFromPlayerZeroOnlyWithTheFadeFlag) {
    struct Case {
        float distance;
        u8 state;
        u8 alpha;
    } cases[] = {
        {499.0f, SWIRL_FADE, 0},     {500.0f, SWIRL_FADE, 0},      {850.0f, SWIRL_FADE, 127},
        {1199.0f, SWIRL_FADE, 254},  {1200.0f, SWIRL_FADE, 255},  {100.0f, 0, 255},
    };
    for (const Case& c : cases) {
        World w;
        ModelParticle* p = (ModelParticle*)calloc(1, sizeof(ModelParticle) + sizeof(SwirlPiece));
        p->t.alpha = 255;
        p->t.position[0] = c.distance;
        ((SwirlPiece*)p->extra)->state = c.state;
        EXPECT_EQ(swirl_behaviour(p), 1);
        EXPECT_EQ(p->t.alpha, c.alpha) << c.distance;
        free(p);
    }
}

TEST(Swirl, APieceWhoseCentreIsItsTargetIsNotMade) {
    World w;
    const Vec3f at = {5.0f, 6.0f, 7.0f};
    EXPECT_EQ(swirl_spawn(&at, &at, 9, 1, 10.0f, 0.1f, 1.0f, 0, 255, 1), nullptr);
    EXPECT_EQ(fx_random_order(), "");
}

// ---- Water ----

s32 dropsOf(s32 player) {
    s32 n = 0;
    for (ObjectHeader* o : live(1, SPLAT_KIND)) n += ((const WaterDrop*)((Splat*)o)->extra)->player == player;
    return n;
}

TEST(Water, GoingUnderClearsOnlyThatPlayersDrops) {
    World w;
    water_leave(0);
    water_leave(1);
    ASSERT_EQ(dropsOf(0), WATER_SPLASH_DROPS);
    ASSERT_EQ(dropsOf(1), WATER_SPLASH_DROPS);
    water_enter(1);
    EXPECT_EQ(dropsOf(0), WATER_SPLASH_DROPS);
    EXPECT_EQ(dropsOf(1), 0);
    water_enter(0);
    EXPECT_EQ(dropsOf(0), 0);
}

TEST(Water, ADropSpeedsUpAsItSlidesAndStretchesWithItsSpeed) {
    World w;
    water_leave(0);
    Splat* s = (Splat*)live(1, SPLAT_KIND)[0];
    WaterDrop* d = (WaterDrop*)s->extra;
    d->speed = 1.0f, d->acceleration = 0.5f, d->baseHalfHeight = 4.0f, d->stretch = 2.0f;
    s->t.y = 0.0f;
    game_frameTime = 2.0f;
    EXPECT_EQ(water_dropSlide(s), 1);
    // v' = 1 + 2 x 0.5 = 2; y += 2 x 1 + 0.5 x 0.5 x 2; half height 4 + (1 + 2) x 2 x 0.5.
    EXPECT_FLOAT_EQ(d->speed, 2.0f);
    EXPECT_FLOAT_EQ(s->t.y, 2.5f);
    EXPECT_FLOAT_EQ(s->t.halfHeight, 7.0f);
}

TEST(Water, ARippleNeedsASurfaceAboveThePlayer) {
    for (bool surface : {false, true}) {
        World w;
        player_get(0)->eye[1] = 100.0f;  // above the floor at 0
        heavyfx_useWorld(surface, 140.0f);
        water_stillUnder(0);  // the first draw, 0, passes the one-in-16 test
        std::vector<ObjectHeader*> tasks = live(0, TASK_OBJECT_KIND);
        ASSERT_EQ(tasks.size(), surface ? 1u : 0u);
        if (!surface) continue;
        const RippleTaskData* r = (const RippleTaskData*)((TimedTask*)tasks[0])->data;
        EXPECT_FLOAT_EQ(r->surfaceHeight, 140.0f);
        EXPECT_FLOAT_EQ(r->point[1], 0.0f);  // the floor, within 250 below the player
    }
}

TEST(Water, ARainSplatNeverOutlivesTheRainTask) {
    World w;
    TimedTask* task = task_create(3, -1, SCREENRAIN_TASK_UPDATE, -1, TASK_FLAG_COUNTDOWN, 0, sizeof(ScreenRainData),
                                  255, 1);
    memset(task->data, 0, sizeof(ScreenRainData));
    screenrain_update(task);
    const std::vector<ObjectHeader*> splats = live(1, SPLAT_KIND_LATE);
    ASSERT_EQ(splats.size(), 2u);  // a streak and a drop
    for (ObjectHeader* o : splats) EXPECT_LE(((Splat*)o)->t.timer, 3);
}

}  // namespace
