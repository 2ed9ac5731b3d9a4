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
#include "game/core/object.h"
#include "game/objects/quad.h"
#include <cmath>
#include <cstdio>

namespace {

std::string quad(s32 alpha, float y, float size, s32 life) {
    char line[96];
    snprintf(line, sizeof line, "quad alpha %d at y %g size %g life %d", (int)alpha, y, size, (int)life);
    return line;
}

// The ground quads made, as quad(): the height of their corners' centre and
// their width (the first edge's length over 2).
std::vector<std::string> quadsMade() {
    std::vector<std::string> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {QUAD_KIND, QUAD_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                const Quad* q = (const Quad*)o;
                const EffectVertex* v = q->vertices;
                const float y = (v[0].y + v[1].y + v[2].y + v[3].y) / 4.0f;
                const float dx = v[1].x - v[0].x, dy = v[1].y - v[0].y, dz = v[1].z - v[0].z;
                out.push_back(quad(q->t.alpha, y, roundf(sqrtf(dx * dx + dy * dy + dz * dz) / 2.0f), q->t.life));
            }
    return out;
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
        fx_useFloor(c.floor);
        game_currentMap = 1;
        fx_calls.clear();
        fx_random_reset();
        std::vector<float> floats = {c.first};
        std::vector<u32> ints;
        for (s32 i = 0; i < 12; i++) {
            floats.insert(floats.end(), {0.5f, 0.25f});  // distance, size
            ints.insert(ints.end(), {(u32)(i * 16), 150u, 250u, 0u, 0u, 0u});  // angle, alpha, life; the quad's mark, turn and mirrors
        }
        fx_random_floats(floats);
        fx_random_ints(ints);
        Character* ch = fx_fakeCharacter(3, 7, 40);
        ch->posY = 100.0f;
        blood_spawnPoolDisc(ch, 100.0f, 9, 1);
        std::vector<std::string> want;
        for (s32 i = 0; i < c.pools; i++) want.push_back(quad(149, c.floor, 15.0f, 449));
        EXPECT_EQ(quadsMade(), want) << c.first << " floor " << c.floor;
    }
    // No character: nothing.
    object_resetLists(0);
    blood_spawnPoolDisc(nullptr, 100.0f, 9, 1);
    EXPECT_TRUE(quadsMade().empty());
}

}  // namespace
