// The stand-ins of the flame tests: the random wrappers draw from the
// scripted source. The level's collision map for the real ground and ray
// searches is built from a few triangles; a cartridge holds the swarm's model.
#include "flame_fakes.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/characters/character.h"
#include "game/particles/light_record.h"
#include "support/cartridge.h"
#include "support/effect_harness.h"
#include "support/game_run.h"
#include "../../collision/collision_fixture.h"
#include "game/particles/charfire.h"
#include "game/particles/particle.h"
#include "game/collision/collision_nodes.h"
#include "game/objects/swarm.h"


// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

void flame_onCart(std::function<void()> body) {
    static u8* image = cart_assets_image("flame", {{2, 9, SWARM_ASSET_BASE + 5, cart_effect_model(512)}});
    ASSERT_NE(image, nullptr);
    game_test_run_on_cart(image, body);
}
void flame_useWorld(bool wall, float wallX) {
    // A floor at -20, 16000 across round the origin, facing up.
    std::vector<SoupTri> soup = {{{{-8000, -20, -8000}, {-8000, -20, 8000}, {8000, -20, 8000}}},
                                 {{{-8000, -20, -8000}, {8000, -20, 8000}, {8000, -20, -8000}}}};
    if (wall) {
        // The wall across +x, facing the origin, 2000 high.
        const s16 x = (s16)wallX;
        soup.push_back({{{x, -1000, -8000}, {x, 1000, -8000}, {x, 1000, 8000}}});
        soup.push_back({{{x, -1000, -8000}, {x, 1000, 8000}, {x, -1000, 8000}}});
    }
    collision_build_soup(soup);
}
