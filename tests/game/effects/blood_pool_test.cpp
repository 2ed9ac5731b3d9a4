// The pools of blood on the ground in a disc round a character: their number
// from the area and the first draw, each on the ground searched from 500
// above the character down to 5000 below it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect_fakes.h"
#include "game/Effects/Blood/blood.h"
#include "game/characters/character.h"
#include "game/flow/lifecycle.h"
#include "support/effect_harness.h"

namespace {

std::string quad(s32 alpha, float y, float size, s32 life) {
    char line[96];
    snprintf(line, sizeof line, "ground quad 0 alpha %d at y %g size %g life %d", (int)alpha, y, size, (int)life);
    return line;
}

// Radius 100 at y 100: n = (108 + 305 f) x 0.000001 x pi x 10000, 3.39 for
// f = 0 (three pools), 12.05 for f = 0.9036 (twelve) and 12.97 for f = 1.
TEST(BloodPool, PoolsInADiscOnTheGroundBelowTheCharacter) {
    struct Case {
        float first, floor;
        s32 pools;
    } cases[] = {
        {0.0f, 0.0f, 3}, {1.0f, 0.0f, 12}, {0.9036f, 0.0f, 12}, {0.88f, 0.0f, 11}, {0.0f, -4900.0f, 3}, {0.0f, -4901.0f, 0}, {0.0f, 601.0f, 0},
        {0.0f, 600.0f, 3},
    };
    for (const Case& c : cases) {
        fx_resetWorld();
        fakes = EffectFakes();
        fakes.floor = c.floor;
        game_currentMap = 1;
        fx_calls.clear();
        fx_random_reset();
        std::vector<float> floats = {c.first};
        std::vector<u32> ints;
        for (s32 i = 0; i < 12; i++) {
            floats.insert(floats.end(), {0.5f, 0.25f});  // distance, size
            ints.insert(ints.end(), {(u32)(i * 16), 150u, 250u});  // angle, alpha, life
        }
        fx_random_floats(floats);
        fx_random_ints(ints);
        Character* ch = fx_fakeCharacter(3, 7, 40);
        ch->posY = 100.0f;
        blood_spawnPoolDisc(ch, 100.0f, 9, 1);
        std::vector<std::string> want;
        for (s32 i = 0; i < c.pools; i++) want.push_back(quad(149, c.floor, 15.0f, 449));
        EXPECT_EQ(fx_calls, want) << c.first << " floor " << c.floor;
    }
    // No character: nothing.
    fx_calls.clear();
    blood_spawnPoolDisc(nullptr, 100.0f, 9, 1);
    EXPECT_TRUE(fx_calls.empty());
}

}  // namespace
