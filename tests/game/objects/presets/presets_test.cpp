// Canned effects: the orbiting arcs and their beams, the presets' recorded
// calls, the tile scroll of the character draw, the frame-buffer copy and
// the cash display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/Effects/TextBox/textbox.h"
#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/video.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/task.h"
#include "game/flow/tasklist.h"
#include "game/frontend/text.h"
#include "game/levels/player_stats.h"
#include "game/core/prop.h"
#include "game/objects/arcfx.h"
#include "game/objects/fxpresets.h"
#include "game/objects/moneyfx.h"
#include "game/objects/quad.h"
#include "game/objects/spritespray.h"
#include "game/objects/trackers.h"
#include "game/Effects/Blood/emitter.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/light_effect.h"
#include "game/particles/charfx.h"
#include "game/particles/lighting.h"
#include "game/player/player_camera.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port_ram.h"
#include "game/core/objsprite.h"
#include "game/Effects/Shatter/shatter.h"
#include "presets_fakes.h"
#include "support/effect_harness.h"
#include "game/levels/projectile.h"
#include "game/objects/spritefx.h"
#include "port_heap_hooks.h"
#include "game/objects/partmodel.h"
#include "game/Effects/MassFx/massfx.h"
#include "game/characters/hit.h"

namespace {

// Walks each object list's chain for one kind and collects the pointers, so the result is ordered
// by list and then from the chain's head. New objects join at the head, which is why the tests
// take [0] as the newest and back() as the oldest when one list is in use. The pointers go stale
// once the lists are reset.
std::vector<ObjectHeader*> live(s32 kind) {
    std::vector<ObjectHeader*> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) out.push_back(o);
    return out;
}

// Filters the live timed tasks by their update index, because the kind alone does not tell an arc
// from another task of the same kind.
std::vector<TimedTask*> arcs() {
    std::vector<TimedTask*> out;
    for (ObjectHeader* o : live(TASK_OBJECT_KIND))
        if (((TimedTask*)o)->updateIndex == ARC_UPDATE) out.push_back((TimedTask*)o);
    return out;
}

// Backing store for one player record, aligned to 8 because the bytes are read through a record's
// typed fields. SetUp points playerRecords here, so only player 0 may be used.
alignas(8) u8 g_players[1][PLAYER_RECORD_SIZE];

// The tracker that every spawned character carries under link kind 22, as
// the common start handler makes it (not timed).
CharacterTracker* attachTracker(Character* ch) {
    // The reference pairs the character's pointer with its current id, so the id must be set
    // before this runs.
    const TrackerReference ref = {ch, ch->id, 0, 300};
    CharacterTracker* t = fxk50_create(&ref, 0, OBJECT_NO_OWNER, 1);
    charfx_attach(t, ch, ATTACHED_FX_LINK);
    return t;
}

// The model effects made, newest first, and their motion blocks.
std::vector<ModelEffect*> modelEffects() {
    // Visits list by list, and within a list kind by kind. "Newest first" therefore holds among
    // effects that share a list and a kind, as those made by one preset call do.
    std::vector<ModelEffect*> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {MODELFX_KIND, MODELFX_KIND_B, MODELFX_KIND_C})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                out.push_back((ModelEffect*)o);
    return out;
}
// Reinterprets the effect's extra area, so it may be used only on effects that were created with a
// motion block there.
const ModelEffectMotionBlock& motionOf(const ModelEffect* e) { return *(const ModelEffectMotionBlock*)e->extra; }

// The level's props: those the test placed in pfakes.props.
void useProps() {
    // The game's array pointer aims straight into the vector's storage. Adding props can move that
    // storage, so call this again after each change to pfakes.props.
    prop_array = pfakes.props.data();
    prop_count = (s32)pfakes.props.size();
}

// Task 131 as a loaded task holding its state byte in its data area.
struct CashTask {
    // The data area sits behind the task header, and the task must stay the first member:
    // dataOffset is counted from the task's own address.
    Task task;
    u8 data[4];
};
CashTask g_cashTask;

// The cash statistic (player 0's score) and task 131's state, as the cash
// display reads them; no task loaded when `loaded` is false.
void setCash(s32 amount, bool loaded, u8 state) {
    // Sets up both inputs of moneyfx_amount: the score, and a task list that holds either task 131
    // alone or nothing. The task lives in a global, so the list's pointers stay good after the
    // return.
    player_block.stats[0].score = amount;
    memset(&g_cashTask, 0, sizeof g_cashTask);
    g_cashTask.task.keyFlags = 131;
    g_cashTask.task.dataOffset = (u16)offsetof(CashTask, data);
    g_cashTask.data[0] = state;
    // Count, head and tail change together. With one task, head and tail are the same node; with
    // none, both are null.
    task_list.count = loaded ? 1 : 0;
    task_list.head = task_list.tail = loaded ? &g_cashTask.task : nullptr;
}

// Fixture that saves the game globals it redirects and puts them back afterwards. A test that goes
// through run() gets SetUp twice: once from the framework and once inside the cartridge's fresh
// heap. The saved values are member initialisers, taken once at construction, so the second SetUp
// cannot overwrite them with the test's own pointers.
class PresetsTest : public ::testing::Test {
protected:
    u8* savedPlayers = playerRecords;
    Prop* savedProps = prop_array;
    s32 savedPropCount = prop_count;
    TaskList savedTasks = task_list;
    // These globals point into this program's own storage or describe it, so a later test must not
    // inherit them.
    void TearDown() override {
        playerRecords = savedPlayers;
        prop_array = savedProps;
        prop_count = savedPropCount;
        task_list = savedTasks;
    }
    void SetUp() override {
        fx_resetWorld();
        memset(&player_block, 0, sizeof player_block);
        lighting_state.lightList = nullptr;  // an earlier test's lights lay in the old heap
        setCash(0, false, 0);
        useProps();
        charfx_clearLists();
        memset(g_players, 0, sizeof g_players);
        playerRecords = &g_players[0][0];
        pfakes = PresetFakes();
        // One tick and a time step of 1 per frame keep the expected numbers simple: a timer falls
        // by 1 an update and rates apply unscaled. A test that needs another step sets it after
        // this.
        game_frameTicks = 1;
        game_frameTime = 1.0f;
        // The scroll carries this value from one call to the next, so a leftover from another test
        // would change the first result.
        charfx_tileScrollLast = 0;
    }
    // Runs the test on the cartridge of this program (a fresh heap there).
    void run(std::function<void()> body) {
        // SetUp is repeated here because the heap is new at this point: objects and lists prepared
        // before it belong to the old one.
        presets_onCart([&] {
            SetUp();
            body();
        });
    }
};

// ---- Arcs ----

const ArcAnchor kAnchor = {10, 20, 30, 100, 40};

// Makes an arc generator with owner tag 9 in list 0. The caller chooses whether it is enabled and
// how many ticks remain before it fires; the match byte is always 7, which a fire message has to
// carry.
TimedTask* generator(u8 flags, s32 countdown) {
    TimedTask* g = task_create(300, -1, ARCGEN_UPDATE, -1, 0, ARCGEN_TASK_KIND, sizeof(ArcGenData), 9, 0);
    ArcGenData* d = (ArcGenData*)g->data;
    // The task keeps the pointer and hands it on to its arcs, so the anchor must outlive them;
    // kAnchor does, being at namespace scope.
    d->anchor = &kAnchor;
    // Together with the range below, the next delay is 30 + draw mod 10, which gives 30 to 39
    // ticks.
    d->baseDelay = 30;
    d->delayRange = 9;
    d->countdown = countdown;
    // An identity path leaves the arc's points unturned and unmoved, so the tests can compare them
    // with the anchor's plain numbers.
    mtx_identity(&d->path);
    d->flags = flags;
    d->match = 7;
    return g;
}

// Checks the two ways a message can miss before the one that hits: the right message with the
// wrong match byte (8 instead of 7), then the right byte with message 51.
TEST_F(PresetsTest, Message52WithTheMatchByteFiresAnArcEvenFromADisabledGenerator) {
  run([&] {
    TimedTask* g = generator(0, 0);
    // The countdown starts at 0, so an enabled generator would drop below zero on the first of
    // these passes. No arc after five shows that the clear flag holds it back.
    for (s32 i = 0; i < 5; i++) object_updatePassA();
    EXPECT_TRUE(arcs().empty());
    u8 other = 8, match = 7;
    task_messageSlot((ObjectHeader*)g, &other, ARCGEN_MSG_FIRE);
    task_messageSlot((ObjectHeader*)g, &match, 51);
    EXPECT_TRUE(arcs().empty());

    // Draws: angle, rate, step; the step's sign (odd: negative), the colour
    // (4 mod 3 = red), the timer 100 + 150 mod 101.
    fx_random_floats({0.25f, 0.5f, 1.0f});
    // The order of the script matters: the sign is drawn first, then the colour, then the timer,
    // and the order string below pins that down.
    fx_random_ints({1, 4, 150});
    task_messageSlot((ObjectHeader*)g, &match, ARCGEN_MSG_FIRE);
    ASSERT_EQ(arcs().size(), 1u);
    EXPECT_EQ(fx_random_order(), "fffrrr");
    TimedTask* a = arcs()[0];
    const ArcData* d = (const ArcData*)a->data;
    // 150 mod 101 is 49, and 100 + 49 gives 149.
    EXPECT_EQ(a->timer, 149);
    EXPECT_EQ(a->ownerTag, 9);
    EXPECT_EQ(d->anchor, &kAnchor);
    EXPECT_FLOAT_EQ(d->angle, 6.2831855f * 0.25f);
    EXPECT_FLOAT_EQ(d->rate, 0.5f);
    // The spacing is the inverse of the rate: 1 / 0.5 is 2 units between beams.
    EXPECT_FLOAT_EQ(d->spacing, 2.0f);
    // The step's size is 0.3 plus up to 0.13 by its draw. A draw of 1.0 gives 0.43, and the odd
    // sign draw makes it negative.
    EXPECT_FLOAT_EQ(d->angleStep, -0.43f);
    EXPECT_EQ(d->colour[0], 255);
    EXPECT_EQ(d->colour[1], 0);
  });
}

// Two ticks a frame take the countdown from 3 to 1 and then to -1, so it passes zero without ever
// equalling it. The generator must test for below zero.
TEST_F(PresetsTest, AnEnabledGeneratorFiresWhenItsCountdownGoesBelowZeroAndDrawsTheNextDelay) {
  run([&] {
    game_frameTicks = 2;
    TimedTask* g = generator(ARCGEN_ENABLED, 3);
    // The first three draws go to the arc (sign, colour, timer) and the fourth to the generator's
    // next delay, which shows that the arc is started before the delay is drawn.
    fx_random_ints({0, 0, 0, 14});
    object_updatePassA();  // 1
    EXPECT_TRUE(arcs().empty());
    object_updatePassA();  // -1: an arc, then 30 + 14 mod 10
    EXPECT_EQ(arcs().size(), 1u);
    // 14 mod 10 is 4, so the delay is 34. It replaces the countdown; adding it to the -1 left over
    // would give 33.
    EXPECT_EQ(((ArcGenData*)g->data)->countdown, 34);
  });
}

// Runs the arc for 60 frames, well past its 22-unit window, so a beam laid too late would show up
// as an extra alpha value.
TEST_F(PresetsTest, AnArcLaysBeamsOnlyInItsFirst22UnitsAndItsTaskLivesOn) {
  run([&] {
    fx_random_floats({0.0f, 0.5f, 0.0f});  // angle 0, rate 0.5 (a beam every 2 units), step 0.3
    fx_random_ints({0, 0, 0});             // white, timer 100
    // The generator serves here only as the holder of a path matrix. It is disabled and is never
    // updated, so it adds no arcs of its own.
    const FloatMatrix* path = &((ArcGenData*)generator(0, 0)->data)->path;
    arc_start(&kAnchor, path, 9, 0);
    TimedTask* a = arcs().at(0);
    std::vector<s32> alphas;
    for (s32 frame = 1; frame <= 60; frame++) {
        // Comparing the count before and after tells whether this frame laid a beam. arc_update is
        // called directly, without the object pass, so the earlier beams are not aged or removed
        // and the count can only grow.
        size_t before = live(FXSPRITE_KIND_LATE).size();
        arc_update(a);
        if (live(FXSPRITE_KIND_LATE).size() > before)
            alphas.push_back(((FxSprite*)live(FXSPRITE_KIND_LATE)[0])->t.alpha);
    }
    // Beams at the ages 3, 5, ..., 21; alpha 9 x the time left of the window.
    ASSERT_EQ(alphas.size(), 10u);
    // The first beam comes at age 3 with 22 - 3 = 19 units left, so its alpha is 171. The last
    // comes at age 21 with 1 unit left, so its alpha is 9.
    EXPECT_EQ(alphas.front(), 9 * 19);
    EXPECT_EQ(alphas.back(), 9 * 1);
    const FxSprite* s = (const FxSprite*)live(FXSPRITE_KIND_LATE).back();  // the first beam
    EXPECT_EQ(s->vertexBuilder, ARC_BEAM_BUILDER);
    EXPECT_EQ(s->secondHandler, ARC_BEAM_SECOND);
    EXPECT_FLOAT_EQ(s->t.position.x, 10.0f);
    // Angle 0: the far end is (0, height, radius) through the path.
    EXPECT_FLOAT_EQ(s->t.rotation.y, 40.0f);
    EXPECT_FLOAT_EQ(s->t.rotation.z, 100.0f);
    // With a timer draw of 0 the task starts at 100, and 60 direct calls leave it there:
    // arc_update does not count the timer down itself.
    EXPECT_EQ(a->timer, 100);
  });
}

// Builds one beam along x, from 0 to 100, and looks at it from two places. Only the eye changes
// between the cases, so a difference in the vertices comes from the view alone.
TEST_F(PresetsTest, ABeamFacesTheViewAcrossItsLineAndCollapsesSeenAlongIt) {
  run([&] {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = FXSPRITE_NO_SPRITE;
    t.life = 22;
    t.halfWidth = 5.0f;
    t.position = {0, 0, 0};
    t.rotation = {100, 0, 0};
    FxSprite* s = fxsprite_create(&t, nullptr, 0, ARC_BEAM_SECOND, 0, ARC_BEAM_BUILDER, 0, 0, 0,
                                  sizeof(BeamExtra), 255, 0);
    ASSERT_NE(s, nullptr);
    BeamExtra* e = (BeamExtra*)s->extra;
    // The near value belongs to the two corners at the beam's start and the far value to the two
    // at its end. Giving them different signs makes a swap visible.
    e->sNear = 3600.0f, e->sFar = -100.0f;
    // This points into the player record itself, so writing through it moves the eye that the
    // vertex builder reads.
    float* eye = player_getPosition(0);
    // The side is the beam's direction crossed with the view's line to its
    // middle, scaled to the half width: (100, 0, 0) x (0, 0, -100) points up.
    struct Case {
        const char* what;
        Vec3f eye;
        s16 side;
    } cases[] = {
        {"from the side: a band of half width 5 across", {50, 0, 100}, 5},
        {"along the line: no side", {200, 0, 0}, 0},
    };
    // The beam's middle is (50, 0, 0). From (50, 0, 100) the cross product is (0, 10000, 0),
    // scaled to 5 upward. From (200, 0, 0) the line of sight is parallel to the beam, the product
    // is zero, and the four corners fall onto one line. The builder still returns vertices in that
    // case.
    for (const Case& c : cases) {
        eye[0] = c.eye.x, eye[1] = c.eye.y, eye[2] = c.eye.z;
        const EffectVertex* v = (const EffectVertex*)beam_buildVertices(s, 0);
        ASSERT_NE(v, nullptr) << c.what;
        // The corners go round the quad: near and far on the minus side, then far and near on the
        // plus side. The texture values below follow the same order.
        const s16 xs[4] = {0, 100, 100, 0}, ys[4] = {(s16)-c.side, (s16)-c.side, c.side, c.side};
        const s16 ss[4] = {3600, -100, -100, 3600};
        for (s32 i = 0; i < 4; i++) {
            EXPECT_EQ(v[i].x, xs[i]) << c.what << " " << i;
            EXPECT_EQ(v[i].y, ys[i]) << c.what << " " << i;
            EXPECT_EQ(v[i].z, 0) << c.what << " " << i;
            EXPECT_EQ(v[i].s, ss[i]) << c.what << " " << i;
        }
    }
  });
}

// Each coordinate is its base plus its amplitude times the sine of a phase that grows by the rate.
// The two steps here cover the peak of the sine, its return to zero, and the end of the timer.
TEST_F(PresetsTest, ABeamsTextureSlidesOnASineAndItFadesOutWithItsTimer) {
  run([&] {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = FXSPRITE_NO_SPRITE;
    t.life = 22;
    FxSprite* s = fxsprite_create(&t, nullptr, 0, ARC_BEAM_SECOND, 0, ARC_BEAM_BUILDER, 0, 0, 0,
                                  sizeof(BeamExtra), 255, 0);
    ASSERT_NE(s, nullptr);
    BeamExtra* e = (BeamExtra*)s->extra;
    e->baseFar = 0.0f, e->baseNear = 4000.0f;
    e->amplitudeFar = 1000.0f, e->amplitudeNear = 500.0f;
    // The near rate is 0, so its sine stays at 0 and the coordinate keeps its base of 4000
    // although its amplitude is not zero.
    e->rateFar = 1.5707964f, e->rateNear = 0.0f;  // a quarter turn a unit
    e->phaseFar = e->phaseNear = 0.0f;
    e->timer = 2.0f, e->alphaRate = 9.0f;
    // The first step puts the far phase at a quarter turn: 0 + 1000 x 1. The timer falls from 2 to
    // 1, so alpha is 9 x 1 and the result is still 1.
    EXPECT_EQ(sinesprite_update(s), 1);
    EXPECT_NEAR(e->sFar, 1000.0f, 0.5f);
    EXPECT_FLOAT_EQ(e->sNear, 4000.0f);
    EXPECT_EQ(s->t.alpha, 9);
    // The second step reaches half a turn, where the sine is 0 again. The timer is now spent, and
    // the result 0 reports the sprite's end.
    EXPECT_EQ(sinesprite_update(s), 0);
    EXPECT_NEAR(e->sFar, 0.0f, 0.5f);
  });
}

TEST_F(PresetsTest, TheSwellingSpriteSwellsHoldsThenSinksAndStretchesAndTheFadeTakesItsLast32Ticks) {
  run([&] {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = FXSPRITE_NO_SPRITE;
    t.halfWidth = t.halfHeight = 10.0f;
    t.alpha = 255;
    FxSprite* s = fxsprite_create(&t, nullptr, 3, 1, 0, 0, 0, 0, 0, 4, 255, 0);
    ASSERT_NE(s, nullptr);
    // The handler keeps state between calls, so the extra bytes must start from a known value
    // before the first step.
    memset(s->extra, 0, 4);
    struct Case {
        const char* what;
        s16 life;
        float halfWidth, halfHeight, y;
        u8 alpha;
    } cases[] = {
        // game_frameTime 1: the sinking speed grows by 0.3 a frame.
        {"above 114: both halves x 1.35", 120, 13.5f, 13.5f, 0.0f, 255},
        {"80 to 114: held", 100, 13.5f, 13.5f, 0.0f, 255},
        {"79: sinks by 0.3", 79, 13.5f, 13.5f, -0.3f, 255},
        {"64: sinks by 0.6 more and stretches by 1.2", 64, 13.5f, 14.7f, -0.9f, 255},
        {"31: faded to 31 x 8", 31, 13.5f, 15.9f, -1.8f, 248},
    };
    // One sprite goes through all the rows, so their order matters and each expects what the
    // earlier ones left. The height falls by 0.3, then 0.6, then 0.9, giving -0.3, -0.9 and -1.8;
    // the half height grows from 13.5 to 14.7 and 15.9 in the last two.
    for (const Case& c : cases) {
        // The life is set by hand to jump from phase to phase. Each row then takes exactly one
        // step of both handlers.
        s->t.life = c.life;
        EXPECT_EQ(fxsprite_growThenSink(s), 1) << c.what;
        EXPECT_EQ(fxsprite_fadeLast32(s), 1) << c.what;
        EXPECT_FLOAT_EQ(s->t.halfWidth, c.halfWidth) << c.what;
        EXPECT_FLOAT_EQ(s->t.halfHeight, c.halfHeight) << c.what;
        EXPECT_NEAR(s->t.position.y, c.y, 1e-5f) << c.what;
        EXPECT_EQ(s->t.alpha, c.alpha) << c.what;
    }
  });
}

// ---- Presets ----

TEST_F(PresetsTest, TheModelBurstTakesJoint10AndNeedsALiveCharacterWithAModel) {
  run([&] {
    // Twelve joints, so that joint 10 exists.
    Character* ch = fx_fakeCharacter(3, 42, 12);
    fx_setJointTranslation(ch, 10, 5.0f, 60.0f, -7.0f);
    // A null character and one without joints must both be turned away before anything is made;
    // the empty list below covers the two calls together.
    burst_modelEffectsAtJoint(nullptr, 4, 1);
    ch->joints = nullptr;
    burst_modelEffectsAtJoint(ch, 4, 1);
    EXPECT_TRUE(modelEffects().empty());

    // Made afresh because the joints were taken away above.
    ch = fx_fakeCharacter(3, 42, 12);
    fx_setJointTranslation(ch, 10, 5.0f, 60.0f, -7.0f);
    // With every draw 0: 8 effects, each at the joint with the burst's
    // template and its own motion.
    fx_random_reset();
    burst_modelEffectsAtJoint(ch, 4, 1);
    const std::vector<ModelEffect*> made = modelEffects();
    // A count draw of 0 gives the least number of effects, 8.
    ASSERT_EQ(made.size(), 8u);
    for (const ModelEffect* e : made) EXPECT_EQ(std::vector<s32>({e->head.ownerTag, e->head.list}), std::vector<s32>({4, 1}));
    // Per effect: timer, three turns, float A, yaw, pitch, length, three
    // scales, float B, size.
    std::string order = "r";
    // The single "r" in front is the draw for the number of effects. Each effect then takes 13
    // draws, so a draw added or moved inside the burst shifts the values of everything after it.
    for (s32 i = 0; i < 8; i++) order += "rffffrrffffff";
    EXPECT_EQ(fx_random_order(), order);
    const ModelEffectParams& t = made[0]->p;  // the last one made
    EXPECT_FLOAT_EQ(t.position.x, 5.0f);
    EXPECT_FLOAT_EQ(t.position.y, 60.0f);
    EXPECT_FLOAT_EQ(t.position.z, -7.0f);
    EXPECT_EQ(t.flags, 0x23);
    EXPECT_EQ(t.timer, 40);
    EXPECT_EQ(t.model, 160u);
    EXPECT_EQ(t.modelVariant, 19u);
    EXPECT_EQ(t.colourA[3], 255);
    EXPECT_EQ(t.fadeStart, 25);
    EXPECT_EQ(t.fadeRate, 10);
    const ModelEffectMotionBlock& m = motionOf(made[0]);
    EXPECT_FLOAT_EQ(m.scale, 0.307f);
    EXPECT_FLOAT_EQ(m.spin.x, -12.86f);
    EXPECT_FLOAT_EQ(m.gravity, -0.707f);
    // The drag is compared bit for bit, since a float comparison would accept a neighbouring
    // value. Copying the bytes avoids reading a float through an integer pointer.
    u32 drag;
    memcpy(&drag, &m.drag, 4);
    EXPECT_EQ(drag, 0x3f68abc5u);
    EXPECT_EQ(m.motionFlags, 15);
    // Pitch -33 (as a byte angle) at length 12.403: upward and along +z.
    EXPECT_GT(m.velocity.y, 0.0f);
    EXPECT_NEAR(sqrtf(m.velocity.x * m.velocity.x + m.velocity.y * m.velocity.y + m.velocity.z * m.velocity.z),
                12.403f, 1e-3);

    // The joints are still in place here, so it is the class id of 0 alone that stops the burst,
    // and the count stays at 8.
    ch->classId = 0;  // a character gone: none more
    burst_modelEffectsAtJoint(ch, 4, 1);
    EXPECT_EQ(modelEffects().size(), 8u);
  });
}

// Has two halves: the parameters the preset hands to a real emitter, then the two hooks called by
// hand on an emitter built on the stack with those same parameters.
TEST_F(PresetsTest, TheJointPairPresetUsesHooks3AndItsSpawnHookNeedsAnAwayEffectOutOfLiquid) {
  run([&] {
    Character* ch = fx_fakeCharacter(2, 17, 1);
    emitter41_presetForCharacter(ch);
    ObjectHeader* pair = object_lists.heads[0][EMITTER_KIND_JOINT_PAIR];
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->next, nullptr);  // one joint-pair emitter
    const JointPairParams& p = ((JointPairEmitter*)pair)->p;
    EXPECT_EQ(p.followedId, 17);
    EXPECT_EQ(p.character, ch);
    EXPECT_FLOAT_EQ(p.pointB.z, -31.0f);
    EXPECT_EQ(p.flags, JOINT_PAIR_TIMED);
    EXPECT_EQ(p.period, 30);
    EXPECT_EQ(p.pause, 25);
    EXPECT_EQ(p.lifetime, 750);
    EXPECT_EQ(p.restartHook, EMITTER41_HOOK);
    EXPECT_EQ(p.spawnHook, EMITTER41_HOOK);
    EXPECT_EQ(p.rateHook, -1);
    EXPECT_FLOAT_EQ(p.rate, 0.31157f);
    EXPECT_EQ(p.jointPairClass, 4);
    EXPECT_EQ(p.behaviourHook, -1);

    JointPairEmitter e;
    memset(&e, 0, sizeof e);
    // Owner 6 and list 1 differ from the preset's own, so the check below can tell that a spawned
    // effect takes both from the emitter it is given.
    e.head.ownerTag = 6, e.head.list = 1;
    e.p = p;
    // The init hook must run before the spawn hook, because it stores the factor 0.402 by which
    // the spawned effect's velocity is scaled.
    EXPECT_EQ(emitter41_initHook(&e), 1);
    EXPECT_FLOAT_EQ(e.hookValue, 0.402f);
    Vec3f a = {0, 0, 0}, b = {10, 20, 0}, v = {0, 0, 0};
    struct Case {
        const char* what;
        bool attached;
        Vec3f reach;
        u8 liquid;
        bool spawns;
    } cases[] = {
        {"no attached effect", false, {20, 0, 0}, 0, false},
        {"in liquid", true, {20, 0, 0}, 1, false},
        {"attached effect near its rest point", true, {8.0f, 0, 0}, 0, false},
        {"away and dry", true, {8.2f, 0, 0}, 0, true},
    };
    for (const Case& c : cases) {
        const size_t before = modelEffects().size();
        // Drops the tracker of the row before; without this the attached effect would carry over
        // into rows that set none.
        charfx_clearLists();
        // The tracker's velocity field is what the hook reads as the distance from rest. The rows
        // at 8.0 and 8.2 bracket the limit.
        if (c.attached) attachTracker(ch)->velocity = c.reach;
        ch->liquidState = c.liquid;
        emitter41_spawnHook(&a, &b, &v, &v, &e, 0.25f);
        EXPECT_EQ(modelEffects().size() - before, c.spawns ? 1u : 0u) << c.what;
    }
    const std::vector<ModelEffect*> made = modelEffects();
    ASSERT_FALSE(made.empty());
    const ModelEffect* first = made.back();  // the first one made
    EXPECT_EQ(std::vector<s32>({first->head.ownerTag, first->head.list}), std::vector<s32>({6, 1}));
    // The fraction 0.25 of the way from a (0, 0, 0) to b (10, 20, 0) is (2.5, 5, 0).
    EXPECT_FLOAT_EQ(first->p.position.x, 2.5f);
    EXPECT_FLOAT_EQ(first->p.position.y, 5.0f);
    // The velocity follows the line from a to b: its y of 20 times the hook value 0.402 is 8.04.
    EXPECT_FLOAT_EQ(motionOf(first).velocity.y, 20.0f * 0.402f);
    EXPECT_EQ(first->p.owner, ch);
    // Two tags are at work: the object's own is the emitter's 6, while the one in the parameters
    // is the followed character's id, 17.
    EXPECT_EQ(first->p.ownerTag, 17);
  });
}

// The newest sprite emitter's values in the order of its creator's 49
// arguments, read back from the emitter (empty when none).
std::vector<s32> emitterArgs() {
    // Takes the head of the first chain that is not empty, looking through the lists in order and
    // at the normal kind before the late one. With emitters in several lists, the lowest list wins
    // even if its emitter is older.
    const SpriteFxEmitter* e = nullptr;
    for (s32 list = 0; list < OBJECT_LIST_COUNT && e == nullptr; list++)
        for (s32 kind : {SPRITEFX_EMITTER_KIND, SPRITEFX_EMITTER_KIND_LATE})
            if (e == nullptr && object_lists.heads[list][kind] != nullptr)
                e = (const SpriteFxEmitter*)object_lists.heads[list][kind];
    if (e == nullptr) return {};
    // The order here must match the creator's argument order exactly, because the expected vectors
    // are compared by position. 13 values come first, the two parameter arrays add 14 and the last
    // group 22, which makes 49.
    std::vector<s32> v = {e->anchorX, e->anchorY, e->anchorZ, e->image, e->frame, e->red, e->green, e->blue,
                          e->alpha, e->envRed, e->envGreen, e->envBlue, e->stepHook};
    for (u8 p : e->param) v.push_back(p);
    for (u8 p : e->paramRange) v.push_back(p);
    // The late argument is not stored in the emitter, so it is recovered from the kind it was
    // filed under.
    v.insert(v.end(), {e->width, e->height, e->widthRange, e->heightRange, e->life, e->scatterXZ, e->scatterY,
                       e->character, e->spriteLife, e->riseSpeed, e->riseRange, e->flags, e->interval, e->chance,
                       e->perWave, e->burstSpeed, e->burstRadius, e->head.kind == SPRITEFX_EMITTER_KIND_LATE ? 1 : 0,
                       e->joint, e->spriteTrigger, e->head.ownerTag, e->head.list});
    return v;
}

TEST_F(PresetsTest, TheNpcSpriteEmitterAndTheBlastPassTheirValuesInOrder) {
  run([&] {
    // The arguments are all different, so a mix-up would show: 5 comes back as the character, 8 as
    // the joint, 90 as the life, 3 as the horizontal scatter, 12 as the owner tag and 1 as the
    // list.
    spritefx_npcPreset(5, 8, 90, 3, 12, 1);
    ASSERT_EQ(emitterArgs().size(), 49u);
    const std::vector<s32> npc = {1, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 255, 255, 255, 0, 255, 0, 1,
                                  0, 0, 0, 0, 170, 170, 170, 170, 90, 3, 0, 5, 240, 80, 80, 1, 4, 0, 1, 0, 0, 0,
                                  8, 0, 12, 1};
    EXPECT_EQ(emitterArgs(), npc);

    object_resetLists(0);
    Character* ch = fx_fakeCharacter(1, 3, 1);
    // The fraction in x separates two kinds of effect: the spark pieces keep 100.5 as a float,
    // while the sprites, the spray, the light and the emitter hold whole numbers and get 100.
    ch->posX = 100.5f, ch->posY = -20.0f, ch->posZ = 7.0f;
    // The light draws last, so the script must first feed the 36 draws of the pieces and the 20 of
    // the sprites. If either count changes, 60 and 25 land on the wrong effect.
    std::vector<u32> draws(3 * 12, 0);  // each spark piece's scatter, speed, spin and scale
    draws.insert(draws.end(), 10 * 2, 0);  // each sprayed sprite's direction
    draws.insert(draws.end(), {60, 25});  // the light's intensity and life
    fx_random_ints(draws);
    fx_spawnBlastEffect(ch);
    // Three spark pieces of dynamic model 203 at the character, rising at 10
    // x 0.8 for 60 ticks at the least scale, byte 3, falling by 0.7.
    s32 pieces = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][OBJSPRITE_KIND_MODEL]; o != nullptr; o = o->next, pieces++) {
            // The piece's template lies inside the object from its translate field on, so it is
            // read back in place.
            const DlModelTemplate* t = (const DlModelTemplate*)((const u8*)o + offsetof(ObjDlModel, translate));
            EXPECT_EQ(t->modelNumber, PRESETS_CART_MODEL);
            EXPECT_NE(t->model, nullptr);  // the model loaded from the cartridge
            EXPECT_EQ(std::vector<float>({t->position.x, t->position.y, t->position.z, t->velocity.y, t->scale.x,
                                          t->valueA, t->valueB}),
                      std::vector<float>({100.5f, -20.0f, 7.0f, 8.0f, 1.0f, 0.525f, -0.7f}));
            EXPECT_EQ(std::vector<s32>({t->life, t->byte89, t->half84, o->ownerTag, o->list}),
                      std::vector<s32>({60, 3, 0x101, 255, 0}));
        }
    EXPECT_EQ(pieces, 3);
    // Ten sprites of image 47 sprayed from 20 above the character, each for 40
    // ticks by step hook 7.
    s32 sprayed = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][SPRITEFX_KIND]; o != nullptr; o = o->next, sprayed++) {
            const SpriteFx* f = (const SpriteFx*)o;
            // The expected y of 0 is the character's -20 plus the 20 above it.
            EXPECT_EQ(std::vector<s32>({f->image, f->x, f->y, f->z, f->life, f->stepHook, f->width, f->height,
                                        o->ownerTag, o->list}),
                      std::vector<s32>({47, 100, 0, 7, 40, 7, 512, 512, 255, 0}));
        }
    EXPECT_EQ(sprayed, 10);
    // A sprite spray of image 47 in mode 1 at the character for one tick.
    ObjectHeader* sprayObject = nullptr;
    for (s32 list = 0; list < OBJECT_LIST_COUNT && sprayObject == nullptr; list++)
        sprayObject = object_lists.heads[list][SPRITESPRAY_KIND];
    ASSERT_NE(sprayObject, nullptr);
    const SpriteSpray* spray = (const SpriteSpray*)sprayObject;
    // With nothing to follow, the spray stays where the character stood when the blast was made.
    EXPECT_EQ(spray->follow, nullptr);
    EXPECT_EQ(std::vector<s32>({spray->imageIndex, spray->mode, spray->x, spray->y, spray->z, spray->riseSpeed,
                                spray->riseSpread, spray->outSpeed, spray->outSpread, spray->endSize,
                                spray->startSize, spray->perFrame, spray->timer, sprayObject->ownerTag,
                                sprayObject->list}),
              std::vector<s32>({47, 1, 100, -20, 7, 1400, 1280, 800, 1200, 512, 512, 30, 1, 255, 0}));
    // And a timed light of its own for 13 ticks at the character.
    ObjectHeader* flash = nullptr;
    for (s32 list = 0; list < OBJECT_LIST_COUNT && flash == nullptr; list++) flash = object_lists.heads[list][LIGHT_KIND];
    ASSERT_NE(flash, nullptr);
    const LightEffect* le = (const LightEffect*)flash;
    EXPECT_EQ(le->params.flags, 3);
    EXPECT_EQ(le->params.timer, 13);
    ASSERT_NE(le->light, nullptr);
    EXPECT_EQ(std::vector<s32>({le->light->x, le->light->y, le->light->z, le->light->intensity, le->light->red,
                                le->light->green, le->light->blue}),
              std::vector<s32>({100, -20, 7, 48, 255, 255, 90}));
    // The light must also be linked into the lighting list, and being the only one it is at the
    // head.
    EXPECT_EQ(lighting_state.lightList, le->light);
    const std::vector<s32> emitter = {100, -20, 7, 13, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 255, 0, 0, 0, 20, 20, 2,
                                      0, 0, 0, 0, 81, 81, 81, 81, 10, 1, 0, 255, 10, 1400, 400, 1, 1, 0, 1, 0, 0, 0,
                                      0, 0, 255, 0};
    EXPECT_EQ(emitterArgs(), emitter);
  });
}

// The projectiles made, oldest first: a plain shot as "projectile LIFE IMAGE 0
// from X Y Z to X Y Z SPEED STOP WIDTH LENGTH free|bound", a gunfire one as
// "gunfire id ID joint J anim A muzzle X Y Z aim X Y Z PERIOD PAUSE LIFE HITS".
std::vector<std::string> projectiles() {
    // Reads list 0 only and turns each projectile into one line of text, so a failed comparison
    // shows the whole shot at once. %g prints whole floats without decimals, which keeps the
    // expected lines short.
    std::vector<std::string> out;
    for (ObjectHeader* o = object_lists.heads[0][PROJECTILE_KIND]; o != nullptr; o = o->next) {
        const Projectile* p = (const Projectile*)o;
        char text[200];
        if (p->gunfire)
            snprintf(text, sizeof text, "gunfire id %d joint %d anim %d muzzle %g %g %g aim %g %g %g %d %d %d %d",
                     (int)p->sourceId, (int)p->joint, (int)p->animation, p->localMuzzle.x, p->localMuzzle.y,
                     p->localMuzzle.z, p->localAim.x, p->localAim.y, p->localAim.z, (int)p->period, (int)p->pause,
                     (int)p->life, (int)p->hitsCharacters);
        else
            snprintf(text, sizeof text, "projectile %d %d 0 from %g %g %g to %g %g %g %g %g %g %g %s", (int)p->life,
                     (int)p->image, p->position.x, p->position.y, p->position.z, p->target.x, p->target.y,
                     p->target.z, p->speed, p->stopDistance, p->width, p->length,
                     p->source == nullptr ? "free" : "bound");
        // The chain runs from newest to oldest, so inserting at the front restores the order of
        // creation.
        out.insert(out.begin(), text);
    }
    return out;
}

TEST_F(PresetsTest, ThePairLaunchAimsFromJoint3Or2AndNeedsAModel) {
  run([&] {
    Character* ch = fx_fakeCharacter(4, 21, 4);
    fx_setJointTranslation(ch, 3, 1.0f, 2.0f, 3.0f);
    fx_setJointTranslation(ch, 2, -1.0f, 0.0f, 0.0f);
    Character* saved = character_current;
    // The launch takes its shooter from this global, not from an argument. It must be set before
    // the calls and put back at the end.
    character_current = ch;
    // Argument 0 selects joint 3 and argument 1 selects joint 2; each call makes a plain shot and
    // a gunfire one.
    projectile_launchPair(0);
    projectile_launchPair(1);
    // The plain shot starts 20 before the joint in z and aims 150 before it: joint 3 at z 3 gives
    // -17 and -147, joint 2 at z 0 gives -20 and -150. The gunfire's points are relative to its
    // joint, so they are the same for both.
    const std::vector<std::string> expected = {
        "projectile 60 35 0 from 1 2 -17 to 1 2 -147 40 0 2 120 free",
        "gunfire id 21 joint 3 anim -1 muzzle 0 0 -39 aim 0 0 -150 3 255 4 0",
        "projectile 60 35 0 from -1 0 -20 to -1 0 -150 40 0 2 120 free",
        "gunfire id 21 joint 2 anim -1 muzzle 0 0 -39 aim 0 0 -150 3 255 4 0",
    };
    EXPECT_EQ(projectiles(), expected);
    // Clears the four shots above, so that the empty result below speaks for the launch without
    // joints alone.
    object_resetLists(0);
    ch->joints = nullptr;
    projectile_launchPair(0);
    EXPECT_TRUE(projectiles().empty());
    character_current = saved;
  });
}

TEST_F(PresetsTest, KillingAllOfTheOwnerTakesTheSpriteEmittersBoundToTheCurrentSlot) {
  run([&] {
    Character* ch = fx_fakeCharacter(4, 21, 1);
    Character* saved = character_current;
    character_current = ch;
    // Two emitters belong to the current character's slot 4, one to slot 2 and one to 255, so both
    // a foreign slot and an unbound value have to survive.
    const u8 slots[4] = {4, 2, 4, 255};
    for (u8 slot : slots) {
        // 76 bytes leave room for byte 65, where the slot is stored. Slot 2's emitter goes into
        // list 1 and the others into list 0.
        ObjectHeader* o = object_create(PROJECTILE_EMITTER_KIND, slot == 2 ? 1 : 0, 76, 1, 255, 1);
        ASSERT_NE(o, nullptr);
        ((u8*)o)[65] = slot;
    }
    projectile_killAllOfOwner();
    s32 killed = 0, left = 0;
    // A killed object is moved to the killed kind and stays in its list, so it can still be
    // counted there.
    for (s32 list = 0; list < 2; list++)
        for (ObjectHeader* o = object_lists.heads[list][OBJECT_KIND_KILLED]; o != nullptr; o = o->next) killed++;
    // Counts just the survivors of other slots; an emitter of slot 4 left alive would show in the
    // killed count instead.
    for (ObjectHeader* o : live(PROJECTILE_EMITTER_KIND)) left += ((u8*)o)[65] != 4;
    EXPECT_EQ(killed, 2);
    EXPECT_EQ(left, 2);
    character_current = saved;
  });
}

// ---- Tile scroll ----

TEST_F(PresetsTest, TheTileScrollWordsFollowTheRatioAndSlideByANonNegativeRemainder) {
  // Each row sets the carried k itself, so the rows do not depend on one another. For 5 of 10 with
  // k 167: s is 2 + 0.5 x 500 = 252, t is (2 - 167) mod 64, and the next k is 252 / 3 = 84.
  run([&] {
    struct Case {
        const char* what;
        s32 lastK, current, maximum;
        u32 s, t;
        s32 nextK;
    } cases[] = {
        // s = 2 + (1 - c/m) x 500; t = (2 - k) mod 64; k' = s / 3
        {"k below 2: 2 - 1 = 1", 1, 0, 10, 502, 1, 167},
        {"k of 2: 0", 2, 10, 10, 2, 0, 0},
        {"k above 2: (2 - 167) mod 64 = 27", 167, 5, 10, 252, 27, 84},
        {"k of 66: -64 mod 64 = 0", 66, 5, 10, 252, 0, 84},
        {"no maximum: s 2, k 0", 84, 5, 0, 2, 46, 0},
    };
    for (const Case& c : cases) {
        charfx_tileScrollLast = c.lastK;
        DisplayListCommand list[2];
        DisplayListCommand* end = charfx_tileScrollByRatio(list, c.current, c.maximum);
        // Exactly one command is written, and the returned pointer is the place for the next.
        ASSERT_EQ(end, list + 1) << c.what;
        // s goes into the bits from 12 up and t into the low bits. A negative t would spill over
        // the whole word: -165 % 64 is -37 in C++, so 64 has to be added to reach 27.
        EXPECT_EQ(list[0].w0, 0xF2000000u | c.s << 12 | c.t) << c.what;
        EXPECT_EQ(list[0].w1, 0x041FE03Eu) << c.what;
        EXPECT_EQ(charfx_tileScrollLast, c.nextK) << c.what;
    }
  });
}

// ---- Frame-buffer copy ----

TEST_F(PresetsTest, TheCopyHookFillsTheOtherFrameBufferOnlyWhenBothLieInGameRam) {
  run([&] {
    u16* saved[2] = {video_frameBuffers[0], video_frameBuffers[1]};
    // Two images apart by more than one image, with fences after each.
    const u32 bytes = FRAME_IMAGE_BYTES + 64;
    u8* a = (u8*)heap_alloc(bytes, 1, 2, 0, 0);
    // Keeps the two images apart and later serves as a buffer that lies in game RAM without being
    // a frame buffer.
    u8* gap = (u8*)heap_alloc(4096, 1, 2, 0, 0);
    u8* b = (u8*)heap_alloc(bytes, 1, 2, 0, 0);
    ASSERT_TRUE(a != nullptr && gap != nullptr && b != nullptr);
    memset(a, 0x11, bytes);
    memset(gap, 0x77, 4096);
    memset(b, 0x22, bytes);
    video_frameBuffers[0] = (u16*)a, video_frameBuffers[1] = (u16*)b;
    // The hook is given one frame buffer and copies it into the other, so the bytes of b appear in
    // a.
    colourfb_copyHook(nullptr, (u16*)b);
    EXPECT_EQ(a[0], 0x22);
    EXPECT_EQ(a[FRAME_IMAGE_BYTES - 1], 0x22);
    // The first byte past the image keeps its old value, so the copy is exactly one image long.
    EXPECT_EQ(a[FRAME_IMAGE_BYTES], 0x11);
    EXPECT_EQ(gap[0], 0x77);

    // A buffer that is neither frame buffer, and a target outside game RAM.
    memset(a, 0x11, bytes);
    colourfb_copyHook(nullptr, (u16*)gap);
    EXPECT_EQ(a[0], 0x11);
    std::vector<u8> host(bytes, 0x33);
    video_frameBuffers[1] = (u16*)host.data();
    // Now the source is a proper frame buffer but the other one is ordinary host memory, which the
    // hook must leave alone.
    colourfb_copyHook(nullptr, (u16*)a);
    EXPECT_EQ(host[0], 0x33);
    // Both pointers refer to this test's own memory, so they go back before it is released.
    video_frameBuffers[0] = saved[0], video_frameBuffers[1] = saved[1];
  });
}

// ---- Cash display ----

TEST_F(PresetsTest, TheCashAmountFollowsTask131sState) {
  run([&] {
    // An amount of 300 divides evenly by three, so no row depends on rounding. Without the task
    // the result is 0 even though the score is 300.
    struct Case {
        const char* what;
        bool task;
        u8 state;
        s32 amount;
    } cases[] = {
        {"no task", false, 0, 0},       {"254: 100 more", true, 254, 400}, {"255: none", true, 255, 0},
        {"0: a third", true, 0, 100},   {"1: two thirds", true, 1, 200},   {"any other: all", true, 7, 300},
    };
    for (const Case& c : cases) {
        setCash(300, c.task, c.state);
        EXPECT_EQ(moneyfx_amount(), c.amount) << c.what;
    }
  });
}

// What one draw of the label printed: "text@alpha", or "ended".
std::string drawLabel(TimedTask* t) {
    // The queue is emptied first so that only this draw's text is read, and again at the end so
    // that nothing is left for the next one. A label that ended but still printed would return
    // "ended" plus its text and fail the comparison.
    text_resetQueue();
    textbox_draw(nullptr, t, 0);
    std::string out = t->timer < 0 ? "ended" : "";
    for (TextRecord* r = text_queueHead; r != nullptr; r = r->next)
        out += std::string(r->text) + "@" + std::to_string(r->colour[3]);
    text_resetQueue();
    return out;
}

TEST_F(PresetsTest, TheCashLabelPrintsTheAmountFadesOverItsLastTicksAndEndsWithItsCharacter) {
  run([&] {
    Character* ch = fx_fakeCharacter(6, 30, 1);
    // State 1 shows two thirds, so a score of 90 prints as 60.
    setCash(90, true, 1);
    moneyfx_create(ch, 255, 1, 0, 2.0f);
    const std::vector<ModelEffect*> made = modelEffects();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(std::vector<s32>({made[0]->head.ownerTag, made[0]->head.list}), std::vector<s32>({255, 1}));
    EXPECT_EQ(made[0]->p.checkHook, MONEYFX_CHECK_HOOK);
    EXPECT_EQ(made[0]->p.preDrawHook, MONEYFX_DRAW_HOOK);
    EXPECT_EQ(made[0]->p.timer, 150);
    EXPECT_EQ(made[0]->p.ownerTag, 30);
    std::vector<ObjectHeader*> boxes = live(TASK_OBJECT_KIND_LATE);
    ASSERT_EQ(boxes.size(), 1u);
    // One call makes two objects, the model effect and this text task, and both start with a timer
    // of 150.
    TimedTask* t = (TimedTask*)boxes[0];
    EXPECT_EQ(t->timer, 150);
    EXPECT_EQ(drawLabel(t), "$ 60@255");
    t->timer = 8;
    // The fade begins below 8 ticks: at 8 alpha is still 255, at 7 it is 7 x 31 = 217, and at 0
    // the text is printed with alpha 0.
    EXPECT_EQ(drawLabel(t), "$ 60@255");
    t->timer = 7;
    EXPECT_EQ(drawLabel(t), "$ 60@217");
    t->timer = 0;
    EXPECT_EQ(drawLabel(t), "$ 60@0");

    // A freed or reused slot ends the box at its next draw.
    t->timer = 100;
    // The label was made for id 30. The slot now holds 31, so the label ends although 100 ticks
    // remain.
    ch->id = 31;
    EXPECT_EQ(drawLabel(t), "ended");
  });
}

// ---- Thrown-object burst, pushing props, prop anchor ----

TEST_F(PresetsTest, TheThrownObjectBurstSpraysModel16FromThePosition) {
  run([&] {
    // Model 16 as a level that holds it leaves it: loaded (a block holding
    // only the end of its list) and in use, so that the spawns need no ROM.
    partmodel_resetModels();
    ASSERT_TRUE(fx_modelLoaded(16));

    const Vec3f at = {10.0f, -20.0f, 30.5f};
    burst_class33Attack(&at, 255, 0);  // the scripted draws are spent: every range gives its least
    // 12 + 0..5 pieces of model 16 at scale 1: speed 3 + 0..9, gravity
    // -0.693 + 0..0.304, life 25 + 0..20, size 0.2 + 0..0.2, set 26 out
    // from the point along their direction.
    std::vector<const ModelParticle*> made;
    // Looks under both kinds, so the count holds whichever of them the burst uses.
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PARTMODEL_KIND, PARTMODEL_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                made.push_back((const ModelParticle*)o);
    ASSERT_EQ(made.size(), 12u);
    for (const ModelParticle* m : made) {
        EXPECT_EQ(std::vector<s32>({m->t.modelId, m->t.life, m->head.ownerTag, m->head.list}),
                  std::vector<s32>({16, 25, 255, 0}));
        const float* v = m->t.velocity;
        // Only the length of the velocity is checked, not its direction; the same goes for the
        // offset from the point below.
        EXPECT_NEAR(sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 3.0f, 0.001f);
        EXPECT_FLOAT_EQ(m->t.gravity, -0.693f);
        EXPECT_FLOAT_EQ(m->t.width, 0.2f);
        const float dx = m->t.position[0] - at.x, dy = m->t.position[1] - at.y, dz = m->t.position[2] - at.z;
        EXPECT_NEAR(sqrtf(dx * dx + dy * dy + dz * dz), 26.0f, 0.01f);
    }
  });
}

Prop propWithId(u8 id, bool active) {
    Prop p;
    memset(&p, 0, sizeof p);
    p.id = id;
    // Bit 0 is what marks the prop as active; bit 2 is set either way.
    p.byte115 = active ? 0x05 : 0x04;
    p.position[0] = -300, p.position[1] = 45, p.position[2] = 7;
    return p;
}

// On map 6 the props are 226 and 225, on map 12 they are 223 and 222, and the first of each pair
// wins when both are active. The two headings are 0x8000 apart, half a turn. A nonzero reaction
// timer blocks the push but not the mass effect, which steps on map 6 alone.
TEST_F(PresetsTest, ThePushingPropsPushTheFirstCharacterByWhichPropIsActiveAndTheMap) {
  run([&] {
    struct Case {
        u32 map;
        s32 activeA, activeB;  // ids of the active props (0 none)
        u8 reaction;
        bool mass;             // the mass effect steps
        s32 hitHeading;        // the push's heading (-1 no hit)
    };
    const Case cases[] = {
        {6, 226, 225, 0, true, 0x6e00},
        {6, 0, 225, 0, true, 0xee00},
        {6, 0, 0, 0, true, -1},
        {6, 226, 0, 254, true, -1},
        {12, 223, 222, 0, false, 0x6e00},
        {12, 0, 222, 0, false, 0xee00},
        {12, 226, 225, 0, false, -1},
        {12, 0, 222, 1, false, -1},
    };
    // The push is hit record 63 of the default table (cartridge data): a
    // table of the test's own whose record 63 takes 2 health.
    HitRecord table[HIT_DEFAULT_RECORDS];
    memset(table, 0, sizeof table);
    for (HitRecord& r : table) r.reactionCode = HIT_CODE_NO_REACTION;
    table[63].damage = 2;
    const HitRecord* savedTable = character_defaultHitTable;
    character_defaultHitTable = table;
    const u32 savedMap = game_currentMap;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "map " << c.map << " props " << c.activeA << "/" << c.activeB);
        fx_calls.clear();
        pfakes.props.clear();
        // Every pushing prop exists; only the listed ones are active.
        for (u8 id : {222, 223, 225, 226}) pfakes.props.push_back(propWithId(id, id == c.activeA || id == c.activeB));
        // Needed in each round, since refilling the vector may have moved its storage.
        useProps();
        characters[0].reactionTimer = c.reaction;
        characters[0].health = 10;
        // A push without a source leaves its heading in this slot, so it is cleared to keep the
        // row before from answering for this one.
        memset(&characters[CHARACTER_OVERFLOW_SLOT], 0, sizeof(Character));
        // The mass effect asked to resume: idle, it counts its start ticks.
        memset(&massfx, 0, sizeof massfx);
        massfx.request = MASSFX_REQ_RESUME;
        game_currentMap = c.map;
        levelhook_pushers(0);
        // The timer goes from 0 to 1 when the mass effect was stepped once, and stays 0 when it
        // was not.
        EXPECT_EQ(massfx.timer, c.mass ? 1 : 0);
        // A push costs 2 of the 10 health, as set in record 63.
        EXPECT_EQ(characters[0].health, c.hitHeading < 0 ? 10 : 8);
        if (c.hitHeading >= 0) {
            // The cast keeps 0xee00 as 60928; read as a signed 16-bit number it would be -4608 and
            // never match.
            EXPECT_EQ((u16)characters[CHARACTER_OVERFLOW_SLOT].headingTarget, c.hitHeading);
            EXPECT_EQ(characters[CHARACTER_OVERFLOW_SLOT].relatedSlot, 0);  // no source
        }
    }
    memset(&massfx, 0, sizeof massfx);
    // The table is a local of this test, so the global must stop pointing at it before the test
    // returns.
    character_defaultHitTable = savedTable;
    game_currentMap = savedMap;
    characters[0].reactionTimer = 0;
  });
}

TEST_F(PresetsTest, ThePropAnchorHoldsTheLightOffsetsThePropAndItsPosition) {
  run([&] {
    // The prop is inactive, so the lookup below also shows that the anchor goes by id and does not
    // need the active bit.
    pfakes.props = {propWithId(9, false)};
    useProps();
    PropFxAnchor a;
    // Fills the anchor with a pattern, so that the failed lookup of id 8 can be shown to write
    // nothing at all.
    memset(&a, 0x5a, sizeof a);
    EXPECT_EQ(prop_fxAnchor(8, &a), 0);
    u8 untouched[sizeof a];
    memset(untouched, 0x5a, sizeof untouched);
    EXPECT_EQ(memcmp(&a, untouched, sizeof a), 0);

    ASSERT_EQ(prop_fxAnchor(9, &a), 1);
    EXPECT_FLOAT_EQ(a.offset, -150.0f);
    EXPECT_FLOAT_EQ(a.scale, 4.5f);
    // The anchor keeps a pointer to the prop in the level's array, and carries the position as
    // floats of its own.
    EXPECT_EQ(a.prop, &pfakes.props[0]);
    EXPECT_FLOAT_EQ(a.position[0], -300.0f);
    EXPECT_FLOAT_EQ(a.position[1], 45.0f);
    EXPECT_FLOAT_EQ(a.position[2], 7.0f);
  });
}

}  // namespace
