// Blood: the kinds of characters, the sprays of hits and deaths, the
// segment streams, the drip emitters and the bleeding task, with the
// services they call recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "effect_fakes.h"
#include "game/Effects/Blood/blood.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/particles/particle_presets.h"
#include "game/objects/fxpresets.h"
#include "game/objects/spritefx.h"
#include "game/objects/spritespray.h"
#include "game/objects/weapons/projectile_launch.h"
#include "game/objects/weapons/weapon_fire.h"
#include "port.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/GroundSlam/groundslam.h"
#include "game/Effects/TwinBarrel/twinbarrel.h"
#include "game/Effects/JointBand/jointband.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/objects/weapons/explosion.h"
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "game/objects/burst_model.h"
#include "game/objects/partmodel.h"
#include "support/effect_harness.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/light_effect.h"
#include "game/particles/lighting.h"
#include "game/particles/particle_marks.h"
#include "port_heap_hooks.h"
#include "game/objects/quad.h"
#include "game/particles/particle.h"
#include "game/core/heap.h"

// ---- Recorders of this file's services ----

// Kept: the test's map is a floor only: the splashes' rays (up to level) meet
// no surface, and the scattered marks search from 300 below the point, under
// the floor, so the real routines would make nothing to read.
void burst_quadSpritesOnSurfaces(const BurstQuadParams* q, s32 ownerTag, s32 list) {
    fx_log("quad splashes %d+%d pitch %d+%d distance %g picker %d owner %d list %d", (int)q->countMin,
           (int)q->countRange, (int)q->pitchMin, (int)q->pitchRange, q->maxDistance, (int)q->picker, (int)ownerTag,
           (int)list);
}
void dbobj_scatterOnGround(const Vec3f* c, GroundHit*, s32 count, s32 hook, float ceiling, float radius, s32 a,
                           s32 b) {
    fx_log("scatter %d hook %d ceiling %g radius %g style %d owner %d", (int)count, (int)hook, ceiling - c->y, radius,
           (int)a, (int)b);
}
// Kept: the second style's drops and burst are left out (their data is not
// given) and make nothing; these show that the blood reaches them.
void altblood_spawnDrops(const Vec3f*, const GroundHit*, s32, s32) { fx_log("second style drops"); }
void altblood_spawnBurst(const Vec3f*, const Vec3f*, const Vec3f*, s32, s32, s32, s32, s32) {
    fx_log("second style burst");
}
// Kept: the two flat-piece presets are left out (their data is not given)
// and make nothing; these show which one the bleeding reaches.
void* partmodel_spawnPresetA(const Vec3f*, const Vec3f*, float, float, float, const Vec3f*, float, float, float, s32,
                             s32, s32, s32, s32, s32, s32) {
    fx_log("flat piece A");
    return nullptr;
}
void* partmodel_spawnPresetB(const Vec3f*, const Vec3f*, float, float, float, const Vec3f*, float, float, float, s32,
                             s32, s32, s32, s32, s32, s32) {
    fx_log("flat piece B");
    return nullptr;
}

namespace {

std::vector<std::string> calls_starting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : fx_calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

s32 live_objects(s32 kind) {
    s32 n = 0;
    for (s32 list = 0; list < 2; list++)
        for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
    return n;
}

// Every object made, of any kind.
s32 objects() {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind = 0; kind < OBJECT_KIND_COUNT; kind++)
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
    return n;
}

// The model particles of model `id` made.
s32 modelParticles(s32 id) {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PARTMODEL_KIND, PARTMODEL_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                n += ((const ModelParticle*)o)->t.modelId == id;
    return n;
}

void modelLoaded(s32 id) { ASSERT_TRUE(fx_modelLoaded(id)); }

// The chunks of a spray (model particles of the chunk message hook), as
// "chunks N speed S pitch P timed T draw D kind72 K age A owner O list L model M"
// read from the first made: its speed and its pitch in byte units (up
// negative, as the game's), its age word after the spray's message 69.
std::string chunks() {
    std::vector<const ModelParticle*> made;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PARTMODEL_KIND, PARTMODEL_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                if (((const ModelParticle*)o)->t.handlerSet == BLOOD_CHUNK_HOOK) made.push_back((const ModelParticle*)o);
    if (made.empty()) return "no chunks";
    const ModelParticle* m = made.back();
    const float* v = m->t.velocity;
    const float across = sqrtf(v[0] * v[0] + v[2] * v[2]);
    s32 age;
    memcpy(&age, m->extra, 4);
    char text[160];
    snprintf(text, sizeof text, "chunks %d speed %g pitch %d timed %d draw %d kind72 %d age %d owner %d list %d model %d",
             (int)made.size(), roundf(sqrtf(across * across + v[1] * v[1]) * 1000.0f) / 1000.0f,
             (int)lroundf(-atan2f(v[1], across) * 128.0f / 3.14159265f), (m->t.flags & PARTMODEL_LIFE_TIMER) ? 1 : 0,
             (int)m->t.drawHook, m->head.kind == PARTMODEL_KIND_LATE ? 1 : 0, (int)age, (int)m->head.ownerTag,
             (int)m->head.list, (int)m->t.modelId);
    return text;
}

// The sprite-table particle of a shot's spray: material `n`'s fixed sprite.
bool shotParticle(s32 n) {
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PARTICLE_KIND, PARTICLE_KIND_TYPE1, PARTICLE_KIND_TYPE2})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                const Particle* p = (const Particle*)o;
                if (p->t.renderPreset == 0x4403 && p->t.sprite == particle_materials[n].fixedSprite) return true;
            }
    return false;
}

// The white timed light of a spark flash.
bool sparkFlash() {
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][LIGHT_KIND]; o != nullptr; o = o->next) {
            const Light* l = ((const LightEffect*)o)->light;
            if (l->red == 255 && l->green == 255 && l->blue == 255) return true;
        }
    return false;
}

// The effect sprites made, of every sprite kind.
std::vector<const FxSprite*> sprites() {
    std::vector<const FxSprite*> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {FXSPRITE_KIND, FXSPRITE_KIND_LATE, FXSPRITE_KIND_SORTED, FXSPRITE_KIND_EXTRA})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                out.push_back((const FxSprite*)o);
    return out;
}

// The sprite particles made (the drops).
s32 particles() {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PARTICLE_KIND, PARTICLE_KIND_TYPE1, PARTICLE_KIND_TYPE2})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
    return n;
}

// The quads made (the ground marks).
std::vector<const Quad*> quads() {
    std::vector<const Quad*> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {QUAD_KIND, QUAD_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                out.push_back((const Quad*)o);
    return out;
}

struct BloodTest : ::testing::Test {
    void SetUp() override {
        fx_resetWorld();
        fakes = EffectFakes();
        fx_useFloor(0.0f);
        lighting_state.lightList = nullptr;  // an earlier test's lights lay in the old heap
        partmodel_resetModels();             // and its models
        // Every chunk model of the blood kinds and the chunk bursts', held.
        bool held[PARTMODEL_MODELS] = {};
        for (s32 k = 0; k < BLOOD_KINDS; k++)
            for (s32 i = 0; i < bloodChunkCounts[k]; i++) held[BloodChunkLists[k][i]] = true;
        for (s32 id : {57, 101, 226}) held[id] = true;
        for (s32 id = 0; id < PARTMODEL_MODELS; id++)
            if (held[id]) modelLoaded(id);
        game_multiplayer = 0;
        game_currentMap = 1;
    }
    Character* character(u8 kind, u8 id = 7) {
        Character* ch = fx_fakeCharacter(3, id, 40);
        ch->kind = kind;
        ch->health = 3;
        ch->scaleX = ch->scaleY = 1.0f;
        ch->posY = 100.0f;
        return ch;
    }
};

}  // namespace

TEST_F(BloodTest, CharacterKindsMapToTheirBloodKindsAndKind99BleedsNothing) {
    const struct { u8 kind; s32 blood; } cases[] = {
        {0, 0}, {4, 0}, {5, BLOOD_NONE}, {16, 13}, {17, 1}, {22, 4}, {52, 11}, {59, 1}, {71, 10}, {90, 2},
        {128, 3}, {145, 13}, {150, 7}, {154, 19}, {156, 5}, {157, 6}, {159, 9}, {160, 8}, {171, 18}, {176, 14},
        {177, 15}, {178, 17}, {180, 16}, {181, BLOOD_NONE}, {255, BLOOD_NONE},
    };
    for (const auto& c : cases) {
        Character ch;
        memset(&ch, 0, sizeof ch);
        ch.kind = c.kind;
        EXPECT_EQ(blood_kindForCharacter(&ch), c.blood) << (int)c.kind;
    }
    int bleeding = 0;
    for (s8 k : CharacterBloodKindTable) bleeding += k != BLOOD_NONE;
    EXPECT_EQ(bleeding, 181 - 143);
    EXPECT_EQ(blood_kindForCharacter(nullptr), BLOOD_NONE);
    EXPECT_FLOAT_EQ(blood_getPower(), 1.0f);

    // No routine makes anything for a kind that bleeds nothing.
    Character* none = character(255);
    blood_sprayFromCharacter(none, 1, 1, 1, 1, 0, 255, 1);
    blood_bleedFromCharacter(none, 255, 1);
    blood_spray(none, none);
    EXPECT_EQ(blood_startBleeding(none, none, 100, 255, 1), nullptr);
    EXPECT_EQ(blood_startSprayEmitter(none, 255, 1), nullptr);
    EXPECT_TRUE(fx_calls.empty()) << (fx_calls.empty() ? std::string() : fx_calls[0]);
    EXPECT_TRUE(fx_presetSystems().empty());
    EXPECT_TRUE(sprites().empty());
    EXPECT_EQ(particles(), 0);
    EXPECT_TRUE(quads().empty());
}

TEST_F(BloodTest, AHitCharacterSpraysChunksSplashesScatterAndDropsByItsKind) {
    // Blood kind 1 (character kind 17): its 8 chunks with their ageing block,
    // the kind's model in the block (draw hook 1), then the splashes, 20
    // scattered marks (18 + 2) and the small chunk burst.
    Character* ch = character(17);
    std::vector<u32> ints(1 + 8 * 4, 0);  // the chunks' count and their four draws each
    ints.push_back(2);                     // the scattered marks' count
    fx_random_ints(ints);
    blood_sprayFromCharacter(ch, 1, 1, 1, 1, 0, 9, 1);
    // The chunks: pitch -64 + 0, speed 13 + 0 (the scripted draws are spent),
    // timed, late, aged once by the spray's own message (4 - 1).
    EXPECT_EQ(chunks(), "chunks 8 speed 13 pitch -64 timed 1 draw 1 kind72 1 age 3 owner 9 list 1 model 2");
    EXPECT_EQ(fx_calls, (std::vector<std::string>{
        "quad splashes 12+3 pitch -64+69 distance 998 picker 0 owner 9 list 1",
        "scatter 20 hook 0 ceiling -300 radius 300 style 0 owner 9",
    }));
    // The small chunk burst: 8 + 0..4 of model 57 (the scripted draws are spent: 8).
    EXPECT_EQ(modelParticles(57), 8);
    // Blood kind 4 loses two chunks unless the character is of kind 22, two
    // more with fewerChunks; kind 13 flies steeper; kind 15 drops the second
    // style; kinds 16 and 17 make chunks only.
    const struct { u8 kind; s32 fewer; const char* first; const char* last; bool smallChunks; } cases[] = {
        {22, 0, "chunks 8 ", "scatter", true},
        {136, 0, "chunks 6 ", "scatter", true},
        {136, 1, "chunks 4 ", "scatter", true},
        {16, 0, "chunks 7 speed 15 pitch -46", "scatter", true},
        {177, 0, "chunks 8 ", "second style drops", false},
        {180, 0, "chunks 9 ", nullptr, false},  // chunks only
    };
    for (const auto& c : cases) {
        fx_calls.clear();
        object_resetLists(0);
        Character* k = character(c.kind);
        blood_sprayFromCharacter(k, 1, 1, 1, 1, c.fewer, 255, 1);
        const std::string made = chunks();
        EXPECT_EQ(made.compare(0, strlen(c.first), c.first), 0) << made;
        if (c.last == nullptr) {
            EXPECT_TRUE(fx_calls.empty()) << (int)c.kind;
        } else {
            ASSERT_FALSE(fx_calls.empty()) << (int)c.kind;
            EXPECT_EQ(fx_calls.back().compare(0, strlen(c.last), c.last), 0) << fx_calls.back();
        }
        EXPECT_EQ(modelParticles(57) != 0, c.smallChunks) << (int)c.kind;
    }
}

TEST_F(BloodTest, ADyingCharacterBleedsOntoTheGroundAndBecomesACorpseUnlessOutsideTheWorld) {
    enum : u8 { CORPSE_STATE = 3 };  // the character's kind mode once a corpse
    Character* ch = character(0, 12);
    ch->posX = 19600.0f;  // beyond the world's bounds
    blood_bleedFromCharacter(ch, 255, 0);
    EXPECT_NE(ch->kindMode, CORPSE_STATE);
    EXPECT_EQ(chunks(), "no chunks");
    EXPECT_TRUE(sprites().empty());

    fx_calls.clear();
    ch->posX = 0.0f;
    // The chunks' and the small burst's counts and their 8 pieces' four draws
    // each, then the splat's alpha, blend, life, sprite, mirror, turn, then preset B.
    std::vector<u32> ints(2 * (1 + 8 * 4), 0);
    ints.insert(ints.end(), {0, 0, 0, 0, 0, 0, 1});
    fx_random_ints(ints);
    fx_random_floats({0, 0, 0, 0, 0, 0, 0});
    blood_bleedFromCharacter(ch, 255, 0);
    // The chunk list without its first two models, the small burst (of model 57), the
    // splat (life 203 + 32, timed, growing by hook 26) on the found floor, a
    // flat piece, the corpse.
    const std::string made = chunks();
    EXPECT_EQ(made.compare(0, 9, "chunks 8 "), 0) << made;
    EXPECT_EQ(made.substr(made.size() - 9), " model 58") << made;
    const std::vector<const FxSprite*> splats = sprites();
    ASSERT_EQ(splats.size(), 1u);
    EXPECT_EQ(std::vector<s32>({splats[0]->t.spriteId, splats[0]->t.life, (s32)splats[0]->t.flags,
                                splats[0]->secondHandler}),
              std::vector<s32>({58, 235, 1, 26}));
    EXPECT_GE(modelParticles(57), 8);
    EXPECT_EQ(calls_starting("flat piece B").size(), 1u);
    EXPECT_EQ(ch->kindMode, CORPSE_STATE);

    // Ground style 2: chunks, no marks, still a corpse.
    fx_calls.clear();
    object_resetLists(0);
    Character* other = character(180, 13);
    blood_bleedFromCharacter(other, 255, 0);
    EXPECT_EQ(modelParticles(57), 0);  // no small chunks
    EXPECT_TRUE(sprites().empty());
    EXPECT_EQ(other->kindMode, CORPSE_STATE);
}

TEST_F(BloodTest, AShotBurstsByTheKindOfTheCharacterItHits) {
    const float a[3] = {0, 100, 0}, b[3] = {0, 100, 50};
    enum Made { NOTHING, SHOT_0, SHOT_1, SPARK_FLASH, SECOND_STYLE, CHUNKS };
    const struct { u8 kind; u8 guard; std::vector<u32> ints; Made made; } cases[] = {
        {0, 0, {}, SHOT_0},
        {0, 5, {}, NOTHING},                      // guarding: nothing
        {173, 5, {}, SHOT_1},
        {40, 0, {0}, SPARK_FLASH},
        {40, 0, {1}, NOTHING},
        {66, 0, {4}, SPARK_FLASH},
        {66, 0, {1}, NOTHING},
        {90, 0, {}, SECOND_STYLE},
        {90, 255, {32}, SECOND_STYLE},
        {90, 255, {1}, NOTHING},
        {91, 0, {}, CHUNKS},  // 8 chunks of model 226 and a spark flash
    };
    for (const auto& c : cases) {
        fx_calls.clear();
        object_resetLists(0);
        fx_random_reset();
        fx_random_ints(c.ints);
        Character* ch = character(c.kind);
        ch->guardTimer = c.guard;
        blood_spawnBurst(ch, a, b, nullptr, 255, 1);
        switch (c.made) {
        case NOTHING:
            EXPECT_EQ(objects(), 0) << (int)c.kind;
            EXPECT_TRUE(fx_calls.empty()) << (int)c.kind;
            break;
        case SHOT_0:
        case SHOT_1: EXPECT_TRUE(shotParticle(c.made == SHOT_0 ? 0 : 1)) << (int)c.kind; break;
        case SPARK_FLASH: EXPECT_TRUE(sparkFlash()) << (int)c.kind; break;
        case SECOND_STYLE: EXPECT_EQ(fx_calls, std::vector<std::string>{"second style burst"}) << (int)c.kind; break;
        case CHUNKS:
            EXPECT_EQ(modelParticles(226), 8);
            EXPECT_TRUE(sparkFlash());
            break;
        }
    }
    // No joint matrices, culled everywhere or no health: nothing.
    object_resetLists(0);
    Character* ch = character(0);
    ch->hiddenInViews = 0x0F;
    blood_spawnBurst(ch, a, b, nullptr, 255, 1);
    EXPECT_EQ(objects(), 0);
    // Without a character the shot burst itself; with equal points and no
    // direction there is no frame and nothing is made.
    blood_spawnBurst(nullptr, a, a, nullptr, 255, 1);
    EXPECT_EQ(objects(), 0);
    blood_spawnBurst(nullptr, a, b, nullptr, 255, 1);
    EXPECT_TRUE(shotParticle(0));
}

TEST_F(BloodTest, ASegmentStreamRunsFromTheJointsPointsAndAnIndexPastTheTableDoesNothing) {
    Character* ch = character(0);
    for (s32 bad : {27, -1, 1000}) blood_sprayAlongSegment(ch, bad, 255, 1);
    EXPECT_TRUE(fx_calls.empty());
    EXPECT_TRUE(fx_presetSystems().empty());
    // Segment 1 on joint 8: from (37, 0, 0) to (70, 0, 0) beside the joint at
    // (100, 200, 300); no prop below, so 3 bursts (3 + 0) and 10 drops.
    fx_setJointTranslation(ch, 8, 100, 200, 300);
    fx_random_ints({0});
    blood_sprayAlongSegment(ch, 1, 255, 1);
    EXPECT_EQ(fx_presetSystems().size(), 3u);
    EXPECT_EQ(particles(), 10);
}

TEST_F(BloodTest, ADripEmitterFollowsItsJointAndASecondDripEndsTheFirst) {
    Character* ch = character(0, 21);
    Emitter* first = blood_startDrip(ch, 0, 255, 1, 0.5f);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->p.lifetime, 300);
    EXPECT_EQ(first->p.flags & (EMITTER_AT_JOINT | EMITTER_TIMED), EMITTER_AT_JOINT);
    EXPECT_EQ(first->p.spawnKind, 6);
    EXPECT_EQ(first->p.emitterClass, 5);
    Emitter* second = blood_startDrip(ch, 90, 255, 1, 0.5f);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->p.flags & EMITTER_TIMED, EMITTER_TIMED);
    // The first was ended by message 17; the second is the one drip left.
    EXPECT_EQ(live_objects(EMITTER_KIND), 1);
    EXPECT_EQ(first->head.kind, OBJECT_KIND_KILLED);
    // The spray emitter carries the second-style picker; style 2 sprays nothing.
    Emitter* spray = blood_startSprayEmitter(character(90, 22), 255, 1);
    ASSERT_NE(spray, nullptr);
    EXPECT_EQ(spray->extra[0], 1);
    EXPECT_EQ(blood_startSprayEmitter(character(180, 23), 255, 1), nullptr);
}

TEST_F(BloodTest, BleedingKeepsAtMostElevenDripsAndEndsThemWithItsCharacter) {
    Character* ch = character(0, 30);
    // A source of kind 83 bleeds as blood kind 4: sprite 176.
    Character source;
    memset(&source, 0, sizeof source);
    source.kind = 83;
    TimedTask* task = blood_startBleeding(ch, &source, -1, 255, 1);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->flags & TASK_FLAG_COUNTDOWN, 0);
    BleedTaskData* d = (BleedTaskData*)task->data;
    // Owed drips beyond the free slots: eleven are made, the rest stay owed.
    d->accumulator = 20.0f;
    game_frameTime = 0.0f;
    bleed_update(task);
    EXPECT_EQ(d->activeCount, BLEED_SLOTS);
    s32 drips = 0;
    for (const FxSprite* f : sprites()) drips += f->t.spriteId == 176;
    EXPECT_EQ(drips, BLEED_SLOTS);
    EXPECT_FLOAT_EQ(d->accumulator, 9.0f);
    for (const BleedSlot& s : d->slots) EXPECT_NE(s.drip, nullptr);
    bleed_update(task);  // full: nothing more
    EXPECT_EQ((s32)sprites().size(), BLEED_SLOTS);

    // Refused sprites still use up what is owed and leave their slots empty.
    // A second bleeding on the character ends the first and its drips.
    TimedTask* again = blood_startBleeding(ch, nullptr, 200, 255, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(task->kind, OBJECT_KIND_KILLED);
    EXPECT_TRUE(sprites().empty());
    BleedTaskData* e = (BleedTaskData*)again->data;
    e->accumulator = 3.5f;
    const u32 largest = heap_largestSize;
    heap_largestSize = 0;  // the heap refuses what may be refused
    bleed_update(again);
    heap_largestSize = largest;
    EXPECT_TRUE(sprites().empty());
    EXPECT_EQ(e->activeCount, 0);
    EXPECT_FLOAT_EQ(e->accumulator, 0.5f);

    // The character's slot taken by another: the task ends itself, even an
    // endless one.
    TimedTask* endless = blood_startBleeding(ch, nullptr, -1, 255, 1);
    ASSERT_NE(endless, nullptr);
    ch->id = 31;
    bleed_update(endless);
    EXPECT_LT(endless->timer, 0);
    EXPECT_EQ(endless->flags & TASK_FLAG_COUNTDOWN, TASK_FLAG_COUNTDOWN);
}

TEST_F(BloodTest, AFallingDripMarksTheGroundWhereItLandsOnlyWhenItMarks) {
    FxSprite* s = (FxSprite*)object_create(FXSPRITE_KIND, 1, FXSPRITE_SIZE + BLEED_DRIP_DATA_SIZE, 1, 255, 1);
    ASSERT_NE(s, nullptr);
    BleedDripData* x = (BleedDripData*)s->extra;
    game_frameTime = 1.0f;
    for (u8 marks : {0, 1}) {
        fx_calls.clear();
        memset(x, 0, sizeof *x);
        x->marksGround = marks;
        x->gravity = -10.0f;
        s->t.position = {0, 12, 0};
        s->t.halfHeight = 5.0f;
        s->t.alpha = 200;
        fx_random_ints({0});
        // Falls from 12 to 7: its foot from 7 to 2, above the floor.
        EXPECT_EQ(drip_fall(s), 1);
        // Then below it: a mark where it lands, and it ends.
        EXPECT_EQ(drip_fall(s), marks ? 0 : 1);
        // The mark: material 0's quad of the drip's alpha, 1.7 x the drip's
        // 17.5 wide, for 100 ticks, at the floor + 5.
        const std::vector<const Quad*> made = quads();
        ASSERT_EQ(made.size(), marks ? 1u : 0u);
        if (marks) {
            EXPECT_EQ(std::vector<s32>({made[0]->t.alpha, made[0]->t.life, made[0]->t.flags & QUAD_TIMED}),
                      std::vector<s32>({200, 100, QUAD_TIMED}));
            object_kill((ObjectHeader*)made[0]);
        }
    }
    // The fade over the last 32 ticks.
    s->t.life = 20;
    s->t.alpha = 255;
    drip_fadeOut(s);
    EXPECT_EQ(s->t.alpha, 160);
}

// The cutscene's splat lies on the ground found within 1000 below the point,
// 10 above it, with the sizes of the splat under a bleeding character; no
// ground within reach, no splat.
TEST_F(BloodTest, TheCutscenesSplatLiesOnTheGroundWithin1000Below) {
    const struct {
        float y;
        bool splat;
    } cases[] = {{50.0f, true}, {999.0f, true}, {1001.0f, false}, {-5.0f, false}};
    for (const auto& c : cases) {
        fx_calls.clear();
        fx_random_reset();
        fx_random_ints({100, 100, 55, 1});
        const float at[3] = {10.0f, c.y, 20.0f};
        object_resetLists(0);
        blood_splatBelow(at, 9);
        const std::vector<const FxSprite*> made = sprites();
        if (!c.splat) {
            EXPECT_TRUE(made.empty()) << c.y;
            continue;
        }
        // Life 70 + 55 mod 56 = 125, shown 32 ticks longer; sprite 58 + (1 & 3); growing by hook 26.
        ASSERT_EQ(made.size(), 1u) << c.y;
        EXPECT_EQ(std::vector<s32>({made[0]->t.spriteId, made[0]->t.life, (s32)made[0]->t.flags,
                                    made[0]->secondHandler, made[0]->head.ownerTag, made[0]->head.list}),
                  std::vector<s32>({59, 157, 1, 26, 9, 1}))
            << c.y;
    }
}
