// The canned effect presets: the origin points written before each handler,
// what a few rows leave behind through the real spawners (the particles,
// lights and sounds they make), and the rows that spawn nothing.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "behaviour_fakes.h"
#include "game/Effects/light_effect.h"
#include "game/Effects/Light/light.h"
#include "game/characters/character_effect_presets.h"
#include "game/core/object.h"
#include "game/objects/partmodel.h"
#include "game/particles/light_record.h"
#include "game/particles/lighting.h"
#include "game/player/player_state.h"
#include "game/sound/sound_effects.h"

using namespace behaviour_test;

namespace {

// The particle models the rows use (the spurt's 27, the shot debris' 52 and
// 77), as loaded: one tiny display list each.
u32 modelList[2] = {0xDF000000u, 0};
ParticleModelRef modelRefs[3];
alignas(8) u8 playerBlock[PLAYER_RECORD_SIZE];  // the view shakes read player 0
alignas(8) u8 jointMatrices[64 * 30];

std::vector<ModelParticle*> particles(u16 model) {
    std::vector<ModelParticle*> out;
    for (ObjectHeader* o = object_lists.heads[1][PARTMODEL_KIND]; o != nullptr; o = o->next)
        if (((ModelParticle*)o)->t.modelId == model) out.push_back((ModelParticle*)o);
    return out;
}

std::vector<std::string> lights() {
    std::vector<std::string> out;
    for (Light* l = lighting_state.lightList; l != nullptr; l = l->next)
        out.push_back(std::to_string(l->x) + " " + std::to_string(l->y) + " " + std::to_string(l->z));
    return out;
}

// Every object alive, light lit and sound asked for.
s32 everything() {
    s32 n = (s32)lights().size() + sound_requestCount;
    for (s32 list = 0; list < 2; list++)
        for (s32 k = 0; k < OBJECT_KIND_COUNT; k++)
            for (ObjectHeader* o = object_lists.heads[list][k]; o != nullptr; o = o->next) n++;
    return n;
}

struct PresetsFixture : ::testing::Test, Fixture {
    void SetUp() override {
        setUp();
        memset(&character_effectOrigin, 0, sizeof character_effectOrigin);
        character_hitMask = 0;
        sound_reset();
        memset(sound_listeners, 0, sizeof sound_listeners);  // every listener at the origin
        lighting_state.lightList = nullptr;
        partmodel_resetModels();
        const u16 ids[3] = {27, 52, 77};
        for (s32 i = 0; i < 3; i++) {
            memset(&modelRefs[i], 0, sizeof modelRefs[i]);
            modelRefs[i].block = modelList;
            modelRefs[i].modelId = ids[i];
            modelRefs[i].next = i < 2 ? &modelRefs[i + 1] : nullptr;
            modelRefs[i].prev = i > 0 ? &modelRefs[i - 1] : nullptr;
            partmodel_modelUseCount[ids[i]] = 1;
        }
        partmodel_listHead = &modelRefs[0];
        partmodel_listTail = &modelRefs[2];
        memset(playerBlock, 0, sizeof playerBlock);
        playerRecords = playerBlock;
    }
    void TearDown() override {
        partmodel_resetModels();
        lighting_state.lightList = nullptr;
        playerRecords = nullptr;
        tearDown();
    }
    Character* at(s32 slot, float x, float y, float z) {
        Character* ch = &characters[slot];
        ch->classId = 2;
        ch->posX = x, ch->posY = y, ch->posZ = z;
        ch->prevX = x - 10.0f, ch->prevY = y, ch->prevZ = z;
        return ch;
    }
};

TEST_F(PresetsFixture, AnIndexPastTheTableSpawnsNothingAndLeavesThePoints) {
    Character* ch = at(5, 100.0f, 0.0f, 0.0f);
    character_effectOrigin.previous[0] = 7.0f;
    character_effectOrigin.impact[0] = 8.0f;
    character_spawnEffectPreset(ch, 15, nullptr);
    character_spawnEffectPreset(ch, -1, nullptr);
    EXPECT_EQ(everything(), 0);
    EXPECT_EQ(character_effectOrigin.previous[0], 7.0f);
    EXPECT_EQ(character_effectOrigin.impact[0], 8.0f);
}

// Row 10 bleeds each character whose bit the hit mask holds: slot 0 has
// joints to bleed from, slot 3 none.
TEST_F(PresetsFixture, TheHitMaskBleedsEachCaughtSlot) {
    Character* ch = at(5, 100.0f, 0.0f, 0.0f);
    for (s32 slot : {0, 3}) at(slot, 0.0f, 0.0f, 0.0f)->health = 3;
    characters[0].joints = jointMatrices;
    character_lastImpactPoint[0] = 140.0f;
    character_spawnEffectPreset(ch, 10, nullptr);
    EXPECT_EQ(everything(), 0) << "nobody caught";
    character_hitMask = 1u << 3;
    character_spawnEffectPreset(ch, 10, nullptr);
    EXPECT_EQ(everything(), 0) << "slot 3 has nothing to bleed from";
    character_hitMask = (1u << 3) | (1u << 0);
    character_spawnEffectPreset(ch, 10, nullptr);
    EXPECT_GT(everything(), 0) << "slot 0 bleeds";
}

// Each row with its own fresh state: the character at (100, 20, -30), its
// previous point 10 behind in x, the last impact at (140, 25, -30).
TEST_F(PresetsFixture, RowsHandTheirValuesToTheSpawners) {
    auto run = [&](s32 row, const s32* params) {
        SetUp();
        Character* ch = at(5, 100.0f, 20.0f, -30.0f);
        character_lastImpactPoint[0] = 140.0f;
        character_lastImpactPoint[1] = 25.0f;
        character_lastImpactPoint[2] = -30.0f;
        character_spawnEffectPreset(ch, row, params);
    };
    const double degrees = 180.0 / M_PI;
    onCart([&] {
        // Row 0: three blood drops of model 27 within 151.5 of the character,
        // living 90 ticks, sized 0.388 and up to 0.243 more.
        run(0, nullptr);
        std::vector<ModelParticle*> drops = particles(27);
        ASSERT_EQ(drops.size(), 3u);
        for (ModelParticle* p : drops) {
            float dx = p->t.position[0] - 100.0f, dy = p->t.position[1] - 20.0f, dz = p->t.position[2] + 30.0f;
            EXPECT_LE(sqrtf(dx * dx + dy * dy + dz * dz), 151.5f);
            EXPECT_EQ(p->t.life, 90);
            EXPECT_GE(p->t.width, 0.388f);
            EXPECT_LE(p->t.width, 0.388f + 0.243f);
        }
        // Row 4: a plain shot impact at the character, along the impact point
        // less the previous point (50, 5, 0): the piece left stuck (model 52)
        // is turned that way.
        run(4, nullptr);
        std::vector<ModelParticle*> stuck = particles(52);
        ASSERT_EQ(stuck.size(), 1u);
        EXPECT_EQ(stuck[0]->t.position[0], 100.0f);
        EXPECT_EQ(stuck[0]->t.position[1], 20.0f);
        EXPECT_EQ(stuck[0]->t.position[2], -30.0f);
        EXPECT_NEAR(stuck[0]->t.rotation[0], 360.0 + atan2(-5.0, 50.0) * degrees, 0.01);  // turns from 0 to 360
        EXPECT_NEAR(stuck[0]->t.rotation[1], 90.0, 0.01);
        EXPECT_EQ(sound_requestCount, 0);
        // Row 6: a light 50 above the character, class 5; its effect's data
        // holds the record's 16 bytes from 20: 0, 80.0, 0, 0.1021.
        run(6, nullptr);
        EXPECT_EQ(lights(), std::vector<std::string>{"100 70 -30"});
        LightEffect* e = (LightEffect*)object_lists.heads[1][LIGHT_KIND];
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->params.lightClass, 5);
        float range, fall;
        memcpy(&range, lightEffect_data(e) + 4, 4);
        memcpy(&fall, lightEffect_data(e) + 12, 4);
        EXPECT_EQ(range, 80.0f);
        EXPECT_EQ(fall, 0.1021f);
        // Row 7: the ricochet kind: a piece of model 77 flies off and the
        // ricochet is heard.
        run(7, nullptr);
        EXPECT_EQ(particles(77).size(), 1u);
        EXPECT_TRUE(particles(52).empty());
        EXPECT_GT(sound_requestCount, 0);
        // Rows 11 and 14: the ground burst at the block's point (words 1 to 3,
        // float bits) aimed at the character word 0 names: its flash is lit there.
        Character* target = &characters[2];
        const float point[3] = {310.0f, 5.0f, 7.0f};
        s32 block[5] = {(s32)(uintptr_t)target, 0, 0, 0, 15};
        memcpy(block + 1, point, sizeof point);
        for (s32 row : {11, 14}) {
            SCOPED_TRACE(row);
            run(row, block);
            EXPECT_EQ(lights(), std::vector<std::string>{"310 5 7"});
        }
    });
}

}  // namespace
