// The canned effect presets: the origin points written before each handler,
// the values a few rows hand to their spawners, and the rows that spawn
// nothing.
#include <cstring>

#include <gtest/gtest.h>

#include "game/Effects/Light/light.h"
#include "game/Effects/PresetBurst/burst.h"

#include "behaviour_fakes.h"
#include "game/Effects/Blood/blood.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/rope.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/characters/character_effect_presets.h"
#include "game/objects/fxpresets.h"
#include "game/objects/impact_character.h"

using namespace behaviour_test;

namespace {

std::vector<std::string> calls;  // what the spawners below were asked
std::vector<float> g_spurt;  // the row 0 record's floats at 4, 8, 12, 20, 60
s16 g_spurtCount;
alignas(8) u8 g_light[sizeof(LightEffect) + 16];
u8* const g_lightData = g_light + sizeof(LightEffect);

}  // namespace

void blood_spawnFromRecord(const BloodSpurtRecord* spurt, s32 mode, s32 owner, s32 list) {
    const u8* record = (const u8*)spurt;
    g_spurt.clear();
    for (u32 at : {4u, 8u, 12u, 20u, 60u}) {
        float f;
        memcpy(&f, record + at, 4);
        g_spurt.push_back(f);
    }
    memcpy(&g_spurtCount, record, 2);
    calls.push_back("spurt " + std::to_string(mode) + " " + std::to_string(owner) + " " + std::to_string(list));
}
void blood_spawnBurst(Character* ch, const float* first, const float* second, const float* direction, s32 owner,
                      s32 list) {
    calls.push_back("burst on " + std::to_string(ch - characters) + " from " + std::to_string((s32)first[0]) + " to " +
                    std::to_string((s32)second[0]));
}
void impact_bulletHit(const float* point, const float* direction, const s16* triangle, s32 kind, s32 owner,
                      s32 list) {
    calls.push_back("impact at " + std::to_string((s32)point[0]) + " along " + std::to_string((s32)direction[0]) + "," +
                    std::to_string((s32)direction[1]) + "," + std::to_string((s32)direction[2]) + " kind " +
                    std::to_string(kind));
}
// Records the block's words as they arrive: the target's address, the
// point's first word, the kind and the attack's parameter. Kept: the real
// burst loads its model pieces from the cartridge, which these tests do not map.
void fx_spawnGroundBurst(Character* source, Character* target, const Vec3f* position, s32 kind, s32 p4, s32 owner,
                         s32 list) {
    s32 first;
    memcpy(&first, &position->x, sizeof first);
    calls.push_back("ground burst " + std::to_string((uintptr_t)target) + " block " + std::to_string(first) +
                    " kind " + std::to_string(kind) + " " + std::to_string(p4));
}
LightEffect* light_create(const u8* params, const s32* position, s32, s32, s32, s32, s32, s32, s32, s32, s32) {
    calls.push_back("light at " + std::to_string(position[0]) + "," + std::to_string(position[1]) + " byte " +
                    std::to_string(params[4]));
    return (LightEffect*)g_light;
}

namespace {

struct PresetsFixture : ::testing::Test, Fixture {
    void SetUp() override {
        setUp();
        calls.clear();
        memset(&character_effectOrigin, 0, sizeof character_effectOrigin);
        character_hitMask = 0;
    }
    void TearDown() override { tearDown(); }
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
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(character_effectOrigin.previous[0], 7.0f);
    EXPECT_EQ(character_effectOrigin.impact[0], 8.0f);
}

TEST_F(PresetsFixture, TheHitMaskBurstsOnEachCaughtSlotInOrder) {
    Character* ch = at(5, 100.0f, 0.0f, 0.0f);
    character_lastImpactPoint[0] = 140.0f;
    character_spawnEffectPreset(ch, 10, nullptr);
    EXPECT_TRUE(calls.empty());
    character_hitMask = (1u << 3) | (1u << 0);
    character_spawnEffectPreset(ch, 10, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"burst on 0 from 90 to 140", "burst on 3 from 90 to 140"}));
}

TEST_F(PresetsFixture, RowsHandTheirValuesToTheSpawners) {
    Character* ch = at(5, 100.0f, 20.0f, -30.0f);
    character_lastImpactPoint[0] = 140.0f;
    character_lastImpactPoint[1] = 25.0f;
    character_lastImpactPoint[2] = -30.0f;
    const s32 params[5] = {11, 12, 13, 14, 15};
    for (s32 row : {0, 4, 6, 7, 11, 14}) character_spawnEffectPreset(ch, row, params);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "spurt 1 255 1",
                         "impact at 100 along 50,5,0 kind 0",  // impact point - previous point
                         "light at 100,70 byte 5",
                         "impact at 100 along 50,5,0 kind 1",
                         "ground burst 11 block 12 kind 1 15",
                         "ground burst 11 block 12 kind 2 15",
                     }));
    EXPECT_EQ(g_spurtCount, 3);
    EXPECT_EQ(g_spurt, (std::vector<float>{100.0f, 20.0f, -30.0f, 151.5f, 0.388f}));
    // The light effect's data receives the record's 16 bytes from 20: 0, 80.0, 0, 0.1021.
    float range, fall;
    memcpy(&range, g_lightData + 4, 4);
    memcpy(&fall, g_lightData + 12, 4);
    EXPECT_EQ(range, 80.0f);
    EXPECT_EQ(fall, 0.1021f);
}

}  // namespace
