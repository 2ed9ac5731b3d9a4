// The flame thrower and the flame jet: emission by rate, the ribbon's
// commands and its block, stop messages, hits and burns, and the jet's cut
// at a wall with its fade and scroll.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flame_fakes.h"
#include "game/Effects/CharacterFlameThrower/characterflamethrower.h"
#include "game/Effects/Ribbon/ribbon.h"
#include "game/Effects/light_effect.h"
#include "game/core/object.h"
#include "game/characters/character.h"
#include "game/objects/swarm.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/particles/charfire.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "support/effect_harness.h"
#include "game/characters/hit.h"

namespace {

class Flames : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        playerCountMinusOne = 0;
        game_frameTime = 1.0f;
        game_frameTicks = 2;
        flame_useWorld(false, 0.0f);
        lighting_state.lightList = nullptr;  // an earlier test's lights lay in the old heap
        memset(players, 0, sizeof players);
        playerRecords = &players[0][0];
        for (s32 n = 0; n < 4; n++) player_get(n)->eye[1] = 1000.0f;  // looking down on the flames
        owner = fx_fakeCharacter(3, 40, 16);
    }
    void TearDown() override { playerRecords = savedRecords; }
    alignas(8) u8 players[4][PLAYER_RECORD_SIZE];
    u8* savedRecords = playerRecords;
    static bool killed(const ObjectHeader* h) { return h->kind <= OBJECT_KIND_KILLED; }
    // The calls logged that start with `prefix`.
    static std::vector<std::string> calls(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& c : fx_calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    Character* owner = nullptr;
    // Runs the test on the cartridge of the swarm's model (a fresh heap there).
    void run(std::function<void()> body) {
        flame_onCart([&] {
            SetUp();
            body();
        });
    }
};

// The sprite particles made, oldest first, in the form "spark kind K sprite S
// preset P life L alpha A colour C1/C2 size W at X Y Z v X Y Z gravity G flags
// F fade S R modes P E hooks B D P".
std::vector<std::string> sparks() {
    std::vector<std::string> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PARTICLE_KIND, PARTICLE_KIND_TYPE1, PARTICLE_KIND_TYPE2})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                const ParticleTemplate* t = &((const Particle*)o)->t;
                char text[400];
                snprintf(text, sizeof text,
                         "spark kind %d sprite %d preset %X life %d alpha %d colour %d/%d size %g at %g %g %g v %g %g %g "
                         "gravity %g flags %X fade %d %d modes %d %d hooks %d %d %d",
                         kind, t->sprite, t->renderPreset, t->life, t->alpha, t->colour1[3], t->colour2[2], t->sizeX,
                         t->position.x, t->position.y, t->position.z, t->velocity.x, t->velocity.y, t->velocity.z,
                         t->gravity, t->flags, t->fadeStart, t->fadeRate, t->primMode, t->envMode, t->behaviourHook,
                         t->deathHook, t->preDrawHook);
                out.insert(out.begin(), text);
            }
    return out;
}

FlameElement* element(ParticleSystem* s, s32 slot) { return (FlameElement*)psys_element(s, slot, sizeof(FlameElement)); }

// Puts n elements into the ring (oldest first) with the positions, sizes and
// texture counters given.
void fill(ParticleSystem* s, const std::vector<Vec3f>& at, const std::vector<u8>& counters) {
    s->count = s->tail = s->headSlot = 0;
    for (size_t i = 0; i < at.size(); i++) {
        FlameElement* e = element(s, s->headSlot);
        memset(e, 0, sizeof *e);
        e->position = at[i];
        e->size = 10.0f;
        e->life = 256;
        e->alpha = 255;
        e->texCounter = counters[i];
        psys_ringPush(s);
    }
}

std::vector<std::string> geometry(const DisplayListCommand* from, const DisplayListCommand* to) {
    std::vector<std::string> out;
    for (const std::string& c : dl_read_effect(from, to))
        if (c.compare(0, 3, "VTX") == 0 || c.compare(0, 4, "TRI1") == 0) out.push_back(c);
    return out;
}

TEST_F(Flames, EmissionFollowsTheRateAtFixedFrameTimes) {
    struct Case {
        s32 row;
        float frameTime;
        std::vector<s32> counts;  // live elements after each frame
    } cases[] = {
        {1, 1.0f, {0, 0, 1, 1, 2, 2}},  // 0.49: 0.49, 0.98, 1.47 (0.47), 0.96, 1.45 (0.45), 0.94
        {4, 1.0f, {2, 4, 6}},           // 2.14: two a frame, the rest carried
        {4, 0.5f, {1, 2, 3, 4}},        // 1.07 a frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        game_frameTime = c.frameTime;
        ParticleSystem* s = flamethrower_create(owner, c.row, 255, 0);
        ASSERT_NE(s, nullptr);
        for (size_t f = 0; f < c.counts.size(); f++) {
            ASSERT_EQ(flamethrower_emit(s, 0), 1);
            EXPECT_EQ(s->count, c.counts[f]) << "frame " << f + 1;
        }
        object_kill(&s->head);
    }
}

TEST_F(Flames, AnAccumulatorOfTwoEmitsOneAndKeepsOne) {
    ParticleSystem* s = flamethrower_create(owner, 1, 255, 0);
    ASSERT_NE(s, nullptr);
    flamethrower_state(s)->accumulator = 2.0f - 0.49f;
    flamethrower_emit(s, 0);
    EXPECT_EQ(s->count, 1);
    EXPECT_FLOAT_EQ(flamethrower_state(s)->accumulator, 1.0f);
}

TEST_F(Flames, NoJointsNoFlameAndAFlameWhoseJointsGoEnds) {
    Character* bare = fx_fakeCharacter(4, 41, 1);
    bare->joints = nullptr;
    EXPECT_EQ(flamethrower_create(bare, 1, 255, 0), nullptr);
    EXPECT_EQ(flamethrower_create(nullptr, 1, 255, 0), nullptr);
    ParticleSystem* s = flamethrower_create(owner, 4, 255, 0);
    ASSERT_NE(s, nullptr);
    owner->joints = nullptr;
    EXPECT_EQ(flamethrower_emit(s, 0), 0);
}

TEST_F(Flames, TheRibbonIsOneVertexLoadAndTwoTrianglesASegment) {
    ParticleSystem* s = flamethrower_create(owner, 1, 255, 0);
    ASSERT_NE(s, nullptr);
    s->t.flags &= (u16)~FLAME_AT_NOZZLE;
    fill(s, {{0, 0, 200}, {0, 0, 100}, {0, 0, 0}}, {0, 5, 10});  // newest at z 0
    DisplayListCommand list[64];
    DisplayListCommand* end = flamethrower_draw(s, list, 0);
    const u8* block = (const u8*)s->frameBlocks[0] + (game_frameParity == 0 ? (s->t.capacity + 5) * 32 : 0);
    char at0[16], at1[16];
    snprintf(at0, sizeof at0, "%08X", (unsigned)(uintptr_t)block);
    snprintf(at1, sizeof at1, "%08X", (unsigned)(uintptr_t)(block + 32));
    std::vector<std::string> want = {std::string("VTX 4 at ") + at0, "TRI1 0 1 2", "TRI1 1 3 2",
                                     std::string("VTX 4 at ") + at1, "TRI1 0 1 2", "TRI1 1 3 2"};
    EXPECT_EQ(geometry(list, end), want);
    // Each pair: s = (counter + 256) x 64, t 0x47c0 and 0x4000, alpha = alpha x life / 256.
    for (s32 pair = 0; pair < 3; pair++) {
        const u8* p = block + pair * 32;
        s16 sA, tA, tB;
        memcpy(&sA, p + 8, 2);
        memcpy(&tA, p + 10, 2);
        memcpy(&tB, p + 26, 2);
        EXPECT_EQ(sA, (s16)((10 - pair * 5 + 256) * 64)) << pair;  // newest first
        EXPECT_EQ((u16)tA, 0x47c0);
        EXPECT_EQ((u16)tB, 0x4000);
        EXPECT_EQ(p[15], 255);
    }
}

TEST_F(Flames, AWrappedCounterWritesTheOlderPairTwice) {
    ParticleSystem* s = flamethrower_create(owner, 1, 255, 0);
    ASSERT_NE(s, nullptr);
    s->t.flags &= (u16)~FLAME_AT_NOZZLE;
    fill(s, {{0, 0, 100}, {0, 0, 0}}, {253, 2});  // the older counter above the newer one
    DisplayListCommand list[64];
    DisplayListCommand* end = flamethrower_draw(s, list, 0);
    EXPECT_EQ(geometry(list, end).size(), 3u);
    const u8* block = (const u8*)s->frameBlocks[0] + (game_frameParity == 0 ? (s->t.capacity + 5) * 32 : 0);
    s16 copy, kept;
    memcpy(&copy, block + 32 + 8, 2);
    memcpy(&kept, block + 64 + 8, 2);
    EXPECT_EQ(copy, (s16)((253 + 256) * 64 - 0x4000));
    EXPECT_EQ(kept, (s16)((253 + 256) * 64));
}

TEST_F(Flames, ALongRibbonWithManyWrapsStaysInsideItsBlock) {
    ParticleSystem* s = flamethrower_create(owner, 1, 255, 0);  // 24 slots: 23 elements, a block of 29 pairs
    ASSERT_NE(s, nullptr);
    std::vector<Vec3f> at;
    std::vector<u8> counters;
    for (s32 i = 0; i < 23; i++) {
        at.push_back({0, 0, (float)(23 - i) * 10});
        counters.push_back(i % 2 ? 0 : 200);  // every segment wraps one way or the other
    }
    fill(s, at, counters);
    DisplayListCommand list[256];
    DisplayListCommand* end = flamethrower_draw(s, list, 0);
    const s32 pairs = s->t.capacity + 5;
    const uintptr_t first = (uintptr_t)s->frameBlocks[0] + (game_frameParity == 0 ? pairs * 32 : 0);
    s32 loads = 0;
    for (const DisplayListCommand* c = list; c < end; c++) {
        if (c->w0 >> 24 != 0x01) continue;
        loads++;
        EXPECT_GE(c->w1, first);
        EXPECT_LE(c->w1 + 64, first + pairs * 32) << "a vertex load past the block";
    }
    EXPECT_GT(loads, 0);
}

TEST_F(Flames, StopMessagesEndTheFlameThrowerByCharacterOrId) {
    struct Case {
        const char* what;
        Character* ch;
        u8 id;
        bool stops;
    } cases[] = {
        {"the owner", owner, 40, true},
        {"another character with the owner's id", &characters[5], 40, true},
        {"another character and id", &characters[5], 41, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleSystem* s = flamethrower_create(owner, 4, 255, 0);
        ASSERT_NE(s, nullptr);
        u8 data[8] = {};
        memcpy(data, &c.ch, 4);
        data[4] = c.id;
        flamethrower_onMessage(s, data, FLAMETHROWER_MSG_STOP);
        EXPECT_EQ(s->behaviour == 0, c.stops);
        EXPECT_EQ((s->t.flags & FLAME_AT_NOZZLE) == 0, c.stops);
        EXPECT_EQ(flamethrower_state(s)->stateFlags & (FLAMETHROWER_STOPPING | FLAMETHROWER_HEAD_FADE),
                  c.stops ? FLAMETHROWER_STOPPING | FLAMETHROWER_HEAD_FADE : 0);
        object_kill(&s->head);
    }
    // A swap of the owner's record moves the flame to the other record with
    // that record's id, so a stop naming only the new id still reaches it.
    {
        ParticleSystem* s = flamethrower_create(owner, 4, 255, 0);
        ObjectSwapData swap = {owner, &characters[5], 40, 77};
        flamethrower_onMessage(s, &swap, OBJECT_MSG_SWAP_REFERENCES);
        EXPECT_EQ(flamethrower_state(s)->owner, &characters[5]);
        EXPECT_EQ(flamethrower_state(s)->ownerId, 77);
        u8 data[8] = {};
        data[4] = 77;
        flamethrower_onMessage(s, data, FLAMETHROWER_MSG_STOP);
        EXPECT_EQ(s->behaviour, 0);
        object_kill(&s->head);
    }
    // Stopped with one live element, it ends on its next motion step.
    ParticleSystem* s = flamethrower_create(owner, 4, 255, 0);
    fill(s, {{0, 0, 0}}, {0});
    flamethrower_stopNow(s);
    EXPECT_EQ(flamethrower_move(s, 0), 0);
}

// A default hit table of the test's own (the level's is cartridge data): every
// record empty but `index`, which takes `damage` and pushes by `push`, with no
// reaction (no impact hook, no animation), striking `radius` round its point.
struct TestHitTable {
    HitRecord records[HIT_DEFAULT_RECORDS];
    const HitRecord* saved;
    TestHitTable(s32 index, u8 damage, float push, u8 radius) {
        memset(records, 0, sizeof records);
        for (HitRecord& r : records) r.reactionCode = HIT_CODE_NO_REACTION;
        records[index].damage = damage;
        records[index].pushSpeed = push;
        records[index].strikeRadius = radius;
        saved = character_defaultHitTable;
        character_defaultHitTable = records;
    }
    ~TestHitTable() { character_defaultHitTable = saved; }
};

TEST_F(Flames, TheHitHookHitsThePlayerOnceAndCutsTheFlameThere) {
    TestHitTable table(6, 3, 7.5f, 0);
    Character* player = fx_fakeCharacter(0, 1, 1);
    player->posX = 0, player->posY = 0, player->posZ = 500;
    player->radius = 50, player->height = 100;
    player->health = 10;
    ParticleSystem* s = flamethrower_create(owner, 0, 255, 0);  // row 0 has the player hit hook
    ASSERT_NE(s, nullptr);
    fill(s, {{0, 0, 700}, {0, 10, 520}, {0, 0, 300}, {0, 0, 100}}, {0, 1, 2, 3});
    fx_calls.clear();
    EXPECT_EQ(flamethrower_hitPlayer(s), 1);
    // Hit record 6 (flags 0x60006) from the owner's slot at heading 0: the
    // record's damage and push on the player, the hit's stand-in from slot 3.
    EXPECT_EQ(player->health, 7);  // once
    EXPECT_EQ(player->speed, 7.5f);
    EXPECT_EQ(player->lastAttacker & 0x7F, 3);
    EXPECT_EQ(characters[CHARACTER_OVERFLOW_SLOT].relatedSlot, 4);
    EXPECT_EQ(characters[CHARACTER_OVERFLOW_SLOT].headingTarget, 0);
    // The player burns: one character fire of kind 11 on it.
    ObjectHeader* fire = object_lists.heads[CHARFIRE_LIST][CHARFIRE_KIND];
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->next, nullptr);
    EXPECT_EQ(((CharacterFire*)fire)->character, player);
    EXPECT_EQ(fire->ownerTag, 255);
    EXPECT_EQ(s->count, 3);  // the element behind the hit one is gone
    EXPECT_FLOAT_EQ(element(s, s->tail)->position.z, 520.0f);
}

// The swarm hook: a flyer of kinds 21-23 within the element's size plus 30
// falls as kind 24; kind 10 and flyers out of reach fly on; the owner's
// idle mode decides whether the flame burns at all.
TEST_F(Flames, TheSwarmHookDropsTheFlyersTheFlameReaches) {
  run([&] {
    swarm_resetAll();  // no model slot loaded
    CharacterBrain brain;
    memset(&brain, 0, sizeof brain);
    brain.idleMode = 1;
    owner->brain = &brain;
    ParticleSystem* s = flamethrower_create(owner, 5, 255, 0);  // row 5 has the swarm hook
    ASSERT_NE(s, nullptr);
    fill(s, {{0, 0, 300}, {0, 0, 100}}, {0, 1});  // size 10: reach sqrt(100 + 900)
    struct Case {
        s32 kind;
        float x;
        s32 after;
    } cases[] = {{21, 32.0f, 21}, {22, 31.0f, 24}, {23, 0.0f, 24}, {10, 0.0f, 10}};
    Flyer* flyers[4];
    for (s32 i = 0; i < 4; i++) {
        flyers[i] = (Flyer*)object_create(cases[i].kind, 0, sizeof(Flyer), 1, 255, 0);
        ASSERT_NE(flyers[i], nullptr);
        flyers[i]->x = cases[i].x, flyers[i]->y = 0.0f, flyers[i]->z = i == 2 ? 300.0f : 100.0f;
        flyers[i]->climb = 3.0f;
    }
    fx_calls.clear();
    EXPECT_EQ(flamethrower_burnSwarm(s), 1);
    for (s32 i = 0; i < 4; i++) EXPECT_EQ(flyers[i]->head.kind, cases[i].after) << i;
    EXPECT_EQ(flyers[1]->state, 5);
    EXPECT_EQ(flyers[1]->climb, 0.0f);
    EXPECT_EQ(flyers[1]->groundY, -20.0f);
    EXPECT_NE(swarm_slots[5].block, nullptr);  // the fallen flyers' model is loaded
    // Another mode clears the owner's flag 0x100 and ends the flame; no
    // behaviour record ends it too.
    brain.idleMode = 0;
    owner->flagsB = 0x101;
    EXPECT_EQ(flamethrower_burnSwarm(s), 0);
    EXPECT_EQ(owner->flagsB, 0x1u);
    owner->brain = nullptr;
    EXPECT_EQ(flamethrower_burnSwarm(s), 0);
  });
}

// ---- The flame jet.

FlameJetParams jetParams(Character* owner) {
    FlameJetParams p;
    memset(&p, 0, sizeof p);
    p.capacity = 15;
    p.owner = owner;
    p.ownerId = owner->id;
    p.joint = 1;
    const float end[3] = {100, 0, 0};
    memcpy(p.nozzleEnd, end, sizeof end);
    p.emissionRate = 1.0f;
    p.maxLength = 1000.0f;
    p.baseSize = 10.0f;
    p.hookCreate = p.hookDamage = p.hookKill = -1;
    p.hookSoundStart = p.hookSoundUpdate = p.hookSoundStop = -1;
    p.hookKeepGoing = -1;
    p.maxAlpha = 200;
    p.fadeStart = 0.5f;
    p.scrollSpeed = -100.0f;
    p.scrollRepeat = 2.0f;
    p.flags = FLAMEJET_CUT_AT_WALLS;
    return p;
}

FlameJetElement* jetElement(ParticleSystem* s, s32 slot) {
    return (FlameJetElement*)psys_element(s, slot, sizeof(FlameJetElement));
}

// Into -16384 .. 16383.
float wrap(float v) {
    while (v < -16384.0f) v += 32768.0f;
    while (v >= 16384.0f) v -= 32768.0f;
    return v;
}

void runJet(ParticleSystem* s, s32 frames) {
    for (s32 f = 0; f < frames; f++) {
        flamejet_move(s, 0);
        flamejet_emit(s, 0);
        flamejet_measure(s, 0);
    }
}

TEST_F(Flames, TheJetIsCutAtTheWallFadesToItsTipAndScrolls) {
    fx_setJointTranslation(owner, 1, 10, 48, 0);  // the nozzle level with the ray's start
    flame_useWorld(true, 300);  // 300 from the ray's start, 290 past the nozzle
    FlameJetParams p = jetParams(owner);
    ParticleSystem* s = flamethrower_createJet(0, &p, 255, 0);
    ASSERT_NE(s, nullptr);
    runJet(s, 10);
    FlameJetState* st = flamejet_state(s);
    EXPECT_FLOAT_EQ(st->length, 300.0f);  // the limit is the hit's distance
    EXPECT_NEAR(jetElement(s, s->tail)->position.x, 310.0f, 0.01f);
    // Scrolled in the 8 frames that had two elements or more.
    EXPECT_FLOAT_EQ(st->scroll, wrap(-16384.0f - 100.0f * 8));
    EXPECT_EQ(jetElement(s, s->tail)->alpha, 0);  // the tip
    // The elements within the fade start keep the full alpha.
    s32 slot = psys_ringPrevious(s, s->headSlot);
    float dist = 0.0f;
    for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
        const FlameJetElement* e = jetElement(s, slot);
        dist += e->segment;
        if (dist <= 0.5f * 300.0f) EXPECT_EQ(e->alpha, 200) << i;
        EXPECT_NEAR(e->texCoord, wrap(st->scroll + dist * 2.0f), 0.01f) << i;
    }
    // Without the wall it grows to its maximum length.
    flame_useWorld(false, 0.0f);
    runJet(s, 20);
    EXPECT_FLOAT_EQ(st->length, 1000.0f);
}

// Sparks by the rate at a frame time of 1: 2.5 a frame gives 2, 2 and 3 in
// three frames (the accumulator keeps 0.5, 1.0, 0.5); each a sprite particle
// of type 1 from the nozzle toward the spark point.
TEST_F(Flames, TheJetsSparksFlyFromTheNozzleTowardTheSparkPoint) {
    fx_setJointTranslation(owner, 1, 0, 48, 0);
    FlameJetParams p = jetParams(owner);
    p.spark.point[0] = 100.0f;
    p.spark.rateBase = 2.5f;
    p.spark.lifeBase = 20, p.spark.lifeRange = 5;
    p.spark.alphaBase = 100, p.spark.alphaRange = 50;
    p.spark.sizeBase = 3.0f;
    p.spark.speedBase = 0.5f;
    p.spark.liftBase = -0.5f;
    p.spark.fadeStart = 6, p.spark.fadeStep = 9;
    ParticleSystem* s = flamethrower_createJet(0, &p, 255, 0);
    ASSERT_NE(s, nullptr);
    runJet(s, 3);
    const std::string spark =
        "spark kind 82 sprite 40 preset 2203 life 20 alpha 100 colour 255/255 size 3 at 0 48 0 v 50 0 0 gravity -0.5 "
        "flags C207 fade 6 9 modes 6 8 hooks -1 -1 -1";
    EXPECT_EQ(sparks(), std::vector<std::string>(7, spark));
    // A spark point on the nozzle gives no direction: no sparks.
    fx_calls.clear();
    const size_t before = sparks().size();
    flamethrower_stopJet(owner);
    p.spark.point[0] = 0.0f;
    s = flamethrower_createJet(0, &p, 255, 0);
    ASSERT_NE(s, nullptr);
    runJet(s, 3);
    EXPECT_EQ(sparks().size(), before);
}

// The parameter ribbons (class 1) in list 0, newest first.
std::vector<ParticleSystem*> smokeRibbons() {
    std::vector<ParticleSystem*> out;
    for (ObjectHeader* h = object_lists.heads[0][PSYS_KIND]; h != nullptr; h = h->next)
        if (((ParticleSystem*)h)->t.psClass == RIBBON_CLASS) out.push_back((ParticleSystem*)h);
    return out;
}

// The flame thrower's smoke: ribbons made by the ribbon creator from the
// nozzle, whose colour word gives flags 0x28, texture 10, brightness 255 and
// alpha 0x82, drawn with the cutscene sparks' modes; they grow, drift and end
// with their timer.
TEST_F(Flames, TheFlameThrowersSmokeIsAParameterRibbon) {
    // Row 4: 2.14 elements a frame, smoke 0.15 per element: the first smoke in
    // the fourth frame (8 elements, 1.2).
    ParticleSystem* s = flamethrower_create(owner, 4, 255, 0);
    ASSERT_NE(s, nullptr);
    for (s32 f = 0; f < 4; f++) flamethrower_emit(s, 0);
    std::vector<ParticleSystem*> smoke = smokeRibbons();
    ASSERT_EQ(smoke.size(), 1u);
    ParticleSystem* r = smoke[0];
    EXPECT_EQ(r->t.flags, PSYS_TIMED);
    EXPECT_GE(r->t.timer, 17);
    EXPECT_LE(r->t.timer, 27);
    const RibbonParams* p = ribbon_params(r);
    EXPECT_EQ(p->flags, 0x28);
    EXPECT_EQ(p->texture, 10);
    EXPECT_EQ(p->brightness, 255);
    EXPECT_EQ(p->alpha, 0x82);
    EXPECT_EQ(p->motionStep, 1);
    EXPECT_EQ(p->fadeStep, 8);
    EXPECT_GE(p->halfWidth, 5.0f);
    EXPECT_LE(p->halfWidth, 10.0f);
    EXPECT_EQ(p->render.geometrySet, 1u);
    EXPECT_EQ(p->render.geometryClear, 0x160600u);
    EXPECT_EQ(p->render.combinePreset, 16);
    EXPECT_EQ(p->render.bitsB, 128u);
    EXPECT_EQ(p->render.bitsC, 32u);
    EXPECT_EQ(p->render.envMode, 9);
    // It lives through the object passes until its timer runs out.
    s32 timer = r->t.timer;
    for (s32 f = 0; f < 3; f++) psys_update(&r->head, nullptr);
    EXPECT_EQ(r->count, r->t.capacity - 1);
    for (s32 f = 3; f * 2 < timer + 2; f++) psys_update(&r->head, nullptr);
    EXPECT_TRUE(killed(&r->head));
}

// The jet's smoke: the half-word 2664 gives flags 0x68 and texture 10, the
// colour word the fade start (low half) and rate (high half).
TEST_F(Flames, TheJetsSmokeIsAParameterRibbonThatFadesByItsTimer) {
    fx_setJointTranslation(owner, 1, 0, 48, 0);
    FlameJetParams p = jetParams(owner);
    p.smoke.point[0] = 100.0f;
    p.smoke.rateBase = 1.5f;
    p.smoke.capacityBase = 4, p.smoke.capacityRange = 0;
    p.smoke.timerBase = 50, p.smoke.timerRange = 0;
    p.smoke.pBase = 4.0f;
    p.smoke.speedBase = 0.1f;
    p.smoke.qBase = 0.3f;
    p.smoke.a = 80, p.smoke.b = 0;
    p.smoke.colour = 0x000b0016;
    ParticleSystem* s = flamethrower_createJet(0, &p, 255, 0);
    ASSERT_NE(s, nullptr);
    runJet(s, 1);
    std::vector<ParticleSystem*> smoke = smokeRibbons();
    ASSERT_EQ(smoke.size(), 1u);
    ParticleSystem* r = smoke[0];
    EXPECT_EQ(r->t.flags, 0x15);
    EXPECT_EQ(r->t.timer, 50);
    EXPECT_EQ(r->t.capacity, 4);
    const RibbonParams* q = ribbon_params(r);
    EXPECT_EQ(q->flags, 0x68);
    EXPECT_EQ(q->texture, 10);
    EXPECT_EQ(q->alpha, 80);
    EXPECT_EQ(q->fadeStart, 0x16);
    EXPECT_EQ(q->fadeRate, 0x0b);
    EXPECT_FLOAT_EQ(q->halfWidth, 4.0f);
    EXPECT_FLOAT_EQ(q->gravity, 0.3f);
    EXPECT_FLOAT_EQ(q->xSpeed, 10.0f);  // (100, 0, 0) x 0.1
    EXPECT_EQ(q->render.geometrySet, 0x200005u);
    EXPECT_EQ(q->render.geometryClear, 0x1f0600u);
    EXPECT_EQ(q->render.combinePreset, 34);
    EXPECT_EQ(q->render.envMode, 7);
    // Below the fade start the alpha falls to timer x rate.
    r->t.timer = 5;
    ribbon_move(r, 0);
    EXPECT_EQ(ribbon_params(r)->alpha, 5 * 11);
}

TEST_F(Flames, AStopMessageKillsTheJetAtOnceAndItsLightGoes) {
    FlameJetParams p = jetParams(owner);
    p.flags |= FLAMEJET_LIGHT;
    ParticleSystem* s = flamethrower_createJet(0, &p, 255, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(flamejet_state(s)->light, nullptr);
    ObjectHeader* light = &flamejet_state(s)->light->head;
    runJet(s, 3);
    flamethrower_stopJet(owner);
    EXPECT_TRUE(killed(&s->head));
    EXPECT_TRUE(killed(light));
    EXPECT_EQ(flamejet_state(s)->light, nullptr);
}

TEST_F(Flames, TheJetsDamageHookBurnsAlongItsLength) {
    fx_setJointTranslation(owner, 1, 0, 48, 0);
    FlameJetParams p = jetParams(owner);
    p.flags = 0;
    p.hookDamage = 0;  // hit kind 28 every quarter of the length
    ParticleSystem* s = flamethrower_createJet(0, &p, 255, 0);
    ASSERT_NE(s, nullptr);
    runJet(s, 4);
    ASSERT_GT(flamejet_state(s)->length, 0.0f);
    // Record 28 strikes 4 round its point (radius 2 x 4 x the stand-in's 0.5).
    // One small target at each of 0, 1/4 .. 4/4 of the length along +x, and
    // one beyond: each attack strikes only its own.
    TestHitTable table(28, 1, 0.0f, 2);
    const float L = flamejet_state(s)->length;
    ASSERT_GT(L / 4, 12.0f);
    Character* targets[6];
    for (s32 i = 0; i < 6; i++) {
        targets[i] = fx_fakeCharacter(5 + i, (u8)(50 + i), 1);
        targets[i]->posX = L * i / 4 - (i == 4 ? 1.0f : 0.0f);  // the last attack's point is truncated
        targets[i]->posY = 48;
        targets[i]->health = 10;
        targets[i]->bodyRadius = 2;
        targets[i]->bodyHeight = 2;
    }
    flamejet_burnClose(s);
    for (s32 i = 0; i < 6; i++) EXPECT_EQ(targets[i]->health, i < 5 ? 9 : 10) << i;
    // The last attack's stand-in: record 28 from slot 3 at heading 0.
    const Character* stand = &characters[CHARACTER_OVERFLOW_SLOT];
    EXPECT_EQ(std::vector<s32>({stand->relatedSlot, stand->headingTarget, (s32)stand->posX, (s32)stand->posY}),
              std::vector<s32>({4, 0, (s32)L, 48}));
}

}  // namespace
