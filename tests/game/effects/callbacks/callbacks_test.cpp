// The shared effect callbacks: handler rows by table, the landing models and
// world sprites, the death splat sweep, ambient gunfire, the control swap
// and the character trackers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "callbacks_fakes.h"
#include "game/Effects/Shatter/shatter.h"
#include "game/Effects/fxsprite.h"
#include "game/core/objsprite.h"
#include "game/flow/lifecycle.h"
#include "game/flow/frame_state.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/core/prop.h"
#include "game/objects/gunfire.h"
#include "game/objects/impact_handlers.h"
#include "game/objects/splat_events.h"
#include "game/objects/trackers.h"
#include "game/particles/particle.h"
#include "game/particles/charfx.h"
#include "game/Effects/GroundSlam/groundslam.h"
#include "game/core/placement_geometry.h"
#include "game/core/view.h"
#include "game/levels/placement.h"
#include "game/objects/partmodel.h"
#include "game/Effects/Splat/splat.h"
#include "game/core/fbcopy.h"
#include "game/levels/dynmodel.h"
#include "game/player/player_record.h"
#include "game/sound/sound_effects.h"
#include "support/effect_harness.h"

namespace {

// The tracker that every spawned character carries under link kind 22
// (as the common start handler makes it: not timed).
CharacterTracker* attachTracker(Character* ch) {
    const TrackerReference ref = {ch, ch->id, 0, 300};
    CharacterTracker* t = fxk50_create(&ref, 0, OBJECT_NO_OWNER, 1);
    if (t != nullptr) charfx_attach(t, ch, ATTACHED_FX_LINK);
    return t;
}

void setFrame(u32 ticks) {
    game_frameTicks = ticks;
    game_rawFrameTicks = ticks;
    game_frameTime = (float)ticks * 0.5f;
    game_frameTimeInverse = ticks != 0 ? 1.0f / game_frameTime : 0.0f;
}

struct World {
    World() {
        fx_resetWorld();
        charfx_clearLists();
        callbacks_floor = 0;
        game_timeDivisor = 0;
        setFrame(2);
    }
    ~World() { game_timeDivisor = 0; }
};

s32 liveCount(s32 kind) {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
    return n;
}

// A sprite outside the object system with room for its extra bytes.
struct SpriteBox {
    alignas(8) u8 bytes[FXSPRITE_SIZE + 128];
    FxSprite* s = (FxSprite*)bytes;
    SpriteBox() { memset(bytes, 0, sizeof bytes); }
};

TEST(EffectCallbacks, SecondHandlersFadeByLifeAndFloor) {
    World w;
    struct Row {
        s32 handler;
        s16 life;
        u8 alpha;
        float height;  // above the floor at 0 (fadeAboveFloor)
        u8 alphaAfter;
        s32 result;
    };
    const Row rows[] = {
        {17, 20, 200, 0, 200, 1},   // fadeLast16: life 16 or more leaves it
        {17, 10, 200, 0, 160, 1},   // 16 x life
        {17, 10, 100, 0, 100, 1},   // never raised
        {29, 3, 255, 0, 48, 1},     // the second copy
        {21, 5, 255, 0, 160, 1},    // fadeLast8: 32 x life
        {21, 8, 90, 0, 90, 1},
        {2, 100, 0, 20.0f, 80, 1},  // 4 x height while below 16 x life
        {2, 3, 0, 20.0f, 48, 1},    // capped by 16 x life
        {2, 100, 0, 100.0f, 255, 1},
        {2, 100, 77, -1.0f, 77, 0},  // below the floor: it ends
    };
    for (const Row& r : rows) {
        SpriteBox b;
        b.s->t.life = r.life;
        b.s->t.alpha = r.alpha;
        b.s->t.position.y = r.height;
        const float floor = 0.0f;
        memcpy(b.s->extra, &floor, 4);
        s32 result = fxsprite_secondHandlers[r.handler - 1](b.s);
        EXPECT_EQ(result, r.result) << "second " << r.handler << " life " << r.life;
        EXPECT_EQ(b.s->t.alpha, r.alphaAfter) << "second " << r.handler << " life " << r.life;
    }
}

TEST(EffectCallbacks, UpdateHandlersMoveGrowAndEndTracers) {
    World w;
    // Grow (11 and 18): both half sizes by scale.x x frame time; a negative
    // rate shrinks.
    for (s32 handler : {11, 18}) {
        SpriteBox b;
        b.s->t.halfWidth = b.s->t.halfHeight = 10.0f;
        b.s->t.scale.x = -2.0f;
        EXPECT_EQ(fxsprite_updateHandlers[handler - 1](b.s), 1);
        EXPECT_FLOAT_EQ(b.s->t.halfWidth, 8.0f);
        EXPECT_FLOAT_EQ(b.s->t.halfHeight, 8.0f);
    }
    // Fall and spin (4).
    {
        SpriteBox b;
        const float data[5] = {1.0f, 0.0f, 2.0f, 10.0f, 20.0f};
        memcpy(b.s->extra, data, sizeof data);
        EXPECT_EQ(fxsprite_updateHandlers[3](b.s), 1);
        EXPECT_FLOAT_EQ(b.s->t.position.x, 1.0f);
        EXPECT_FLOAT_EQ(b.s->t.position.y, -0.6f);
        EXPECT_FLOAT_EQ(b.s->t.position.z, 2.0f);
        EXPECT_FLOAT_EQ(b.s->t.rotation.x, 10.0f);
        EXPECT_FLOAT_EQ(b.s->t.rotation.y, 20.0f);
    }
    // Tracer (15): it flies along its direction and ends once it passes the
    // known hit; before that it goes on.
    {
        SpriteBox b;
        b.s->t.position = {0.0f, 0.0f, 0.0f};
        b.s->t.rotation = {0.0f, 0.0f, 1.0f};
        b.s->t.scale.y = 30.0f;
        TracerData d;
        memset(&d, 0, sizeof d);
        d.flags = 1;
        d.hook = -1;
        d.hit = {0.0f, 0.0f, 50.0f};
        d.side = tracer_sideOf(&d.hit, &b.s->t.position);
        memcpy(b.s->extra, &d, sizeof d);
        EXPECT_EQ(fxsprite_updateHandlers[14](b.s), 1);
        EXPECT_FLOAT_EQ(b.s->t.position.z, 30.0f);
        EXPECT_EQ(fxsprite_updateHandlers[14](b.s), 0);
    }
}

TEST(EffectCallbacks, ParticleHooksDragFollowAndFade) {
    World w;
    alignas(8) u8 bytes[PARTICLE_SIZE + 32];
    memset(bytes, 0, sizeof bytes);
    Particle* p = (Particle*)bytes;
    // Hook 8: the horizontal velocity times the factor once a tick.
    p->t.velocity = {8.0f, 5.0f, -4.0f};
    const float factor = 0.5f;
    memcpy(p->data, &factor, 4);
    EXPECT_EQ(particle_hookTables.hooks[8](p, nullptr, 0), 1);
    EXPECT_FLOAT_EQ(p->t.velocity.x, 2.0f);
    EXPECT_FLOAT_EQ(p->t.velocity.y, 5.0f);
    EXPECT_FLOAT_EQ(p->t.velocity.z, -1.0f);

    // Hook 31: 60 above the character, sizes growth x sqrt(elapsed), alpha
    // start - factor x elapsed^2, both from the elapsed time before the frame.
    Character* ch = fx_fakeCharacter(3, 9, 1);
    ch->posX = 10.0f, ch->posY = 20.0f, ch->posZ = 30.0f;
    FollowParticleData f = {ch, 9, {0, 0, 0}, 4.0f, 6.0f, 10.0f, 200.0f, 5.0f};
    memcpy(p->data, &f, sizeof f);
    EXPECT_EQ(particle_hookTables.hooks[31](p, nullptr, 0), 1);
    EXPECT_FLOAT_EQ(p->t.position.y, 80.0f);
    EXPECT_FLOAT_EQ(p->t.sizeX, 20.0f);
    EXPECT_EQ(p->t.alpha, 120);
    EXPECT_EQ(particle_hookTables.hooks[31](p, nullptr, 0), 0);  // elapsed reached 6
    f.characterId = 8;                                            // the slot went to another character
    memcpy(p->data, &f, sizeof f);
    EXPECT_EQ(particle_hookTables.hooks[31](p, nullptr, 0), 0);
}

DlModelTemplate fallingModel(s32 landing) {
    static u32 model;
    DlModelTemplate t;
    memset(&t, 0, sizeof t);
    t.position = {0.0f, 30.0f, 0.0f};
    t.scale = {1.0f, 1.0f, 1.0f};
    t.model = &model;
    t.valueA = 0.3f;
    t.valueB = -0.5f;
    t.valueC = -0.2f;
    t.half84 = 0xFF02;  // hook row 2, alpha 255
    t.modelNumber = 7;
    t.byte89 = (u8)landing;
    return t;
}

TEST(EffectCallbacks, LandingType6LiesStillThenFadesToZeroAndReleasesItsModel) {
    World w;
    dynmodel_useCounts[7] = 1;  // the falling model's slot, used once
    DlModelTemplate t = fallingModel(6);
    ObjectHeader* inst = object_createDlModel(&t, 255, 1);
    ASSERT_NE(inst, nullptr);
    ObjDlModel* m = (ObjDlModel*)inst;
    s32 frames = 0;
    while (m->translate[1] > 0.0f && frames < 100) {
        objsprite_updateModel(inst, nullptr);
        frames++;
    }
    ASSERT_LT(frames, 100);
    EXPECT_FLOAT_EQ(m->translate[1], 0.0f);
    // It lies still for 60 ticks (30 frames of 2) at full alpha.
    for (s32 i = 0; i < 30; i++) {
        objsprite_updateModel(inst, nullptr);
        ASSERT_EQ(m->alpha, 255) << "frame " << i;
        EXPECT_FLOAT_EQ(m->translate[1], 0.0f);
    }
    // Then 4 alpha a tick: 8 a frame, 255 -> 7 in 31 frames; the next step
    // ends at 0 rather than wrapping round, and the object goes.
    s32 fading = 0;
    while (inst->kind == OBJSPRITE_KIND_MODEL && fading < 100) {
        objsprite_updateModel(inst, nullptr);
        fading++;
        EXPECT_EQ(m->mode, 2);
    }
    EXPECT_EQ(fading, 32);
    EXPECT_EQ(m->alpha, 0);
    EXPECT_EQ(dynmodel_useCounts[7], 0);  // its model slot released
}

TEST(EffectCallbacks, BouncingModelWithTooLittleUpwardSpeedRestsWithoutSprites) {
    World w;
    dynmodel_useCounts[7] = 1;
    DlModelTemplate t = fallingModel(0);
    t.position.y = 2.0f;  // lands at -2 a frame: -0.5 x that is below 2
    ObjectHeader* inst = object_createDlModel(&t, 255, 1);
    ASSERT_NE(inst, nullptr);
    for (s32 i = 0; i < 20; i++) dlmodel_hookFall(inst);
    ObjDlModel* m = (ObjDlModel*)inst;
    EXPECT_FLOAT_EQ(m->translate[1], 0.0f);
    EXPECT_EQ(dynmodel_useCounts[7], 1);  // still held
    s32 objects = 0;  // no spark, ring or spray: the model alone
    for (s32 kind = 0; kind < OBJECT_KIND_COUNT; kind++) objects += liveCount(kind);
    EXPECT_EQ(objects, 1);
    EXPECT_EQ(inst->kind, OBJSPRITE_KIND_MODEL);
}

TEST(EffectCallbacks, LandingWorldSpriteFadesToZeroAndEnds) {
    World w;
    alignas(8) u8 bytes[sizeof(SpriteFx)];
    memset(bytes, 0, sizeof bytes);
    SpriteFx* s = (SpriteFx*)bytes;
    s->life = 0;
    s->alpha = 6;  // 6 - 8: without the floor at 0 it would wrap to 254
    s->y = 100;
    EXPECT_EQ(spritefx_hooks[7](s), 1);
    EXPECT_EQ(s->alpha, 0);
    EXPECT_EQ(spritefx_hooks[7](s), 1);  // an alpha of 0 ends it at once
    // A live sprite brightens, falls and lands on the floor plus 10.
    s->life = 5;
    s->alpha = 250;
    s->y = 5;
    s->riseSpeed = 0;
    EXPECT_EQ(spritefx_hooks[7](s), 0);
    EXPECT_EQ(s->alpha, 255);
    EXPECT_EQ(s->y, 10);
    EXPECT_EQ(s->riseSpeed, 150);
}

TEST(EffectCallbacks, DeathSplatsNeedTwoPointsAndSweepAcrossTheScreen) {
    World w;
    for (s32 count : {-1, 0, 1}) {
        EXPECT_EQ(fxutil_deathSplats(count, 255, 1, 1.0f), nullptr);
    }
    EXPECT_EQ(liveCount(SPLAT_KIND) + liveCount(SPLAT_KIND_LATE), 0);
    EXPECT_EQ(liveCount(TASK_OBJECT_KIND), 0);
    // Four points: the first and last are the end control points.
    fx_random_floats({0.5f, 0.25f, 0.75f, 1.0f});
    TimedTask* task = fxutil_deathSplats(4, 255, 1, 1.0f);
    ASSERT_NE(task, nullptr);
    DeathSplatsData* d = (DeathSplatsData*)task->data;
    EXPECT_FLOAT_EQ(d->points[0][0], -146.0f);
    EXPECT_FLOAT_EQ(d->points[0][1], 0.0f);
    EXPECT_FLOAT_EQ(d->points[3][0], 146.0f);
    EXPECT_FLOAT_EQ(d->points[3][1], 80.0f);
    for (s32 i = 0; i < 6; i++) fxutil_deathSplatsUpdate(task);
    s32 splats = 0;
    for (s32 kind : {SPLAT_KIND, SPLAT_KIND_LATE})
        for (ObjectHeader* o : fx_objects(kind)) splats += ((Splat*)o)->t.type == 4;
    EXPECT_EQ(splats, 4);
    EXPECT_EQ(task->timer, -1);
}

TEST(EffectCallbacks, GunfireRowZeroIsSilent) {
    World w;
    Character* ch = fx_fakeCharacter(2, 5, 1);
    EXPECT_EQ(fxtask_gunfireAt(ch, 255, 1, 0), nullptr);
    EXPECT_EQ(fx_random_order(), "");
    EXPECT_EQ(fxtask_gunfireAt(nullptr, 255, 1, 3), nullptr);
    EXPECT_EQ(liveCount(TASK_OBJECT_KIND), 0);
}

TEST(EffectCallbacks, ControlSwapFreezesFadesHoldsAndReturns) {
    World w;
    setFrame(1);
    Character* from = fx_fakeCharacter(0, 1, 1);
    Character* to = fx_fakeCharacter(4, 2, 1);
    // Player 0 plays the first character.
    alignas(8) static u8 records[PLAYER_RECORD_SIZE];
    memset(records, 0, sizeof records);
    u8* savedRecords = playerRecords;
    s32 savedCount = playerCountMinusOne;
    playerRecords = records;
    playerCountMinusOne = 0;
    Player* player = player_get(0);
    player->character = from;
    // A sound already playing before the swap.
    sound_play(1000, 20000, 64, 0, 0);
    ControlSwap* s = fxk100_create(1, from, to);
    ASSERT_NE(s, nullptr);
    s32 frozenAt = -1, thawedAt = -1, goneAt = -1;
    Character* playedDuring = nullptr;
    u8 copyAlpha = 0, copyPass = 0;
    for (s32 frame = 1; frame <= 400 && goneAt < 0; frame++) {
        fxk100_update(&s->head, nullptr);
        if (frozenAt < 0 && game_timeDivisor == 1) {
            frozenAt = frame;
            playedDuring = player->character;
            copyAlpha = fbcopy_alpha;
            copyPass = fbcopy_pass;
        }
        if (frozenAt >= 0 && thawedAt < 0 && game_timeDivisor == 0) thawedAt = frame;
        if (s->head.kind != CONTROL_SWAP_KIND) goneAt = frame;
    }
    EXPECT_EQ(frozenAt, 15);
    // 26 frames to full dim at 10 a tick, then 180 ticks held.
    EXPECT_EQ(thawedAt, 15 + 26 + 180);
    EXPECT_EQ(goneAt, thawedAt + 26);
    // The freeze stops the started sounds first, then plays the swap sound
    // twice on each side; the player plays the other character until the
    // thaw gives the first one back.
    EXPECT_EQ(fx_soundsStarted(), (std::vector<std::string>{
                                      "sound 1000 vol 20000 pan 64 cents 0 fx 0 stopped",
                                      "sound 1458 vol 32767 pan 0 cents 0 fx 0",
                                      "sound 1458 vol 32767 pan 0 cents 0 fx 0",
                                      "sound 1458 vol 32767 pan 127 cents -100 fx 0",
                                      "sound 1458 vol 32767 pan 127 cents -100 fx 0",
                                  }));
    EXPECT_EQ(playedDuring, to);
    EXPECT_EQ(player->character, from);
    // The frame copy runs at 210 while dimmed and is off at the end.
    EXPECT_EQ(copyAlpha, 210);
    EXPECT_EQ(copyPass, 2);
    EXPECT_EQ(fbcopy_alpha, 0);
    EXPECT_EQ(fbcopy_pass, 0);
    playerRecords = savedRecords;
    playerCountMinusOne = savedCount;
}

TEST(EffectCallbacks, TrackerFollowsItsCharacterAndDiesWithTheSlot) {
    World w;
    Character* ch = fx_fakeCharacter(6, 11, 1);
    ch->posX = 100.0f;
    CharacterTracker* t = attachTracker(ch);
    ASSERT_NE(t, nullptr);
    ch->posX = 110.0f;
    ch->posY = -4.0f;
    fxk50_update(&t->head, nullptr);
    EXPECT_FLOAT_EQ(t->position.x, 110.0f);
    EXPECT_FLOAT_EQ(t->previous.x, 100.0f);
    // (previous - position) over the frame time of 1.
    EXPECT_FLOAT_EQ(t->velocity.x, -10.0f);
    EXPECT_FLOAT_EQ(t->velocity.y, 4.0f);
    // The effect point of the character is that velocity.
    Vec3f* v = nullptr;
    EXPECT_EQ(fxutil_attachedFxPosition(ch, &v), 1);
    EXPECT_EQ(v, &t->velocity);
    ch->id = 12;
    fxk50_update(&t->head, nullptr);
    EXPECT_NE(t->head.kind, TRACKER_KIND);
    // The dead tracker's link went with it.
    EXPECT_EQ(fxutil_attachedFxPosition(ch, &v), 0);
    EXPECT_EQ(fxutil_attachedFxPosition(nullptr, &v), 0);
}

TEST(EffectCallbacks, ATrackerIsTimedOnlyWhenItsReferenceSaysSo) {
    struct Case {
        const char* what;
        u8 timed;
        s16 time;
        s32 frames;  // of 2 ticks
        bool alive;
    } cases[] = {
        {"a character's own tracker outlives its reference's time", 0, 300, 200, true},
        {"timed, 1 tick left", 1, 5, 2, true},
        {"timed, exactly run out", 1, 6, 3, true},
        {"timed, past its time", 1, 6, 4, false},
    };
    for (const Case& c : cases) {
        World w;
        Character* ch = fx_fakeCharacter(6, 11, 1);
        const TrackerReference ref = {ch, 11, c.timed, c.time};
        CharacterTracker* t = fxk50_create(&ref, 0, 255, 1);
        ASSERT_NE(t, nullptr) << c.what;
        for (s32 f = 0; f < c.frames; f++) fxk50_update(&t->head, nullptr);
        EXPECT_EQ(t->head.kind == TRACKER_KIND, c.alive) << c.what;
    }
}

TEST(EffectCallbacks, GunfireAimsAheadOfACharacterByItsTrackersVelocity) {
    World w;
    Character* ch = fx_fakeCharacter(2, 5, 1);
    ch->posX = 100.0f, ch->posY = 0.0f, ch->posZ = 50.0f;
    CharacterTracker* t = attachTracker(ch);
    ASSERT_NE(t, nullptr);
    ch->posX = 104.0f;
    fxk50_update(&t->head, nullptr);  // moving +4 in x over a frame time of 1
    // Angle byte 0 puts the scatter along +z; its distance 80 + 100 x 0.5.
    fx_random_ints({0});
    fx_random_floats({0.5f});
    Vec3f aim;
    gunfire_targetPoint(0, ch, &aim);
    EXPECT_FLOAT_EQ(aim.x, 104.0f + 80.0f * 4.0f);
    EXPECT_FLOAT_EQ(aim.y, 100.0f);
    EXPECT_NEAR(aim.z, 50.0f + 130.0f, 1e-3);
    EXPECT_EQ(fx_random_order(), "rf");
    // Without a tracker, and for target kind 1: the plain position.
    for (s32 kind : {1, 0}) {
        if (kind == 0) charfx_clearLists();
        fx_random_reset();
        gunfire_targetPoint(kind, ch, &aim);
        EXPECT_FLOAT_EQ(aim.x, 104.0f) << kind;
        EXPECT_FLOAT_EQ(aim.z, 50.0f) << kind;
        EXPECT_EQ(fx_random_order(), "") << kind;
    }
}

TEST(EffectCallbacks, GunfireWhoseSourcePointsAreNotKnownStartsNothingAndGoesOn) {
    World w;
    Character* ch = fx_fakeCharacter(2, 5, 1);
    fx_random_floats({0.05f});  // row 1's chance of 0.1 passes
    EXPECT_EQ(fxtask_gunfireAt(ch, 255, 1, 1), nullptr);
    EXPECT_EQ(liveCount(TASK_OBJECT_KIND), 0);
}

// A placement of the point shape: its random points draw nothing.
Placement pointPlacement(s16 x, s16 y, s16 z) {
    Placement p;
    memset(&p, 0, sizeof p);
    p.x = x, p.y = y, p.z = z;
    p.kindShape = PLACEMENT_POINT;
    return p;
}

TEST(EffectCallbacks, ZoneSmokeGathersByAreaOnlyWhileItsZoneIsSeen) {
    World w;
    playerCountMinusOne = 0;
    const Placement zone = pointPlacement(10, 20, 30);
    u16 viewRecord[2] = {0, 0};  // the view mask at byte 2
    TimedTask* task = task_create(300, -1, ZONE_SMOKE_UPDATE, -1, 0, 0, sizeof(ZoneSmokeData), 255, 0);
    ASSERT_NE(task, nullptr);
    ZoneSmokeData* d = (ZoneSmokeData*)task->data;
    *d = {&zone, 1.0e7f, viewRecord, 0.0f};
    // Seen in no view: nothing is drawn or gathered.
    task_updateHandlers[task->updateIndex](task);
    EXPECT_EQ(d->accumulator, 0.0f);
    EXPECT_EQ(fx_random_order(), "");
    // Seen: (9.04e-8 + 9.87e-8 x 0) x 1e7 x 1.0 a frame; the second frame
    // passes 1 and starts one puff.
    viewRecord[1] = 1;
    fx_random_floats({0.0f, 0.0f});
    task_updateHandlers[task->updateIndex](task);
    EXPECT_NEAR(d->accumulator, 0.904f, 1e-5);
    task_updateHandlers[task->updateIndex](task);
    EXPECT_NEAR(d->accumulator, 0.808f, 1e-5);
    EXPECT_EQ(fx_random_order(), "ff");
}

TEST(EffectCallbacks, SparkDebrisAreaThrowsOnePiecePerWholeUnitOfItsRate) {
    World w;
    const Placement area = pointPlacement(0, 0, 0);
    TimedTask* task = task_create(300, -1, SPARK_DEBRIS_AREA_UPDATE, -1, 0, 0, sizeof(SparkDebrisAreaData), 255, 0);
    ASSERT_NE(task, nullptr);
    SparkDebrisAreaData* d = (SparkDebrisAreaData*)task->data;
    *d = {&area, 0.6f, 1.0f, {0.0f, 0.0f}, 0.0f};
    // (0.6 + 0.5 x 1.0) x 1.0: one piece (its length, yaw and pitch drawn),
    // then 0.1 carried.
    fx_random_floats({0.5f, 0.25f});
    fx_random_ints({7, 3});
    task_updateHandlers[task->updateIndex](task);
    EXPECT_NEAR(d->accumulator, 0.1f, 1e-5);
    EXPECT_EQ(fx_random_order(), "ffrr");
    // Below a whole unit: only the rate is drawn.
    d->rateBase = 0.2f;
    d->rateRange = 0.0f;
    fx_random_reset();
    task_updateHandlers[task->updateIndex](task);
    EXPECT_NEAR(d->accumulator, 0.3f, 1e-5);
    EXPECT_EQ(fx_random_order(), "f");
}

TEST(EffectCallbacks, LevelHook22ScrollsTheFirstFourScrollsWhileThePlayerLives) {
    World w;
    Character* player = fx_fakeCharacter(0, 1, 1);
    CharacterBrain brain;
    memset(&brain, 0, sizeof brain);
    player->brain = &brain;
    player->health = 50;
    TextureScroll scrolls[5];
    memset(scrolls, 0, sizeof scrolls);
    for (s32 i = 0; i < 5; i++) {
        scrolls[i].next = i + 1 < 5 ? &scrolls[i + 1] : nullptr;
        scrolls[i].rateS = scrolls[i].rateT = 7;
    }
    TextureScroll* const savedHead = texscroll_head;
    texscroll_head = &scrolls[0];
    Prop* const savedProps = prop_array;
    const s32 savedCount = prop_count;
    prop_count = 0;  // no trap props on this level

    // A dead player: nothing at all.
    brain.deathState = 1;
    levelfx_hookTrapAndScroll(0);
    EXPECT_EQ(scrolls[0].rateS, 7);
    // Alive: the first four take the rates of character 14's value, which is
    // not known (0); the fifth is left alone; no trap springs.
    brain.deathState = 0;
    levelfx_hookTrapAndScroll(0);
    for (s32 i = 0; i < 4; i++) EXPECT_EQ(scrolls[i].rateS | scrolls[i].rateT, 0) << i;
    EXPECT_EQ(scrolls[4].rateS, 7);
    EXPECT_EQ(player->health, 50);
    texscroll_head = savedHead;
    prop_array = savedProps;
    prop_count = savedCount;
}

// A burst row of the test's own: a sprite on joint 0 at (0, -20, 0).
GroundBurstRow burstRow() {
    GroundBurstRow r;
    memset(&r, 0, sizeof r);
    r.spriteId = 40;
    r.point = {0.0f, -20.0f, 0.0f};
    r.alphaMin = 200;
    r.sizeMin = 50.0f;
    r.scaleMin = 1.0f;
    return r;
}

s32 ownedBy(s32 kind, u8 ownerTag) {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n += o->ownerTag == ownerTag;
    return n;
}

TEST(EffectCallbacks, GroundBurstLaysItsRingSparksAndChipsOnTheGroundUnderTheJointPoint) {
    World w;
    callbacks_floor = -100;
    Character* ch = fx_fakeCharacter(3, 9, 1);
    fx_setJointTranslation(ch, 0, 40.0f, 0.0f, 60.0f);
    const GroundBurstRow row = burstRow();
    fx_rumblePaks();
    impact_characterGroundBurst(ch, &row, 7, 1);
    ObjectHeader* ring = object_lists.heads[1][RIPPLE_KIND];
    ASSERT_NE(ring, nullptr);
    const GroundRipple* r = (const GroundRipple*)ring;
    EXPECT_FLOAT_EQ(r->p.centre.x, 40.0f);
    EXPECT_FLOAT_EQ(r->p.centre.y, -100.0f);
    EXPECT_FLOAT_EQ(r->p.centre.z, 60.0f);
    EXPECT_EQ(r->p.flags, 0xFF);
    EXPECT_EQ(r->p.endHook, 1);
    EXPECT_EQ(r->p.segments, 12);
    EXPECT_EQ(r->p.timer, 40);
    EXPECT_EQ(r->p.spawnHook, -1);
    EXPECT_EQ(r->p.frameHook, -1);
    // 41 spark particles owned by the caller's tag (the chips' models are
    // not on this test's cartridge).
    EXPECT_EQ(ownedBy(PARTICLE_KIND_TYPE1, 7), 41);
    // Every player's pad rumbles.
    EXPECT_FALSE(fx_rumbles().empty());
}

TEST(EffectCallbacks, GroundBurstNeedsJointsGroundAndARow) {
    World w;
    const GroundBurstRow row = burstRow();
    struct Case {
        const char* what;
        s32 joints;
        s32 floor;
        bool withRow;
    } cases[] = {
        {"no joint matrices", 0, -100, true},
        {"no ground within 2000 below", 1, -2500, true},
        {"no row", 1, -100, false},
    };
    for (const Case& c : cases) {
        World again;
        callbacks_floor = c.floor;
        Character* ch = fx_fakeCharacter(3, 9, 1);
        if (c.joints == 0) ch->joints = nullptr;
        impact_characterGroundBurst(ch, c.withRow ? &row : nullptr, 7, 1);
        EXPECT_EQ(liveCount(RIPPLE_KIND), 0) << c.what;
        EXPECT_EQ(ownedBy(PARTICLE_KIND_TYPE1, 7), 0) << c.what;
    }
}

TEST(EffectCallbacks, JointPairSpriteHangsOnItsJointAndHidesWithoutModel) {
    World w;
    Character* ch = fx_fakeCharacter(1, 4, 3);
    fx_setJointTranslation(ch, 2, 10.0f, 20.0f, 30.0f);
    SpriteBox b;
    JointPairSprite* j = jointpair_of(b.s);
    *j = {{1.0f, 0.0f, 0.0f}, {0.0f, 5.0f, 0.0f}, ch, 2, 4, -1, 0};
    EXPECT_EQ(fxsprite_updateHandlers[1](b.s), 1);
    EXPECT_FLOAT_EQ(b.s->t.position.x, 11.0f);
    EXPECT_FLOAT_EQ(b.s->t.rotation.y, 25.0f);
    EXPECT_TRUE(b.s->t.flags & 2);
    // Eye set 15 hides it; it stays where it was.
    j->showHook = 0;
    ch->faceEyeSet = 15;
    fx_setJointTranslation(ch, 2, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(fxsprite_updateHandlers[1](b.s), 1);
    EXPECT_FALSE(b.s->t.flags & 2);
    EXPECT_FLOAT_EQ(b.s->t.position.x, 11.0f);
    // Without joint matrices it stays, invisible; once the character goes it ends.
    j->showHook = -1;
    b.s->t.flags |= 2;
    ch->joints = nullptr;
    EXPECT_EQ(fxsprite_updateHandlers[1](b.s), 1);
    EXPECT_FALSE(b.s->t.flags & 2);
    ch->classId = 0;
    EXPECT_EQ(fxsprite_updateHandlers[1](b.s), 0);
}

}  // namespace

namespace {

// The scaled preset sprite: its template by the flag bits and the life, the
// 80 bytes of size multiples, frame speeds, point and values, and the
// caller's bytes behind them.
TEST(EffectCallbacks, ScaledPresetSpriteKeepsItsSizeMultiplesBeforeTheCallersBytes) {
    World w;
    const Vec3f at = {10.0f, 20.0f, 30.0f}, point = {1.0f, 2.0f, 3.0f};
    const float sizes[2] = {2.0f, 10.0f};
    FxSprite* s = fxsprite_spawnScaledPreset(&at, sizes, -1, 200, 4.0f, 5.0f, 6.0f, &point, 0x21, 0x23, 2,
                                             FXSPRITE_NO_SPRITE, 2, 7, 9, 8, 255, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->head.kind, FXSPRITE_KIND_LATE);  // flag bit 1
    EXPECT_EQ(s->t.life, 300);                    // life -1: 300 ticks, untimed
    EXPECT_EQ(s->t.flags, 0x40000000u | 0x6C0000u | FXSPRITE_LATE_KIND);
    EXPECT_EQ(s->t.rotation.y, 120.0f);
    EXPECT_EQ(s->t.alpha, 200);
    EXPECT_EQ(s->t.renderPreset, 3);
    EXPECT_EQ(s->t.combinePreset, 34);
    EXPECT_EQ(s->t.frameSpeed, 15935);
    EXPECT_EQ(s->t.fadeStart, 7);
    EXPECT_EQ(s->t.fadeRate, 9);
    EXPECT_EQ(s->updateHandler, 0x21);
    EXPECT_EQ(s->secondHandler, 0x23);
    EXPECT_EQ(s->expiryHandler, 2);
    EXPECT_EQ(s->vertexBuilder, 28);
    const ScaledPresetExtra* x = (const ScaledPresetExtra*)s->extra;
    // 15.045 x 2, 0.396 x 10, 12.111 x 2, 0.520 x 10
    EXPECT_FLOAT_EQ(x->widthA, 30.09f);
    EXPECT_FLOAT_EQ(x->heightA, 3.96f);
    EXPECT_FLOAT_EQ(x->widthC, 24.222f);
    EXPECT_FLOAT_EQ(x->heightD, 5.2f);
    EXPECT_EQ(x->frameSpeeds[1], 18404.0f);
    EXPECT_EQ(x->frameSpeeds[3], 0.0f);
    EXPECT_EQ(x->point.y, 2.0f);
    EXPECT_EQ(x->c, 6.0f);

    // A timed sorted sprite without a point.
    s = fxsprite_spawnScaledPreset(&at, sizes, 40, 255, 0.0f, 0.0f, 0.0f, nullptr, 0, 0, 0, FXSPRITE_NO_SPRITE, 1, 0,
                                   0, 0, 255, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->head.kind, FXSPRITE_KIND_SORTED);
    EXPECT_EQ(s->t.life, 40);
    EXPECT_EQ(s->t.flags & FXSPRITE_TIMED, FXSPRITE_TIMED);
    EXPECT_EQ(((const ScaledPresetExtra*)s->extra)->point.x, 0.0f);
}

}  // namespace
