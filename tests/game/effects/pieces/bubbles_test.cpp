// The wobbling particles: the bubble hooks' ceiling and surface ends, the
// drifting bubble's ceiling search, the vent that waits for a player and the
// bubble column's emission, and the character ray filter of the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/Effects/Bubbles/bubble_particles.h"
#include "game/Effects/Bubbles/wobble.h"
#include "game/characters/character.h"
#include "game/characters/character_raycast.h"
#include "game/collision/collision_ground.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/area_spawner.h"
#include "game/levels/placement.h"
#include "game/particles/particle.h"
#include "support/effect_harness.h"

namespace {
float g_ceiling = 500.0f;
bool g_ceilingFound = true;
u32 g_ceilingSurface = 3;
s32 g_spawned = 0;
bool g_playerNear = false;
ParticleTemplate g_last;
GroundHit g_lastAttachment;
}  // namespace

s32 collision_findCeiling(const Vec3f* p, s32, GroundHit* hit, float limit) {
    if (!g_ceilingFound || p->y > g_ceiling || limit < g_ceiling) return 0;
    memset(hit, 0, sizeof *hit);
    hit->height = g_ceiling;
    hit->surface = g_ceilingSurface;
    return 1;
}
s32 particle_levelSetting() { return 4; }
void* particle_spawnColouredQuad(s32 n, s32, const s16*, const Vec3f* at, float scale, s32, s32) {
    fx_log("ripple %d at y %g size %g", (int)n, at->y, scale);
    return nullptr;
}
Particle* particle_spawnFromTemplate(const ParticleTemplate* t, s32 type, const GroundHit* attachment, s32 extraBytes,
                                     s32 ownerTag, s32 list) {
    g_last = *t;
    if (attachment != nullptr) g_lastAttachment = *attachment;
    else memset(&g_lastAttachment, 0, sizeof g_lastAttachment);
    g_spawned++;
    fx_log("bubble type %d hook %d life %d extra %d owner %d", (int)type, (int)t->behaviourHook, (int)t->life,
           (int)extraBytes, (int)ownerTag);
    Particle* p = (Particle*)object_create(PARTICLE_KIND, list, PARTICLE_SIZE + extraBytes, 1, ownerTag, 1);
    if (p != nullptr) {
        memset((u8*)p + sizeof(ObjectHeader), 0, PARTICLE_SIZE + extraBytes - sizeof(ObjectHeader));
        p->t = *t;
    }
    return p;
}
Particle* particle_spawnUnowned(const ParticleTemplate* t, s32 type, s32 extraBytes) {
    return particle_spawnFromTemplate(t, type, nullptr, extraBytes, PARTICLE_NO_OWNER, 0);
}
s32 player_isWithinDistance(s32, const float*, float) { return g_playerNear; }

namespace {

class Bubbles : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        game_frameTicks = 2;
        game_frameTime = 1.0f;
        playerCountMinusOne = 0;
        g_ceiling = 500.0f;
        g_ceilingFound = true;
        g_ceilingSurface = 3;
        g_spawned = 0;
        g_playerNear = false;
    }
};

Particle* riseBubble(float y) {
    const Vec3f at = {0.0f, y, 0.0f}, up = {0.0f, 2.0f, 0.0f};
    return bubble_spawn(&at, &up);
}

// A bubble ends in the frame its swayed height first passes the ceiling of
// its flag 0x2000; without the flag it rises on.
TEST_F(Bubbles, ARisingBubbleEndsAboveItsCeilingOnlyWithTheCeilingFlag) {
    Particle* p = riseBubble(990.0f);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(g_last.behaviourHook, 4);
    EXPECT_EQ(((WobbleData*)p->data)->ceiling, 1000.0f);
    const Vec3f old = p->t.position;
    p->t.flags |= WOBBLE_END_AT_CEILING;
    EXPECT_EQ(bubble_wobble(p, &old, 0), 1);
    p->t.position.y = 1000.5f;
    EXPECT_EQ(bubble_wobble(p, &old, 0), 0);
    p->t.flags &= ~WOBBLE_END_AT_CEILING;
    EXPECT_EQ(bubble_wobble(p, &old, 0), 1);
    // The rising speed is held at the sway limit.
    p->t.velocity.y = 9.0f;
    bubble_wobble(p, &old, 0);
    EXPECT_EQ(p->t.velocity.y, 4.0f);
}

// Hook 3 searches from the previous height to the new one: a liquid surface
// found leaves a ripple of the level's colour and ends the bubble.
TEST_F(Bubbles, ABubbleThatMeetsTheSurfaceRipplesAndEnds) {
    Particle* p = riseBubble(480.0f);
    ASSERT_NE(p, nullptr);
    Vec3f old = p->t.position;
    EXPECT_EQ(bubble_riseToSurface(p, &old, 0), 1);  // below the surface
    EXPECT_TRUE(fx_calls.size() == 1);
    p->t.position.y = 510.0f;
    EXPECT_EQ(bubble_riseToSurface(p, &old, 0), 0);
    ASSERT_EQ(fx_calls.size(), 2u);
    EXPECT_EQ(fx_calls[1].compare(0, 19, "ripple 4 at y 500 s"), 0);
    // A solid ceiling ends it without a ripple.
    g_ceilingSurface = 7;
    p = riseBubble(480.0f);
    old = p->t.position;
    p->t.position.y = 510.0f;
    EXPECT_EQ(bubble_riseToSurface(p, &old, 0), 0);
    EXPECT_EQ(fx_calls.back().compare(0, 6, "bubble"), 0);
}

// Straight up the ceiling is searched at once (and the hit is carried);
// drifting sideways it is searched when the bubble first rises.
TEST_F(Bubbles, ADriftingBubbleFindsItsCeilingAtOnceOrWhenItFirstRises) {
    const Vec3f at = {0.0f, 100.0f, 0.0f}, up = {0.0f, 1.0f, 0.0f}, aside = {3.0f, -1.0f, 0.0f};
    Particle* a = bubble_spawnDrifting(&at, &up, nullptr, 90, 200, 1, 0.2f, 0.98f, 30.0f, 5, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(g_last.behaviourHook, 21);
    EXPECT_EQ(((DriftWobbleData*)a->data)->ceiling, 500.0f);
    EXPECT_EQ(g_lastAttachment.height, 500.0f);

    g_ceilingFound = false;
    Particle* b = bubble_spawnDrifting(&at, &up, nullptr, 90, 200, 0, 0.2f, 0.98f, 30.0f, 5, 1);
    EXPECT_EQ(g_last.behaviourHook, 20);
    EXPECT_EQ(((DriftWobbleData*)b->data)->ceiling, 10000.0f);

    g_ceilingFound = true;
    Particle* c = bubble_spawnDrifting(&at, &aside, nullptr, 90, 200, 1, 0.2f, 0.98f, 30.0f, 5, 1);
    DriftWobbleData* w = (DriftWobbleData*)c->data;
    EXPECT_EQ(w->ceiling, WOBBLE_CEILING_UNKNOWN);
    const Vec3f old = c->t.position;
    EXPECT_EQ(bubble_driftToSurface(c, &old, 0), 1);  // falling: nothing searched
    EXPECT_EQ(w->ceiling, WOBBLE_CEILING_UNKNOWN);
    c->t.velocity.y = 1.0f;
    EXPECT_EQ(bubble_driftToSurface(c, &old, 0), 1);
    EXPECT_EQ(w->ceiling, 500.0f);
    c->t.position.y = 501.0f;
    fx_random_floats({0.1f});  // a ripple one time in five
    EXPECT_EQ(bubble_driftToSurface(c, &old, 0), 0);
    EXPECT_EQ(fx_calls.back().compare(0, 6, "ripple"), 0);
}

TEST_F(Bubbles, AVentFarFromEveryPlayerKeepsItsAccumulatorAndNearOneEmits) {
    TimedTask* task = task_createSimple(300, -1, 25, 0, 23, sizeof(VentPuffData), 255, 0);
    ASSERT_NE(task, nullptr);
    VentPuffData* v = (VentPuffData*)task->data;
    memset(v, 0, sizeof *v);
    v->direction = {0.0f, 1.0f, 0.0f};
    v->range = 400.0f;
    v->radius = 50.0f;
    v->accumulator = 0.5f;
    v->rateBase = 1.0f;
    vent_puffUpdate(task);
    EXPECT_EQ(v->accumulator, 0.5f);
    EXPECT_EQ(g_spawned, 0);
    g_playerNear = true;
    fx_random_floats({0.0f});
    vent_puffUpdate(task);
    EXPECT_EQ(g_spawned, 1);
    EXPECT_NEAR(v->accumulator, 0.5f, 1e-6f);
    EXPECT_EQ(g_last.behaviourHook, 12);
    // k = 4.46: life = 400 / 4.46 + t / 2 with t = 240.2 / 4.46.
    EXPECT_EQ(g_last.life, (s16)(400.0f / 4.46f + 240.2f / 4.46f * 0.5f));
    EXPECT_EQ(g_last.fadeStart, 53);
    EXPECT_EQ(g_last.fadeRate, 255 / 53);
}

TEST_F(Bubbles, TheColumnEmitsOneBubblePerWholeUnitWithItsColours) {
    TimedTask* task = task_createSimple(300, -1, 63, 0, 0, sizeof(BubbleColumnData), 9, 0);
    ASSERT_NE(task, nullptr);
    BubbleColumnData* c = (BubbleColumnData*)task->data;
    memset(c, 0, sizeof *c);
    c->position = {10.0f, 0.0f, 0.0f};
    c->ceiling = 300.0f;
    c->rateBase = 2.5f;
    c->sizeBase = 60.0f;
    c->riseBase = 0.1f;
    c->swayLimit = 7.0f, c->swayScale = 0.1429f;
    c->alphaBase = 60, c->alphaRange = 140;
    c->red = 163, c->green = 216, c->blue = 0;
    bubble_columnUpdate(task);
    EXPECT_EQ(g_spawned, 2);
    EXPECT_NEAR(c->accumulator, 0.5f, 1e-6f);
    EXPECT_EQ(g_last.colour1[0], 163);
    EXPECT_EQ(g_last.colour1[1], 216);
    EXPECT_EQ(g_last.life, 300);
    EXPECT_EQ(fx_calls.back(), "bubble type 2 hook 4 life 300 extra 40 owner 9");
}

TimedTask* firstTaskOfKind(s32 taskKind) {
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][TASK_OBJECT_KIND]; o != nullptr; o = o->next)
            if (((TimedTask*)o)->taskKind == taskKind) return (TimedTask*)o;
    return nullptr;
}

// A bubble-spawner placement (spawner type 6) makes a spawner over its floor
// that starts, at each whole spawn, a column task from the floor point up to
// the placement's top with the spawner's column block; a done placement
// makes none.
TEST_F(Bubbles, ABubbleSpawnerPlacementStartsColumnsUpToItsTop) {
    Placement p;
    memset(&p, 0, sizeof p);
    p.x = 100, p.y = 20, p.z = -50, p.sizeA = 40, p.sizeB = 200;
    p.valueA = 6;
    p.state = 1;
    dbobj_placementSpawnerHandler(&p);
    EXPECT_EQ(firstTaskOfKind(AREA_SPAWNER_TASK_KIND), nullptr);

    p.state = 0;
    dbobj_placementSpawnerHandler(&p);
    TimedTask* spawnerTask = firstTaskOfKind(AREA_SPAWNER_TASK_KIND);
    ASSERT_NE(spawnerTask, nullptr);
    AreaSpawner* s = areaSpawner_of(spawnerTask);
    EXPECT_EQ(s->d.flags, 0x0F);
    EXPECT_EQ(s->d.placement, &p);
    EXPECT_EQ(s->d.spawnHook, 2);
    EXPECT_EQ(spawnerTask->ownerTag, 255);
    EXPECT_EQ(spawnerTask->list, 0);
    const BubbleSpawnerBlock* b = (const BubbleSpawnerBlock*)s->extra;
    EXPECT_EQ(b->timerBase, 20);
    EXPECT_EQ(b->timerRange, 90);
    EXPECT_EQ(b->alphaRange, 140);

    // The accumulator holds one whole spawn and a half: one column.
    s->accumulator = 1.5f;
    s->d.rateBase = s->d.rateRandom = 0.0f;
    dbobj_updateAreaSpawner(spawnerTask);
    EXPECT_NEAR(s->accumulator, 0.5f, 1e-6f);
    TimedTask* column = firstTaskOfKind(0);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->updateIndex, 63);
    EXPECT_EQ(column->flags & TASK_FLAG_COUNTDOWN, TASK_FLAG_COUNTDOWN);
    EXPECT_GE(column->timer, 20);
    EXPECT_LE(column->timer, 110);
    EXPECT_EQ(column->ownerTag, 255);
    const BubbleColumnData* c = (const BubbleColumnData*)column->data;
    EXPECT_EQ(c->accumulator, 0.0f);
    EXPECT_EQ(c->position.y, 20.0f);  // the floor: no ground search
    EXPECT_LE(std::fabs(c->position.x - 100.0f), 40.0f);
    EXPECT_EQ(c->ceiling, 220.0f);
    EXPECT_EQ(c->rateBase, 0.15f);
    EXPECT_EQ(c->risePart, 0.129f);
    EXPECT_EQ(c->swayScale, 0.1429f);
    EXPECT_EQ(c->alphaBase, 60);
    EXPECT_EQ(c->red, 163);
    EXPECT_EQ(c->green, 216);
    EXPECT_EQ(c->blue, 0);
}

// Task kind 37 holds an object in its first block slot: killing or deleting
// the task kills that object (not handed to the heap as a block) and ends
// the task.
TEST_F(Bubbles, TaskKind37EndsTheObjectItHolds) {
    for (bool deleting : {false, true}) {
        TimedTask* held = task_createSimple(300, -1, -1, 0, 0, 0, 255, 0);
        TimedTask* task = task_createSimple(300, -1, -1, 0, 37, 0, 255, 0);
        ASSERT_NE(held, nullptr);
        ASSERT_NE(task, nullptr);
        task->attached[0] = held;
        if (deleting)
            object_delete((ObjectHeader*)task);
        else
            object_kill((ObjectHeader*)task);
        EXPECT_EQ(held->kind, OBJECT_KIND_KILLED) << deleting;
        if (!deleting) {
            EXPECT_EQ(task->kind, OBJECT_KIND_KILLED);
            EXPECT_EQ(task->attached[0], nullptr);
        }
        fx_resetWorld();
    }
}

TEST_F(Bubbles, TheRayFilterSkipsFourKinds) {
    Character ch;
    memset(&ch, 0, sizeof ch);
    for (s32 kind : {18, 35, 115, 138}) {
        ch.kind = (u8)kind;
        EXPECT_EQ(character_rayFilters[0](&ch, nullptr, 0), 0) << kind;
    }
    for (s32 kind : {0, 17, 36, 255}) {
        ch.kind = (u8)kind;
        EXPECT_EQ(character_rayFilters[0](&ch, nullptr, 0), 1) << kind;
    }
}

}  // namespace
