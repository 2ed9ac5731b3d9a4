// Falling rocks, tremors, character-bound tasks, area spawners, lightning
// and burn marks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/placement.h"
#include "game/levels/placement_spawn.h"
#include "game/objects/chartasks.h"
#include "game/objects/effectarea.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/Effects/Lamp/lamp_swing.h"
#include "game/frontend/fade.h"
#include "game/frontend/frontend_page.h"
#include "game/particles/pad.h"
#include "game/particles/pad_state.h"
#include "game/core/objsprite.h"
#include "game/frontend/sprite.h"
#include "game/Effects/fxsprite.h"
#include "game/particles/particle.h"
#include "game/objects/rockfall.h"
#include "game/objects/tremor.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "support/effect_harness.h"
#include "tasks_fakes.h"

namespace {

// Counts the objects of one kind over all the lists, so a check does not depend on which list a
// spawner chose. A count of 0 is how the tests show that a task ended or that nothing was made.
s32 count(s32 kind) {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
    return n;
}

s32 logged(const std::string& prefix) {
    s32 n = 0;
    for (const std::string& c : fx_calls)
        if (c.compare(0, prefix.size(), prefix) == 0) n++;
    return n;
}

// The sprite particles (type 1) whose behaviour hook is `hook`.
s32 hookedParticles(s32 hook) {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][PARTICLE_KIND_TYPE1]; o != nullptr; o = o->next)
            n += ((Particle*)o)->t.behaviourHook == hook;
    return n;
}

// The model particles of a model id and behaviour whose size starts with
// `width` (to two places), optionally at a point, owner and list.
s32 models(s32 modelId, s32 behaviour, float width = -1.0f) {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PARTMODEL_KIND, PARTMODEL_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                const ModelParticle* p = (const ModelParticle*)o;
                // Each comparison adds 0 or 1. A negative width, the default, leaves the size out
                // of the test. Otherwise a difference under 0.005 still matches, which absorbs
                // float rounding in sizes such as 0.05 + 0.5 x 0.8 = 0.45.
                n += p->t.modelId == modelId && p->t.behaviourHandler == behaviour &&
                     (width < 0.0f || std::fabs(p->t.width - width) < 0.005f);
            }
    return n;
}
// Unlike models(), this ignores model id, behaviour and size, so a result of 0 shows that no model
// particle at all was spawned.
s32 allModels() {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PARTMODEL_KIND, PARTMODEL_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
    return n;
}

// The flicker sprites built by `builder` at a point.
s32 flickers(s32 builder, float x, float y, float z) {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {FXSPRITE_KIND, FXSPRITE_KIND_LATE, FXSPRITE_KIND_SORTED})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                const FxSprite* f = (const FxSprite*)o;
                // The position is compared exactly, without tolerance. That suits points given as
                // whole numbers, such as 10, 20, 30, which a float holds exactly; a computed
                // position could miss by rounding.
                n += f->vertexBuilder == builder && f->t.position.x == x && f->t.position.y == y &&
                     f->t.position.z == z;
            }
    return n;
}

// Returns the first task of the lowest list that has one, or null when there is none. It does not
// check that the task is the only one, so call it on a fresh world right after starting the task
// under test.
TimedTask* onlyTask() {
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        if (object_lists.heads[list][TASK_OBJECT_KIND] != nullptr)
            return (TimedTask*)object_lists.heads[list][TASK_OBJECT_KIND];
    return nullptr;
}

// Fixture for tests that need a floor, loadable particle models and known tremor globals. SetUp
// runs twice for a test that calls run(): once by gtest, then again inside the cartridge program,
// whose heap holds nothing of the first setup. A test body therefore belongs inside run(), where
// the second setup has just been done.
class TasksTest : public ::testing::Test {
protected:
    // These initialisers run when the fixture is constructed, before SetUp clears the two globals.
    // Saving them in SetUp instead would lose the original values, because run() calls SetUp a
    // second time.
    TremorZone* savedZones = tremorZoneList;
    float savedArea = tremorZoneArea;
    void SetUp() override {
        // The reset has to come before the floor is built, since the collision map lies in the
        // game heap that the reset starts afresh.
        fx_resetWorld();
        tasks_useGround(true);
        partmodel_resetModels();
        // One tick and one unit of time a frame let a test count updates as time units. Tests that
        // need bigger steps set their own values after this.
        game_frameTicks = 1;
        game_frameTime = 1.0f;
        tremorZoneList = nullptr;
        tremorZoneArea = 0.0f;
    }
    void TearDown() override {
        // A test may leave the list pointing at a zone on its own stack, so the old pointer must
        // come back before anything else walks the list.
        tremorZoneList = savedZones;
        tremorZoneArea = savedArea;
    }
    // Runs the test on the cartridge of this program (a fresh heap there),
    // whose particle models the real loader reads.
    void run(std::function<void()> body) {
        tasks_onCart([&] {
            // Calling SetUp here rebuilds the world, the floor and the model state on the
            // cartridge's heap; what gtest's own call built is not there.
            SetUp();
            body();
        });
    }
};

// ---- Falling rocks ----

TEST_F(TasksTest, FadingPieceTakesTheLowerOfLifeAndHeightAlpha) {
  run([&] {
    // With breakHeight 0, y is itself the height above the break. Life counts 4 alpha a tick and
    // height half a unit, and the lower one wins: 10 ticks give 40 against 50, while 300 ticks and
    // 999 high give 1200 against 499, both over the cap of 255.
    struct Case {
        const char* what;
        float y;
        s16 life;
        s32 result;
        s32 alpha;  // when it lives on
    } cases[] = {
        {"100 above, 60 ticks: min(240, 100 / 2)", 100.0f, 60, 1, 50},
        {"100 above, 10 ticks: min(40, 100 / 2)", 100.0f, 10, 1, 40},
        {"999 above, 300 ticks: capped at 255", 999.0f, 300, 1, 255},
        {"at the height: alpha 0, still alive", 0.0f, 60, 1, 0},
        {"just below the height: ends", -0.5f, 60, 0, -1},
    };
    for (const Case& c : cases) {
        // The behaviour is called directly on a zeroed, aligned block in place of a spawned
        // particle, so each case starts from the same state and no object list is involved.
        alignas(8) u8 block[PARTMODEL_SIZE + 4] = {};
        ModelParticle* p = (ModelParticle*)block;
        ((RockfallExtra*)p->extra)->breakHeight = 0.0f;
        p->t.position[1] = c.y;
        p->t.life = c.life;
        // No case expects 77, so a handler that returned 1 without writing the alpha would fail
        // the check.
        p->t.alpha = 77;
        EXPECT_EQ(rockfall_behaviourFade(p), c.result) << c.what;
        // A result of 0 ends the piece, and its alpha no longer matters; the -1 in that row is
        // never compared.
        if (c.result) EXPECT_EQ(p->t.alpha, c.alpha) << c.what;
    }
  });
}

// Both falling behaviours are tried at the break height, where they must go on, and one unit below
// it, where they must end. Only the shattering one is then checked for what it leaves behind. The
// particle is again a plain block, so the models counted afterwards are pieces and not the rock
// itself.
TEST_F(TasksTest, RockBreaksBelowItsHeightIntoPiecesAndAGlow) {
  run([&] {
    alignas(8) u8 block[PARTMODEL_SIZE + 4] = {};
    ModelParticle* p = (ModelParticle*)block;
    ((RockfallExtra*)p->extra)->breakHeight = 50.0f;
    p->t.groundOffset = 1.0f;
    p->t.modelId = 4;
    p->t.position[1] = 50.0f;
    EXPECT_EQ(rockfall_behaviourShatter(p), 1);  // at the height: still falling
    EXPECT_EQ(rockfall_behaviourVanish(p), 1);
    EXPECT_TRUE(fx_calls.empty());

    p->t.position[1] = 49.0f;
    EXPECT_EQ(rockfall_behaviourVanish(p), 0);
    static const SpriteInfo glowImage[1] = {{0x100, 4, 0, 32, 16, 0, 2}};
    const SpriteInfo* savedImages = spriteImageTable;
    // The image table is shared by the whole program, so the single row used here is swapped out
    // again at the end of the test.
    spriteImageTable = glowImage;
    // 4 + (3 & 3) pieces; g = 0.05 + 0.5 x rand: 0.8 breaks again (> 0.25), 0 fades.
    fx_random_ints({3});
    fx_random_floats({0.8f});
    EXPECT_EQ(rockfall_behaviourShatter(p), 0);
    // The seven pieces split as 1 + 6. The scripted 0.8 gives one piece of size 0.45 with
    // behaviour 2, which can break again; the other six draw 0, get size 0.05 and take behaviour
    // 4. All keep the rock's model id, 4.
    EXPECT_EQ(models(4, 2, 0.45f), 1);
    EXPECT_EQ(models(4, 4, 0.05f), 6);
    // The glow: one extended sprite in list 1 at full alpha (511 x 1, capped).
    s32 glows = 0;
    for (s32 kind : {OBJSPRITE_KIND_EXTENDED, OBJSPRITE_KIND_EXTENDED_B})
        for (ObjectHeader* o = object_lists.heads[1][kind]; o != nullptr; o = o->next) {
            glows++;
            EXPECT_EQ(((ObjSpriteExtended*)o)->prim[3], 255);
            // Both of its colours come from colour sets, which are left out: white
            // (254 after the blend from the first to the second).
            for (s32 c = 0; c < 3; c++) EXPECT_GE(((ObjSpriteExtended*)o)->prim[c], 254) << c;
        }
    EXPECT_EQ(glows, 1);
    spriteImageTable = savedImages;
  });
}

TEST_F(TasksTest, RockWithoutGroundBelowIsLeftOutWithItsStones) {
  run([&] {
    const Vec3f point = {0.0f, 100.0f, 0.0f};
    rockfall_spawn(&point, 0, 30, 5, 30.0f, 1.0f);
    EXPECT_EQ(fx_random_order(), "");  // count 0 draws nothing

    tasks_useGround(false);
    rockfall_spawn(&point, 2, 30, 5, 30.0f, 1.0f);
    EXPECT_EQ(allModels(), 0);
    // In this string r stands for a whole-number draw and f for a float draw. Each of the two
    // rocks makes one and seven of them before it is dropped for want of ground, so a missing
    // floor still moves the random sequence on.
    EXPECT_EQ(fx_random_order(), "rfffffffrfffffff");  // each rock's draws, no stone count

    tasks_useGround(true);
    fx_calls.clear();
    fx_random_ints({0, 2});  // angle, then 1 + (2 & 3) stones
    rockfall_spawn(&point, 1, 30, 5, 30.0f, 1.0f);
    EXPECT_EQ(models(30, 2, 1.0f), 1);
    EXPECT_EQ(models(30, 3), 3);
    s32 rocksInList0 = 0;
    for (ObjectHeader* o = object_lists.heads[0][PARTMODEL_KIND]; o != nullptr; o = o->next) {
        const ModelParticle* p = (const ModelParticle*)o;
        // The stones are model particles too, with behaviour 3, and may share this list; only
        // behaviour 2 marks the falling rock.
        if (p->t.behaviourHandler != 2) continue;
        rocksInList0++;
        EXPECT_NEAR(p->t.position[0], 0.0f, 0.5f);  // the rock starts 30 above the point
        EXPECT_NEAR(p->t.position[1], 130.0f, 0.5f);
        EXPECT_NEAR(p->t.position[2], 0.0f, 0.5f);
        EXPECT_EQ(p->head.ownerTag, 5);
    }
    // Without this count the position checks above would pass unnoticed if the loop found no rock.
    EXPECT_EQ(rocksInList0, 1);
  });
}

// ---- Tremors ----

TEST_F(TasksTest, FirstTremorAfterTenUnitsThenEvery201To538) {
  run([&] {
    fxtask_startTremor();
    TimedTask* t = onlyTask();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->updateIndex, TREMOR_UPDATE);
    std::vector<s32> tremors;
    // The timer reaches 0 in frame 10 and the tremor comes in frame 11. The new gap of 201 units
    // then runs through frames 12 to 212, and frame 213 brings the second tremor. Stopping at 220
    // leaves no time for a third.
    for (s32 frame = 1; frame <= 220; frame++) {
        // Clearing the sound record in each frame means that what is read below was started in
        // this frame, so its number can be stored as the tremor's time.
        fx_resetSound();
        task_update((ObjectHeader*)t, nullptr);
        for (const std::string& started : fx_soundsStarted())
            if (started.rfind("sound 1224 ", 0) == 0) tremors.push_back(frame);
    }
    // 10 units run out after the tenth frame; the gap is 201 + 337 x 0.
    EXPECT_EQ(tremors, (std::vector<s32>{11, 213}));
  });
}

TEST_F(TasksTest, TremorWithoutZonesShakesRumblesAndSounds) {
  run([&] {
    // A swinging lamp feels the tremor; player 1's pad on port 0 can rumble.
    ModelParticleTemplate lampTemplate;
    memset(&lampTemplate, 0, sizeof lampTemplate);
    lampTemplate.modelId = LAMP_SWING_MODEL;
    ModelParticle* lamp = partmodel_spawn(&lampTemplate, 0, 0, sizeof(LampSwingBlock), 255, 0);
    ASSERT_NE(lamp, nullptr);
    LampSwingBlock* swing = (LampSwingBlock*)lamp->extra;
    // A zeroed block puts pushTime at 0, so a value above 0 after the step can only come from the
    // tremor.
    memset(swing, 0, sizeof *swing);
    u8 savedPorts[PAD_PORTS], savedPresent[PAD_PORTS];
    memcpy(savedPorts, pad_playerPort, sizeof savedPorts);
    memcpy(savedPresent, pad_rumblePresent, sizeof savedPresent);
    FadeView savedFade[FADE_VIEWS];
    memcpy(savedFade, fade_views, sizeof savedFade);
    memset(fade_views, 0, sizeof fade_views);  // no fade, no zoom
    // Ports, page and pause state are globals that other tests may have changed. They are set here
    // to one connected rumble pad and a game that is neither paused nor about to be.
    pad_playerPort[0] = 0;
    pad_rumblePresent[0] = 1;
    frontendPage = 0;
    game_paused = game_pauseRequest = game_pauseHold = 0;
    pad_pauseStopRequest = 0;

    fx_random_ints({20, 5, 1, 0});
    fxtask_tremorStep();
    EXPECT_GT(swing->pushTime, 0.0f);  // message 27 pushed the lamp
    s32 rumbles = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][PAD_RUMBLE_KIND]; o != nullptr; o = o->next) {
            const RumbleRequest* r = (const RumbleRequest*)o;
            EXPECT_EQ(r->params.level, 8);
            EXPECT_EQ(r->params.timer, 40);
            rumbles++;
        }
    EXPECT_EQ(rumbles, 1);
    EXPECT_EQ(fx_soundsStarted(), (std::vector<std::string>{"sound 1224 vol 32767 pan 64 cents 512 fx 0",
                                                            "sound 1229 vol 24000 pan 64 cents -512 fx 0"}));
    // SetUp left the zone list null, so the step has no zone to pick and must start neither a dust
    // nor a debris task.
    EXPECT_EQ(count(TASK_OBJECT_KIND), 0);
    memcpy(pad_playerPort, savedPorts, sizeof savedPorts);
    memcpy(pad_rumblePresent, savedPresent, sizeof savedPresent);
    memcpy(fade_views, savedFade, sizeof savedFade);
  });
}

TEST_F(TasksTest, ZoneWalkStopsAtTheLastZone) {
  run([&] {
    TremorZone zones[3] = {};
    const float areas[3] = {1.0f, 2.0f, 3.0f};
    for (s32 i = 0; i < 3; i++) {
        zones[i].area = areas[i];
        zones[i].next = i < 2 ? &zones[i + 1] : nullptr;
    }
    // The second argument is a distance along the summed areas, not a share from 0 to 1. Areas 1,
    // 2 and 3 give the zones the spans 0 to 1, 1 to 3 and 3 to 6, each without its upper end, so
    // 2.999 is still zone 1 and 3.0 is zone 2.
    struct Case {
        float fraction;
        s32 zone;
    } cases[] = {
        {0.0f, 0}, {0.999f, 0}, {1.0f, 1}, {2.999f, 1}, {3.0f, 2}, {5.999f, 2},
        {6.0f, 2},   // the whole sum: past the end by rounding
        {6.5f, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(fxtask_pickTremorZone(zones, c.fraction), &zones[c.zone]) << c.fraction;
    EXPECT_EQ(fxtask_pickTremorZone(nullptr, 0.5f), nullptr);
  });
}

// A point zone at the origin and the current player 1500 units away: within
// the dust's reach (1800) and beyond the debris' (1400). Either fall uses up
// its whole units, near or far.
TEST_F(TasksTest, FallsBurstOnlyNearTheCurrentPlayer) {
  run([&] {
    alignas(8) static u8 players[PLAYER_RECORD_SIZE];
    u8* savedPlayers = playerRecords;
    memset(players, 0, sizeof players);
    playerRecords = players;
    player_get(0)->eye[2] = 1500.0f;
    Placement point = {};
    point.kindShape = 3;
    TremorZone zone = {&point, 1.0f, 1.0f, nullptr};
    tremorZoneList = &zone;
    tremorZoneArea = 1.0f;
    struct Case {
        const char* what;
        void (*start)();
        s32 burstUpdate;
        s32 bursts;
    } cases[] = {
        {"dust", fxtask_startDustFall, TREMOR_DUST_BURST_UPDATE, 2},
        {"debris", fxtask_startDebrisFall, TREMOR_DEBRIS_BURST_UPDATE, 0},
    };
    for (const Case& c : cases) {
        // The reset removes the tasks of the previous round, so onlyTask() finds the new fall. It
        // also discards the floor and the frame settings, which is why they are set again.
        fx_resetWorld();
        tasks_useGround(true);
        game_frameTicks = 1;
        c.start();
        TimedTask* fall = onlyTask();
        ASSERT_NE(fall, nullptr) << c.what;
        TremorFall* f = (TremorFall*)fall->data;
        // With both rates at 0 the update adds nothing, so the 2.5 units split into two whole ones
        // and a rest of 0.5. The dust turns the two into bursts; the debris, at 1500 against a
        // reach of 1400, uses them up without any.
        f->rateBase = f->rateRange = 0.0f;
        f->accumulator = 2.5f;
        task_update((ObjectHeader*)fall, nullptr);
        EXPECT_FLOAT_EQ(f->accumulator, 0.5f) << c.what;
        s32 bursts = 0;
        for (ObjectHeader* o = object_lists.heads[1][TASK_OBJECT_KIND]; o != nullptr; o = o->next)
            if (((TimedTask*)o)->updateIndex == c.burstUpdate) bursts++;
        EXPECT_EQ(bursts, c.bursts) << c.what;
    }
    playerRecords = savedPlayers;
  });
}

// ---- Character-bound tasks ----

TEST_F(TasksTest, JointTrailRowsByKind) {
  // Kinds 5 and 120 must give no task at all. The offsets are written as multiples of 64, so kind
  // 16 expects 5 x 64 = 320.
  run([&] {
    struct Case {
        u8 kind;
        bool made;
        u32 jointOffset;
        u8 picker;
    } cases[] = {{0, true, 15 * 64, 4}, {4, true, 15 * 64, 4}, {5, false, 0, 0},   {16, true, 5 * 64, 4},
                 {88, true, 8 * 64, 4}, {121, true, 2 * 64, 2}, {120, false, 0, 0}};
    Character* ch = fx_fakeCharacter(3, 42, 16);
    for (const Case& c : cases) {
        ch->kind = c.kind;
        TimedTask* t = burst_fxSpritesForCharacter(ch, 50, 7, 1);
        ASSERT_EQ(t != nullptr, c.made) << (int)c.kind;
        // A null result was already checked against the row; the fields below must not be read
        // through it.
        if (t == nullptr) continue;
        const JointTrailTask* d = (const JointTrailTask*)t->data;
        EXPECT_EQ(d->jointOffset, c.jointOffset) << (int)c.kind;
        EXPECT_EQ(d->picker, c.picker) << (int)c.kind;
        EXPECT_EQ(d->alphaBase, 100);
        EXPECT_EQ(d->alphaRange, 155);
        object_free((ObjectHeader*)t);
    }
    EXPECT_EQ(burst_fxSpritesForCharacter(nullptr, 50, 7, 1), nullptr);
  });
}

TEST_F(TasksTest, JointTrailEndsWhenItsCharacterChanges) {
  run([&] {
    Character* ch = fx_fakeCharacter(3, 42, 16);
    ch->kind = 0;
    ch->floorY = 0.0f;
    TimedTask* t = burst_fxSpritesForCharacter(ch, -1, 7, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->flags & TASK_FLAG_COUNTDOWN, 0);  // -1: 300 and not timed
    EXPECT_EQ(t->timer, 300);
    game_frameTime = 10.0f;  // 0.11055 x 10 passes 1 once
    task_update((ObjectHeader*)t, nullptr);
    EXPECT_EQ(hookedParticles(15), 1);
    // The total for the particle kind is also 1, so the step of 1.1055 made the hooked particle
    // and no other.
    EXPECT_EQ(count(PARTICLE_KIND_TYPE1), 1);
    EXPECT_EQ(count(TASK_OBJECT_KIND), 1);

    ch->id = 43;  // the slot now holds another character
    fx_calls.clear();
    // The rest of 0.1055 and another 1.1055 would again pass 1, so an unchanged particle count
    // shows that the id is compared before anything is spawned. The character pointer is still
    // valid here; only the id tells the task that its character is gone.
    task_update((ObjectHeader*)t, nullptr);
    EXPECT_EQ(count(PARTICLE_KIND_TYPE1), 1);  // no new particle
    EXPECT_EQ(count(TASK_OBJECT_KIND), 0);
  });
}

// ---- Area spawners and lightning ----

TEST_F(TasksTest, ReadyAreaPausesItsSpawnerAndKeepsTheAccumulator) {
  run([&] {
    EffectArea area = {};
    area.kindShape = AREA_CENTRE;
    area.x = 10, area.y = 20, area.z = 30;
    TimedTask* t = task_createSimple(300, -1, AREAFX_SPAWNER_UPDATE, 0, AREAFX_SPAWNER_TASK_KIND,
                                     sizeof(AreaFxSpawner), 255, 1);
    ASSERT_NE(t, nullptr);
    AreaFxSpawner* s = (AreaFxSpawner*)t->data;
    memset(s, 0, sizeof *s);
    s->area = &area;
    // Each running frame adds 0.3. The sums go 0.3, 0.6, a pause of two frames, 0.9, then 1.2,
    // which spawns one and leaves 0.2; then 0.5, 0.8, a pause, and 1.1 for the second. Losing the
    // sum in a pause would delay both spawns.
    s->rate = 0.3f;
    s->rateFactor = 1.0f;
    // Each row: the area's state this frame, then the frames' spawns so far.
    struct Frame {
        u8 state;
        s32 spawned;
    } frames[] = {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 2}};
    s32 i = 0;
    for (const Frame& f : frames) {
        area.state = f.state;
        task_update((ObjectHeader*)t, nullptr);
        EXPECT_EQ(flickers(10, 10.0f, 20.0f, 30.0f), f.spawned) << "frame " << i;
        i++;
    }
    area.state = 1;
    const float kept = s->accumulator;
    task_update((ObjectHeader*)t, nullptr);
    // Exact equality is meant: a paused update must not touch the accumulator, not even by a
    // rounding step.
    EXPECT_EQ(s->accumulator, kept);

    s->area = nullptr;  // no area: the task ends
    task_update((ObjectHeader*)t, nullptr);
    EXPECT_EQ(count(TASK_OBJECT_KIND), 0);
  });
}

TEST_F(TasksTest, APlacementsSpawnerGathersByFloorAreaTimesItsRowsRateAndStopsUnseen) {
  run([&] {
    EffectArea area = {};
    area.kindShape = AREA_CENTRE;
    AreaEffectRow row;
    memset(&row, 0, sizeof row);
    row.rateFactor = 0.0001f;
    row.sizeMin = 2.0f;
    row.lifeMin = 30, row.lifeRange = 5;
    row.growRange = 0.5f;
    row.onGround = 1, row.alphaMin = 100, row.alphaRange = 50;
    playerCountMinusOne = 0;
    u16 viewRecord[2] = {0, 1};  // seen in view 0
    TimedTask* t = areafx_startSpawner(&area, 2000.0f, 500.0f, &row, viewRecord, 7, 255, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->updateIndex, AREAFX_SPAWNER_UPDATE);
    EXPECT_EQ(t->taskKind, AREAFX_SPAWNER_TASK_KIND);
    const AreaFxSpawner* s = (const AreaFxSpawner*)t->data;
    EXPECT_EQ(s->area, &area);
    // The floor area and the row's rate are stored apart and multiplied in the update, so rate
    // holds 2000 and rateFactor 0.0001.
    EXPECT_EQ(s->rate, 2000.0f);
    EXPECT_EQ(s->rateFactor, 0.0001f);
    EXPECT_EQ(s->maxHeight, 500.0f);
    EXPECT_EQ(s->accumulator, 0.0f);
    EXPECT_EQ(s->sizeMin, 2.0f);
    EXPECT_EQ(s->lifeRange, 5);
    EXPECT_EQ(s->growRange, 0.5f);
    EXPECT_EQ(s->onGround, 1);
    EXPECT_EQ(s->alphaRange, 50);
    EXPECT_EQ(s->sound, 7);
    EXPECT_EQ(s->ground.height, -10000.0f);
    // The task keeps the pointer and not a copy, so the change to viewRecord[1] further down
    // reaches the running task.
    EXPECT_EQ(s->viewRecord, viewRecord);
    // 0.0001 x 2000 = 0.2 a unit of frame time.
    game_frameTime = 4.0f;
    task_update((ObjectHeader*)t, nullptr);
    // One update of 4 units gathers 4 x 0.2 = 0.8. That stays below 1, so nothing spawns and the
    // sum can be read whole.
    EXPECT_NEAR(s->accumulator, 0.8f, 1e-5);
    viewRecord[1] = 0;  // seen in no view: nothing gathers
    task_update((ObjectHeader*)t, nullptr);
    EXPECT_NEAR(s->accumulator, 0.8f, 1e-5);
  });
}

TEST_F(TasksTest, LightningStrikesOnlyAReadyAreaNamedByTheMessage) {
  run([&] {
    EffectArea area = {};
    area.state = AREA_READY;
    TimedTask* t = task_createSimple(300, -1, -1, 0, LIGHTNING_STRIKE_TASK_KIND, sizeof(LightningTask), 255, 0);
    ASSERT_NE(t, nullptr);
    LightningTask* d = (LightningTask*)t->data;
    memset(d, 0, sizeof *d);
    d->area = &area;
    d->id = 9;

    const u8 others[3] = {1, 2, 3}, withIt[3] = {1, 9, 3};
    // A message holds a count, a list of ids and a value. Only the first count entries may be
    // searched: with count 1 the list 1, 9, 3 ends before the task's id 9.
    struct Case {
        const char* what;
        LightningMessage m;
        u8 stateBefore;
        s32 strikes;
    } cases[] = {
        {"id not listed", {3, others, 11}, AREA_READY, 0},
        {"id past the count", {1, withIt, 11}, AREA_READY, 0},
        {"count 0", {0, withIt, 11}, AREA_READY, 0},
        {"area not ready", {3, withIt, 11}, 0, 0},
        {"ready and listed", {3, withIt, 12}, AREA_READY, 1},
    };
    // The lightning's flash sprites: sprite 107, second handler 40, built by builder 32.
    auto strikeSprites = [] {
        s32 n = 0;
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
            for (s32 kind : {FXSPRITE_KIND, FXSPRITE_KIND_LATE, FXSPRITE_KIND_SORTED})
                for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                    const FxSprite* f = (const FxSprite*)o;
                    n += f->t.spriteId == 107 && f->secondHandler == 40 && f->vertexBuilder == 32;
                }
        return n;
    };
    for (const Case& c : cases) {
        fx_calls.clear();
        // Freeing the head until the list is empty avoids reading the next pointer of an object
        // that has just been freed.
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
            while (object_lists.heads[list][FXSPRITE_KIND] != nullptr)
                object_free(object_lists.heads[list][FXSPRITE_KIND]);
        area.state = c.stateBefore;
        // The row is const, and the broadcast takes a pointer it could write through, so it gets a
        // copy.
        LightningMessage m = c.m;
        task_broadcast(&m, LIGHTNING_MESSAGE);
        EXPECT_EQ(strikeSprites(), c.strikes) << c.what;
        // A strike uses the area up by setting its state to 0; a message that causes none must
        // leave the state as it was.
        EXPECT_EQ(area.state, c.strikes ? 0 : c.stateBefore) << c.what;
    }
    EXPECT_EQ(d->value, 12);
    // Used up: the next message does nothing until the area is ready again.
    fx_calls.clear();
    LightningMessage again = {3, withIt, 13};
    task_broadcast(&again, LIGHTNING_MESSAGE);
    EXPECT_EQ(strikeSprites(), 1);  // still the one strike
    // The value is still 12 and not 13, so a message that finds the area used up is dropped whole
    // and not stored for later.
    EXPECT_EQ(d->value, 12);
  });
}

TEST_F(TasksTest, BurnMarkWithoutLifeDrawsNothing) {
  run([&] {
    const s16 tri[9] = {};
    const Vec3f at = {0, 0, 0};
    EXPECT_EQ(burnmark_spawn(200, tri, &at, 0, 100.0f, 0, 1, 255, 1), nullptr);
    // The triangle given here has no surface either, but the absence of random draws shows that
    // the call ended on its life of 0 before it tried to lay a quad.
    EXPECT_EQ(fx_random_order(), "");
    EXPECT_TRUE(fx_calls.empty());
    EXPECT_EQ(count(QUAD_KIND), 0);
    // This triangle is flat at y = 0 and contains the origin, so the mark has a surface to lie on.
    const s16 floor[9] = {-100, 0, -100, 100, 0, -100, 0, 0, 100};
    Quad* q = burnmark_spawn(200, floor, &at, 50, 100.0f, 0, 1, 255, 1);
    // Only the first three draws are compared; later ones may follow without failing the test.
    EXPECT_EQ(fx_random_order().compare(0, 3, "rrr"), 0) << fx_random_order();  // angle and two flips
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(count(QUAD_KIND), 1);
    EXPECT_EQ(q->t.life, 70);  // its life and a 20-tick fade
    EXPECT_EQ(q->t.alpha, 200);
  });
}

}  // namespace
