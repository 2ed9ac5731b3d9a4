// Model-particle bursts (counts, draw order, the slot walk, empty lists),
// the timed grow-fade and pulse particles, sprite sprays with their landing
// hook, and ground decals' states and draw cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/Effects/PresetBurst/burst.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/core/objsprite.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/objects/burst_model.h"
#include "game/objects/curve.h"
#include "game/objects/partmodel.h"
#include "game/objects/spritespray.h"
#include "game/particles/particle.h"
#include "game/core/object.h"
#include "partmodel_fakes.h"
#include "support/effect_harness.h"

namespace {

// These two entries replace the game's sprite image table while a World is alive, so decals and
// sprites get the same image data on each run. The landing test also points a sprite record
// straight at entry 0.
const SpriteInfo g_images[2] = {{0x100, 4, 0, 32, 16, 0, 2}, {0x101, 1, 0, 8, 8, 5, 1}};

// Each test builds one of these first, for an empty world with a floor, no loaded particle models
// and a frame of exactly one tick. The member initialiser takes the old image table before the
// constructor body replaces it, and the destructor puts it back so the next test does not inherit
// this one's table. The world reset must come before the floor, whose collision map lies in the
// game heap.
struct World {
    const SpriteInfo* saved = spriteImageTable;
    World() {
        fx_resetWorld();
        partmodel_useFloor();
        partmodel_resetModels();
        pmfakes = PartModelFakes();
        game_frameTime = 1.0f;
        game_frameTicks = 1;
        spriteImageTable = g_images;
    }
    ~World() { spriteImageTable = saved; }
};

// Gathers model particles of both kinds from both object lists, so a test sees a piece whichever
// list or kind it was spawned with and can then check those fields itself.
std::vector<ModelParticle*> particles() {
    std::vector<ModelParticle*> out;
    for (s32 list = 0; list < 2; list++)
        for (s32 kind : {PARTMODEL_KIND, PARTMODEL_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                out.push_back((ModelParticle*)o);
    return out;
}
// Counts the objects of one kind over both lists. A killed object no longer has its kind, so it
// should not be counted.
s32 count(s32 kind) {
    s32 n = 0;
    for (s32 list = 0; list < 2; list++)
        for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
    return n;
}

// Builds burst parameters with as little chance in them as possible: every field not set here is
// zero, so a life of 30 with no range must come out as exactly 30. The origin lies 50 above the
// floor at y = 0.
BurstModelParams listParams(s32 countMin, s32 countRange) {
    BurstModelParams b;
    memset(&b, 0, sizeof b);
    b.countMin = countMin, b.countRange = countRange;
    b.origin[1] = 50.0f;
    b.yawRange = 255;
    b.speedMin = 10.0f;
    b.lifeMin = 30;
    b.sizeMin = 1.0f;
    return b;
}

// Checks the number of pieces and also the sequence of random draws, with r for an integer and f
// for a float. The count takes the first draw: 5 with a range of 3 gives 5 mod 4 = 1, so 2 + 1 = 3
// pieces. A range of -1 would make the divisor 0, so the minimum of 4 is used as it stands, yet
// the draw is still taken.
TEST(Bursts, ListBurstsSpawnTheDrawnCountInTheirDrawOrder) {
    struct Case {
        const char* what;
        s32 countMin, countRange, models;
        u32 countDraw;
        s32 pieces;
        std::string order;
    } cases[] = {
        {"three of 2..5", 2, 3, 2, 5, 3, "r" + std::string(3 * 1, 'X')},
        {"count 0", 0, 0, 2, 7, 0, "r"},
        {"range -1: no divisor", 4, -1, 2, 9, 4, "r" + std::string(4, 'X')},
        {"an empty list: no pieces", 2, 0, 0, 0, 0, "r" + std::string(2, 'E')},
    };
    // A piece with no model to pick makes the same draws as a full one except for the last float.
    // The count is still honoured for an empty list, so two pieces' worth of draws are used up
    // though nothing is spawned.
    const std::string piece = "rrfffffffrrf", empty = "rrfffffffrr";
    const s32 models[2] = {3, 9};
    const float scales[2] = {1.0f, 2.0f};
    for (const Case& c : cases) {
        World w;
        fx_random_ints({c.countDraw});
        BurstModelParams b = listParams(c.countMin, c.countRange);
        burst_modelParticlesFromList(&b, models, scales, c.models, 0.0f, 0, 255, 1);
        EXPECT_EQ((s32)particles().size(), c.pieces) << c.what;
        std::string want;
        // Expands the short form of the table: X stands for one spawned piece's draws, E for one
        // refused piece's, and other letters stand for themselves.
        for (char ch : c.order) want += ch == 'X' ? piece : ch == 'E' ? empty : std::string(1, ch);
        EXPECT_EQ(fx_random_order(), want) << c.what;
        for (ModelParticle* p : particles()) {
            EXPECT_EQ(p->t.flags, 0x29E8u);
            EXPECT_EQ(p->t.motionHandler, 8);
            EXPECT_EQ(p->t.life, 30);
            EXPECT_EQ(p->head.list, 1);
        }
    }
}

// Three models and three pieces mean each model must appear exactly once. The scripted integers
// are one for the count and then four per piece, the fourth being the skip, which puts the skips
// at entries 4, 8 and 12 of the list.
TEST(Bursts, CountedBurstsUseEachModelOnceWalkingPastUsedSlots) {
    World w;
    BurstModelCountedParams b;
    memset(&b, 0, sizeof b);
    b.base = listParams(5, 0);  // clamped to the three models
    b.groundChance = 0.5f;
    b.groundParam = 6;
    const s32 models[3] = {10, 11, 12};
    const float scales[3] = {1.0f, 1.0f, 1.0f};
    // Skips: 2 (the last slot), then 1 of the two left (slot 1, past slot 0), then 0.
    fx_random_ints({0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0});
    // The ninth float is the first piece's ground draw. At 0.9 it is not below the ground chance
    // of 0.5, so that piece alone goes without the ground test.
    fx_random_floats({0, 0, 0, 0, 0, 0, 0, 0, 0.9f});
    const u8 extra[4] = {1, 2, 3, 4};
    burst_modelParticlesCounted(&b, models, scales, 3, 0.0f, extra, 4, 3, 1, 0, nullptr, 1, 0, 255, 0);
    std::vector<ModelParticle*> ps = particles();
    ASSERT_EQ(ps.size(), 3u);
    std::vector<s32> ids;
    // Indexed by model id, the highest being 12, so that a piece can be found by its model
    // whatever its place in the object list.
    ModelParticle* byModel[13] = {};
    for (ModelParticle* p : ps) {
        ids.push_back(p->t.modelId);
        byModel[p->t.modelId] = p;
        EXPECT_EQ(p->head.kind, PARTMODEL_KIND_LATE);
        EXPECT_EQ(memcmp(p->extra, extra, 4), 0);
        EXPECT_EQ(p->t.handlerSet, 3);
    }
    // Sorted because only the set of models matters here; a model used twice would show up as a
    // repeated id and a missing one.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<s32>{10, 11, 12}));
    // The first piece (model 12) drew 0.9 for the ground: no ground test;
    // the others land with row 6.
    ASSERT_NE(byModel[12], nullptr);
    EXPECT_EQ(byModel[12]->t.motionHandler, 8);
    EXPECT_EQ(byModel[12]->t.flags & PARTMODEL_GROUND_TEST, 0u);
    ASSERT_NE(byModel[10], nullptr);
    EXPECT_EQ(byModel[10]->t.motionHandler, 13);
    EXPECT_EQ(byModel[10]->t.groundHandler, 6);
}

TEST(Bursts, ColouredBurstsThrowThreeToTenRisingPiecesOfModel4) {
    // The count is the draw's low three bits plus 3: 0 gives the least, 3, and 7 the most, 10. A
    // draw of 13 gives (13 & 7) + 3 = 8, which shows that the higher bits are dropped.
    for (u32 draw : {0u, 7u, 13u}) {
        World w;
        fx_random_ints({draw});
        burst_colouredModelParticles(255, 1, 0.0f, 100.0f, 0.0f);
        std::vector<ModelParticle*> ps = particles();
        EXPECT_EQ((s32)ps.size(), (s32)(draw & 7) + 3);
        for (ModelParticle* p : ps) {
            EXPECT_EQ(p->t.modelId, 4);
            EXPECT_GT(p->t.velocity[1], 0.0f);
        }
        EXPECT_EQ(count(5), 1);  // the glow sprite
    }
}

TEST(Bursts, TheGrowFadeParticleGrowsWithTheRootOfTimeAndDiesPastItsDuration) {
    World w;
    const Vec3f at = {0, 100, 0};
    // A duration of 0 is refused with a null result, so callers must be ready for no particle.
    EXPECT_EQ(burst_modelParticlesScaled(&at, 255, 0, 0.0f, 1.0f, 255.0f, 0.0f), nullptr);
    ModelParticle* p = burst_modelParticlesScaled(&at, 255, 0, 10.0f, 3.0f, 200.0f, 0.0f);
    // The last argument is a fixed height: given as 2, it leaves only the width growing and holds
    // the first spin at 0. With 0, as for the other particle, both width and height grow.
    ModelParticle* flat = burst_modelParticlesScaled(&at, 255, 0, 10.0f, 3.0f, 200.0f, 2.0f);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(p->t.alpha, 200);
    EXPECT_FLOAT_EQ(flat->t.spin[0], 0.0f);
    // The first update applies an elapsed time of 0, so five updates reach 4 and the width is 3 x
    // sqrt(4) = 6.
    for (s32 i = 0; i < 5; i++) {
        partmodel_update(&p->head, nullptr);
        partmodel_update(&flat->head, nullptr);
    }
    EXPECT_FLOAT_EQ(p->t.width, 6.0f);  // elapsed 4: 2 x growth
    EXPECT_FLOAT_EQ(p->t.height, 6.0f);
    EXPECT_FLOAT_EQ(flat->t.width, 6.0f);
    EXPECT_FLOAT_EQ(flat->t.height, 2.0f);
    // Five more updates reach an elapsed time of 9, still inside the duration of 10, so the
    // particle must be alive. The next one applies 10, where the alpha has fallen to 0 and the
    // particle ends.
    for (s32 i = 0; i < 5; i++) partmodel_update(&p->head, nullptr);
    EXPECT_EQ(p->head.kind, PARTMODEL_KIND);
    partmodel_update(&p->head, nullptr);  // elapsed 10 -> 11
    EXPECT_EQ(p->t.alpha, 0);
    EXPECT_NE(p->head.kind, PARTMODEL_KIND);
}

TEST(Bursts, ThePulsingParticlePeaksHalfwayAndShrinksToNothing) {
    World w;
    const Vec3f at = {0, 100, 0};
    ModelParticle* p = burst_pulsingModelParticle(&at, 255, 0, 4.0f, 8.0f, 200.0f);
    ASSERT_NE(p, nullptr);
    // As in the grow-fade test, the third update applies an elapsed time of 2, half of the
    // duration of 4, so the width stands at its peak of 8. The alpha may fall one short of 200
    // through rounding.
    for (s32 i = 0; i < 3; i++) partmodel_update(&p->head, nullptr);
    EXPECT_NEAR(p->t.width, 8.0f, 1e-4);
    EXPECT_GE(p->t.alpha, 199);
    partmodel_update(&p->head, nullptr);
    EXPECT_NE(p->head.kind, PARTMODEL_KIND);
}

TEST(SpriteSpray, ThrowsFourOuterSpritesEachFrameAndEndsOnceItsTimerIsBelowZero) {
    World w;
    spritespray_create(0, 0, 10, 20, 30, 512, 100, 256, 0, 300, 400, 0, 0, 0, 255, 0);
    // The pointer is taken before the update, because the spray ends during it and can no longer
    // be found under its own kind afterwards.
    ObjectHeader* spray = object_lists.heads[0][SPRITESPRAY_KIND];
    ASSERT_NE(spray, nullptr);
    object_updatePassA();
    EXPECT_EQ(count(5), 4);
    EXPECT_NE(spray->kind, SPRITESPRAY_KIND);  // timer 0: one frame
    ObjSpriteExtended* s = (ObjSpriteExtended*)object_lists.heads[0][5];
    // The spray stands at y = 20 and its sprites start one unit above that, while the floor they
    // carry, in the low half of the texture word read as a signed number, is 20 itself.
    EXPECT_EQ(s->pos[1], 21);
    EXPECT_EQ((s16)(s->textureWord & 0xFFFF), 20);  // its floor
    EXPECT_EQ(s->width, 400);
    EXPECT_EQ(s->life, 400);
    EXPECT_EQ(s->accY, -160);
}

TEST(SpriteSpray, ALandingSpriteEndsAndInMode0MayLeaveADecalAndASound) {
    World w;
    SpriteRecord r;
    memset(&r, 0, sizeof r);
    r.image = &g_images[0];
    // At y = 5 the sprite is already below the 10 in hookLow, so a single call of the hook is
    // enough to count as a landing.
    r.pos[1] = 5;
    r.hookLow = 10;
    r.hookHigh = 50;
    r.scaleX = r.scaleY = 60;
    r.life = 100;
    r.frameHook = SPRITEHOOK_PULSE;
    ObjectHeader* s = objsprite_createExtended(&r, 0, 0, -1, 255, 0);
    fx_random_ints({0, 3});
    // The listener shares the sprite's x and y, so the distance is exactly 1250 and the volume
    // share is (2000 - 1250) / (2000 - 500) = 0.5. Half of 5000 is logged as 2499 after rounding
    // down.
    fx_setListener(0, 5, 1250, 0.0f);  // halfway between the near (500) and far (2000) limits
    // Calling the hook directly keeps the sprite's ordinary motion out of the result, so the
    // change in width from 60 to 56 is the hook's own work.
    spritehook_pulse(s);
    EXPECT_EQ(((ObjSpriteExtended*)s)->life, 0);
    EXPECT_EQ(((ObjSpriteExtended*)s)->width, 56);
    EXPECT_EQ(count(CURVE_KIND), 1);
    EXPECT_EQ(fx_soundsStarted(), std::vector<std::string>{"sound 112 vol 2499 pan 64 cents 0 fx 0"});  // half the 5000
}

TEST(GroundDecals, CountDownFadeAndEndTwoFramesAfterZero) {
    World w;
    GroundDecal* d = curve_create(3, 0, 0, CURVE_FLAT_SQUARE, 0, 0, 255, 0);
    ASSERT_NE(d, nullptr);
    // Starting from 3, three updates count down to 0. The fourth jumps to -3 and the fifth steps
    // to -2, so the decal outlives its zero by two frames; the update after the loop removes it.
    const s16 states[] = {2, 1, 0, -3, -2};
    for (s16 want : states) {
        curve_update(&d->head, nullptr);
        EXPECT_EQ(d->state, want);
    }
    curve_update(&d->head, nullptr);
    EXPECT_NE(d->head.kind, CURVE_KIND);
    // The animation's end ends a decal with flag bit 2 while ticks are left.
    GroundDecal* e = curve_create(100, 0, 1, CURVE_END_WITH_ANIMATION, 256, 1, 255, 0);
    EXPECT_EQ(e->head.kind, CURVE_KIND_LATE);
    curve_update(&e->head, nullptr);
    // One update is enough to move this decal to its ending state, although it was created with
    // 100 ticks.
    EXPECT_EQ(e->state, CURVE_ENDING);
}

// The order of the draw calls matters: the first decal sets the texture and modes, and the second
// may leave them out only because it follows with the same image. The second is left with two
// commands, the last drawing its two triangles.
TEST(GroundDecals, RepeatsOfOneImageEmitTheTextureAndModesOnce) {
    World w;
    GroundDecal* a = curve_create(100, 0, 0, CURVE_FLAT_SQUARE, 0, 0, 255, 0);
    GroundDecal* b = curve_create(100, 0, 0, CURVE_FLAT_SQUARE, 0, 0, 255, 0);
    GroundDecal* dim = curve_create(1, 0, 0, CURVE_FLAT_SQUARE, 0, 0, 255, 0);
    DisplayListCommand list[256];
    DisplayListCommand* at = curve_drawBegin(list, CURVE_KIND, 0, 0);
    DisplayListCommand* first = curve_draw(at, &a->head, 0);
    DisplayListCommand* second = curve_draw(first, &b->head, 0);
    // Getting the same pointer back means that no command was written. The decal was created with
    // one tick, so it is in state 1 without any update.
    EXPECT_EQ(curve_draw(second, &dim->head, 0), second);  // state 1 is never drawn
    std::vector<std::string> two = dl_read_effect(first, second);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1], "TRI2 0 1 2 / 0 2 3");
    // Reading starts at the pointer drawBegin returned, so whatever it wrote itself is not counted
    // as the first decal's.
    std::vector<std::string> one = dl_read_effect(at, first);
    EXPECT_NE(std::find(one.begin(), one.end(), "COMBINE FCFFB3FF FF64FE7F"), one.end());
    EXPECT_GT(one.size(), two.size());
}

// Row 4 of the scatter table: a grey sprite thrown up and out along the
// piece angle, its image picked by word 0 (only 0 and 1).
TEST(ScatterSpriteRows, Row4ThrowsAGreySpriteAlongThePieceAngle) {
    World w;
    const Vec3f centre = {10.5f, 20.0f, 30.0f};
    const struct {
        uintptr_t word;
        u32 texture;  // 0: no sprite
    } cases[] = {{0, 0x4BD}, {1, 0x4C0}, {2, 0}, {0xFFFFFFFF, 0}};
    for (const auto& c : cases) {
        // Resetting for each case empties the object lists, so the head of list 1 can only be this
        // case's sprite. The reset also drops the collision map, hence the new floor.
        fx_resetWorld();
        partmodel_useFloor();
        // elevation 7 - 63, gravity 10 - 130, fade 6 + 2, scales 250 + 450
        fx_random_ints({7, 10, 2, 450});
        fx_random_floats({1.0f});
        // A one-piece ring at angle 64 (+x) with radius 0.
        scatter_ring(64, 0, 1, 4, &centre, 0.0f, 0.0f, (void*)c.word, 0, 9);
        ObjSpriteExtended* s = (ObjSpriteExtended*)object_lists.heads[1][5];
        if (c.texture == 0) {
            EXPECT_EQ(s, nullptr) << c.word;
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(fx_random_order(), "rfrrr");
        EXPECT_EQ(s->anim->texture, c.texture);
        EXPECT_EQ(s->anim->width, 16);
        EXPECT_EQ(s->header.ownerTag, 9);
        EXPECT_EQ(s->pos[0], 10);
        // The x of 10.5 is split into a whole 10 and a fraction in 256ths, 0.5 x 256 = 128.
        EXPECT_EQ(s->fracX, 128);
        EXPECT_EQ(s->pos[1], 20);
        // v = 801 + 503 = 1304 at an elevation of -56 byte units (upward).
        const double e = -56 * M_PI / 128;
        EXPECT_NEAR(s->velX, 1304 * std::cos(e), 1.0);
        EXPECT_NEAR(s->velZ, 0, 1.0);
        EXPECT_NEAR(s->velY, -1304 * std::sin(e), 1.0);
        EXPECT_EQ(s->accY, -120);
        EXPECT_EQ(s->fade, 8);
        EXPECT_EQ(s->width, 700);
        EXPECT_EQ(s->height, 700);
        EXPECT_EQ(s->life, 200);
        EXPECT_EQ(s->update, -1);
        EXPECT_EQ(s->prim[0], 128);
        EXPECT_EQ(s->prim[2], 128);
        EXPECT_EQ(s->prim[3], 255);
    }
}

// Row 12 reads the sprite parameter set that column 3 of the burst preset
// names, and the picker, ground and list from the burst's data block.
TEST(ScatterSpriteRows, Row12SpawnsASpriteParticleFromThePresetsSpriteSet) {
    World w;
    BurstSpriteSet sets[2];
    memset(sets, 0, sizeof sets);
    BurstSpriteSet& p = sets[1];  // preset 1 names set 1
    // The base is a signed 16-bit number: 0xFFD8 is 65496, and 65496 - 65536 = -40. The scripted
    // draw of 4 makes the pitch -36.
    p.pitchBase = 0xFFD8, p.pitchRange = 10;  // -40..-30
    p.speedBase = 5.0f, p.speedRange = 2.0f;
    p.lifeBase = 30, p.lifeRange = 20;
    p.alphaBase = 100, p.alphaRange = 50;
    p.sizeBase = 80.0f, p.sizeRange = 40.0f;
    p.gravityBase = -0.5f, p.gravityRange = 0.2f;
    p.chance = 0.3f;
    BurstSpriteSets = sets;
    BurstSpriteSetCount = 2;
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    BurstData data = {&ground, 1, 3};
    const Vec3f point = {1.0f, 2.0f, 3.0f};
    // The sprite particles in list 1, the list the data block names.
    auto sprites = [] {
        std::vector<Particle*> out;
        for (ObjectHeader* o = object_lists.heads[1][PARTICLE_KIND_TYPE1]; o != nullptr; o = o->next)
            out.push_back((Particle*)o);
        return out;
    };
    // The two values lie on either side of the test against the set's chance of 0.3. It is a
    // strict less-than, so 0.3 itself already selects hook 34.
    for (float chance : {0.2f, 0.3f}) {
        // Clears the draws recorded so far, so that the order checked below begins with this
        // spawn.
        fx_random_reset();
        const std::vector<Particle*> before = sprites();
        // Integers and floats are scripted apart, and the order string checks how they interleave.
        // Speed is 5 + 2 x 0.5 = 6, gravity -0.5 + 0.2 x 0.5 = -0.4 and size 80 + 40 x 0.25 = 90;
        // life is 30 + 7 and alpha 100 + 9.
        fx_random_floats({0.5f, 0.5f, 0.25f, chance});  // speed, gravity, size, hook flag
        fx_random_ints({4, 7, 9});                      // pitch, life, alpha
        EXPECT_EQ(ScatterSpawnerTable[12](2, 0, 64, &point, &point, 0.0f, 0.0f, 0, &data, 1, 9), 1);
        std::vector<Particle*> made;
        // The world is not reset between the two passes, so the sprite of the first pass may still
        // be listed; only those absent from the earlier snapshot are new.
        for (Particle* q : sprites())
            if (std::find(before.begin(), before.end(), q) == before.end()) made.push_back(q);
        ASSERT_EQ(made.size(), 1u);
        const Particle* sp = made[0];
        EXPECT_EQ(fx_random_order().compare(0, 7, "frrrfff"), 0) << fx_random_order();  // then the sprite's own
        const Vec3f& v = sp->t.velocity;
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 6.0, 1e-3);
        EXPECT_NEAR(v.y, 6.0 * std::sin(36 * M_PI / 128), 1e-3);  // pitch -36: upward
        EXPECT_GT(v.x, 0.0f);                                        // yaw 64: along +x
        EXPECT_NEAR(v.z, 0.0f, 1e-3);
        EXPECT_EQ(sp->t.life, 37 + 18);  // a sprite lives 18 ticks past its given life
        EXPECT_EQ(sp->t.alpha, 109);
        EXPECT_NEAR(sp->t.gravity, -0.4f, 1e-5);
        EXPECT_NEAR(sp->t.sizeX, 90.0f, 1e-4);
        EXPECT_EQ(sp->t.behaviourHook, chance < 0.3f ? 33 : 34);  // 33 lands, 34 does not
        EXPECT_TRUE(sp->t.sprite == 17 || sp->t.sprite == 147) << (int)sp->t.sprite;  // picker 3
        EXPECT_EQ(memcmp(&sp->ground, &ground, sizeof ground), 0);
        EXPECT_EQ(sp->head.ownerTag, 9);
    }
    // No sprite (and the layout goes on) for a preset without a set, a set
    // past the table, a picker outside the material tables or no data block.
    BurstData badPicker = {&ground, 1, 13};
    const struct {
        BurstData* data;
        s32 preset, setCount;
    } refused[] = {{&data, 4, 2}, {&data, 1, 1}, {&data, 6, 2}, {&badPicker, 1, 2}, {nullptr, 1, 2}};
    for (const auto& r : refused) {
        const size_t before = sprites().size();
        // Set for each row because the second row lowers it to 1. Set 1 is then out of range
        // although the array still holds it, so the count alone sets the limit.
        BurstSpriteSetCount = r.setCount;
        // A refused spawn returns the same 1 as a successful one, so the result does not tell the
        // caller whether a sprite was made.
        EXPECT_EQ(ScatterSpawnerTable[12](2, 0, 64, &point, &point, 0.0f, 0.0f, 0, r.data, r.preset, 9), 1);
        EXPECT_EQ(sprites().size(), before) << r.preset << " " << r.setCount;
    }
    // The sets are a local array, so the global pointer must be cleared before the test returns or
    // later code would read a dead stack frame.
    BurstSpriteSets = nullptr;
    BurstSpriteSetCount = 0;
}

}  // namespace
