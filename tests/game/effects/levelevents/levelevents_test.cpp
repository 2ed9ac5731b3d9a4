// The level events and effect tasks: the once-per-level events, the debris
// task's message on the change into state 1, the character tasks ending with
// their character, the crackle's timers, the flicker's messages, the death
// blast's calls in order, the splat row and the fade-in of its pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/Effects/LevelEvents/levelevents.h"
#include "game/core/placement_geometry.h"
#include "game/core/timed_task.h"
#include "game/flow/lifecycle.h"
#include "game/levels/arc.h"
#include "game/levels/level_setup.h"
#include "game/levels/placement.h"
#include "game/objects/chartasks.h"
#include "game/particles/lighting_state.h"
#include "game/particles/lighting.h"
#include "game/particles/light_record.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/light_effect.h"
#include "game/Effects/ModelEffect/modelfx.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/objects/burst_model.h"
#include "game/objects/burst_ring.h"
#include "game/objects/partmodel.h"
#include "game/particles/particle.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/Splat/splat.h"
#include "game/particles/pad.h"
#include "game/player/view_shake.h"
#include "support/effect_harness.h"

namespace {

// The messages the tasks receive, through a task of kind 0: a row of the
// message table that no game task uses, borrowed by the tests for a recorder.
std::vector<std::pair<s32, void*>> g_messages;
void recordMessage(TimedTask*, void* data, s32 number) { g_messages.push_back({number, data}); }

// The live tasks of `kind` with update handler `update`.
s32 tasksWith(s32 taskKind, s32 update) {
    s32 n = 0;
    for (ObjectHeader* o : fx_objects(TASK_OBJECT_KIND)) {
        const TimedTask* t = (const TimedTask*)o;
        n += t->taskKind == taskKind && t->updateIndex == update;
    }
    return n;
}

class LevelEvents : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        memset(level_flagBlock, 0, sizeof level_flagBlock);
        memset(placements, 0, sizeof placements);
        for (s32 i = 0; i < 40; i++) placements[i].x = (s16)(i * 10);
        savedRecords = placement_records;
        savedCount = placement_count;
        placement_records = placements;
        placement_count = 40;
        game_frameTime = 1.0f;
        g_messages.clear();
        task_messageHandlers[0] = recordMessage;
        ASSERT_NE(task_create(300, -1, -1, -1, 0, 0, 0, 255, 0), nullptr);
    }
    void TearDown() override {
        task_messageHandlers[0] = nullptr;
        placement_records = savedRecords;
        placement_count = savedCount;
        memset(level_flagBlock, 0, sizeof level_flagBlock);
    }
    s32 count(const std::string& prefix) const {
        s32 n = 0;
        for (const std::string& c : fx_calls) n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    Placement placements[40];
    Placement* savedRecords = nullptr;
    s32 savedCount = 0;
};

TEST_F(LevelEvents, OncePerLevelEventsRunOnceUntilTheNextLevel) {
    Light* group6 = lighting_addLight(0, 0, 0, 0, 0, 0, 0, 255, 0, 6);
    Light* group5 = lighting_addLight(0, 0, 0, 0, 0, 0, 0, 255, 0, 5);
    levelfx_taskOnce(255, 1);
    levelfx_taskOnce(255, 1);
    levelfx_lightsOffOnce();
    EXPECT_EQ(group6->off, 1);
    group6->off = 0;
    levelfx_lightsOffOnce();
    // One swirl task (update 87, kind 70, 300 ticks); group 6's lights off once.
    EXPECT_EQ(tasksWith(70, 87), 1);
    EXPECT_EQ(group6->off, 0);
    EXPECT_EQ(group5->off, 0);

    // The swirl task holds placements 35 and 34.
    memset(level_flagBlock, 0, sizeof level_flagBlock);  // the next level's start
    levelfx_taskOnce(255, 1);
    levelfx_lightsOffOnce();
    EXPECT_EQ(tasksWith(70, 87), 2);
    EXPECT_EQ(group6->off, 1);
    for (ObjectHeader* o : fx_objects(TASK_OBJECT_KIND)) {
        const TimedTask* t = (const TimedTask*)o;
        if (t->taskKind == 70) EXPECT_EQ(t->timer, 300);
    }

    // A level without the placements makes no task, and still spends its turn.
    memset(level_flagBlock, 0, sizeof level_flagBlock);
    placement_count = 30;
    levelfx_taskOnce(255, 1);
    placement_count = 40;
    levelfx_taskOnce(255, 1);
    EXPECT_EQ(tasksWith(70, 87), 2);
}

TEST_F(LevelEvents, LightEventsSwitchGroupsAndTellTheTasks) {
    Light* group7 = lighting_addLight(0, 0, 0, 0, 0, 0, 0, 255, 5, 7);
    Light* group8 = lighting_addLight(0, 0, 0, 0, 0, 0, 0, 255, 5, 8);
    Light* group11 = lighting_addLight(0, 0, 0, 0, 0, 0, 0, 255, 5, 11);
    levelfx_lightsEvent();
    EXPECT_EQ(group8->off, 1);
    EXPECT_EQ(group11->off, 0);
    EXPECT_EQ(group7->off, 5);
    const std::vector<std::pair<s32, void*>> on = {{48, &placements[25]}, {77, nullptr}};
    EXPECT_EQ(g_messages, on);
    group8->off = group11->off = 5;
    g_messages.clear();
    levelfx_lightsEventUndo();
    EXPECT_EQ(group8->off, 0);
    EXPECT_EQ(group7->off, 1);
    EXPECT_EQ(group11->off, 5);
    const std::vector<std::pair<s32, void*>> off = {{49, &placements[25]}, {76, nullptr}};
    EXPECT_EQ(g_messages, off);
}

TEST_F(LevelEvents, PlacementDebrisTellsTheTasksOnlyOnTheChangeIntoState1) {
    TimedTask* task = task_create(300, -1, PLACEMENT_DEBRIS_UPDATE, -1, 0, 57, sizeof(PlacementDebrisTask), 255, 0);
    ASSERT_NE(task, nullptr);
    PlacementDebrisTask* d = (PlacementDebrisTask*)task->data;
    Placement& p = placements[3];
    p.x = 100, p.y = 20, p.z = -50, p.sizeA = 40, p.sizeB = 10;
    *d = {&p, 0.9f, 0, {}};

    // 0.9 + (0.15 + 0.155 x 1.0) = 1.205: one piece from angle 0 (x + 0, z +
    // 40) to angle 0 + 64 + 0 (x + 40, z + 0), heights y + 0.5 x 10 and y.
    fx_random_floats({1.0f, 0.5f, 0.0f});
    fx_random_ints({0, 0});
    fxtask_placementDebris(task);
    ASSERT_EQ(fx_calls.size(), 1u);
    EXPECT_EQ(fx_calls[0], "piece 0.435 from 100 25 -10 to 140 20 -50 count 4");
    EXPECT_NEAR(d->accumulator, 0.205f, 1e-5f);

    EXPECT_TRUE(g_messages.empty());

    fx_calls.clear();
    p.state = PLACEMENT_DISABLED;
    fxtask_placementDebris(task);
    fxtask_placementDebris(task);
    p.state = 0;
    fx_random_floats({0.0f});  // 0.205 + 0.15: no piece
    fxtask_placementDebris(task);
    p.state = PLACEMENT_DISABLED;
    fxtask_placementDebris(task);
    EXPECT_TRUE(fx_calls.empty());
    const std::vector<std::pair<s32, void*>> want = {{74, nullptr}, {74, nullptr}};
    EXPECT_EQ(g_messages, want);
}

TEST_F(LevelEvents, CharacterTasksEndWhenTheSlotIsReused) {
    Character* ch = fx_fakeCharacter(2, 7, 0);
    ch->joints = nullptr;  // no model
    TimedTask* sparks = task_create(300, -1, CHARACTER_SPARKS_UPDATE, -1, 0, 0, sizeof(CharTaskHead), 255, 1);
    TimedTask* crackle =
        task_create(300, -1, CHARACTER_CRACKLE_UPDATE, -1, 0, 61, sizeof(CharacterCrackleTask), 255, 1);
    ASSERT_NE(sparks, nullptr);
    ASSERT_NE(crackle, nullptr);
    *(CharTaskHead*)sparks->data = {ch, 7};
    *(CharacterCrackleTask*)crackle->data = {ch, 7, 0, 0, 0, 0};

    // Alive, without a model: the sparks task draws nothing.
    fxtask_characterSparks(sparks);
    EXPECT_EQ(sparks->timer, 300);
    EXPECT_EQ(fx_random_order(), "");

    ch->id = 8;  // another character in the slot
    fxtask_characterSparks(sparks);
    fxtask_characterCrackle(crackle);
    EXPECT_EQ(sparks->timer, -1);
    EXPECT_EQ(crackle->timer, -1);
    EXPECT_TRUE(sparks->flags & TASK_FLAG_COUNTDOWN);
    EXPECT_TRUE(crackle->flags & TASK_FLAG_COUNTDOWN);
    EXPECT_TRUE(fx_calls.empty());
}

TEST_F(LevelEvents, CrackleRestartsEachTimerWhenItRunsOut) {
    Character* ch = fx_fakeCharacter(1, 3, 0);
    TimedTask* task = task_create(300, -1, CHARACTER_CRACKLE_UPDATE, -1, 0, 61, sizeof(CharacterCrackleTask), 255, 1);
    ASSERT_NE(task, nullptr);
    CharacterCrackleTask* d = (CharacterCrackleTask*)task->data;
    *d = {ch, 3, 0, 0, 0, 0};
    // The three timers start at 0 and run out after the frame's 2 ticks.
    // Light: timer 5 + 1, size 50 + 20, restart 69 + 80. Sparks: 2 + (4 % 3)
    // = 3, each with yaw -63 + 128, pitch 10 + 20 and alpha 150 + 60, and its
    // arc's redraw delay and four zigzag points (all 0); restart 25 + 140.
    // Launch: value 77, turn (0x85 & 0x7F) - 64 = -59; restart 15 + 25. The
    // launch's spark flash draws 71 integers (its systems, flash particle,
    // light timer 6 + 0 and light size 5) before the launch timer's restart.
    std::vector<u32> ints = {1, 20, 80, 4};
    std::vector<float> floats;
    for (s32 i = 0; i < 3; i++) {
        ints.insert(ints.end(), {128, 20, 60, 0, 0, 0, 0, 0});
        floats.insert(floats.end(), {0.5f, 0.0f, 0.0f, 0.0f, 0.0f});
    }
    ints.insert(ints.end(), {140, 77, 0x85});
    ints.insert(ints.end(), 71, 0u);
    ints.push_back(25);
    fx_random_ints(ints);
    fx_random_floats(floats);
    fxtask_characterCrackle(task);
    const std::string spark = "frrr" "r" "rfrfrfrf";
    const std::string crackleDraws = "rrr" "r" + spark + spark + spark + "r" "rr";
    const std::string order = fx_random_order();
    EXPECT_EQ(order.compare(0, crackleDraws.size(), crackleDraws), 0) << order;
    EXPECT_EQ(std::count(order.begin(), order.end(), 'r'), 16 + 15 + 71 + 1) << order;
    // Two timed white lights: the crackle's of intensity 70 for 6 ticks and
    // the launch flash's of size 5 for 6 ticks.
    std::vector<ObjectHeader*> lights = fx_objects(LIGHT_KIND);
    ASSERT_EQ(lights.size(), 2u);
    std::vector<s32> intensities;
    for (ObjectHeader* o : lights) {
        const LightEffect* light = (const LightEffect*)o;
        EXPECT_EQ(light->params.timer, 6);
        ASSERT_NE(light->light, nullptr);
        intensities.push_back(light->light->intensity);
        EXPECT_EQ(light->light->red & light->light->green & light->light->blue, 255);
    }
    std::sort(intensities.begin(), intensities.end());
    EXPECT_EQ(intensities, (std::vector<s32>{5, 70}));
    // The flash's spark systems.
    const size_t systems = fx_objects(PSYS_KIND).size();
    EXPECT_GT(systems, 0u);
    // The three sparks: arcs that follow the character from its effect point
    // at yaw 65, pitch 30 to the wall the ray meets, 4 points, jitter 40, half width 35,
    // colour D2 AE FF at alpha 210, redrawn every 0 to 1 ticks, untimed.
    std::vector<ObjectHeader*> arcs = fx_objects(ARC_KIND);
    ASSERT_EQ(arcs.size(), 3u);
    for (ObjectHeader* o : arcs) {
        const Arc* arc = (const Arc*)o;
        EXPECT_FALSE(arc->p.flags & ARC_TIMED);
        EXPECT_EQ(arc->p.hook, ARC_HOOK_CHARACTER);
        EXPECT_EQ(arc->p.count, 4);
        EXPECT_FLOAT_EQ(arc->p.jitter, 40.0f);
        EXPECT_FLOAT_EQ(arc->p.width, 35.0f);
        EXPECT_EQ(arc->p.regenMin, 0);
        EXPECT_EQ(arc->p.regenRange, 1);
        EXPECT_EQ(arc->p.colour[0], 0xD2);
        EXPECT_EQ(arc->p.colour[1], 0xAE);
        EXPECT_EQ(arc->p.colour[2], 255);
        EXPECT_EQ(arc->p.colour[3], 210);
        const ArcFollowData* f = (const ArcFollowData*)arc->data;
        EXPECT_EQ(f->yaw, 65);
        EXPECT_EQ(f->pitch, 30);
        EXPECT_EQ(arc->p.control[3].y, 500.0f);  // at the wall
    }
    EXPECT_TRUE(fx_calls.empty());
    EXPECT_EQ(d->lightTimer, 149);
    EXPECT_EQ(d->sparkTimer, 165);
    EXPECT_EQ(d->launchTimer, 40);

    fxtask_characterCrackle(task);  // 147, 163, 38: nothing runs out
    EXPECT_EQ(fx_objects(ARC_KIND).size(), 3u);
    EXPECT_EQ(fx_objects(LIGHT_KIND).size(), 2u);
    EXPECT_EQ(fx_objects(PSYS_KIND).size(), systems);
    EXPECT_EQ(d->launchTimer, 38);
}

TEST_F(LevelEvents, AmbientMessagesSwitchTheFlickerAndForceTheColour) {
    TimedTask* task = task_create(300, -1, AMBIENT_FLICKER_UPDATE, -1, 0, AMBIENT_MESSAGE_TASK_KIND,
                                  sizeof(AmbientFlickerTask), 255, 0);
    ASSERT_NE(task, nullptr);
    const LightingLevelState saved = lighting_state;
    lighting_state.ambientLock = 0;
    lighting_state.lightsChanged = 0;

    fxtask_onAmbientMessage(task, nullptr, AMBIENT_MSG_BLACK);
    EXPECT_EQ(task->updateIndex, -1);
    EXPECT_EQ(lighting_state.ambient[0] | lighting_state.ambient[1] | lighting_state.ambient[2], 0);
    EXPECT_EQ(lighting_state.ambientLock, 255);
    EXPECT_EQ(lighting_state.lightsChanged, 1);

    fxtask_onAmbientMessage(task, nullptr, AMBIENT_MSG_RESUME);
    EXPECT_EQ(task->updateIndex, AMBIENT_RESUME_UPDATE);
    fxtask_onAmbientMessage(task, nullptr, AMBIENT_MSG_WHITE);
    EXPECT_EQ(task->updateIndex, -1);
    EXPECT_EQ(lighting_state.ambient[0] & lighting_state.ambient[1] & lighting_state.ambient[2], 255);
    fxtask_onAmbientMessage(task, nullptr, AMBIENT_MSG_RESUME);
    fxtask_onAmbientMessage(task, nullptr, AMBIENT_MSG_STOP);
    EXPECT_EQ(task->updateIndex, -1);
    lighting_state = saved;
}

TEST_F(LevelEvents, DeathBlastCallsInOrder) {
    Character* ch = fx_fakeCharacter(4, 1, 0);
    ch->posX = 100.0f, ch->posY = 10.0f, ch->posZ = -20.0f;
    ch->scaleX = 1.0f, ch->scaleY = 2.0f;
    fx_setListener(100, 30, -20, 0.0f);  // at the blast: full gain, centred
    fx_rumblePaks();
    fx_playerRecords();
    // Rumble 15 + 5; sound 694 + (8 & 8); flash radius 34 + 6 for 20 + 4 ticks;
    // scale 12 + 4 x 0.5; size 200 + (10 % 56).
    // The ring burst between the rumble and the sound draws 469 integers and
    // 216 floats when they are all 0 (9 rings of 7 pieces).
    auto script = [] {
        std::vector<u32> ints = {5};
        ints.insert(ints.end(), 469, 0u);
        ints.insert(ints.end(), {8, 6, 4, 10});
        std::vector<float> floats(216, 0.0f);
        floats.push_back(0.5f);
        fx_random_ints(ints);
        fx_random_floats(floats);
    };
    script();
    charfx_deathBlast(ch, 255, 1);
    // The rumble and the view shake fade with the distance from the blast,
    // 30 above the character's feet: full within 506, gone 1013 further.
    EXPECT_EQ(fx_rumbles(), std::vector<std::string>{"rumble flags 1 timer 20 level 0 players 1 hook 0"});
    RumbleDistanceData rd;
    memcpy(&rd, ((RumbleRequest*)fx_objects(PAD_RUMBLE_KIND)[0])->extra, sizeof rd);
    EXPECT_EQ(rd.x, 100.0f);
    EXPECT_EQ(rd.y, 30.0f);
    EXPECT_EQ(rd.z, -20.0f);
    EXPECT_NEAR(rd.near, 506.0f, 1.0f);
    EXPECT_NEAR(rd.range, 1013.0f, 1.0f);
    std::vector<ObjectHeader*> shakes = fx_objects(VIEW_SHAKE_KIND);
    ASSERT_EQ(shakes.size(), 1u);
    const ViewShakePoint* sp = player_viewShakePoint((ViewShake*)shakes[0]);
    EXPECT_EQ(sp->point[0], 100.0f);
    EXPECT_EQ(sp->point[1], 30.0f);
    EXPECT_EQ(sp->point[2], -20.0f);
    EXPECT_NEAR(sp->nearDistance, 506.0f, 1.0f);
    EXPECT_NEAR(sp->width, 1013.0f, 1.0f);
    EXPECT_TRUE(fx_calls.empty());
    // The rumble, the ring burst, the sound, the flash, then the model bursts
    // (the scaled one draws five floats).
    const std::string order = fx_random_order();
    ASSERT_GT(order.size(), 1u + 685u + 10u);
    EXPECT_EQ(order.substr(1 + 685, 10), "rrrfr" "fffff") << order;
    // The ring pieces: 9 rings of 7.
    s32 ringPieces = 0;
    for (s32 kind : {PARTICLE_KIND, PARTICLE_KIND_TYPE1, PARTICLE_KIND_TYPE2})
        for (ObjectHeader* o : fx_objects(kind)) ringPieces += ((const Particle*)o)->t.sprite == RING_PIECE_SPRITE;
    EXPECT_EQ(ringPieces, 9 * 7);
    // The model particles: the growing flash (model 84, 14 ticks at 1.641,
    // alpha 210), 5 shards of models 45 and 46 and the 3 chunks of models
    // 189 on, in the late kind.
    s32 flashes = 0, shards = 0;
    for (ObjectHeader* o : fx_objects(PARTMODEL_KIND)) {
        const ModelParticle* m = (const ModelParticle*)o;
        if (m->t.modelId == 84) {
            flashes++;
            GrowFadeExtra e;
            memcpy(&e, m->extra, sizeof e);
            EXPECT_FLOAT_EQ(e.duration, 14.0f);
            EXPECT_FLOAT_EQ(e.growth, 1.641f);
            EXPECT_FLOAT_EQ(e.startAlpha, 210.0f);
            EXPECT_EQ(m->t.alpha, 210);
        } else {
            shards++;
            EXPECT_TRUE(m->t.modelId == 45 || m->t.modelId == 46) << m->t.modelId;
        }
    }
    EXPECT_EQ(flashes, 1);
    EXPECT_EQ(shards, 5);
    std::vector<ObjectHeader*> chunks = fx_objects(PARTMODEL_KIND_LATE);
    ASSERT_EQ(chunks.size(), 3u);
    for (ObjectHeader* o : chunks) {
        const ModelParticle* m = (const ModelParticle*)o;
        EXPECT_GE(m->t.modelId, 189) << m->t.modelId;
        EXPECT_LT(m->t.modelId, 192) << m->t.modelId;
        EXPECT_TRUE(m->t.flags & PARTMODEL_LIFE_TIMER);
    }
    // The flash: a pink light at the blast.
    std::vector<ObjectHeader*> lights = fx_objects(LIGHT_KIND);
    ASSERT_EQ(lights.size(), 1u);
    const LightEffect* flash = (const LightEffect*)lights[0];
    EXPECT_EQ(flash->params.timer, 24);
    ASSERT_NE(flash->light, nullptr);
    EXPECT_EQ(flash->light->x, 100);
    EXPECT_EQ(flash->light->y, 30);
    EXPECT_EQ(flash->light->z, -20);
    EXPECT_EQ(flash->light->intensity, 40);
    EXPECT_EQ(flash->light->green, 161);
    EXPECT_EQ(fx_soundsStarted(), std::vector<std::string>{"sound 702 vol 32766 pan 64 cents 0 fx 0"});
    // Heard from beyond its far limit (6000) the blast is silent.
    fx_resetSound();
    fx_setListener(100, 30, 6100, 0.0f);
    script();
    charfx_deathBlast(ch, 255, 1);
    EXPECT_TRUE(fx_soundsStarted().empty());

    fx_calls.clear();
    fx_resetSound();
    charfx_deathBlast(nullptr, 255, 1);
    charfx_deathDebris(nullptr, 255, 1);
    charfx_deathBurst(nullptr, 255, 1);
    EXPECT_TRUE(fx_calls.empty());
    EXPECT_TRUE(fx_soundsStarted().empty());
}

TEST_F(LevelEvents, SplatRowIsOneModelEffectAndEightSplats) {
    cutscene_splatRow(90, 255, 1);
    EXPECT_TRUE(fx_calls.empty());
    // One model effect: model 165, hooks 3 4 2, 90 ticks.
    std::vector<ObjectHeader*> effects = fx_objects(MODELFX_KIND);
    ASSERT_EQ(effects.size(), 1u);
    const ModelEffect* effect = (const ModelEffect*)effects[0];
    EXPECT_EQ(effect->p.model, 165u);
    EXPECT_EQ(effect->p.updateHook, 3);
    EXPECT_EQ(effect->p.checkHook, 4);
    EXPECT_EQ(effect->p.preDrawHook, 2);
    EXPECT_EQ(effect->p.timer, 90);
    EXPECT_EQ(effect->p.fadeStart, 10);
    EXPECT_EQ(effect->p.fadeRate, 25);
    // Eight splats (newest first in their list), handler 14, 90 ticks.
    std::vector<ObjectHeader*> splats = fx_objects(SPLAT_KIND);
    for (ObjectHeader* o : fx_objects(SPLAT_KIND_LATE)) splats.push_back(o);
    ASSERT_EQ(splats.size(), 8u);
    for (ObjectHeader* o : splats) {
        const Splat* s = (const Splat*)o;
        EXPECT_EQ(s->handler, 14);
        EXPECT_EQ(s->t.timer, 90);
    }
    const Splat* first = (const Splat*)splats[7];
    const Splat* second = (const Splat*)splats[6];
    const Splat* last = (const Splat*)splats[0];
    EXPECT_FLOAT_EQ(first->t.x, -65.0f);
    EXPECT_EQ(first->t.image, 206);
    EXPECT_FLOAT_EQ(second->t.x, -40.25f);
    EXPECT_EQ(second->t.image, 197);
    EXPECT_FLOAT_EQ(last->t.x, 108.25f);
    EXPECT_EQ(last->t.image, 196);
}

// The fade-in from a start of 100 ticks, a window of 10 and a rate of 25.
TEST(LevelEventsFadeIn, AlphaRisesOverTheWindowThenStaysFull) {
    struct Row {
        s32 timer, alpha;
        const char* what;
    } rows[] = {
        {100, 0, "first tick: 25 x 0"},
        {95, 125, "25 x 5"},
        {91, 225, "25 x 9"},
        {90, 255, "100 - 10 < 90 fails: full"},
        {20, 255, "long after"},
    };
    for (const Row& r : rows) EXPECT_EQ(levelfx_fadeInAlpha(100, r.timer, 10, 25), r.alpha) << r.what;
    // A rate that would pass 255 inside the window stays a byte.
    EXPECT_EQ(levelfx_fadeInAlpha(100, 91, 10, 40), 255);
}

}  // namespace
