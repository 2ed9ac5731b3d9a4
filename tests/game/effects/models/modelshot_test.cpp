// The model shot's smoke trail: a disc every 70 units of path, the first at
// the start point, none while exactly 70 units are uncovered, each disc
// fainter by how long ago the shot passed; and a disc's swell and fade.
// The shot's firing, flight and the cutscene's key-following variant run
// against recorders of the trace, the rays, the hit and the spawn.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/ModelShot/modelshot.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/objects/partmodel.h"
#include "game/objects/weapons/shot.h"
#include "game/sound/sound_effects.h"
#include "game/flow/lifecycle.h"
#include "support/game_run.h"

namespace {
struct Disc {
    Vec3f at;
    u8 alpha;
    u32 flags;
    s32 update, builder;
};
std::vector<Disc> discs;
alignas(8) u8 discBlock[FXSPRITE_SIZE + 64];
}  // namespace

FxSprite* fxsprite_create(const FxSpriteTemplate* t, const QuadColours*, s32 update, s32, s32, s32 builder, s32,
                          s32, u32, s32, s32, s32) {
    discs.push_back({t->position, t->alpha, t->flags, update, builder});
    return (FxSprite*)discBlock;
}

namespace {
std::vector<std::string> shotCalls;
void shotLog(const char* fmt, ...) {
    char line[160];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    shotCalls.push_back(line);
}
float traceDistance = 0.0f;  // the trace's hit distance; 0: nothing hit
s32 traceResult = 1;
u8 rayKind = RAYHIT_NONE;  // what a flight step's ray meets
ModelParticleTemplate spawned;
bool refuseSpawn = false;
alignas(8) u8 particleBlock[PARTMODEL_SIZE + MODELSHOT_EXTRA_BYTES];
}  // namespace

s32 shot_trace(const RayHit*, RayHit* hit, const Vec3f* muzzle, const Vec3f* direction, float inverseSpeed,
               float maxTime, float* timeLeftOut, s32, const Vec3f*, const Vec3f*, u8* flagsInOut, s32 clearBits,
               Character*, s32, s32, s32, u32, s32) {
    memset(hit, 0, sizeof *hit);
    hit->origin = *muzzle;
    hit->direction = *direction;
    hit->distance = traceDistance;
    if (traceDistance > 0.0f) {
        *timeLeftOut = traceDistance * inverseSpeed;
    } else {
        *flagsInOut = (u8)(*flagsInOut & ~clearBits);
        *timeLeftOut = maxTime;
    }
    return traceResult;
}
s32 sound_playAt(s32 id, s32 volume, s32, s32, s32, s32, s32, s32, s32 near, s32 far) {
    shotLog("sound %d volume %d heard %d-%d", id, volume, near, far);
    return 7;
}
void sound_setPanFromPosition(s32 handle, s32 x, s32, s32) { shotLog("pan %d at %d", handle, x); }
ModelParticle* partmodel_spawnFromTemplate(const ModelParticleTemplate* t, u32, u32, const GroundHit*, u32 extra,
                                           s32, s32) {
    spawned = *t;
    shotLog("shot model %d motion %d extra %u", t->modelId, t->motionHandler, extra);
    if (refuseSpawn) return nullptr;
    memset(particleBlock, 0, sizeof particleBlock);
    ModelParticle* p = (ModelParticle*)particleBlock;
    p->t = *t;
    p->head.ownerTag = 255;
    p->head.list = 1;
    return p;
}
s32 character_raycast(Character*, RayHit* hit, s32, s32, float ox, float, float, float, float, float, float length,
                      s32, s32, s32, u32) {
    memset(hit, 0, sizeof *hit);
    if (rayKind == RAYHIT_NONE) return RAYHIT_NONE;
    hit->kind = rayKind;
    hit->point = {ox + length * 0.5f, 0.0f, 0.0f};
    return rayKind;
}
s32 fxutil_weaponHitCharacter(Character*, Character*, const Vec3f* at, const Vec3f*, const RayHit*, s32 flags,
                              const Vec3f*, s32, s32) {
    shotLog("hit at %g attack %d", at->x, flags);
    return 1;
}
ModelParticle* burst_modelParticlesScaled(const Vec3f* at, s32, s32, float, float, float, float) {
    shotLog("burst at %g", at->x);
    return nullptr;
}
void fxutil_flashLightA(const Vec3f* at, s32, s32) { shotLog("flash at %g", at->x); }

namespace {

ModelShotData* shotData() { return (ModelShotData*)((ModelParticle*)particleBlock)->extra; }

class ModelShotFlight : public ::testing::Test {
protected:
    void SetUp() override {
        shotCalls.clear();
        discs.clear();
        traceDistance = 0.0f;
        traceResult = 1;
        rayKind = RAYHIT_NONE;
        refuseSpawn = false;
        game_frameTime = 1.0f;
    }
    // The weapons' model shot: 54 units a time unit, the sound given.
    void fire(const Vec3f& direction, u8 impactAtEnd, u8 hitCharacters, s32 sound) {
        const Vec3f start = {100.0f, 0.0f, 0.0f};
        fx_spawnAimedModelParticles(&start, &direction, nullptr, nullptr, 54.000004f, 0.018518517f, 300.0f, 0, nullptr,
                                    nullptr, 1, impactAtEnd, hitCharacters, 0, 26, 1, sound, 0, 255, 1);
    }
};

TEST_F(ModelShotFlight, FiringSpawnsModel47AlongTheUnitDirectionOrNothing) {
    fire({0.0f, 0.0f, 0.0f}, 1, 1, 807);
    EXPECT_TRUE(shotCalls.empty());  // no direction: no sound, no shot
    traceResult = 0;
    fire({2.0f, 0.0f, 0.0f}, 1, 1, 807);
    EXPECT_TRUE(shotCalls.empty());

    traceResult = 1;
    traceDistance = 540.0f;
    fire({2.0f, 0.0f, 0.0f}, 0, 1, 807);
    EXPECT_EQ(shotCalls, (std::vector<std::string>{"sound 807 volume 18000 heard 1000-2000",
                                                   "shot model 47 motion 19 extra 180"}));
    EXPECT_EQ(spawned.soundWord, 7u);
    EXPECT_EQ(spawned.flags, 0x120u);
    EXPECT_FLOAT_EQ(spawned.velocity[0], 54.000004f);
    const ModelShotData* d = shotData();
    EXPECT_NEAR(d->timeLeft, 10.0f, 1e-4f);
    // A hit further than 150 always bursts, even where the caller asked none.
    EXPECT_EQ(d->flags, MODELSHOT_IMPACT | MODELSHOT_HIT_CHARACTERS);
    EXPECT_FLOAT_EQ(d->discStep.x, 70.0f);
    EXPECT_FLOAT_EQ(d->nextDisc.x, 100.0f);
    EXPECT_FLOAT_EQ(d->side1.x * 1.0f, 0.0f);  // across the flight

    // Nothing hit: it flies its longest time, with no burst at the end.
    shotCalls.clear();
    traceDistance = 0.0f;
    fire({0.0f, 0.0f, 1.0f}, 1, 0, 0);
    EXPECT_EQ(shotCalls, (std::vector<std::string>{"shot model 47 motion 19 extra 180"}));
    EXPECT_EQ(shotData()->timeLeft, 300.0f);
    EXPECT_EQ(shotData()->flags, 0);
    EXPECT_EQ(spawned.soundWord, 0u);
}

TEST_F(ModelShotFlight, TheShotFliesItsTimeAndBurstsWhereItEnds) {
    traceDistance = 135.0f;  // 2.5 time units at 54
    fire({1.0f, 0.0f, 0.0f}, 1, 1, 0);
    ModelParticle* p = (ModelParticle*)particleBlock;
    shotCalls.clear();
    EXPECT_EQ(modelshot_fly(p), 1);
    EXPECT_EQ(modelshot_fly(p), 1);
    EXPECT_EQ(modelshot_fly(p), 0);  // the last half step
    EXPECT_NEAR(p->t.position[0], 235.0f, 1e-3f);
    EXPECT_EQ(shotCalls, (std::vector<std::string>{"burst at 235", "flash at 235"}));
    // Discs at the start and every 70 units behind the shot.
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_FLOAT_EQ(discs[0].at.x, 100.0f);
}

TEST_F(ModelShotFlight, ACharacterOnTheWayEndsTheShotAtOnce) {
    traceDistance = 1000.0f;
    for (u8 impact : {0, 1}) {
        fire({1.0f, 0.0f, 0.0f}, impact, 1, 0);
        shotData()->flags = (u8)(impact ? MODELSHOT_IMPACT | MODELSHOT_HIT_CHARACTERS : MODELSHOT_HIT_CHARACTERS);
        ModelParticle* p = (ModelParticle*)particleBlock;
        rayKind = RAYHIT_BODY;
        shotCalls.clear();
        EXPECT_EQ(modelshot_fly(p), 0);
        std::vector<std::string> want = {"hit at 127 attack 26"};
        if (impact) want.insert(want.end(), {"burst at 127", "flash at 127"});
        EXPECT_EQ(shotCalls, want) << (int)impact;
        rayKind = RAYHIT_NONE;
    }
}

TEST_F(ModelShotFlight, TheCutsceneShotFollowsItsKeyAndLaysDiscsTwentyApart) {
    float key[6] = {0.0f, 10.0f, 0.0f, 5.0f, 90.0f, 0.0f};
    ModelParticle* p = modelshot_spawnForCutscene(key, 40, 3, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(spawned.life, 40);
    EXPECT_EQ(spawned.flags, 0x980u);
    EXPECT_EQ(spawned.rotation[1], 90.0f);
    // A key that stays lays nothing.
    EXPECT_EQ(modelshot_followKey(p), 1);
    EXPECT_TRUE(discs.empty());
    // A jump of 100 units: discs every 20 units from the last point while
    // more than one spacing is left.
    key[2] = 100.0f;
    key[4] = 45.0f;
    EXPECT_EQ(modelshot_followKey(p), 1);
    EXPECT_EQ(p->t.position[2], 100.0f);
    EXPECT_EQ(p->t.rotation[1], 45.0f);
    ASSERT_EQ(discs.size(), 4u);
    for (size_t i = 0; i < discs.size(); i++) EXPECT_FLOAT_EQ(discs[i].at.z, 20.0f * i) << i;
}

TEST(ModelShot, TheTrailLaysADiscEverySeventyUnits) {
    discs.clear();
    ModelShotData d;
    memset(&d, 0, sizeof d);
    const float timePerUnit = 1.0f / 54.0f;
    d.ageStep = 70.0f * timePerUnit;
    d.discStep = {70.0f, 0.0f, 0.0f};
    d.nextDisc = {5.0f, 6.0f, 7.0f};
    d.side1 = {0, 1, 0};
    // Exactly 70 units uncovered: no disc yet.
    modelshot_layTrail(&d, 70.0f, 70.0f * timePerUnit, 255, 1);
    EXPECT_TRUE(discs.empty());
    modelshot_layTrail(&d, 0.0f, 0.0f, 255, 1);
    EXPECT_TRUE(discs.empty());
    // A little more: the first disc, at the start point.
    modelshot_layTrail(&d, 1.0f, timePerUnit, 255, 1);
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_EQ(discs[0].at.x, 5.0f);
    EXPECT_EQ(discs[0].at.z, 7.0f);
    EXPECT_EQ(discs[0].update, TRAILPUFF_UPDATE);
    EXPECT_EQ(discs[0].builder, TRAILPUFF_BUILDER);
    EXPECT_EQ(discs[0].flags, 0x00CC0008u);
    // The shot passed the start 71 units ago: L = 27 - 71/54.
    EXPECT_EQ(discs[0].alpha, (u8)(s32)((27.0f - 71.0f / 54.0f) * 6.4814816f));
    const TrailDiscData* puff = (const TrailDiscData*)((FxSprite*)discBlock)->extra;
    EXPECT_EQ(puff->side1.y, 1.0f);
    EXPECT_FLOAT_EQ(puff->phase, 4.712389f);
    // A long frame of 300 units: four more discs, 70 apart.
    modelshot_layTrail(&d, 300.0f, 300.0f * timePerUnit, 255, 1);
    ASSERT_EQ(discs.size(), 5u);
    for (size_t i = 1; i < discs.size(); i++) {
        EXPECT_FLOAT_EQ(discs[i].at.x, 5.0f + 70.0f * i) << i;
        // Discs laid later in the row were passed more recently: fainter ones first.
        if (i > 1) EXPECT_GT(discs[i].alpha, discs[i - 1].alpha) << i;
    }
    // The row's first disc lies where the shot was 301 - 70 units of path ago.
    EXPECT_EQ(discs[1].alpha, (u8)(s32)((27.0f - 301.0f / 54.0f) * 6.4814816f));
    EXPECT_NEAR(d.trailDistance, 371.0f - 350.0f, 1e-3f);
}

TEST(ModelShot, ADiscSwellsFromNothingAndFadesOut) {
    alignas(8) static u8 block[FXSPRITE_SIZE + 64];
    FxSprite* s = (FxSprite*)block;
    memset(block, 0, sizeof block);
    TrailDiscData* d = (TrailDiscData*)s->extra;
    d->life = 27.0f;
    d->phase = 4.712389f;
    d->phaseRate = 0.467f;
    d->baseSize = 8.318f;
    d->sizeSwing = 8.318f;
    game_frameTime = 1.0f;
    EXPECT_EQ(trailpuff_update(s), 1);
    EXPECT_NEAR(s->t.alpha, 175, 1);
    EXPECT_NEAR(s->t.halfWidth, 0.0f, 1e-4f);
    EXPECT_EQ(s->t.halfWidth, s->t.halfHeight);
    EXPECT_FLOAT_EQ(d->life, 26.0f);
    EXPECT_GT(trailpuff_update(s), 0);
    EXPECT_GT(s->t.halfWidth, 0.0f);
    d->life = 0.5f;
    EXPECT_EQ(trailpuff_update(s), 0);
}

}  // namespace
