// The model shot's smoke trail: a disc every 70 units of path, the first at
// the start point, none while exactly 70 units are uncovered, each disc
// fainter by how long ago the shot passed; and a disc's swell and fade.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/ModelShot/modelshot.h"
#include "game/Effects/fxsprite.h"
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
