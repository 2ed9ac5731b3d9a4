// The environment texture set on the builder cartridge: loaded by a level of
// sky kind 4 with its per-view vertex buffers, switched during play, and
// given up for the star field; with more than one view the level takes the
// gradient instead.
#include "../core/level_scene_fixture.h"
#include "game/core/view.h"
#include "game/levels/level_descriptor_load.h"
#include "game/levels/level_env.h"

TEST(LevelEnvSet, TheTextureSetIsLoadedSwitchedAndGivenUp) {
    level_scene_run([] {
        const std::vector<uint8_t> set = cart_environment_set();
        level_loadDescriptor(0);
        ASSERT_NE(level_descriptor, nullptr);
        EXPECT_EQ(level_descriptor->skyKind, CART_LEVEL_SKY_KIND);
        playerCountMinusOne = 0;
        level_descriptor->skyKind = LEVEL_SKY_BOX;
        levelEnv_clearSkyState();
        levelEnv_load(60);
        ASSERT_NE(levelEnv_state.sky, nullptr);
        EXPECT_EQ(memcmp(levelEnv_state.sky, set.data(), set.size()), 0);
        EXPECT_EQ(levelEnv_state.viewVertices[0][1] - levelEnv_state.viewVertices[0][0], LEVEL_ENV_SKY_VERTICES);
        EXPECT_NE(levelEnv_state.viewMatrices, nullptr);
        EXPECT_EQ(levelEnv_state.map60, 1);
        EXPECT_EQ(levelEnv_state.clearColour[0], CART_LEVEL_FILL_RED);
        EXPECT_EQ(levelEnv_state.clearColour[2], CART_LEVEL_FILL_BLUE);

        // The set already loaded: nothing happens.
        u8* loaded = levelEnv_state.sky;
        levelEnv_switchSet(CART_ENV_SET);
        EXPECT_EQ(levelEnv_state.sky, loaded);
        // Another set: the slot is loaded again from asset 2/13/n.
        level_descriptor->envTextureSet = 5;
        levelEnv_switchSet(CART_ENV_SET);
        EXPECT_EQ(level_descriptor->envTextureSet, CART_ENV_SET);
        ASSERT_NE(levelEnv_state.sky, nullptr);
        EXPECT_EQ(memcmp(levelEnv_state.sky, set.data(), set.size()), 0);
        // A set the cartridge does not have leaves no sky data.
        levelEnv_switchSet(3);
        EXPECT_EQ(levelEnv_state.sky, nullptr);
        // Set 1: the star field, and sky kind 1.
        levelEnv_switchSet(1);
        EXPECT_EQ(level_descriptor->skyKind, LEVEL_SKY_STARS);
        EXPECT_NE(levelEnv_state.sky, nullptr);

        // Two views: kind 4 is kept as the gradient.
        playerCountMinusOne = 1;
        level_descriptor->skyKind = LEVEL_SKY_BOX;
        levelEnv_clearSkyState();
        levelEnv_load(0);
        EXPECT_EQ(level_descriptor->skyKind, LEVEL_SKY_GRADIENT_KIND);
        EXPECT_EQ(levelEnv_state.viewVertices[1][1] - levelEnv_state.viewVertices[1][0], 64);
        playerCountMinusOne = 0;
    });
}
